#include "files/output_statement.hpp"

#include "console/console.hpp"
#include "errors/errors.hpp"
#include "files/file_table.hpp"

namespace sinedd {

namespace {

constexpr std::string_view kFileLineEnd = "\r\n";

void writeText(const OutputStatement& statement, std::string_view text) {
    if (statement.destination == kConsole) {
        putText(text);
    } else {
        writeFileText(statement.destination, text);
    }
}

void writeLineEnd(const OutputStatement& statement) {
    if (statement.destination == kConsole) {
        newLine();
    } else {
        writeFileText(statement.destination, kFileLineEnd);
    }
}

void finish(OutputStatement& statement, Ending ending) {
    if (ending == Ending::LineEnd) {
        writeLineEnd(statement);
        endStatement(statement);
    }
}

// A plain item moves to a new line on the console when it does not fit the rest of the
// line; a disk file has no width.
void writePlain(OutputStatement& statement, std::string_view text, Ending ending) {
    if (statement.destination == kConsole) {
        const std::size_t column = static_cast<std::size_t>(cursorColumn() - 1);
        const std::size_t width = static_cast<std::size_t>(screenWidth());
        const std::size_t length = text.size();
        if (column != 0 && (length > 255 || column > width || length > width - column)) newLine();
    }
    writeText(statement, text);
    finish(statement, ending);
}

// Writes the literals from `from` up to the next field, which becomes pending. A pattern
// without any field raises 5 once its literals are written.
void scanToField(OutputStatement& statement, std::size_t from) {
    const std::string_view pattern = statement.pattern;
    statement.pending = nextPatternField(pattern, from);
    const std::size_t literalsEnd = statement.pending ? statement.pending->start : pattern.size();
    if (literalsEnd > from) writeText(statement, pattern.substr(from, literalsEnd - from));
}

// Brings the pattern to its next field for the item about to be printed.
const PatternField& pendingField(OutputStatement& statement) {
    if (!statement.pending) {
        if (statement.pattern.empty()) raiseError(5);
        scanToField(statement, 0);
        if (!statement.pending) raiseError(5);
    }
    return *statement.pending;
}

// Writes the filled field, then the literals after it up to the next field or the end.
void writeField(OutputStatement& statement, Ending ending) {
    const std::size_t after = statement.pending->end;
    writeText(statement, statement.scratch);
    scanToField(statement, after);
    finish(statement, ending);
}

}  // namespace

void selectOutputFile(OutputStatement& statement, int fileNumber) {
    if (!isOpenForWriting(fileNumber)) raiseError(54);
    statement.destination = fileNumber;
}

void setFieldPattern(OutputStatement& statement, std::string_view pattern) {
    statement.hasPattern = true;
    statement.pattern = pattern;
    statement.pending.reset();
}

void printTextItem(OutputStatement& statement, std::string_view text, Ending ending) {
    if (!statement.hasPattern) {
        writePlain(statement, text, ending);
        return;
    }
    const PatternField& field = pendingField(statement);
    if (field.kind != FieldKind::String) raiseError(13);
    statement.scratch.clear();
    formatStringField(statement.scratch, field.stringWidth, text);
    writeField(statement, ending);
}

void printIntegerItem(OutputStatement& statement, std::int16_t value, Ending ending) {
    if (!statement.hasPattern) {
        Text text = integerToText(value);
        text.push_back(' ');
        writePlain(statement, text, ending);
        return;
    }
    const PatternField& field = pendingField(statement);
    if (field.kind != FieldKind::Numeric) raiseError(13);
    statement.scratch.clear();
    formatNumberField(statement.scratch, field.numeric, value);
    writeField(statement, ending);
}

void printSingleItem(OutputStatement& statement, float value, Ending ending) {
    if (!statement.hasPattern) {
        Text text = numberToText(value);
        text.push_back(' ');
        writePlain(statement, text, ending);
        return;
    }
    const PatternField& field = pendingField(statement);
    if (field.kind != FieldKind::Numeric) raiseError(13);
    statement.scratch.clear();
    formatNumberField(statement.scratch, field.numeric, value);
    writeField(statement, ending);
}

void endStatement(OutputStatement& statement) {
    statement.destination = kConsole;
    statement.hasPattern = false;
    statement.pattern = {};
    statement.pending.reset();
}

}  // namespace sinedd
