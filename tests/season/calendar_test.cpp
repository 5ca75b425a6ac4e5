#include "season/calendar.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "season/tally.hpp"

namespace sinedd::season::testing {
namespace {

TEST(Dates, TheThreeFormsAndNothingElse) {
    struct Case {
        const char* text;
        int year, month, day;   // year 0: no date
    };
    const Case cases[] = {
        {"1/1/2000", 2000, 1, 1},     {"12/31/1999", 1999, 12, 31}, {"02/29/2000", 2000, 2, 29},
        {"3/4/68", 2068, 3, 4},       {"3/4/69", 1969, 3, 4},       {"3/4/00", 2000, 3, 4},
        {"2024-02-29", 2024, 2, 29},  {"1900-03-01", 1900, 3, 1},   {"2/29/1900", 0, 0, 0},
        {"2/30/2001", 0, 0, 0},       {"13/1/2000", 0, 0, 0},       {"1/1/200", 0, 0, 0},
        {"2000-1-01", 0, 0, 0},       {"2000-01-01T00:00", 0, 0, 0}, {"1/1", 0, 0, 0},
        {"", 0, 0, 0},                {"Jan 1 2000", 0, 0, 0},      {"1/1/2000x", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto date = parseDate(c.text);
        if (c.year == 0) {
            EXPECT_FALSE(date.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(date->year, c.year) << c.text;
        EXPECT_EQ(date->month, c.month) << c.text;
        EXPECT_EQ(date->day, c.day) << c.text;
    }
}

// What a date column of a weather service's export may hold, with the time of day after it.
TEST(Dates, TheFormsOfADateColumn) {
    struct Case {
        const char* text;
        int year, month, day;   // year 0: no date
        const char* time;
    };
    const Case cases[] = {
        {"1/1/2000", 2000, 1, 1, ""},
        {"20200701", 2020, 7, 1, ""},
        {"20200229", 2020, 2, 29, ""},
        {"20210229", 0, 0, 0, ""},
        {"2020071", 0, 0, 0, ""},
        {"01-jan-1942", 1942, 1, 1, ""},
        {"1-Jan-1962", 1962, 1, 1, ""},
        {"31-DEC-1999", 1999, 12, 31, ""},
        {"01-OCT-1962", 1962, 10, 1, ""},
        {"29-feb-1900", 0, 0, 0, ""},
        {"01-Janu-1942", 0, 0, 0, ""},
        {"01-jan-42", 0, 0, 0, ""},
        {"2020-07-01T00:00", 2020, 7, 1, "00:00"},
        {"2020-07-01T00:00:00Z", 2020, 7, 1, "00:00:00Z"},
        {"2020-07-01 06:00", 2020, 7, 1, "06:00"},
        {"7/1/2020 12:00:00 AM", 2020, 7, 1, "12:00:00 AM"},
        {"01-OCT-1962T00:00", 1962, 10, 1, "00:00"},
        {"2020-07-01T", 0, 0, 0, ""},
        {"2020-07-01 rain", 0, 0, 0, ""},
        {"T2020-07-01", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::string_view time = "unset";
        const auto date = parseDateField(c.text, time);
        if (c.year == 0) {
            EXPECT_FALSE(date.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(date->year, c.year) << c.text;
        EXPECT_EQ(date->month, c.month) << c.text;
        EXPECT_EQ(date->day, c.day) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
    }
}

TEST(Dates, TheirPartsInColumnsOfTheirOwn) {
    EXPECT_EQ(parseWholeNumber("2000"), 2000);
    EXPECT_EQ(parseWholeNumber("2000.0"), 2000);
    EXPECT_EQ(parseWholeNumber("7."), 7);
    EXPECT_EQ(parseWholeNumber("07"), 7);
    for (const char* text : {"", "2000.5", "-1", "20000", "1e3", " 7", "2,0"}) EXPECT_FALSE(parseWholeNumber(text)) << text;
    const auto leapDay = dateOfDayInYear(2020, 366);
    ASSERT_TRUE(leapDay.has_value());
    EXPECT_EQ(leapDay->month, 12);
    EXPECT_EQ(leapDay->day, 31);
    EXPECT_EQ(dateOfDayInYear(2020, 60)->month, 2);
    EXPECT_EQ(dateOfDayInYear(2021, 60)->month, 3);
    EXPECT_FALSE(dateOfDayInYear(2021, 366));
    EXPECT_FALSE(dateOfDayInYear(2021, 0));
    EXPECT_FALSE(dateOf(2021, 2, 29));
    EXPECT_FALSE(dateOf(2021, 13, 1));
    EXPECT_TRUE(dateOf(2020, 2, 29));
}

TEST(Dates, DayNumbersRunWithoutAGapThroughCenturies) {
    std::int32_t number = dayNumber({1600, 1, 1});
    for (int year = 1600; year <= 2400; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= daysInMonth(year, month); ++day, ++number) {
                ASSERT_EQ(dayNumber({year, month, day}), number) << year << "-" << month << "-" << day;
                const CivilDate back = civilDate(number);
                ASSERT_TRUE(back.year == year && back.month == month && back.day == day) << number;
            }
        }
    }
    EXPECT_EQ(dayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(dayOfYear({2000, 12, 31}), 366);
    EXPECT_EQ(dayOfYear({2001, 3, 1}), 60);
}

}  // namespace
}  // namespace sinedd::season::testing
