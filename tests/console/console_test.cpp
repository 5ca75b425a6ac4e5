/*
 * Checks the console layer from the outside: text goes in through calls such as putText,
 * putSystemText and listFiles, and the results are read back from the screen cells, the cursor and
 * a captured copy of standard output. The console is shared state, so the fixture resets it before
 * and after each test, and some tests reset it again with other stream flags to send text to a
 * redirected output instead of the screen. A second fixture adds a temporary current directory,
 * which the listing tests fill with files and then list.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/standard_output.hpp"
#include "support/process.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

const std::string kHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD";

// Reads one screen row back as text. Trailing blanks are dropped unless asked for, because an
// unwritten cell and a written blank look the same here.
std::string rowText(int row, bool keepTrailingBlanks = false) {
    std::string text;
    for (const ScreenCell& cell : screenRow(consoleScreen(), row)) text.push_back(static_cast<char>(cell.character));
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and the row reads as "".
    if (!keepTrailingBlanks) text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class ConsoleTest : public ::testing::Test {
protected:
    // The reset comes first, so the capture begins with neither stream marked as redirected. Tests
    // that need a redirected output reset again with the second flag set, and the capture is
    // expected to outlast that reset.
    void SetUp() override {
        resetConsole(StreamFlags{false, false});
        platform::captureStandardOutput(&output);
    }
    void TearDown() override {
        // The capture holds a pointer to the member string, so it has to be detached before the
        // fixture object, and the string with it, is destroyed.
        platform::captureStandardOutput(nullptr);
        resetConsole(StreamFlags{});
    }
    std::string output;
};

// A directory of weather files to list, made fresh for each test and left again after it.
class ListingTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // With a null buffer getcwd allocates the result itself, so the text is copied and the
        // buffer freed here.
        char* previous = ::getcwd(nullptr, 0);
        previousDirectory = previous;
        std::free(previous);
        directory = testing::makeTempDirectory();
        ASSERT_EQ(::chdir(directory.c_str()), 0);
    }
    void TearDown() override {
        // The process has to leave the temporary directory before the tree is removed; the current
        // directory belongs to the whole process and would otherwise carry over into later tests.
        ASSERT_EQ(::chdir(previousDirectory.c_str()), 0);
        testing::removeTree(directory);
        ConsoleTest::TearDown();
    }
    void makeFiles(const std::vector<std::string>& names) {
        for (const std::string& name : names) testing::writeFile(directory + "/" + name, "x\r\n");
    }
    void makeDirectory(const std::string& name) { ASSERT_EQ(::mkdir((directory + "/" + name).c_str(), 0755), 0); }

    // The directory line as the listing must show it: the current directory without its
    // leading "/", with "\" between its parts.
    static std::string expectedDirectoryLine() {
        char* cwd = ::getcwd(nullptr, 0);
        // Skipping the first character drops the leading "/", so "/tmp/ab" becomes "C:\tmp\ab" and
        // the root gives "C:\" alone.
        std::string path(cwd + 1);
        std::free(cwd);
        std::replace(path.begin(), path.end(), '/', '\\');
        return "C:\\" + path;
    }

    std::string previousDirectory;
    std::string directory;
};

// The 18-column entries of one row of the listing.
std::vector<std::string> entriesOfRow(int row) {
    const std::string text = rowText(row, true);
    std::vector<std::string> entries;
    // Entries start at offsets 0, 18, 36 and 54. A fifth would need 90 columns, so the last 8 of
    // the 80 are never looked at, and blank slots are left out of the result.
    for (std::size_t at = 0; at + 18 <= text.size(); at += 18) {
        const std::string entry = text.substr(at, 18);
        if (entry != std::string(18, ' ')) entries.push_back(entry);
    }
    return entries;
}

TEST_F(ConsoleTest, RedirectedOutputGivesCrLfLineEndsAndKeepsTheOutputColumn) {
    struct Case {
        std::string text;
        std::string bytes;
        int column;
    };
    // The column counts on past 80, since a redirected output does not wrap, and the bell and
    // escape bytes count as one column each. In "A\tB" the tab moves from column 2 to 9 and B ends
    // at 10. A tab met at column 8 goes on to 17, unlike on the screen, where it stops at 9. A
    // lone "\r" or "\n" becomes a full line end, so "\r\n" becomes two.
    const Case cases[] = {
        {"AB", "AB", 3},
        {"AB\r", "AB\r\n", 1},
        {"AB\n", "AB\r\n", 1},
        {"\r\n", "\r\n\r\n", 1},
        {"A\x0b", "A\x0b", 1},
        {"A\x0c", "A\x0c", 1},
        {"A\a", "A\a", 3},
        {"\x1b[2J", "\x1b[2J", 5},
        {"A\tB", "A\tB", 10},
        {"1234567\t", "1234567\t", 17},
        {"12345678\t", "12345678\t", 17},
        {std::string(100, 'x'), std::string(100, 'x'), 101},
        // Line ends past the first eight bytes, and bytes 128-255 among them.
        {"0123456789abc\rxy", "0123456789abc\r\nxy", 3},
        {"\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\n\x01", "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\r\n\x01", 2},
        {std::string(16, 'y') + "\t" + std::string(7, 'z'), std::string(16, 'y') + "\t" + std::string(7, 'z'), 32},
    };
    for (const Case& c : cases) {
        // Both ways of writing must give the same bytes and column. The reset inside the loop puts
        // the column back to 1, which would otherwise run on from the case before.
        for (const bool byCharacter : {false, true}) {
            resetConsole(StreamFlags{false, true});
            output.clear();
            if (byCharacter) {
                for (const char ch : c.text) putChar(static_cast<std::uint8_t>(ch));
            } else {
                putText(c.text);
            }
            EXPECT_EQ(testing::visible(output), testing::visible(c.bytes)) << testing::visible(c.text);
            EXPECT_EQ(cursorColumn(), c.column) << testing::visible(c.text);
        }
    }
    // The screen is not touched by redirected output.
    EXPECT_EQ(rowText(1), "");
    // The output column and the screen cursor are separate: the first moved in the cases above
    // while the second stayed at its start.
    EXPECT_EQ(cursorPosition().column, 1);
}

TEST_F(ConsoleTest, RedirectedOutputLeavesTheScreenOperationsOnTheScreen) {
    resetConsole(StreamFlags{false, true});
    placeCursor(3, 5);
    putScreenChar('Q');
    EXPECT_EQ(rowText(3), "    Q");
    EXPECT_EQ(output, "");
    // Code 7 is the exception among screen characters: it takes no cell and is sent to standard
    // output even from putScreenChar.
    putScreenChar(7);
    EXPECT_EQ(output, "\a");
}

TEST_F(ConsoleTest, TheBellGoesThroughStandardOutput) {
    beep();
    putChar(7);
    putText("a\ab");
    // One bell byte comes from each of the three calls, and the letters around the third do not
    // reach the output, because unredirected text goes to the screen.
    EXPECT_EQ(output, "\a\a\a");
    EXPECT_EQ(rowText(1), "ab");
}

TEST_F(ConsoleTest, SystemTextOnRowTwentyFiveScrollsItOnTheScreen) {
    placeCursor(1, 1);
    putText("top");
    placeCursor(25, 1);
    putText(kHeading);
    // The line feed in system text scrolls all 25 rows, so the heading moves up to row 24 and
    // "top" is lost from row 1. A line end written by putText would leave row 25 where it is.
    putSystemText("\r\nHit any key to return to system");
    EXPECT_EQ(rowText(1), "");
    EXPECT_EQ(rowText(24), kHeading);
    EXPECT_EQ(rowText(25), "Hit any key to return to system");
    EXPECT_EQ(cursorPosition().row, 25);
    EXPECT_EQ(output, "");
}

TEST_F(ConsoleTest, SystemTextGoesToARedirectedOutputAsItStands) {
    resetConsole(StreamFlags{false, true});
    putSystemText("\r\nFile not found\n");
    // System text bypasses the line end conversion: "\r\n" is not doubled and the lone "\n" gains
    // no "\r".
    EXPECT_EQ(output, "\r\nFile not found\n");
    EXPECT_EQ(rowText(1), "");
}

TEST_F(ConsoleTest, TheCursorStaysHiddenWhileBothStreamsAreRedirected) {
    resetConsole(StreamFlags{true, true});
    showCursor(CursorShape::Underline);
    EXPECT_FALSE(consoleScreen().cursorVisible);

    // One redirected stream is not enough to hide the cursor; it takes both.
    for (const StreamFlags flags : {StreamFlags{true, false}, StreamFlags{false, true}, StreamFlags{false, false}}) {
        resetConsole(flags);
        showCursor(CursorShape::HalfBlock);
        EXPECT_TRUE(consoleScreen().cursorVisible);
        EXPECT_EQ(consoleScreen().cursorShape, CursorShape::HalfBlock);
        hideCursor();
        EXPECT_FALSE(consoleScreen().cursorVisible);
    }
}

TEST_F(ConsoleTest, ReleaseSwitchesTheKeyLabelsOffAndKeepsTheContent) {
    putText("kept");
    switchKeyLabelLine();
    releaseScreen();
    EXPECT_FALSE(consoleScreen().keyLabelLine);
    // Switching the labels off blanks the row they occupied, while the text on the other rows
    // stays.
    EXPECT_EQ(rowText(25), "");
    EXPECT_EQ(rowText(1), "kept");
}

TEST_F(ListingTest, TheStartUpScreen) {
    // Five names are expected in the listing, counting the directory made next. NOTES.TXT fails
    // the pattern and .HIDDEN.CSV is left out although its ending matches. The lower-case pattern
    // finds upper-case names.
    makeFiles({"SITE1.CSV", "SITE2.CSV", "FARM1990.CSV", "TEST.CSV", "NOTES.TXT", ".HIDDEN.CSV"});
    makeDirectory("OLD.CSV");

    setColors(15, 0);
    clearScreen();
    placeCursor(25, 1);
    putText(kHeading);
    // This line end on row 25 scrolls rows 1 to 24, which are still blank, and leaves the heading
    // in place.
    newLine();
    placeCursor(1, 1);
    listFiles("*.csv");
    newLine();
    putText("Lower Threshold Temperature ");

    EXPECT_EQ(rowText(1), expectedDirectoryLine());
    const std::vector<std::string> second = entriesOfRow(2);
    const std::vector<std::string> third = entriesOfRow(3);
    EXPECT_EQ(second.size(), 4u);
    EXPECT_EQ(rowText(2, true).substr(72), std::string(8, ' '));
    EXPECT_EQ(third.size(), 1u);
    // The order in which a directory yields its names is not fixed, so the two rows are merged and
    // compared without regard to order.
    std::multiset<std::string> listed(second.begin(), second.end());
    listed.insert(third.begin(), third.end());
    const std::multiset<std::string> expected = {
        "SITE1   .CSV      ", "SITE2   .CSV      ", "FARM1990.CSV      ", "OLD     .CSV<DIR> ", "TEST    .CSV      ",
    };
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(std::regex_match(rowText(4), std::regex(" [0-9]+ Bytes free"))) << rowText(4);
    EXPECT_EQ(rowText(5), "");
    EXPECT_EQ(rowText(6, true), "Lower Threshold Temperature" + std::string(53, ' '));
    EXPECT_EQ(cursorPosition().row, 6);
    // The prompt has 27 visible characters and one trailing blank, so the cursor stands at 29.
    EXPECT_EQ(cursorPosition().column, 29);
    for (int row = 7; row <= 24; ++row) EXPECT_EQ(rowText(row), "") << row;
    EXPECT_EQ(rowText(25), kHeading);
    for (int row = 1; row <= kScreenRows; ++row) {
        for (const ScreenCell& cell : screenRow(consoleScreen(), row)) ASSERT_EQ(cell.attribute, 15) << row;
    }
}

TEST_F(ListingTest, FourEntriesFillARowAndLeaveAnEmptyOne) {
    makeFiles({"A.CSV", "B.CSV", "C.CSV", "D.CSV"});
    listFiles("*.csv");
    // Four entries use 72 columns and complete the row, so the listing has already moved on when
    // it ends the entries. That leaves row 3 empty and puts the byte count on row 4, the same row
    // as with five entries.
    EXPECT_EQ(entriesOfRow(2).size(), 4u);
    EXPECT_EQ(rowText(3), "");
    EXPECT_TRUE(std::regex_match(rowText(4), std::regex(" [0-9]+ Bytes free"))) << rowText(4);
    EXPECT_EQ(cursorPosition().row, 5);
    EXPECT_EQ(cursorPosition().column, 1);
}

TEST_F(ListingTest, NoMatchShowsTheDirectoryLineAndRaisesFileNotFound) {
    makeFiles({"NOTES.TXT", "DATA.CSVX", ".HIDDEN.CSV"});
    // A link whose target does not exist matches the pattern but must not count as a file.
    ASSERT_EQ(::symlink("nowhere.csv", (directory + "/BROKEN.CSV").c_str()), 0);
    EXPECT_RAISES(53, listFiles("*.csv"));
    // The directory line is written before the search fails, so it stays on the screen after the
    // error.
    EXPECT_EQ(rowText(1), expectedDirectoryLine());
    EXPECT_EQ(rowText(2), "");
    EXPECT_EQ(cursorPosition().row, 2);
}

TEST_F(ListingTest, RedirectedListingBytes) {
    resetConsole(StreamFlags{false, true});
    makeFiles({"WX.csv"});
    listFiles("*.CSV");
    // The letters of the name keep their case, and the blank at the end of the prefix is the one
    // that precedes the byte count.
    const std::string prefix = expectedDirectoryLine() + "\r\nWX      .csv      \r\n ";
    ASSERT_EQ(output.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(std::regex_match(output.substr(prefix.size()), std::regex("[0-9]+ Bytes free\r\n")))
        << testing::visible(output);
}

TEST_F(ListingTest, NamesThatDoNotFitEightPlusThree) {
    struct Case {
        std::string fileName;
        std::string entry;
    };
    // A name that does not fit takes two slots, 36 columns: 21 characters and 15 blanks, or 13 and
    // 23. The two UTF-8 bytes of "é" become the single code 0x82. A character with no such code,
    // and a control byte, each show as "?".
    const Case cases[] = {
        {"site1.CsV", "site1   .CsV      "},
        {"LONGNAME_ABCDEFGH.CSV", "LONGNAME_ABCDEFGH.CSV" + std::string(15, ' ')},
        {"A.TOOLONG.csv", "A.TOOLONG.csv" + std::string(23, ' ')},
        {"caf\xC3\xA9.csv", "caf\x82    .csv      "},
        {"\xE6\x97\xA5.csv", "?       .csv      "},
        {"x\x1b[2J.csv", "x?[2J   .csv      "},
    };
    for (const Case& c : cases) {
        // Each round starts on a fresh screen and removes its file at the end, so row 2 holds the
        // one name under test.
        resetConsole(StreamFlags{false, false});
        makeFiles({c.fileName});
        listFiles("*.csv");
        EXPECT_EQ(rowText(2, true), c.entry + std::string(80 - c.entry.size(), ' ')) << c.fileName;
        EXPECT_TRUE(std::regex_match(rowText(3), std::regex(" [0-9]+ Bytes free"))) << c.fileName;
        ::unlink((directory + "/" + c.fileName).c_str());
    }
}

TEST_F(ListingTest, TheRootDirectoryLineIsTheDriveAlone) {
    ASSERT_EQ(::chdir("/"), 0);
    // Whether anything in the root matches depends on the machine, so a raised error is accepted;
    // the directory line is written either way.
    try {
        listFiles("*.csv");
    } catch (const RunError&) {
    }
    EXPECT_EQ(rowText(1), "C:\\");
}

}  // namespace
}  // namespace sinedd
