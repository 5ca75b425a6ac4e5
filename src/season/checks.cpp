/*
 * Decides whether a line can give a day and records on the StationResult what was wrong when it
 * cannot. checkDate carries a DayOrder from one accepted record to the next, so records must come
 * in file order with the same object. Refusals, gaps and missing days each raise their own count
 * in full and then pass through note, which limits only the text that is kept.
 */
#include "season/checks.hpp"

#include "season/calendar.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

void note(StationResult& result, long line, const std::string& message) {
    // Past the limit only hiddenMessages grows, so a file with thousands of bad lines costs no
    // more message memory than one with kShownMessages of them.
    if (result.messages.size() < kShownMessages) {
        result.messages.push_back(result.path + ":" + std::to_string(line) + ": " + message);
    } else {
        ++result.hiddenMessages;
    }
}

// A record without fields counts as blank, so fields[0] is read only once some field has been
// found to hold text.
bool isNoDayLine(const Record& record, bool beforeTheFirstDay) {
    bool blank = true;
    for (const std::string_view field : record.fields) {
        if (!trimmed(field).empty()) {
            blank = false;
            break;
        }
    }
    // Notes before the first day, like those before the header, are no days.
    return blank || (beforeTheFirstDay && trimmed(record.fields[0]).starts_with('#'));
}

void refuseUnclosedQuotation(const Record& record, StationResult& result) {
    // Its field took every line after it: they are no days, and must not pass for none.
    result.refusedLines += record.lastLine - record.line + 1;
    note(result, record.line,
         "a quotation mark on this line is not closed before the end of the file, which makes lines " +
             std::to_string(record.line) + " to " + std::to_string(record.lastLine) + " one field; they are refused");
}

std::optional<std::int32_t> checkDate(const Record& record, std::size_t dateColumn, DayOrder& order,
                                      StationResult& result) {
    // A record too short for the date column gives an empty text here instead of a read past its
    // fields.
    const std::string_view dateText =
        dateColumn < record.fields.size() ? trimmed(record.fields[dateColumn]) : std::string_view{};
    const std::optional<CivilDate> date = parseDate(dateText);
    if (!date) {
        ++result.refusedLines;
        note(result, record.line,
             "\"" + shown(dateText) + "\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused");
        return std::nullopt;
    }
    const std::int32_t day = dayNumber(*date);
    const std::int32_t previous = order.previous;
    // The same date twice is refused as well as an earlier one. `order` stays as it was, so the
    // next line is compared with the last accepted day and not with the refused one.
    if (previous != kNoDay && day <= previous) {
        ++result.refusedLines;
        note(result, record.line,
             "the date " + isoDate(day) + " is not after " + isoDate(previous) + " (line " +
                 std::to_string(order.previousLine) + "); the line is refused");
        return std::nullopt;
    }
    if (previous != kNoDay && day > previous + 1) {
        // After day 5, day 9 gives 9 - 5 - 1 = 3 missing days, 6 to 8. The whole gap is one
        // warning, and the line itself is still accepted.
        const std::int32_t count = day - previous - 1;
        ++result.warnings;
        note(result, record.line,
             "no " + std::string(count == 1 ? "line for the day " : "lines for the " + std::to_string(count) + " days from ") +
                 isoDate(previous + 1) + (count == 1 ? "" : " to " + isoDate(day - 1)) +
                 (count == 1 ? "; it is missing" : "; they are missing"));
    }
    order.previous = day;
    order.previousLine = record.line;
    return day;
}

void noteMissingDay(StationResult& result, long line, std::int32_t day, const std::string& reasons) {
    ++result.warnings;
    note(result, line, isoDate(day) + ": " + reasons + "; the day is missing");
}

}  // namespace sinedd::season
