// Output statements: every text that reaches the screen or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/field_format.hpp"

namespace sinedd {

// The destination of a statement that selects no file.
inline constexpr int kConsole = 0;

enum class Ending { None, LineEnd };

// One statement in progress. It starts idle (console, no pattern); nothing of it outlives it
// but the characters written. When an error is raised inside a statement, the statement
// object is left behind by the unwinding, which is what closes it.
struct OutputStatement {
    int destination = kConsole;
    bool hasPattern = false;
    std::string_view pattern;        // the caller keeps the pattern text alive
    std::optional<PatternField> pending;
    std::string scratch;             // one item's characters before they are written
};

void selectOutputFile(OutputStatement& statement, int fileNumber);
void setFieldPattern(OutputStatement& statement, std::string_view pattern);
void printTextItem(OutputStatement& statement, std::string_view text, Ending ending);
void printIntegerItem(OutputStatement& statement, std::int16_t value, Ending ending);
void printSingleItem(OutputStatement& statement, float value, Ending ending);
// Ends the statement without a line end; the destination's line stays open.
void endStatement(OutputStatement& statement);

}  // namespace sinedd
