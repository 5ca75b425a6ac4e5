#include "output/output_statement.hpp"

#include <cstring>

#include "console/console.hpp"
#include "core/errors.hpp"
#include "files/file_table.hpp"

namespace sinedd {

namespace {

void writeText(const OutputStatement& statement, std::string_view text) {
    if (statement.destination == kConsole) {
        putText(text);
    } else {
        writeFileText(statement.destination, text);
    }
}

void writeLaidOut(OutputStatement& statement) {
    if (statement.laidOutSize == 0) return;
    const std::size_t size = statement.laidOutSize;
    // Emptied first: a failing write must not leave the text behind for what follows.
    statement.laidOutSize = 0;
    writeText(statement, std::string_view(statement.laidOut, size));
}

// Room for `count` more characters; false when even the empty buffer has not that much.
bool makeRoom(OutputStatement& statement, std::size_t count) {
    if (statement.laidOutSize + count > OutputStatement::kLaidOutCapacity) writeLaidOut(statement);
    return count <= OutputStatement::kLaidOutCapacity;
}

void layOut(OutputStatement& statement, std::string_view text) {
    if (!makeRoom(statement, text.size())) {
        writeText(statement, text);
        return;
    }
    char* to = statement.laidOut + statement.laidOutSize;
    // Most literals are a comma: no call for that.
    if (text.size() == 1) {
        *to = text[0];
    } else {
        std::memcpy(to, text.data(), text.size());
    }
    statement.laidOutSize += text.size();
}

void layOutNumber(OutputStatement& statement, NumericField field, std::int16_t value) {
    makeRoom(statement, kLongestNumberField);
    statement.laidOutSize += formatNumberField(statement.laidOut + statement.laidOutSize, field, value);
}

void layOutNumber(OutputStatement& statement, NumericField field, float value) {
    makeRoom(statement, kLongestNumberField);
    char* at = statement.laidOut + statement.laidOutSize;
    statement.laidOutSize += statement.numberTexts != nullptr ? formatNumberField(at, field, value, *statement.numberTexts)
                                                             : formatNumberField(at, field, value);
}

void layOutString(OutputStatement& statement, int width, std::string_view text) {
    const std::size_t w = static_cast<std::size_t>(width > 0 ? width : 0);
    if (makeRoom(statement, w)) {
        statement.laidOutSize += formatStringField(statement.laidOut + statement.laidOutSize, width, text);
        return;
    }
    // Wider than anything held back at once: laid out apart and written whole.
    std::string field;
    formatStringField(field, width, text);
    writeText(statement, field);
}

void writeLineEnd(const OutputStatement& statement) {
    if (statement.destination == kConsole) {
        newLine();
    } else {
        writeFileText(statement.destination, kFileLineEnd);
    }
}

void finish(OutputStatement& statement, Ending ending) {
    if (ending != Ending::LineEnd) return;
    if (statement.laidOutSize == 0) {
        writeLineEnd(statement);
    } else {
        // The line end goes out with the text before it: a carriage return is the console's
        // line end (newLine), the pair the file's.
        layOut(statement, statement.destination == kConsole ? "\r" : kFileLineEnd);
        writeLaidOut(statement);
    }
    endStatement(statement);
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

// Lays out literals that lead up to the field at index `next` (or to the pattern's end when
// there is none), which becomes pending. Reaching a field too wide to lay out raises 5.
[[gnu::always_inline]] inline void layOutUpTo(OutputStatement& statement, std::string_view literals,
                                              std::size_t next) {
    const FieldPattern& pattern = *statement.pattern;
    if (!literals.empty()) layOut(statement, literals);
    const std::size_t count = pattern.pieces.size();
    statement.fieldPending = next < count;
    statement.pendingField = next;
    if (pattern.tooWide && next + 1 == count) raiseError(5);
}

// The field the next item fills, scanning the pattern from its start when none is pending: a
// pattern without any field raises 5 once its literals are laid out, the empty one at once.
[[gnu::always_inline]] inline const PatternField& pendingField(OutputStatement& statement) {
    if (!statement.fieldPending) {
        if (statement.pattern->text.empty()) raiseError(5);
        layOutUpTo(statement, statement.pattern->leadingLiterals, 0);
        if (!statement.fieldPending) raiseError(5);
    }
    return statement.pattern->pieces[statement.pendingField].field;
}

// One item under the statement's pattern: the pending field filled by `fill`, then the
// literals after it up to the next field or the end of the pattern.
template <class Fill>
void printUnderPattern(OutputStatement& statement, Ending ending, FieldKind kind, Fill fill) {
    try {
        const PatternField& field = pendingField(statement);
        if (field.kind != kind) raiseError(13);
        fill(field);
        const std::size_t filled = statement.pendingField;
        layOutUpTo(statement, statement.pattern->pieces[filled].literalsAfter, filled + 1);
    } catch (...) {
        writeLaidOut(statement);
        throw;
    }
    finish(statement, ending);
}

}  // namespace

void selectOutputFile(OutputStatement& statement, int fileNumber) {
    if (!isOpenForWriting(fileNumber)) raiseError(54);
    statement.destination = fileNumber;
}

void setFieldPattern(OutputStatement& statement, std::string_view pattern) {
    statement.ownPattern = scanFieldPattern(pattern);
    setFieldPattern(statement, statement.ownPattern);
}

void setFieldPattern(OutputStatement& statement, const FieldPattern& pattern) {
    statement.pattern = &pattern;
    statement.fieldPending = false;
}

void printTextItem(OutputStatement& statement, std::string_view text, Ending ending) {
    if (statement.pattern == nullptr) {
        writePlain(statement, text, ending);
        return;
    }
    printUnderPattern(statement, ending, FieldKind::String,
                      [&](const PatternField& field) { layOutString(statement, field.stringWidth, text); });
}

void printIntegerItem(OutputStatement& statement, std::int16_t value, Ending ending) {
    if (statement.pattern == nullptr) {
        Text text = integerToText(value);
        text.push_back(' ');
        writePlain(statement, text, ending);
        return;
    }
    printUnderPattern(statement, ending, FieldKind::Numeric,
                      [&](const PatternField& field) { layOutNumber(statement, field.numeric, value); });
}

void printSingleItem(OutputStatement& statement, float value, Ending ending) {
    if (statement.pattern == nullptr) {
        Text text = numberToText(value);
        text.push_back(' ');
        writePlain(statement, text, ending);
        return;
    }
    printUnderPattern(statement, ending, FieldKind::Numeric,
                      [&](const PatternField& field) { layOutNumber(statement, field.numeric, value); });
}

void endStatement(OutputStatement& statement) {
    writeLaidOut(statement);
    statement.destination = kConsole;
    statement.pattern = nullptr;
    statement.fieldPending = false;
}

}  // namespace sinedd
