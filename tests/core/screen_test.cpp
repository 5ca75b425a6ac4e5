/*
 * Checks a text screen of 25 rows by 80 columns, counted from 1, by writing characters and
 * comparing cells, cursor, bell counts and change marks. Tests set the screen's fields directly or
 * through its functions, then read rows back as text. Column 81 is a pending wrap: the row is
 * full, and the next character decides where the cursor goes. Rows 1 to 24 scroll while row 25
 * stays, except for system text, which scrolls the whole screen. The faster ways of writing are
 * held to the slower ones, cell for cell.
 */
#include "core/screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/raises.hpp"

namespace sinedd {
namespace {

// The characters of a row, trailing blanks removed.
std::string rowText(const ConsoleScreen& screen, int row) {
    std::string text;
    for (const ScreenCell& cell : screenRow(screen, row)) text.push_back(static_cast<char>(cell.character));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase empties
    // the text.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void writeText(ConsoleScreen& screen, std::string_view text) {
    for (const char c : text) writeScreenChar(screen, static_cast<std::uint8_t>(c));
}

// Marks every row with its own number so that moves and losses show.
ConsoleScreen numberedScreen() {
    // The cursor is left after the last text, at row 25, column 6, with rows already marked dirty;
    // a test that depends on either sets its own values first.
    ConsoleScreen screen;
    for (int row = 1; row <= kScreenRows; ++row) {
        screen.row = row;
        screen.column = 1;
        writeText(screen, "row" + std::to_string(row));
    }
    return screen;
}

void expectCursor(const ConsoleScreen& screen, int row, int column) {
    EXPECT_EQ(screen.row, row);
    EXPECT_EQ(screen.column, column);
}

struct CodeCase {
    std::uint8_t code;
    int row, column;
    int expectedRow, expectedColumn;
};

TEST(ScreenControlCodes, MoveTheCursorAsTheTableSays) {
    // A tab goes to the next of columns 1, 9, 17 and so on, so 80 leads to 81. From the pending
    // wrap at 3,81 a tab first takes row 4 and then column 9, while a line end there gives 4,1 and
    // not 5,1. A line end on row 24 or 25 leaves the cursor on row 24. Codes 28 to 31 do not cross
    // between rows 24 and 25.
    const CodeCase cases[] = {
        {7, 5, 10, 5, 10},
        {9, 1, 1, 1, 9},      {9, 1, 8, 1, 9},     {9, 1, 9, 1, 17},    {9, 1, 80, 1, 81},
        {9, 3, 81, 4, 9},
        {10, 3, 40, 4, 1},    {13, 3, 40, 4, 1},   {13, 24, 5, 24, 1},  {13, 25, 5, 24, 1},
        {13, 3, 81, 4, 1},
        {11, 10, 10, 1, 1},   {12, 10, 10, 1, 1},
        {28, 1, 5, 1, 6},     {28, 1, 80, 2, 1},   {28, 1, 81, 2, 1},   {28, 23, 80, 24, 1},
        {28, 24, 80, 24, 80}, {28, 25, 80, 25, 80}, {28, 25, 5, 25, 6},
        {29, 1, 5, 1, 4},     {29, 2, 1, 1, 80},   {29, 1, 1, 1, 1},    {29, 24, 1, 23, 80},
        {29, 25, 1, 25, 1},   {29, 4, 81, 4, 80},
        {30, 2, 3, 1, 3},     {30, 1, 3, 1, 3},    {30, 24, 3, 23, 3},  {30, 25, 3, 25, 3},
        {31, 1, 3, 2, 3},     {31, 23, 3, 24, 3},  {31, 24, 3, 24, 3},  {31, 25, 3, 25, 3},
        // Every other code shows a glyph, the codes below 32 included.
        {0, 1, 1, 1, 2},      {8, 1, 1, 1, 2},     {27, 1, 1, 1, 2},    {127, 1, 1, 1, 2},
        {'A', 1, 80, 1, 81},  {'A', 1, 81, 2, 2},
    };
    for (const CodeCase& c : cases) {
        ConsoleScreen screen;
        // Set directly because placeScreenCursor raises 5 for column 81, which several cases start
        // from.
        screen.row = c.row;
        screen.column = c.column;
        const int bells = writeScreenChar(screen, c.code);
        SCOPED_TRACE("code " + std::to_string(c.code) + " at " + std::to_string(c.row) + "," + std::to_string(c.column));
        expectCursor(screen, c.expectedRow, c.expectedColumn);
        EXPECT_EQ(bells, c.code == 7 ? 1 : 0);
        const bool shows = !isScreenControlCode(c.code);
        if (shows) {
            // A glyph written at the pending wrap lands in column 1 of the next row: 'A' at 1,81
            // shows at 2,1. Adding 1 to the row is enough because no glyph case starts on row 24,
            // where the wrap would scroll the view.
            const int row = c.column == kPendingWrapColumn ? c.row + 1 : c.row;
            const int column = c.column == kPendingWrapColumn ? 1 : c.column;
            EXPECT_EQ(screenCell(screen, row, column).character, c.code);
        }
    }
}

TEST(ScreenControlCodes, EveryOtherCodeShowsItsGlyphInTheCurrentAttribute) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        ConsoleScreen screen = numberedScreen();
        screen.attribute = 0x1E;
        screen.row = 5;
        // Column 20 of row 5 lies beyond the text "row5", so the cell is still a default one
        // before the write, and a code that writes nothing must leave it so.
        screen.column = 20;
        writeScreenChar(screen, c);
        // A tab writes blanks and a form feed clears; the other control codes write nothing.
        const ScreenCell expected = (code == 9 || code == 12) ? ScreenCell{' ', 0x1E}
                                    : isScreenControlCode(c)  ? ScreenCell{}
                                                              : ScreenCell{c, 0x1E};
        EXPECT_EQ(screenCell(screen, 5, 20), expected) << code;
        if (code != 12) {
            EXPECT_EQ(rowText(screen, 1), "row1") << code;
        }
    }
}

