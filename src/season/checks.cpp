#include "season/checks.hpp"

#include "season/calendar.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

void note(StationResult& result, long line, const std::string& message) {
    if (result.messages.size() < kShownMessages) {
        result.messages.push_back(result.path + ":" + std::to_string(line) + ": " + message);
    } else {
        ++result.hiddenMessages;
    }
}

void noteFile(StationResult& result, const std::string& message) {
    if (result.messages.size() < kShownMessages) {
        result.messages.push_back(result.path + ": " + message);
    } else {
        ++result.hiddenMessages;
    }
}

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

std::optional<CivilDate> dateOfRecord(const Record& record, const DateColumns& date, std::string_view& time) {
    auto field = [&](std::size_t i) {
        const std::size_t column = date.at[i];
        return column < record.fields.size() ? trimmed(record.fields[column]) : std::string_view{};
    };
    time = {};
    switch (date.form) {
    case DateForm::Single: return parseDateField(field(0), time);
    case DateForm::YearDay: {
        const auto year = parseWholeNumber(field(0));
        const auto day = parseWholeNumber(field(1));
        if (!year || !day) return std::nullopt;
        return dateOfDayInYear(*year, *day);
    }
    case DateForm::YearMonthDay: {
        const auto year = parseWholeNumber(field(0));
        const auto month = parseWholeNumber(field(1));
        const auto day = parseWholeNumber(field(2));
        if (!year || !month || !day) return std::nullopt;
        return dateOf(*year, *month, *day);
    }
    }
    return std::nullopt;
}

std::optional<std::int32_t> checkDate(const Record& record, const DateColumns& dateColumns, DayOrder& order,
                                      StationResult& result) {
    std::string_view time;
    const std::optional<CivilDate> date = dateOfRecord(record, dateColumns, time);
    if (!date) {
        ++result.refusedLines;
        auto field = [&](std::size_t i) {
            const std::size_t column = dateColumns.at[i];
            return "\"" + shown(column < record.fields.size() ? trimmed(record.fields[column]) : std::string_view{}) + "\"";
        };
        switch (dateColumns.form) {
        case DateForm::Single:
            note(result, record.line,
                 field(0) + " is not a date (M/D/YYYY, M/D/YY, YYYY-MM-DD, YYYYMMDD or D-Mon-YYYY); the line is refused");
            break;
        case DateForm::YearDay:
            note(result, record.line,
                 field(0) + " and " + field(1) + " are not a year and a day of that year; the line is refused");
            break;
        case DateForm::YearMonthDay:
            note(result, record.line,
                 field(0) + ", " + field(1) + " and " + field(2) + " are not a year, a month and a day; the line is refused");
            break;
        }
        return std::nullopt;
    }
    // A file of days writes each at the same time of day; another time is another kind of row.
    if (!order.timeSeen) {
        order.timeSeen = true;
        order.time = std::string(time);
    } else if (time != order.time) {
        ++result.refusedLines;
        note(result, record.line,
             "the time \"" + shown(time) + "\" is not the first day's (\"" + shown(order.time) +
                 "\"): a file of days gives each at the same time; the line is refused");
        return std::nullopt;
    }
    const std::int32_t day = dayNumber(*date);
    const std::int32_t previous = order.previous;
    if (previous != kNoDay && day <= previous) {
        ++result.refusedLines;
        note(result, record.line,
             "the date " + isoDate(day) + " is not after " + isoDate(previous) + " (line " +
                 std::to_string(order.previousLine) + "); the line is refused");
        return std::nullopt;
    }
    if (previous != kNoDay && day > previous + 1) {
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
