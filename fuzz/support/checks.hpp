// What every fuzz target's checks share: the error numbers a step may raise, stopping on a
// broken property, and bytes shown in a failure message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sinedd::fuzzing {

// The numbers that the error table gives a message of its own: the only ones a step may raise.
bool isTableErrorNumber(int number);

// Stops the target with a message when a property does not hold; the input that got there is
// what the fuzzing engine keeps.
[[noreturn]] void propertyFailed(std::string_view what, std::string_view detail = {});

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) propertyFailed(what, detail);
}

// Bytes with control and high bytes as \xNN, for failure messages.
std::string visibleBytes(std::string_view bytes, std::size_t limit = 400);

}  // namespace sinedd::fuzzing