TEST(ScreenControlCodes, FormFeedBlanksTheScreenAndRowTwentyFiveAsClearingDoes) {
    ConsoleScreen screen = numberedScreen();
    writeScreenChar(screen, 12);
    for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(rowText(screen, row), "") << row;
    expectCursor(screen, 1, 1);

    screen = numberedScreen();
    switchScreenKeyLabels(screen);
    writeScreenChar(screen, 12);
    EXPECT_EQ(rowText(screen, 1), "");
    // Ten labels of eight columns each, so the last starts at column 9 x 8 + 1 = 73.
    EXPECT_EQ(rowText(screen, 25), "1       2       3       4       5       6       7       8       9       10");
}

TEST(ScreenWrapAndScroll, TheEightyFirstCharacterGoesToTheNextRow) {
    ConsoleScreen screen;
    writeText(screen, std::string(80, 'x'));
    // The eightieth character fills the row without wrapping; the wrap waits for the next one, so
    // exactly 80 characters stay on one row.
    expectCursor(screen, 1, 81);
    writeText(screen, "y");
    EXPECT_EQ(rowText(screen, 1), std::string(80, 'x'));
    EXPECT_EQ(rowText(screen, 2), "y");
    expectCursor(screen, 2, 2);
}

TEST(ScreenWrapAndScroll, AFullRowFollowedByALineEndAdvancesOneRow) {
    ConsoleScreen screen;
    writeText(screen, std::string(80, 'x') + "\r" + "z");
    EXPECT_EQ(rowText(screen, 2), "z");
    expectCursor(screen, 2, 2);
}

TEST(ScreenWrapAndScroll, RowsOneToTwentyFourScrollAndRowTwentyFiveStays) {
    ConsoleScreen screen = numberedScreen();
    screen.row = 24;
    screen.column = 1;
    // The eighty x's overwrite "row24" and leave the wrap pending; the y then scrolls rows 1 to 24
    // by one, taking the x's to row 23.
    writeText(screen, std::string(80, 'x') + "y");
    EXPECT_EQ(rowText(screen, 1), "row2");
    EXPECT_EQ(rowText(screen, 23), std::string(80, 'x'));
    EXPECT_EQ(rowText(screen, 24), "y");
    EXPECT_EQ(rowText(screen, 25), "row25");
    expectCursor(screen, 24, 2);

    // Many scrolls later the bottom row is still untouched and the rows are in order.
    for (int i = 0; i < 1000; ++i) writeText(screen, "line" + std::to_string(i) + "\r");
    EXPECT_EQ(rowText(screen, 1), "line977");
    EXPECT_EQ(rowText(screen, 23), "line999");
    EXPECT_EQ(rowText(screen, 24), "");
    EXPECT_EQ(rowText(screen, 25), "row25");
}

