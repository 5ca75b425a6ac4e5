/*
 * Turns date text into calendar dates, converts dates to and from a running day count in which
 * 1970-01-01 is 0, and writes them out as ISO text. The field parser tries each accepted notation
 * in turn, and a date gets through only if its day exists in that month and year. Arithmetic is
 * done on the day count, which the two conversions turn into a date and back without tables or
 * loops. Text that fits no form gives an empty optional. No state is kept between calls, so their
 * order does not matter.
 */
#include "season/calendar.hpp"

namespace sinedd::season {

namespace {

// Reads one to `most` digits; false when there are none or more.
bool readNumber(std::string_view text, std::size_t& at, std::size_t most, int& value) {
    const std::size_t start = at;
    value = 0;
    // The limit is tested before a digit is taken, so value stays within `most` digits: at most
    // 9999 for the callers here.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < most) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at == start) return false;
    // A digit still waiting means the number was too long: with `most` 4, "12345" fails instead of
    // being read as 1234.
    return at == text.size() || text[at] < '0' || text[at] > '9';
}

// The month is checked first because daysInMonth uses it as a table index.
bool validDate(CivilDate date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= daysInMonth(date.year, date.month);
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12; nothing here checks it.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from civil, after Howard Hinnant's public-domain algorithm: years start in March so
// that the leap day is the last of its year.
std::int32_t dayNumber(CivilDate date) {
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    // Integer division rounds towards zero, so negative years are shifted first: y = -1 gives era
    // -1 and yearOfEra 399, never a negative remainder.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const int dayOfEraYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfEraYear;
    // An era of 400 years has 146097 days, and 719468 moves the zero from 0000-03-01 to
    // 1970-01-01. For that date: era 4, dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilDate(std::int32_t number) {
    const int z = number + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = z - era * 146097;
    // Leap days are taken out before dividing by 365. Day 1460 is the leap day closing year 3:
    // (1460 - 1) / 365 is 3, where 1460 / 365 would already say 4.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfEraYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shiftedMonth = (5 * dayOfEraYear + 2) / 153;
    const int day = dayOfEraYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February belong to the March-based year that began before them, so they get one
    // year more.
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
    if (!readNumber(text, at, 4, first) || at == text.size()) return std::nullopt;
    CivilDate date{};
    if (text[at] == '-') {
        // readNumber also takes shorter numbers; the dashed form needs all four year digits and
        // two each for month and day.
        if (at != 4) return std::nullopt;
        ++at;
        const std::size_t monthStart = at;
        if (!readNumber(text, at, 2, second) || at - monthStart != 2) return std::nullopt;
        if (at == text.size() || text[at] != '-') return std::nullopt;
        ++at;
        const std::size_t dayStart = at;
        if (!readNumber(text, at, 2, third) || at - dayStart != 2) return std::nullopt;
        date = {first, second, third};
    } else if (text[at] == '/') {
        // The slashed form is month/day/year, with one or two digits for month and day, so
        // "2024/1/5" is refused here.
        if (at > 2) return std::nullopt;
        ++at;
        if (!readNumber(text, at, 2, second) || at == text.size() || text[at] != '/') return std::nullopt;
        ++at;
        const std::size_t yearStart = at;
        if (!readNumber(text, at, 4, third)) return std::nullopt;
        const std::size_t yearDigits = at - yearStart;
        if (yearDigits == 2) {
            // Two-digit years 00 to 68 become 2000 to 2068, and 69 to 99 become 1969 to 1999.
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

namespace {

constexpr std::string_view kMonthAbbreviations[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                    "jul", "aug", "sep", "oct", "nov", "dec"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// YYYYMMDD.
std::optional<CivilDate> eightDigitDate(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    int value[3] = {};
    const std::size_t widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        for (std::size_t i = 0; i < widths[part]; ++i, ++at) {
            if (!isDigit(text[at])) return std::nullopt;
            value[part] = value[part] * 10 + (text[at] - '0');
        }
    }
    return dateOf(value[0], value[1], value[2]);
}

// D-Mon-YYYY and DD-mon-YYYY.
std::optional<CivilDate> monthNameDate(std::string_view text) {
    std::size_t at = 0;
    int day = 0;
    if (!readNumber(text, at, 2, day) || at == text.size() || text[at] != '-') return std::nullopt;
    ++at;
    // The length test comes first so that the three letters and the dash after them can be read.
    if (text.size() < at + 4 || text[at + 3] != '-') return std::nullopt;
    char name[3];
    for (int i = 0; i < 3; ++i) {
        const char c = text[at + static_cast<std::size_t>(i)];
        // Folded to lower case to match the table, so "OCT", "Oct" and "oct" are all October.
        name[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (std::string_view(name, 3) == kMonthAbbreviations[m]) month = m + 1;
    }
    if (month == 0) return std::nullopt;
    at += 4;
    const std::size_t yearStart = at;
    int year = 0;
    if (!readNumber(text, at, 4, year) || at != text.size() || at - yearStart != 4) return std::nullopt;
    return dateOf(year, month, day);
}

// No text fits two of these forms: one needs digits with separators, one eight bare digits, one a
// month's letters.
std::optional<CivilDate> dateWithoutTime(std::string_view text) {
    if (const auto date = parseDate(text)) return date;
    if (const auto date = eightDigitDate(text)) return date;
    return monthNameDate(text);
}

}  // namespace

// The time is a view into the caller's text, valid only as long as that text, and empty when there
// is none. Only its first character is checked.
std::optional<CivilDate> parseDateField(std::string_view text, std::string_view& time) {
    time = {};
    if (const auto date = dateWithoutTime(text)) return date;
    // A time after the date: it starts with a digit, after a "T" or blanks. The "T" of a month's
    // name ("01-OCT-1962") is no such place, hence each is tried.
    for (std::size_t split = text.find_first_of(" T"); split != std::string_view::npos;
         split = text.find_first_of(" T", split + 1)) {
        std::size_t timeStart = split + 1;
        while (text[split] == ' ' && timeStart < text.size() && text[timeStart] == ' ') ++timeStart;
        // In "01-OCT-1962 10:30" the T at index 5 is followed by a dash and passed over; the blank
        // at index 11 then splits off "10:30".
        if (split == 0 || timeStart == text.size() || !isDigit(text[timeStart])) continue;
        if (const auto date = dateWithoutTime(text.substr(0, split))) {
            time = text.substr(timeStart);
            return date;
        }
    }
    return std::nullopt;
}

std::optional<int> parseWholeNumber(std::string_view text) {
    std::size_t at = 0;
    int value = 0;
    if (!readNumber(text, at, 4, value)) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        // Only zeros may follow the point: "12." and "12.00" give 12, while "12.5" stops at the 5
        // and is refused.
        for (++at; at < text.size() && text[at] == '0'; ++at) {
        }
    }
    if (at != text.size()) return std::nullopt;
    return value;
}

std::optional<CivilDate> dateOfDayInYear(int year, int dayOfYear) {
    if (year < 1 || dayOfYear < 1 || dayOfYear > (isLeapYear(year) ? 366 : 365)) return std::nullopt;
    // Day 60 is February 29 in 2024 but March 1 in 2023.
    return civilDate(dayNumber({year, 1, 1}) + dayOfYear - 1);
}

std::optional<CivilDate> dateOf(int year, int month, int day) {
    const CivilDate date{year, month, day};
    if (year < 1 || !validDate(date)) return std::nullopt;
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
    // In a common year February 29 counts as March 1, so both give the same number.
    if (monthDay.month == 2 && monthDay.day == 29 && !isLeapYear(year)) return dayNumber({year, 3, 1});
    return dayNumber({year, monthDay.month, monthDay.day});
}

// Returns the length written and adds no terminating zero; the caller provides the room.
int writeIsoDate(char* out, CivilDate date) {
    int length = 0;
    int year = date.year;
    if (year < 0) {
        out[length++] = '-';
        year = -year;
    }
    char digits[12];
    int count = 0;
    do {
        // Digits come out last first and are copied back in reverse; year 476 is padded to "0476".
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
    // Day numbers of 32 bits reach years of seven digits: with a sign and "-MM-DD" that is 14
    // characters at most.
    char text[16];
    return std::string(text, static_cast<std::size_t>(writeIsoDate(text, civilDate(day))));
}

}  // namespace sinedd::season
