// The string steps that the date's alignment is made of, as the rules write them: the tests hold
// the one-pass alignment equal to them.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace sinedd::testing {

// Without trailing blanks (byte 32 only).
inline Text trimTrailingBlanks(std::string_view t) {
    std::size_t end = t.size();
    while (end > 0 && t[end - 1] == ' ') --end;
    return makeText(t.substr(0, end));
}

// The last n bytes; n < 0 raises 5, n >= length gives t.
inline Text rightmost(std::string_view t, int n) {
    if (n < 0) raiseError(5);
    const auto count = static_cast<std::size_t>(n);
    if (count >= t.size()) return makeText(t);
    return makeText(t.substr(t.size() - count));
}

}  // namespace sinedd::testing
