/*
 * Turns text into calendar dates, dates into a count of days and back, and days into ISO text.
 * With days as plain whole numbers, the distance between two dates is a subtraction, which is how
 * dayOfYear works. The two parsers accept only dates the calendar has, but dayNumber and
 * daysInMonth check nothing, so a date built by hand must be valid before it reaches them. No
 * state is kept between calls.
 */
#include "season/calendar.hpp"

namespace sinedd::season {

namespace {

// Reads one to `most` digits; false when there are none or more.
bool readNumber(std::string_view text, std::size_t& at, std::size_t most, int& value) {
    const std::size_t start = at;
    value = 0;
    // Four digits at most keep the value well inside an int. `at` has moved past the digits read
    // even when the result is false.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < most) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at == start) return false;
    // A digit still standing here means the number was too long: "123" with a limit of 2 stops at
    // the 3 and fails.
    return at == text.size() || text[at] < '0' || text[at] > '9';
}

bool validDate(CivilDate date) {
    // The month is tested first because daysInMonth uses it as a table index.
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= daysInMonth(date.year, date.month);
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from civil, after Howard Hinnant's public-domain algorithm: years start in March so
// that the leap day is the last of its year.
std::int32_t dayNumber(CivilDate date) {
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    // Integer division rounds towards zero, so a negative year is shifted first to round down:
    // year -1 gives era -1 and year 399 within it.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
    // The days before the month, counted from 1 March: April (1) gives 155 / 5 = 31, May (2) gives
    // 308 / 5 = 61.
    const int dayOfEraYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfEraYear;
    // For 1970-01-01 the first two terms come to 584388 + 135080 = 719468, so that day is number
    // 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilDate(std::int32_t number) {
    const int z = number + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = z - era * 146097;
    // The leap days are taken out before the division by 365: the last day of an era, 146096,
    // becomes 145999 and so stays in year 399.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfEraYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Undoes the month formula of dayNumber: day 30 gives 152 / 153 = 0, still March, and day 31
    // gives 157 / 153 = 1, April.
    const int shiftedMonth = (5 * dayOfEraYear + 2) / 153;
    const int day = dayOfEraYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int dayOfYear(CivilDate date) {
    return static_cast<int>(dayNumber(date) - dayNumber({date.year, 1, 1})) + 1;
}

std::optional<CivilDate> parseDate(std::string_view text) {
    std::size_t at = 0;
    int first = 0;
    int second = 0;
    int third = 0;
    // Whether this number is a year or a month is known only from the separator after it.
    if (!readNumber(text, at, 4, first) || at == text.size()) return std::nullopt;
    CivilDate date{};
    if (text[at] == '-') {
        if (at != 4) return std::nullopt;
        ++at;
        const std::size_t monthStart = at;
        // readNumber is content with one digit, so the ISO form's two are checked by the distance
        // moved.
        if (!readNumber(text, at, 2, second) || at - monthStart != 2) return std::nullopt;
        if (at == text.size() || text[at] != '-') return std::nullopt;
        ++at;
        const std::size_t dayStart = at;
        if (!readNumber(text, at, 2, third) || at - dayStart != 2) return std::nullopt;
        date = {first, second, third};
    } else if (text[at] == '/') {
        if (at > 2) return std::nullopt;
        ++at;
        if (!readNumber(text, at, 2, second) || at == text.size() || text[at] != '/') return std::nullopt;
        ++at;
        const std::size_t yearStart = at;
        if (!readNumber(text, at, 4, third)) return std::nullopt;
        const std::size_t yearDigits = at - yearStart;
        if (yearDigits == 2) {
            third += third <= 68 ? 2000 : 1900;
        } else if (yearDigits != 4) {
            return std::nullopt;
        }
        date = {third, first, second};
    } else {
        return std::nullopt;
    }
    if (at != text.size() || !validDate(date)) return std::nullopt;
    return date;
}

std::optional<MonthDay> parseMonthDay(std::string_view text) {
    std::size_t at = 0;
    int month = 0;
    int day = 0;
    if (!readNumber(text, at, 2, month) || at == text.size() || (text[at] != '/' && text[at] != '-')) {
        return std::nullopt;
    }
    ++at;
    if (!readNumber(text, at, 2, day) || at != text.size()) return std::nullopt;
    // A leap year has every month and day there is.
    if (!validDate({2000, month, day})) return std::nullopt;
    return MonthDay{month, day};
}

std::int32_t dayNumberInYear(int year, MonthDay monthDay) {
    if (monthDay.month == 2 && monthDay.day == 29 && !isLeapYear(year)) return dayNumber({year, 3, 1});
    return dayNumber({year, monthDay.month, monthDay.day});
}

int writeIsoDate(char* out, CivilDate date) {
    int length = 0;
    int year = date.year;
    if (year < 0) {
        out[length++] = '-';
        year = -year;
    }
    char digits[12];
    int count = 0;
    // The digits come out last one first and are turned round below; the loop runs at least once,
    // so year 0 becomes "0000".
    do {
        digits[count++] = static_cast<char>('0' + year % 10);
        year /= 10;
    } while (year > 0);
    for (int pad = count; pad < 4; ++pad) out[length++] = '0';
    while (count > 0) out[length++] = digits[--count];
    out[length++] = '-';
    out[length++] = static_cast<char>('0' + date.month / 10);
    out[length++] = static_cast<char>('0' + date.month % 10);
    out[length++] = '-';
    out[length++] = static_cast<char>('0' + date.day / 10);
    out[length++] = static_cast<char>('0' + date.day % 10);
    return length;
}

std::string isoDate(std::int32_t day) {
    // No terminator is written, so the length returned bounds the string. The year of a 32-bit day
    // number has at most seven digits, which with a sign, month and day makes 14 characters.
    char text[16];
    return std::string(text, static_cast<std::size_t>(writeIsoDate(text, civilDate(day))));
}

}  // namespace sinedd::season
