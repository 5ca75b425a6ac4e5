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

// One statement in progress. It starts idle (console, no pattern) and ends with an item that
// carries a line end or with endStatement; nothing of it outlives it but the characters
// written. When an error is raised inside a statement, what it laid out so far is written and
// the statement object is left behind by the unwinding, which is what closes it.
struct OutputStatement {
    int destination = kConsole;
    const FieldPattern* pattern = nullptr;   // none: plain items
    FieldPattern ownPattern;                 // a pattern given as text, scanned for this statement
    bool fieldPending = false;
    std::size_t pendingField = 0;            // index in pattern->fields while a field is pending
};

void selectOutputFile(OutputStatement& statement, int fileNumber);
void setFieldPattern(OutputStatement& statement, std::string_view pattern);
// The same with a pattern scanned beforehand, which the caller keeps alive.
void setFieldPattern(OutputStatement& statement, const FieldPattern& pattern);
void printTextItem(OutputStatement& statement, std::string_view text, Ending ending);
void printIntegerItem(OutputStatement& statement, std::int16_t value, Ending ending);
void printSingleItem(OutputStatement& statement, float value, Ending ending);
// Ends the statement without a line end; the destination's line stays open.
void endStatement(OutputStatement& statement);

}  // namespace sinedd