TEST(ScreenWrapAndScroll, ScrolledRowsTakeTheCurrentAttribute) {
    ConsoleScreen screen;
    // Foreground 14 on background 1 gives 1 x 16 + 14 = 0x1E. The row uncovered by the scroll
    // takes it, while row 25 keeps its starting attribute.
    setScreenColors(screen, 14, 1);
    screen.row = 24;
    writeScreenChar(screen, '\r');
    for (const ScreenCell& cell : screenRow(screen, 24)) EXPECT_EQ(cell, (ScreenCell{' ', 0x1E}));
    EXPECT_EQ(screenCell(screen, 25, 1).attribute, kStartAttribute);
}

TEST(ScreenWrapAndScroll, AHeadingOnRowTwentyFiveFollowedByALineEnd) {
    const std::string heading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD";
    ConsoleScreen screen = numberedScreen();
    placeScreenCursor(screen, 25, 1);
    writeText(screen, heading + "\r");
    EXPECT_EQ(rowText(screen, 1), "row2");
    EXPECT_EQ(rowText(screen, 23), "row24");
    EXPECT_EQ(rowText(screen, 24), "");
    EXPECT_EQ(rowText(screen, 25), heading);
    expectCursor(screen, 24, 1);
}

TEST(ScreenText, ARunInOnePassEndsAsCharacterByCharacterDoes) {
    // In the third text, from 23,70, eleven q's fill row 23 and 64 go to row 24. The tab then
    // moves from column 65 to 73, eight r's fill the row, and the ninth scrolls the view before
    // the form feed clears it.
    const std::string texts[] = {
        std::string(200, 'a'),
        "abc\tdef\r\nghi\x1c\x1d\x1e\x1fjkl\x0b" + std::string(79, 'm') + "\x07" + "nop",
        std::string(75, 'q') + "\t" + std::string(10, 'r') + "\x0c" + "s",
        std::string(24 * 80 + 5, 'w'),
    };
    for (const std::string& text : texts) {
        ConsoleScreen byCharacter = numberedScreen();
        ConsoleScreen byRun = numberedScreen();
        byCharacter.row = byRun.row = 23;
        byCharacter.column = byRun.column = 70;
        int bellsByCharacter = 0;
        for (const char c : text) bellsByCharacter += writeScreenChar(byCharacter, static_cast<std::uint8_t>(c));
        EXPECT_EQ(writeScreenText(byRun, text), bellsByCharacter);
        expectCursor(byRun, byCharacter.row, byCharacter.column);
        for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(screenRow(byRun, row), screenRow(byCharacter, row)) << row;
    }
}

// A text without control codes written in runs of sixteen ends as the general way ends: from
// every column of a row, from the pending wrap, on rows 24 and 25, across rows and scrolls, with
// every byte that shows a glyph.
TEST(ScreenText, APrintableTextInRunsEndsAsTheGeneralWayDoes) {
    std::string glyphs;
    for (int c = 1; c < 256; ++c) {
        if (!isScreenControlCode(static_cast<std::uint8_t>(c))) glyphs.push_back(static_cast<char>(c));
    }
    // Lengths around the run size: 15 is one short of a run, 16 is exactly one, and 49 is three
    // runs and one character over.
    const std::string texts[] = {"", "x", std::string(15, 'a'), std::string(16, 'b'), std::string(49, 'c'),
                                 glyphs, glyphs + glyphs + glyphs};
    for (const std::string& text : texts) {
        for (const int row : {1, 23, 24, 25}) {
            for (int column = 1; column <= kPendingWrapColumn; ++column) {
                ConsoleScreen general = numberedScreen();
                ConsoleScreen inRuns = numberedScreen();
                general.row = inRuns.row = row;
                general.column = inRuns.column = column;
                general.attribute = inRuns.attribute = 0x1E;
                // Building the numbered screen has marked rows already; zeroing leaves only the
                // marks of the write under test.
                general.dirtyRows = inRuns.dirtyRows = 0;
                EXPECT_EQ(writeScreenText(general, text), 0);
                writeScreenPrintable(inRuns, text);
                SCOPED_TRACE("a text of " + std::to_string(text.size()) + " from row " + std::to_string(row) +
                             ", column " + std::to_string(column));
                expectCursor(inRuns, general.row, general.column);
                EXPECT_EQ(inRuns.dirtyRows, general.dirtyRows);
                EXPECT_EQ(inRuns.viewScrolls, general.viewScrolls);
                for (int r = 1; r <= kScreenRows; ++r) ASSERT_EQ(screenRow(inRuns, r), screenRow(general, r)) << r;
            }
        }
    }
}

