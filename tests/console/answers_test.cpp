/*
 * Feeds askLine and readKeys from redirected input or from the keyboard and checks the returned
 * text, the bytes on standard output and the screen. A console test calls start with its stream
 * flags, queues the input and only then asks. Both functions draw on the same input, so what one
 * leaves waiting, a line feed for instance, is what the next one gets. The last test checks,
 * without a console, how a typed line becomes one item.
 */
#include "console/answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "core/run_end.hpp"
#include "driver/end_of_run.hpp"
#include "driver/error_trap.hpp"
#include "platform/keyboard.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"
#include "support/process.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

constexpr StreamFlags kBothRedirected{true, true};
constexpr StreamFlags kOutputRedirected{false, true};

class AnswersTest : public ::testing::Test {
protected:
    // Not SetUp, because the flags differ from test to test. It may be called again within one
    // test, but it leaves `output` as it is.
    void start(StreamFlags flags) {
        resetConsole(flags);
        resetErrorTrap();
        platform::captureStandardOutput(&output);
    }
    void TearDown() override { platform::captureStandardOutput(nullptr); }

    // Whether the statement ends with a break.
    template <class Statement>
    static bool breaks(Statement statement) {
        try {
            statement();
        } catch (const BreakRequest&) {
            return true;
        }
        return false;
    }

    std::string output;
};

// The echo shows the line as typed, quotation marks and blanks included, while askLine returns the
// item inside. A line with two items, 12,5, or with text after the closing quotation mark brings
// the message and the same prompt again.
TEST_F(AnswersTest, RedirectedAnswersAreEchoedOnceWithTheirLineEnd) {
    start(kBothRedirected);
    platform::feedStandardInput("12,5\r7\r\"ab\" c\r  \"a,b\"  \r");
    EXPECT_EQ(askLine("Lower "), "7");
    EXPECT_EQ(askLine("Upper "), "a,b");
    EXPECT_EQ(output,
              "Lower 12,5\r\n\r\nRedo from start\r\nLower 7\r\n"
              "Upper \"ab\" c\r\n\r\nRedo from start\r\nUpper   \"a,b\"  \r\n");
}

// A carriage return accepts 15, and the line feed after it is dropped when B is asked; 28 ends
// with a line feed alone. C is accepted empty by the next carriage return.
TEST_F(AnswersTest, EitherLineEndAcceptsAndCarriageReturnLineFeedIsOne) {
    start(kBothRedirected);
    platform::feedStandardInput("15\r\n28\n\r\nSITE1\n\n");
    EXPECT_EQ(askLine("A "), "15");
    EXPECT_EQ(askLine("B "), "28");
    EXPECT_EQ(askLine("C "), "");
    EXPECT_EQ(askLine("D "), "SITE1");
    EXPECT_EQ(readKeys(1), "\n") << "the last line feed is the key press";
    EXPECT_EQ(output, "A 15\r\nB 28\r\nC \r\nD SITE1\r\n");
}

// In the second answer Left puts the cursor back on b, and c overwrites it: ac. The literal is
// split before that c because the hex escape would take it as a further digit.
TEST_F(AnswersTest, RedirectedBytesActAsTheKeysWithTheirCodes) {
    start(kBothRedirected);
    // Backspace, Ctrl-] (Left), Home (Ctrl-K), Esc, Tab, a line feed after other text.
    platform::feedStandardInput("12x\b5\rab\x1d" "c\rxyz\x0bW\rjunk\x1bok\r\t1\r");
    EXPECT_EQ(askLine("P "), "125");
    EXPECT_EQ(askLine("P "), "ac");
    EXPECT_EQ(askLine("P "), "Wyz");
    EXPECT_EQ(askLine("P "), "ok");
    EXPECT_EQ(askLine("P "), "1");
}

// The 16th group of 16 would pass 255 and goes with one bell. The bell precedes the text because
// redirected output gets the answer only when it is accepted.
TEST_F(AnswersTest, AnAnswerOf256BytesKeeps240) {
    start(kBothRedirected);
    platform::feedStandardInput(std::string(256, '7') + "\r");
    EXPECT_EQ(askLine("P "), std::string(240, '7'));
    EXPECT_EQ(output, "P \a" + std::string(240, '7') + "\r\n");
}

TEST_F(AnswersTest, TheEndOfRedirectedInputRaises62AfterTheRestOfTheAnswer) {
    start(kBothRedirected);
    platform::feedStandardInput("15\r25\x1d");
    EXPECT_EQ(askLine("Lower "), "15");
    EXPECT_RAISES(62, askLine("Upper "));
    // Left had gone back to the 5, so the text from there on is written, and no line end follows.
    EXPECT_EQ(output, "Lower 15\r\nUpper 5");
}

