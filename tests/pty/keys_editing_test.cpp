// Answers typed and edited at a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "pty/pty_harness.hpp"
#include "support/process.hpp"

namespace sinedd::pty {
namespace {

// With its trailing blank the prompt takes 28 columns, which puts the answer at column 29. An
// empty answer is compared without that blank, since rowText gives the row without it.
const std::string kLower = "Lower Threshold Temperature ";
// With one weather file the first prompt stands on row 5 and its answer starts at column 29.
constexpr int kPromptRow = 5;
constexpr int kEmulatorUnderline = 2;
constexpr int kEmulatorBlock = 1;

// Repeats the alphabet, so a character lost or shifted at a row's end shows up in the comparison.
// Shorter results are prefixes of longer ones.
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

// Gives each test its own directory with a single weather file of one day, which keeps the prompt
// on the row the tests expect.
class KeysAtTheTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        directory = testing::makeTempDirectory();
        testing::writeFile(directory + "/WX.CSV", kStationHeader + "1/1/2000,1,50,30\r\n");
    }
    void TearDown() override { testing::removeTree(directory); }

    // Waits for the prompt and then for the output to fall quiet, so that the cursor is at rest
    // before a test reads it or types.
    void startAtFirstPrompt(Session& session) {
        ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
        session.settle();
    }
    // The row of the prompt and the cursor's column, as one text for short failure messages.
    static std::string promptAndCursor(const Session& session) {
        return session.rowText(kPromptRow) + " @" + std::to_string(session.cursor().column);
    }

    std::string directory;
};

TEST_F(KeysAtTheTerminal, TheFirstPromptEditedWithTheEditingKeys) {
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    startAtFirstPrompt(session);
    EXPECT_EQ(session.cursor().shape, kEmulatorUnderline);

    session.typeText("x5 20");
    // Five characters fill columns 29 to 33, which leaves the cursor on 34.
    EXPECT_EQ(promptAndCursor(session), kLower + "x5 20 @34");
    // Delete removes the x under the cursor and closes the gap without moving the cursor.
    session.typeEach({keys::kHome, keys::kDelete});
    EXPECT_EQ(promptAndCursor(session), kLower + "5 20 @29");
    session.typeEach({keys::kInsert});
    EXPECT_EQ(session.cursor().shape, kEmulatorBlock) << "insert mode shows a half block";
    // In insert mode the 1 pushes the rest to the right instead of replacing the 5.
    session.typeText("1");
    EXPECT_EQ(promptAndCursor(session), kLower + "15 20 @30");
    session.typeEach({keys::kEnd});
    EXPECT_EQ(promptAndCursor(session), kLower + "15 20 @34");
    EXPECT_EQ(session.cursor().shape, kEmulatorUnderline) << "End leaves insert mode";
    // Moves by words: the 20 starts at column 32 and the 15 at column 29.
    session.typeEach({keys::kCtrlLeft});
    EXPECT_EQ(session.cursor().column, 32);
    session.typeEach({keys::kCtrlLeft});
    EXPECT_EQ(session.cursor().column, 29);
    session.typeEach({keys::kCtrlRight});
    EXPECT_EQ(session.cursor().column, 32);
    // Two steps right lead from column 32 to the end at 34. Three Backspaces then remove the 0,
    // the 2 and the blank.
    session.typeEach({keys::kRight, keys::kRight, keys::kBackspace, keys::kBackspace, keys::kBackspace});
    EXPECT_EQ(promptAndCursor(session), kLower + "15 @31");
    session.typeEach({keys::kLeft, keys::kLeft, keys::kBackspace});
    EXPECT_EQ(promptAndCursor(session), kLower + "5 @29") << "Backspace at the start deletes under the cursor";
    session.typeEach({keys::kEscape});
    EXPECT_EQ(promptAndCursor(session), "Lower Threshold Temperature @29");
    // Tab goes eight columns on from the answer's start, 29 to 37. The blanks it passes become
    // part of the answer, as the row checked after the run shows.
    session.typeEach({keys::kTab});
    EXPECT_EQ(session.cursor().column, 37);
    session.typeText("12");
    EXPECT_EQ(session.bells(), 0);

    // The answer that reached the run: 12 as the lower threshold.
    session.typeEach({keys::kEnter, keys::kEnter});
    session.typeText("WX");
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Press any key to finish")) << session.screenText();
    EXPECT_EQ(session.rowText(kPromptRow), kLower + "        12");
    // The mean of 50 and 30 is 40, which lies 28 above the lower threshold of 12. The upper
    // threshold was left empty, so its column is 0.0 and the last column repeats the 28.0.
    EXPECT_EQ(session.rowText(kPromptRow + 3), " 1/1/2000,   1,  50.0,  30.0,  28.0,   0.0,  28.0");
    session.type("x");
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
}

