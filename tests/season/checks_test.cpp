// The checks of each day, their messages and what they do to the rows and the counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "season_fixture.hpp"

namespace sinedd::season::testing {
namespace {

// Being a std::string, it can be joined with + to the literals that follow it in the tests; two
// literals could not be.
const std::string kHead = "date,tmax,tmin\n";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Each case is a small file read from scratch with the default settings, so no case depends on
// another. The message, the rows and both counts are compared together: a check that words its
// message rightly but drops the day's row, or counts it in the wrong place, still fails.
TEST(DayChecks, EachCheckSaysWhatAndWhereAndWhatItDoes) {
    struct Case {
        const char* name;
        std::string lines;     // after the header row, which is line 1
        // Empty means that the file must give no message at all.
        std::string message;   // the first message, whole
        // A missing day keeps its row: the readings that could be used stay, the three degree-day
        // columns are empty and the total carries over from the day before. A refused line leaves
        // no row.
        std::string rows;      // the CSV rows
        // Warnings count messages about missing days, so a gap of two days is one warning.
        // Refusals count lines, so the one message about the unclosed quotation mark stands for
        // three.
        long warnings, refused;
    };
    // With the default thresholds an ordinary day adds the mean of its two readings: 50 and 30
    // give 40, 60 and 40 give 50, hence a total of 90 after both. Where the maximum is below the
    // minimum, both readings stay in the row but add nothing.
    const Case cases[] = {
        {"missing text", "2000-01-01,NA,30\n", "wx.csv:2: 2000-01-01: the maximum is missing (\"NA\"); the day is missing",
         "2000-01-01,1,,30,,,,2000-01-01,0\n", 1, 0},
        {"empty field and a missing text in any case", "2000-01-01,50,\n2000-01-02,n/a,m\n",
         "wx.csv:2: 2000-01-01: the minimum is empty; the day is missing",
         "2000-01-01,1,50,,,,,2000-01-01,0\n2000-01-02,2,,,,,,2000-01-01,0\n", 2, 0},
        {"-9999 and NaN", "2000-01-01,-9999,NaN\n",
         "wx.csv:2: 2000-01-01: the maximum is missing (\"-9999\"), the minimum is missing (\"NaN\"); the day is missing",
         "2000-01-01,1,,,,,,2000-01-01,0\n", 1, 0},
        {"not a plain number is missing, never 0", "2000-01-01,50F,30\n",
         "wx.csv:2: 2000-01-01: the maximum \"50F\" is not a number; the day is missing",
         "2000-01-01,1,,30,,,,2000-01-01,0\n", 1, 0},
        {"a field the line does not have", "2000-01-01,50\n",
         "wx.csv:2: 2000-01-01: no minimum (the line has 2 fields); the day is missing",
         "2000-01-01,1,50,,,,,2000-01-01,0\n", 1, 0},
        {"beyond the single range", "2000-01-01,1E39,30\n",
         "wx.csv:2: 2000-01-01: the maximum 1E39 is beyond the range of a single; the day is missing",
         "2000-01-01,1,,30,,,,2000-01-01,0\n", 1, 0},
        {"beyond the single range with no digit before the point", "2000-01-01,.5e39,30\n",
         "wx.csv:2: 2000-01-01: the maximum .5e39 is beyond the range of a single; the day is missing",
         "2000-01-01,1,,30,,,,2000-01-01,0\n", 1, 0},
        {"notes before the first day", "# units: F\n\n#\n2000-01-01,50,30\n", "",
         "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n", 0, 0},
        {"a note after the first day", "2000-01-01,50,30\n# gap\n",
         "wx.csv:3: \"# gap\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused",
         "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n", 0, 1},
        // A stray quotation mark would take every later line as one field without a word.
        {"a quotation mark never closed", "2000-01-01,50,30\n2000-01-02,\"60,40\n2000-01-03,60,40\n2000-01-04,60,40\n",
         "wx.csv:3: a quotation mark on this line is not closed before the end of the file, which makes lines 3 to 5 "
         "one field; they are refused",
         "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n", 0, 3},
        {"maximum below minimum", "2000-01-01,30,50.5\n",
         "wx.csv:2: 2000-01-01: the maximum 30 is below the minimum 50.5; the day is missing",
         "2000-01-01,1,30,50.5,,,,2000-01-01,0\n", 1, 0},
        {"a date not after the one before", "2000-01-02,50,30\n2000-01-02,60,40\n2000-01-01,60,40\n",
         "wx.csv:3: the date 2000-01-02 is not after 2000-01-02 (line 2); the line is refused",
         "2000-01-02,2,50,30,40,0,40,2000-01-01,40\n", 0, 2},
        {"not a date", "2000-01-01,50,30\n1/32/2000,50,30\n",
         "wx.csv:3: \"1/32/2000\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused",
         "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n", 0, 1},
        {"a gap of days", "2000-01-01,50,30\n2000-01-04,60,40\n",
         "wx.csv:3: no lines for the 2 days from 2000-01-02 to 2000-01-03; they are missing",
         "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n2000-01-02,2,,,,,,2000-01-01,40\n"
         "2000-01-03,3,,,,,,2000-01-01,40\n2000-01-04,4,60,40,50,0,50,2000-01-01,90\n",
         1, 0},
        {"a gap of one day", "2000-01-01,50,30\n2000-01-03,60,40\n",
         "wx.csv:3: no line for the day 2000-01-02; it is missing",
         "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n2000-01-02,2,,,,,,2000-01-01,40\n"
         "2000-01-03,3,60,40,50,0,50,2000-01-01,90\n",
         1, 0},
        // Equal maximum and minimum is an ordinary day.
        {"equal maximum and minimum", "2000-01-01,20,20\n", "", "2000-01-01,1,20,20,20,0,20,2000-01-01,20\n", 0, 0},
    };
    for (const Case& c : cases) {
        const ReadOutcome outcome = readText(kHead + c.lines);
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(outcome.result.unreadable);
        if (c.message.empty()) {
            EXPECT_TRUE(outcome.result.messages.empty()) << joined(outcome.result.messages);
        } else {
            // Stops before messages[0] is read from an empty vector. As an ASSERT it ends the
            // whole test, so the later cases are not run.
            ASSERT_FALSE(outcome.result.messages.empty());
            // Further messages are not compared here; in the cases that expect two warnings or two
            // refusals, the counts below cover the second one.
            EXPECT_EQ(outcome.result.messages[0], c.message);
        }
        EXPECT_EQ(rowsOf(outcome.csv), c.rows);
        EXPECT_EQ(outcome.result.warnings, c.warnings);
        EXPECT_EQ(outcome.result.refusedLines, c.refused);
    }
}

// Every built-in missing text, in any case and with blanks around it: a missing day, never a
// field that is "not a number".
TEST(DayChecks, TheMissingTextsAreKnownTrimmedAndWithoutCase) {
    // The blanks include a tab, and the number -9999 is matched as a text like the others.
    const char* texts[] = {"NA", "na", " NA ", "N/A", "n/a", "M", "m", "\tM ", "NaN", "nan", "-9999", " -9999"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const ReadOutcome outcome = readText(kHead + "2000-01-01," + text + ",30\n");
        // Exactly one message: two bad readings of a day would share one, and here the minimum is
        // good.
        ASSERT_EQ(outcome.result.messages.size(), 1u);
        // The message quotes the field without its outer blanks but in its own case, so "\tM " is
        // shown as "M" and "na" stays "na".
        std::string trimmed = text;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        EXPECT_EQ(outcome.result.messages[0],
                  "wx.csv:2: 2000-01-01: the maximum is missing (\"" + trimmed + "\"); the day is missing");
        EXPECT_EQ(outcome.result.refusedLines, 0);
    }
}

// A file whose every line is refused was read: its refusals say what is wrong, and it is not
// also "no weather data".
TEST(DayChecks, AFileOfRefusedLinesIsNoEmptyFile) {
    // Neither line begins with #, so they are refused even though no dated line has come before
    // them, unlike the notes in the table above.
    const ReadOutcome outcome = readText(kHead + "yesterday,50,30\ntoday,50,30\n");
    EXPECT_FALSE(outcome.result.unreadable) << outcome.result.failure;
    EXPECT_EQ(outcome.result.refusedLines, 2);
    ASSERT_EQ(outcome.result.messages.size(), 2u);
    EXPECT_EQ(outcome.result.messages[1],
              "wx.csv:3: \"today\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused");
    // The whole output is compared, header included: a file with no accepted day still gets its
    // header row.
    EXPECT_EQ(outcome.csv, "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n");
}

TEST(DayChecks, MissingDaysAreCountedInTheirSeasonAndAddNothing) {
    // The lines cross a year's end, and the default season starts on 1 January. The day without a
    // line, 2001-01-01, therefore belongs to the new season and opens it.
    const ReadOutcome outcome =
        readText(kHead + "2000-12-30,50,30\n2000-12-31,NA,30\n2001-01-02,60,40\n2001-01-03,30,40\n2001-01-04,48,29\n");
    const auto& seasons = outcome.result.tally.seasons;
    ASSERT_EQ(seasons.size(), 2u);
    // 30 December adds 40; 31 December counts as a day and as missing, and leaves the total at 40.
    EXPECT_EQ(seasons[0].days, 2);
    EXPECT_EQ(seasons[0].missing, 1);
    EXPECT_EQ(seasons[0].total, 40);
    // 1 January is a gap, 3 January has its maximum below its minimum.
    EXPECT_EQ(seasons[1].days, 4);
    EXPECT_EQ(seasons[1].missing, 2);
    // 2 January adds (60 + 40) / 2 = 50 and 4 January (48 + 29) / 2 = 38.5. Both are exact in
    // binary, so == is a fair comparison.
    EXPECT_EQ(seasons[1].total, 50 + 38.5);
}

TEST(DayChecks, OddFieldsAreShownOnOneLineAndCutShort) {
    const ReadOutcome outcome = readText(kHead + "\"1/2\n2000\",50,30\n2000-01-01,\"5\x01\",1\n2000-01-02," +
                                         std::string(70, '9') + "x,1\n");
    ASSERT_EQ(outcome.result.messages.size(), 3u);
    EXPECT_EQ(outcome.result.messages[0],
              "wx.csv:2: \"1/2\\n2000\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused");
    // The control byte is written out as an escape, as the line break is above, which keeps a
    // message on one line of plain text.
    EXPECT_EQ(outcome.result.messages[1], "wx.csv:4: 2000-01-01: the maximum \"5\\x01\" is not a number; the day is missing");
    // The field has 71 characters, 70 nines and an x; the first 60 are shown, then three dots.
    EXPECT_EQ(outcome.result.messages[2],
              "wx.csv:5: 2000-01-02: the maximum \"" + std::string(60, '9') + "...\" is not a number; the day is missing");
}

TEST(DayChecks, FurtherMissingTextsAreAddedWithoutCase) {
    ReadSettings reading;
    // The lower-case "t" has to match the field "T". Without this setting "-99" would be an
    // ordinary reading.
    reading.missingTexts = {"t", "-99"};
    const ReadOutcome outcome = readText(kHead + "2000-01-01,T,30\n2000-01-02,-99,30\n2000-01-03,50,30\n", {}, reading);
    EXPECT_EQ(outcome.result.warnings, 2);
    EXPECT_EQ(outcome.result.tally.seasons[0].missing, 2);
    EXPECT_EQ(outcome.result.messages[1], "wx.csv:3: 2000-01-02: the maximum is missing (\"-99\"); the day is missing");
}

// Only the first messages of a file are kept; the rest are counted.
TEST(DayChecks, MessagesBeyondTheFirstHundredAreCounted) {
    std::string lines;
    // February 2001 has 28 days, so March follows it without a gap.
    for (int day = 1; day <= 28; ++day) lines += "2001-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ",NA,1\n";
    // The other months stop at day 28 too, which leaves a gap before the next month begins. The
    // field "x" is not a number, so these days are missing for another reason than February's NA.
    for (int month = 3; month <= 9; ++month) {
        for (int day = 1; day <= 28; ++day) {
            lines += "2001-0" + std::to_string(month) + "-" + (day < 10 ? "0" : "") + std::to_string(day) + ",x,1\n";
        }
    }
    const ReadOutcome outcome = readText(kHead + lines);
    EXPECT_EQ(outcome.result.messages.size(), kShownMessages);
    // 8 months of 28 days, each missing, and a gap at the end of each month from March to August.
    EXPECT_EQ(outcome.result.warnings, 8 * 28 + 6);
    // No line is refused here, so each message is a warning, and those kept and those hidden must
    // add up to the 230.
    EXPECT_EQ(static_cast<long>(outcome.result.messages.size()) + outcome.result.hiddenMessages, outcome.result.warnings);
}

}  // namespace
}  // namespace sinedd::season::testing