TEST_F(AnswersTest, ABreakInRedirectedInputShowsTheRestOfTheAnswerAndBreak) {
    start(kBothRedirected);
    platform::feedStandardInput("12\x1d\x03" "more\r");
    EXPECT_TRUE(breaks([] { askLine("Lower "); }));
    EXPECT_EQ(output, "Lower 2*Break*");
}

TEST_F(AnswersTest, KeysTypedAtTheTerminalWithOutputRedirected) {
    start(kOutputRedirected);
    // 7F acts as Backspace and removes x; Left and Ins then let 0 go in between 1 and 2.
    platform::feedKeyboard({"1", "2", "x", "\x7f", "\x1b[D", "\x1b[2~", "0", "\r"});
    EXPECT_EQ(askLine("P "), "102");
    EXPECT_EQ(output, "P 102\r\n");
}

TEST_F(AnswersTest, ABreakAtTheTerminalDiscardsTheTypeAhead) {
    start(kOutputRedirected);
    // Each string arrives as one piece: zz is waiting when Ctrl-C is read and is dropped with it,
    // while k comes later and is kept.
    platform::feedKeyboard({"ab", "\x03zz", "k"});
    EXPECT_TRUE(breaks([] { askLine("P "); }));
    EXPECT_EQ(output, "P *Break*");
    EXPECT_FALSE(platform::terminalKeyWaiting()) << "the keys typed after the break are gone";
    EXPECT_EQ(readKeys(1), "k");
}

TEST_F(AnswersTest, ACharacterWithoutACodeIsRefusedWithTheBell) {
    start(kOutputRedirected);
    // The euro sign has no one-byte code here and is refused; é has one, 0x82, and is stored as
    // that.
    platform::feedKeyboard({"\xe2\x82\xac", "\xc3\xa9", "\r"});
    EXPECT_EQ(askLine("P "), "\x82");
    EXPECT_EQ(output, "P \a\x82\r\n");
}

TEST_F(AnswersTest, ReadKeysAtTheTerminal) {
    start(kOutputRedirected);
    platform::feedKeyboard({"\x1b[A", "\x03\x1b", "\xe2\x82\xac" "x", "\x1b[1;5D"});
    EXPECT_EQ(readKeys(0), "");
    EXPECT_RAISES(5, readKeys(-1));
    // The length is given because a zero byte would end a literal, and the comparison would be
    // with an empty string.
    EXPECT_EQ(readKeys(1), std::string(1, '\0')) << "a cursor key gives code 0";
    EXPECT_EQ(readKeys(2), "\x03\x1b") << "Ctrl-C is an ordinary key, a lone ESC the Esc key";
    EXPECT_EQ(readKeys(1), "x");
    EXPECT_EQ(output, "\a") << "the refused character is no key press";
    EXPECT_EQ(readKeys(1), std::string(1, '\0'));
}

TEST_F(AnswersTest, ReadKeysFromRedirectedInputTakesEveryByte) {
    start(kBothRedirected);
    platform::feedStandardInput("ab\r\nc");
    EXPECT_EQ(readKeys(2), "ab");
    EXPECT_EQ(readKeys(2), "\r\n") << "the line feed of a CR LF line end is a key of its own";
    EXPECT_EQ(readKeys(1), "c");
    EXPECT_RAISES(62, readKeys(1));
    EXPECT_EQ(output, "");
}

// A stored answer file with CR LF line ends: the line feed of the last line is the final key,
// and the pairing of a line feed with its carriage return is the answer editor's.
TEST_F(AnswersTest, ACarriageReturnLineFeedAnswerFileEndsWithItsLastLineFeed) {
    start(kBothRedirected);
    platform::feedStandardInput("\r\n15\r\nSITE1\r\n");
    // The carriage return accepts A empty; the line feed behind it must not accept B as well.
    EXPECT_EQ(askLine("A "), "");
    EXPECT_EQ(askLine("B "), "15");
    EXPECT_EQ(askLine("C "), "SITE1");
    EXPECT_EQ(readKeys(1), "\n");
    EXPECT_RAISES(62, readKeys(1));
    EXPECT_EQ(output, "A \r\nB 15\r\nC SITE1\r\n");
}


// --- On the screen ----------------------------------------------------------------------------

constexpr StreamFlags kNoneRedirected{false, false};
constexpr StreamFlags kInputRedirected{true, false};

