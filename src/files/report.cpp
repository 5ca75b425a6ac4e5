/*
 * Writes a report as text: two heading lines to the report file, and one comma-separated line per
 * day to the console or a file. A day line is built from five short output statements in column
 * order, and only the last carries a line end. The scanned patterns are shared by all day lines.
 */
#include "files/report.hpp"

#include "files/output_statement.hpp"

namespace sinedd {

namespace {

// The scanned patterns keep views into these characters, so the constants must live as long as
// they do.
constexpr std::string_view kDatePattern = "\\       \\,";
constexpr std::string_view kDayOfYearPattern = "####";
constexpr std::string_view kValuePattern = "####.#,";
constexpr std::string_view kLastValuePattern = "####.#";

// The day line's patterns, scanned once for the run.
struct DayLinePatterns {
    FieldPattern date = scanFieldPattern(kDatePattern);
    FieldPattern dayOfYear = scanFieldPattern(kDayOfYearPattern);
    FieldPattern value = scanFieldPattern(kValuePattern);
    FieldPattern lastValue = scanFieldPattern(kLastValuePattern);
};

const DayLinePatterns& dayLinePatterns() {
    static const DayLinePatterns patterns;
    return patterns;
}

// Each statement starts idle; the report's copy selects its file again every time.
void begin(OutputStatement& statement, int destination) {
    if (destination != kConsole) selectOutputFile(statement, destination);
}

}  // namespace

void writeReportHead(std::string_view titleLine) {
    OutputStatement statement;
    selectOutputFile(statement, kReportFile);
    printTextItem(statement, titleLine, Ending::LineEnd);
    // The line end above ended the statement and set it back to the console; without selecting
    // again the heading would go to the screen.
    selectOutputFile(statement, kReportFile);
    printTextItem(statement, kReportHeading, Ending::LineEnd);
}

void writeDayLine(int destination, std::string_view CalDate, std::int16_t DOY, float Tx, float Tn, float DDL,
                  float DDU, float DD) {
    const DayLinePatterns& patterns = dayLinePatterns();
    OutputStatement statement;

    begin(statement, destination);
    setFieldPattern(statement, patterns.date);
    printTextItem(statement, CalDate, Ending::None);
    endStatement(statement);

    begin(statement, destination);
    setFieldPattern(statement, patterns.dayOfYear);
    printIntegerItem(statement, DOY, Ending::None);
    endStatement(statement);

    // A plain item: with the numeric pattern still set, a text would raise 13.
    begin(statement, destination);
    printTextItem(statement, ",", Ending::None);
    endStatement(statement);

    begin(statement, destination);
    // Each value uses the pattern up and the next starts it again, so every one brings its own
    // comma: 12.34 gives "  12.3,".
    setFieldPattern(statement, patterns.value);
    printSingleItem(statement, Tx, Ending::None);
    printSingleItem(statement, Tn, Ending::None);
    printSingleItem(statement, DDL, Ending::None);
    printSingleItem(statement, DDU, Ending::None);
    endStatement(statement);

    begin(statement, destination);
    setFieldPattern(statement, patterns.lastValue);
    printSingleItem(statement, DD, Ending::LineEnd);
}

}  // namespace sinedd