#if defined(__SSE2__)
// Sixteen cells at a time are the cells one at a time: every count a row can take, from each
// of a few places in a text of every byte, in attributes with and without their high bit.
TEST(ScreenText, PrintableCellsWithSse2AreTheCellsOneByOne) {
    std::string text;
    // 37 is odd, so 256 successive values of i give each byte value once. The furthest read ends
    // at 16 + 80 = 96 bytes, well within the 300.
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>((i * 37 + 11) % 256));
    for (const std::uint8_t attribute : {std::uint8_t{7}, std::uint8_t{0x1F}, std::uint8_t{0x8E}, std::uint8_t{0xFF}}) {
        for (std::size_t from = 0; from < 17; ++from) {
            for (std::size_t count = 0; count <= kScreenColumns; ++count) {
                // Both rows start equal and are compared whole, so a cell that only one of the two
                // writes beyond count is caught too.
                ScreenRow one{};
                ScreenRow sixteen{};
                fillPrintableCells(one.data(), text.data() + from, count, attribute);
                fillPrintableCellsSse2(sixteen.data(), text.data() + from, count, attribute);
                ASSERT_EQ(one, sixteen) << count << " cells from " << from << " in attribute " << int{attribute};
            }
        }
    }
}
#endif

TEST(ScreenColors, AttributeFromForegroundAndBackground) {
    struct Case {
        int foreground, background, attribute;
    };
    // Foreground bit 16 becomes the attribute's top bit, and the background keeps only its low
    // three bits: 20 on 1 is 128 + 16 + 4, and 7 on 9 is 16 + 7, the same as 7 on 1.
    const Case cases[] = {{15, 0, 15}, {7, 0, 7}, {0, 7, 0x70}, {20, 1, 128 + 16 + 4}, {31, 15, 255}, {7, 9, 16 + 7}};
    for (const Case& c : cases) {
        ConsoleScreen screen;
        setScreenColors(screen, c.foreground, c.background);
        EXPECT_EQ(screen.attribute, c.attribute) << c.foreground << "," << c.background;
    }
}

TEST(ScreenColors, OutOfRangeRaisesFiveAndChangesNothing) {
    const int cases[][2] = {{-1, 0}, {32, 0}, {0, 16}, {0, -1}};
    for (const auto& c : cases) {
        ConsoleScreen screen;
        setScreenColors(screen, 14, 1);
        EXPECT_RAISES(5, setScreenColors(screen, c[0], c[1]));
        EXPECT_EQ(screen.attribute, 0x1E);
    }
}

TEST(ScreenColors, WhiteOnBlackAndClearLeaveTwoThousandBlankCells) {
    ConsoleScreen screen = numberedScreen();
    setScreenColors(screen, 15, 0);
    clearScreenCells(screen);
    int blanks = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (const ScreenCell& cell : screenRow(screen, row)) blanks += cell == ScreenCell{' ', 15} ? 1 : 0;
    }
    EXPECT_EQ(blanks, 2000);
    expectCursor(screen, 1, 1);
}

TEST(ScreenCursor, PlacementLimits) {
    ConsoleScreen screen;
    placeScreenCursor(screen, 25, 1);
    expectCursor(screen, 25, 1);
    placeScreenCursor(screen, 24, 80);
    expectCursor(screen, 24, 80);
    const int refused[][2] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}};
    for (const auto& r : refused) EXPECT_RAISES(5, placeScreenCursor(screen, r[0], r[1]));
    expectCursor(screen, 24, 80);

    // While the key labels hold row 25 the cursor can't be placed there; switching them off opens
    // the row again.
    switchScreenKeyLabels(screen);
    EXPECT_RAISES(5, placeScreenCursor(screen, 25, 1));
    expectCursor(screen, 24, 80);
    switchScreenKeyLabels(screen);
    placeScreenCursor(screen, 25, 1);
    expectCursor(screen, 25, 1);
}

