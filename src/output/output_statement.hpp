// Output statements: every text that reaches the screen or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/field_format.hpp"

namespace sinedd {

// The destination of a statement that selects no file.
inline constexpr int kConsole = 0;

enum class Ending { None, LineEnd };
// The line end of a file; the console's is its own (newLine).
inline constexpr std::string_view kFileLineEnd = "\r\n";

// One statement in progress. It starts idle (console, no pattern) and ends with an item that
// carries a line end or with endStatement; nothing of it outlives it but the characters
// written. When an error is raised inside a statement, what it laid out so far is written and
// the statement object is left behind by the unwinding, which is what closes it.
struct OutputStatement {
    int destination = kConsole;
    const FieldPattern* pattern = nullptr;   // none: plain items
    FieldPattern ownPattern;                 // a pattern given as text, scanned for this statement
    bool fieldPending = false;
    std::size_t pendingField = 0;            // index in pattern->pieces while a field is pending
    // Set by a caller that keeps the texts of the values it lays out again and again.
    NumberFieldCache* numberTexts = nullptr;

    // What the statement has laid out under its pattern and not yet handed to its destination.
    // It goes out in one piece when the statement ends, when it is full, and before an error
    // raised inside the statement goes on, so that the destination receives what it would
    // have item by item.
    static constexpr std::size_t kLaidOutCapacity = 1024;
    std::size_t laidOutSize = 0;
    char laidOut[kLaidOutCapacity];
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
