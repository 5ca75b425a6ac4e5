/*
 * Checks the reading of dates from text and the conversion between dates and day numbers. A table
 * of texts shows which forms parse and to what date, then a walk through the years 1600 to 2400
 * holds dayNumber, civilDate and daysInMonth against one another, one day at a time.
 */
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
    // Two-digit years split between 68 and 69: 3/4/68 is in 2068, 3/4/69 in 1969. 1900 is no leap
    // year, so 2/29/1900 is no date.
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

TEST(Dates, DayNumbersRunWithoutAGapThroughCenturies) {
    // The start comes from dayNumber itself, so the loop proves steps of one but not the origin.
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
    // Fixes the origin. Days of the year count from 1: 31 + 28 + 1 = 60.
    EXPECT_EQ(dayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(dayOfYear({2000, 12, 31}), 366);
    EXPECT_EQ(dayOfYear({2001, 3, 1}), 60);
}

}  // namespace
}  // namespace sinedd::season::testing
