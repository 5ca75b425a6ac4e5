#include "season/shape.hpp"

#include "season/calendar.hpp"
#include "season/checks.hpp"
#include "season/numbers.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

std::optional<FileShape> findShape(FileInput& input, Record& record, StationResult& result) {
    const std::string_view header = firstLine(input);
    if (header.empty()) {
        result.unreadable = true;
        result.failure = "no weather data: the file is empty";
        return std::nullopt;
    }
    input.scanner.separator = findSeparator(header);
    FileShape shape;
    shape.where.decimalComma = input.scanner.separator == ';';
    nextRecord(input, record);
    if (const auto named = findColumns(record.fields)) {
        shape.where.columns = *named;
        return shape;
    }
    // The calculator's own shape: a station's name and its numbers, then a line of headings.
    // A line of data is neither: a file without a header row is refused, not read from its
    // third line with its columns guessed.
    SingleTextCache probe;
    const bool stationHeader = record.fields.size() >= 2 && !parseDate(trimmed(record.fields[0])) &&
                               readPlainNumber(record.fields[1], probe).kind == NumberKind::Value;
    if (!stationHeader) {
        result.unreadable = true;
        result.failureLine = record.line;
        result.failure = "no header row naming a date, a maximum and a minimum column, and no station "
                         "header (a name, then numbers)";
        return std::nullopt;
    }
    shape.where.columns = TableColumns{0, 2, 3};
    if (nextRecord(input, record)) {
        if (record.unclosedQuote) {
            shape.heldDay = true;   // for the days to say what the quotation took
        } else if (!record.fields.empty() && parseDate(trimmed(record.fields[0]))) {
            // No line of headings: this is the first day, and is read as one.
            ++result.warnings;
            note(result, record.line, "no line of headings after the station header; the line is read as a day");
            shape.heldDay = true;
        }
    }
    return shape;
}

}  // namespace sinedd::season