TEST_F(KeysAtTheTerminal, LongAnswersWrapAtColumn80) {
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    startAtFirstPrompt(session);
    const std::string answer = letters(90);
    session.typeText(answer);
    // Columns 29 to 80 hold 52 of the 90 characters. The other 38 go on the next row and leave the
    // cursor at column 39.
    EXPECT_EQ(session.rowText(kPromptRow), kLower + answer.substr(0, 52));
    EXPECT_EQ(session.rowText(kPromptRow + 1), answer.substr(52));
    EXPECT_EQ(session.cursor().row, kPromptRow + 1);
    EXPECT_EQ(session.cursor().column, 39);
    // Home goes to the start of the answer, not to the start of the wrapped row.
    session.typeEach({keys::kHome});
    EXPECT_EQ(session.cursor().row, kPromptRow);
    EXPECT_EQ(session.cursor().column, 29);

    // Escape must clear the wrapped row too, not just the row of the prompt.
    session.typeEach({keys::kEscape});
    EXPECT_EQ(session.rowText(kPromptRow + 1), "");
    // An answer whose last character fills column 80: the cursor waits on the next row, and
    // the next prompt follows after an empty row.
    session.typeText(letters(52));
    EXPECT_EQ(session.rowText(kPromptRow), kLower + letters(52));
    EXPECT_EQ(session.cursor().row, kPromptRow + 1);
    EXPECT_EQ(session.cursor().column, 1);
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Upper Threshold Temperature")) << session.screenText();
    // The full row had already moved the cursor to this row, so Enter leaves it empty and the next
    // prompt comes one row lower.
    EXPECT_EQ(session.rowText(kPromptRow + 1), "");
    EXPECT_EQ(session.rowText(kPromptRow + 2), "Upper Threshold Temperature");
}

TEST_F(KeysAtTheTerminal, The256thCharacterIsRefusedWithTheBell) {
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    startAtFirstPrompt(session);
    // Typed ahead in one go; 255 characters fit, in groups of 16.
    const std::string answer(255, '7');
    session.type(answer);
    session.settle();
    EXPECT_EQ(session.rowText(kPromptRow), kLower + answer.substr(0, 52));
    // The first row takes 52 characters and the next two 80 each, 212 together. The last 43 stand
    // on the fourth row, with the cursor at column 44.
    EXPECT_EQ(session.rowText(kPromptRow + 3), answer.substr(212));
    EXPECT_EQ(session.bells(), 0);
    // One character more rings the bell once and changes neither the text nor the cursor.
    session.typeText("8");
    EXPECT_EQ(session.bells(), 1);
    EXPECT_EQ(session.rowText(kPromptRow + 3), answer.substr(212));
    EXPECT_EQ(session.cursor().row, kPromptRow + 3);
    EXPECT_EQ(session.cursor().column, 44);
}

TEST_F(KeysAtTheTerminal, RedoFromStart) {
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    startAtFirstPrompt(session);
    // The comma makes two values of the answer where the prompt takes one, so the answer is
    // refused and the prompt asked again below.
    session.typeText("12,5");
    session.typeEach({keys::kEnter});
    EXPECT_EQ(session.rowText(kPromptRow), kLower + "12,5");
    EXPECT_EQ(session.rowText(kPromptRow + 1), "");
    EXPECT_EQ(session.rowText(kPromptRow + 2), "Redo from start");
    EXPECT_EQ(session.rowText(kPromptRow + 3), "Lower Threshold Temperature");
    EXPECT_EQ(session.cursor().row, kPromptRow + 3);
    EXPECT_EQ(session.cursor().column, 29);
}

TEST_F(KeysAtTheTerminal, CtrlTTwiceLeavesTheBottomRowBlank) {
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    startAtFirstPrompt(session);
    EXPECT_EQ(session.rowText(25), kHeading);
    // The first Ctrl-T replaces the heading with the numbers 1 to 10, eight columns apart, and the
    // second blanks the row. Neither may move the cursor out of the answer.
    session.typeEach({keys::kCtrlT});
    EXPECT_EQ(session.rowText(25), "1       2       3       4       5       6       7       8       9       10");
    EXPECT_EQ(session.cursor().row, kPromptRow);
    EXPECT_EQ(session.cursor().column, 29);
    session.typeEach({keys::kCtrlT});
    EXPECT_EQ(session.rowText(25), "");
    session.typeEach({keys::kEnter, keys::kEnter});
    session.typeText("WX");
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Press any key to finish")) << session.screenText();
    // The row stays blank through the rest of the run and after its end: nothing draws the heading
    // again.
    EXPECT_EQ(session.rowText(25), "");
    session.type("x");
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_EQ(session.rowText(25), "");
}

TEST_F(KeysAtTheTerminal, WithOutputRedirectedTheAnswersAreDrawnOnTheTerminalOnce) {
    // Only the keys are on the terminal here. The prompts go to the redirected output, so the
    // answers start on row 1 of an otherwise empty screen.
    Session session({.directory = directory, .attach = Attach::InputOnly, .input = {}});
    // Raw mode tells that the run has taken the terminal over and waits for the first answer.
    ASSERT_TRUE(session.waitUntil([&] { return (session.modesNow().c_lflag & ICANON) == 0; }));
    session.settle();
    session.typeText("12");
    // Home puts the cursor on the first character before Enter. The whole 12 must still be taken,
    // and the next answer must start on its own row.
    session.typeEach({keys::kHome, keys::kEnter});
    session.typeText("20");
    session.typeEach({keys::kEnter});
    EXPECT_EQ(session.rowText(1), "12");
    EXPECT_EQ(session.rowText(2), "20");
    EXPECT_EQ(session.cursor().row, 3);
    session.typeText("WX");
    // The x answers the finish prompt, which appears only in the redirected output.
    session.typeEach({keys::kEnter, "x"});
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    // Each answer must appear once after its prompt. The day's mean of 40 lies 28 above the
    // threshold of 12 and 20 above that of 20, and the last column is their difference, 8.
    const std::string out = session.redirectedOutput();
    EXPECT_NE(out.find("\r\nLower Threshold Temperature 12\r\nUpper Threshold Temperature 20\r\n"
                       "Filename w/o ext. (.csv):    WX\r\n 1/1/2000,   1,  50.0,  30.0,  28.0,  20.0,   8.0\r\n"
                       "Press any key to finish \r\n"),
              std::string::npos)
        << testing::visible(out);
}

}  // namespace
}  // namespace sinedd::pty
