#include "output/report.hpp"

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

void writeDayLine(DayLineLayout& layout, int destination, std::string_view CalDate, std::int16_t DOY, float Tx,
                  float Tn, float DDL, float DDU, float DD) {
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
    printTextItem(statement, ",", Ending::None);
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

}  // namespace sinedd