std::string rowText(int row) {
    std::string text;
    for (const ScreenCell& cell : screenRow(consoleScreen(), row)) text.push_back(static_cast<char>(cell.character));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> oneByOne(std::string_view text) {
    std::vector<std::string> keys;
    for (char c : text) keys.emplace_back(1, c);
    return keys;
}

// The prompt's 28 characters and the 52 digits fill row 1, so the cursor already stands on row 2
// when the line end comes, which takes it to row 3.
TEST_F(AnswersTest, AnAnswerThatFillsColumn80IsFollowedByAnEmptyRow) {
    start(kNoneRedirected);
    std::vector<std::string> keys = oneByOne(std::string(52, '9'));
    keys.push_back("\r");
    platform::feedKeyboard(keys);
    EXPECT_EQ(askLine("Lower Threshold Temperature "), std::string(52, '9'));
    EXPECT_EQ(rowText(1), "Lower Threshold Temperature " + std::string(52, '9'));
    EXPECT_EQ(rowText(2), "");
    EXPECT_EQ(cursorPosition().row, 3);
    EXPECT_EQ(cursorPosition().column, 1);
}

TEST_F(AnswersTest, EnterInTheMiddleOfAnAnswerAcceptsItWhole) {
    start(kNoneRedirected);
    platform::feedKeyboard({"1", "2", ".", "5", "\x1b[D", "\x1b[D", "\r"});
    EXPECT_EQ(askLine("P "), "12.5");
    putText("next");
    EXPECT_EQ(rowText(1), "P 12.5");
    EXPECT_EQ(rowText(2), "next");
}

TEST_F(AnswersTest, RedoFromStartOnTheScreen) {
    start(kNoneRedirected);
    std::vector<std::string> keys = oneByOne("12,5\r7\r");
    platform::feedKeyboard(keys);
    EXPECT_EQ(askLine("P "), "7");
    EXPECT_EQ(rowText(1), "P 12,5");
    EXPECT_EQ(rowText(2), "");
    EXPECT_EQ(rowText(3), "Redo from start");
    EXPECT_EQ(rowText(4), "P 7");
    EXPECT_EQ(output, "");
}

// The break's end pauses for one key after "*Break*", the type-ahead dropped.
TEST_F(AnswersTest, ABreakAtTheTerminalPausesForOneKey) {
    start(kNoneRedirected);
    platform::feedKeyboard({"a", "b", "c", "\x1b[D", "\x1b[D", "\x03" "zz", "k"});
    // The cursor is on b when the break comes; it is moved to the end of the answer first, so that
    // *Break* does not overwrite bc.
    EXPECT_TRUE(breaks([] { askLine("P "); }));
    EXPECT_THROW(endSequence(0, true), ProcessEnd);
    EXPECT_EQ(rowText(1), "P abc*Break*");
    EXPECT_EQ(rowText(2), "Hit any key to return to system");
    EXPECT_EQ(cursorPosition().row, 3);
    EXPECT_EQ(cursorPosition().column, 1);
    EXPECT_THROW(readKeys(1), std::runtime_error) << "the one key after the pause is used, the type-ahead dropped";
}

TEST_F(AnswersTest, TheEchoUnderEachCombinationOfRedirectedStreams) {
    // Keyboard, standard output redirected: the answer is drawn on the screen, and standard
    // output gets the prompt, the whole answer and the line end.
    start(kOutputRedirected);
    platform::feedKeyboard({"a", "b", "c", "\x1b[H", "\r"});
    EXPECT_EQ(askLine("P "), "abc");
    // The prompt is missing from the row: with output redirected it goes to standard output alone.
    EXPECT_EQ(rowText(1), "abc");
    EXPECT_EQ(cursorPosition().row, 2);
    EXPECT_EQ(output, "P abc\r\n");

    // Redirected input shown on the screen.
    output.clear();
    start(kInputRedirected);
    platform::feedStandardInput("ab\x0b" "X\r");
    EXPECT_EQ(askLine("P "), "Xb");
    EXPECT_EQ(rowText(1), "P Xb");
    EXPECT_EQ(cursorPosition().row, 2);
    EXPECT_EQ(output, "");

    // Both redirected: nothing on the screen.
    output.clear();
    start(kBothRedirected);
    platform::feedStandardInput("ab\r");
    EXPECT_EQ(askLine("P "), "ab");
    EXPECT_EQ(rowText(1), "");
    EXPECT_EQ(output, "P ab\r\n");
}
// No value means that the line has to be typed again. An unquoted item loses the blanks, tabs and
// line feeds before it but only blanks after it, so one row keeps its last tab. A quoted item may
// hold a comma and may lack its closing mark; blanks, tabs and line feeds may follow that mark,
// but no other text.
TEST(AnswerItem, TheOneItemOfATypedLine) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"  12.5  ", "12.5"},
        {"", ""},
        {"1,5", std::nullopt},
        {"\"1,5\"", "1,5"},
        {"\"ab\" c", std::nullopt},
        {"\"ab", "ab"},
        {"\t\n 12.5\t", "12.5\t"},
        {"\"ab\" \t\n", "ab"},
        {"12,", std::nullopt},
        {"  ,", std::nullopt},
        {"a b", "a b"},
        {"\"\"", ""},
        {"C:DATA\\SITE1", "C:DATA\\SITE1"},
    };
    for (const auto& [line, item] : rows) EXPECT_EQ(answerItem(line), item) << testing::visible(line);
}

}  // namespace
}  // namespace sinedd