TEST(ScreenKeyLabels, TwiceLeavesRowTwentyFiveBlankAndTheCursorInPlace) {
    ConsoleScreen screen = numberedScreen();
    screen.row = 7;
    screen.column = 12;
    switchScreenKeyLabels(screen);
    EXPECT_TRUE(screen.keyLabelLine);
    EXPECT_EQ(rowText(screen, 25), "1       2       3       4       5       6       7       8       9       10");
    expectCursor(screen, 7, 12);
    switchScreenKeyLabels(screen);
    EXPECT_FALSE(screen.keyLabelLine);
    EXPECT_EQ(rowText(screen, 25), "");
    expectCursor(screen, 7, 12);
    EXPECT_EQ(rowText(screen, 24), "row24");
}

TEST(ScreenTakeOver, ACursorFoundOnRowTwentyFiveMovesUpWithTheView) {
    ConsoleScreen screen = numberedScreen();
    // A line end would not scroll row 25, so a cursor found there moves to row 24, and rows 1 to
    // 24 scroll by one to give it an empty row. The column stays.
    takeOverScreen(screen, 25, 17);
    expectCursor(screen, 24, 17);
    EXPECT_EQ(rowText(screen, 1), "row2");
    EXPECT_EQ(rowText(screen, 24), "");
    EXPECT_EQ(rowText(screen, 25), "row25");

    screen = numberedScreen();
    takeOverScreen(screen, 10, 3);
    expectCursor(screen, 10, 3);
    EXPECT_EQ(rowText(screen, 1), "row1");
}

TEST(ScreenSystemText, ALineEndOnRowTwentyFiveScrollsTheWholeScreen) {
    ConsoleScreen screen = numberedScreen();
    screen.row = 25;
    screen.column = 6;
    // CR and LF together move down one row here, whereas for writeScreenChar each of them is a
    // line end. The scroll takes in row 25, so "row25AB" goes up to row 24.
    for (const char c : std::string_view("AB\r\nCD")) writeSystemChar(screen, static_cast<std::uint8_t>(c));
    EXPECT_EQ(rowText(screen, 1), "row2");
    EXPECT_EQ(rowText(screen, 23), "row24");
    EXPECT_EQ(rowText(screen, 24), "row25AB");
    EXPECT_EQ(rowText(screen, 25), "CD");
    expectCursor(screen, 25, 3);
}

TEST(ScreenSystemText, ALineEndAboveRowTwentyFiveMovesDownWithoutScrolling) {
    ConsoleScreen screen = numberedScreen();
    screen.row = 24;
    screen.column = 6;
    // The bell is the only character here that returns 1. X replaces just the r of "row25", since
    // moving onto a row does not clear it.
    for (const char c : std::string_view("\r\nX\a")) EXPECT_EQ(writeSystemChar(screen, static_cast<std::uint8_t>(c)), c == '\a');
    EXPECT_EQ(rowText(screen, 1), "row1");
    EXPECT_EQ(rowText(screen, 25), "Xow25");
    expectCursor(screen, 25, 2);
}

TEST(ScreenChanges, TheRendererLearnsWhichRowsChangedAndHowOftenTheViewScrolled) {
    ConsoleScreen screen;
    screen.dirtyRows = 0;
    screen.row = 3;
    writeText(screen, "A");
    // Bit row - 1 stands for a row, so row 3 is bit 2.
    EXPECT_EQ(screen.dirtyRows, 1u << 2);
    screen.dirtyRows = 0;
    placeScreenCursor(screen, 24, 1);
    writeText(screen, "\r\r");
    // Two line ends on row 24 scroll twice. The scrolled rows 1 to 24 are bits 0 to 23, and bit
    // 24, for row 25, stays clear.
    EXPECT_EQ(screen.viewScrolls, 2u);
    EXPECT_EQ(screen.dirtyRows, (1u << 24) - 1);
    screen.dirtyRows = 0;
    switchScreenKeyLabels(screen);
    EXPECT_EQ(screen.dirtyRows, 1u << 24);
}

}  // namespace
}  // namespace sinedd
