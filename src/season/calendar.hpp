// Dates as day numbers, and the ways a weather file writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sinedd::season {

struct CivilDate {
    int year;
    int month;   // 1..12
    int day;     // 1..31
};

// Days since 1970-01-01 (negative before it), for the proleptic Gregorian calendar.
std::int32_t dayNumber(CivilDate date);
CivilDate civilDate(std::int32_t dayNumber);

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// 1 for 1 January.
int dayOfYear(CivilDate date);

// M/D/YYYY, M/D/YY (00-68 are 20YY, 69-99 19YY) or YYYY-MM-DD, with one or two digits for
// the month and day of the first two. Nothing else may stand in the text; a date that the
// calendar does not have (2/30/2001) is no date.
std::optional<CivilDate> parseDate(std::string_view text);

// A date as a weather file's date column writes it: parseDate's forms, YYYYMMDD, and D-Mon-YYYY
// or DD-Mon-YYYY with the English abbreviation of the month in any case; any of them may be
// followed by a time of day after a blank or a "T" ("2020-01-01T00:00", "1/1/2020 0:00"), which
// `time` is then set to (empty when there is none).
std::optional<CivilDate> parseDateField(std::string_view text, std::string_view& time);

// A whole number as a column of years, months or days writes it: one to four digits, with a
// point and zeros after them ("2000", "2000.0", "1.").
std::optional<int> parseWholeNumber(std::string_view text);
// The date of the day of the year (1 for 1 January), none beyond the year's days.
std::optional<CivilDate> dateOfDayInYear(int year, int dayOfYear);
// The date of a year, month and day, none for a day the calendar does not have.
std::optional<CivilDate> dateOf(int year, int month, int day);

// A month and day without a year: M/D or MM-DD.
struct MonthDay {
    int month;
    int day;
};
std::optional<MonthDay> parseMonthDay(std::string_view text);

// The year's day for a month and day; 29 February falls on 1 March in a common year.
std::int32_t dayNumberInYear(int year, MonthDay monthDay);

// YYYY-MM-DD into out (10 characters; years beyond 0..9999 take more), giving the length.
int writeIsoDate(char* out, CivilDate date);
// The day as YYYY-MM-DD.
std::string isoDate(std::int32_t day);

}  // namespace sinedd::season
