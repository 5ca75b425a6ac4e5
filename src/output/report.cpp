#include "output/report.hpp"

#include <cstring>

#include "console/console.hpp"
#include "core/bytes.hpp"
#include "core/errors.hpp"
#include "core/screen.hpp"
#include "files/file_table.hpp"
#include "output/output_statement.hpp"

namespace sinedd {

namespace {

// Each statement starts idle; the report's copy selects its file again every time.
void begin(OutputStatement& statement, int destination) {
    if (destination != kConsole) selectOutputFile(statement, destination);
}

}  // namespace

void writeReportHead(std::string_view titleLine) {
    OutputStatement statement;
    selectOutputFile(statement, kReportFile);
    printTextItem(statement, titleLine, Ending::LineEnd);
    selectOutputFile(statement, kReportFile);
    printTextItem(statement, kReportHeading, Ending::LineEnd);
}

void writeDayLineByStatements(DayLineLayout& layout, int destination, std::string_view CalDate, std::int16_t DOY,
                              float Tx, float Tn, float DDL, float DDU, float DD) {
    OutputStatement statement;
    statement.numberTexts = &layout.numberTexts;

    begin(statement, destination);
    setFieldPattern(statement, layout.date);
    printTextItem(statement, CalDate, Ending::None);
    endStatement(statement);

    begin(statement, destination);
    setFieldPattern(statement, layout.dayOfYear);
    printIntegerItem(statement, DOY, Ending::None);
    endStatement(statement);

    begin(statement, destination);
    printTextItem(statement, kAfterDayOfYear, Ending::None);
    endStatement(statement);

    begin(statement, destination);
    setFieldPattern(statement, layout.value);
    printSingleItem(statement, Tx, Ending::None);
    printSingleItem(statement, Tn, Ending::None);
    printSingleItem(statement, DDL, Ending::None);
    printSingleItem(statement, DDU, Ending::None);
    endStatement(statement);

    begin(statement, destination);
    setFieldPattern(statement, layout.lastValue);
    printSingleItem(statement, DD, Ending::LineEnd);
}

namespace {

constexpr int kDateWidth = kDatePiece.field.stringWidth;
constexpr NumericField kDayOfYearField = kDayOfYearPiece.field.numeric;
constexpr NumericField kValueField = kValuePiece.field.numeric;
constexpr NumericField kLastValueField = kLastValuePiece.field.numeric;

// The codes below 32 that the screen acts on instead of showing them, one bit each.
constexpr std::uint32_t kActingCodes = [] {
    std::uint32_t bits = 0;
    for (unsigned code = 0; code < 32; ++code) {
        if (isScreenControlCode(static_cast<std::uint8_t>(code))) bits |= 1u << code;
    }
    return bits;
}();

}  // namespace

DayLine layOutDayLine(DayLineLayout& layout, std::string_view CalDate, std::int16_t DOY, float Tx, float Tn,
                      float DDL, float DDU, float DD) {
    DayLine line;
    line.CalDate = CalDate;
    line.DOY = DOY;
    line.Tx = Tx;
    line.Tn = Tn;
    line.DDL = DDL;
    line.DDU = DDU;
    line.DD = DD;

    char* at = line.text;
    at += formatStringField(at, kDateWidth, CalDate);
    // The date as shown: its first nine characters, blanks after a shorter one. Only codes below
    // 32 act, and a date seldom holds one: eight of its bytes are looked at together first.
    std::uint64_t firstEight;
    std::memcpy(&firstEight, line.text, sizeof firstEight);
    // twin: a look at each byte
    if (anyByteBelow(firstEight, 32) || static_cast<unsigned char>(line.text[8]) < 32) {
        for (int i = 0; i < kDateWidth; ++i) {
            const auto code = static_cast<unsigned char>(line.text[i]);
            // Among the codes below 32, the set bits of kActingCodes.
            if (code < 32 && ((kActingCodes >> code) & 1u) != 0) line.dateActsOnScreen = true;
        }
    }
    *at++ = kDatePiece.after[0];
    line.pieceEnds[0] = static_cast<std::uint8_t>(at - line.text);
    at += formatNumberField(at, kDayOfYearField, DOY);
    line.pieceEnds[1] = static_cast<std::uint8_t>(at - line.text);
    *at++ = kAfterDayOfYear[0];
    line.pieceEnds[2] = static_cast<std::uint8_t>(at - line.text);
    const auto putValue = [&](float value) {
        at += formatNumberField(at, kValueField, value, layout.numberTexts);
        *at++ = kValuePiece.after[0];
    };
    putValue(Tx);
    putValue(Tn);
    putValue(DDL);
    putValue(DDU);
    line.pieceEnds[3] = static_cast<std::uint8_t>(at - line.text);
    at += formatNumberField(at, kLastValueField, DD, layout.numberTexts);
    line.pieceEnds[4] = static_cast<std::uint8_t>(at - line.text);
    std::memcpy(at, kFileLineEnd.data(), kFileLineEnd.size());
    return line;
}

void writeDayLine(DayLineLayout& layout, const DayLine& line, int destination) {
    // twin: writeDayLineByStatements
    if (destination != kConsole) {
        // A file has no width: the statements' characters go into its buffer in the same
        // order, whatever the pieces. A number not open for writing raises 52 or 54 there.
        const std::size_t length = line.pieceEnds[DayLine::kPieces - 1] + kFileLineEnd.size();
        writeFileText(destination, std::string_view(line.text, length));
        return;
    }
    // The plain comma after the day of year is the one item that the console's width could
    // move to a new line: only when it would start past the last column. A date that moves
    // the cursor itself leaves the column to the step-by-step rules.
    const int commaColumn = cursorColumn() - 1 + line.pieceEnds[1];
    // twin: writeDayLineByStatements
    if (line.dateActsOnScreen || commaColumn >= screenWidth()) {
        writeDayLineByStatements(layout, kConsole, line.CalDate, line.DOY, line.Tx, line.Tn, line.DDL, line.DDU,
                                 line.DD);
        return;
    }
    // Each statement's characters in one piece, as the statement hands them over, then the
    // console's line end.
    putPrintableLine(std::string_view(line.text, line.pieceEnds[DayLine::kPieces - 1]), line.pieceEnds,
                     DayLine::kPieces);
}

}  // namespace sinedd
