/*
 * Drives the answer editor with key presses and checks what it holds, what it sends to standard
 * output and where it draws. The first fixture redirects both streams and begins an answer in
 * SetUp; the second puts the editor on a screen, where a test calls prompt before it types. Keys
 * are written as lists of Step and fed by type, which enters each one at once, or by typeAhead,
 * which leaves characters pending.
 */
#include "console/answer_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "platform/standard_output.hpp"

namespace sinedd {
namespace {

using platform::KeyPress;
using platform::NamedKey;

KeyPress key(NamedKey name) { return KeyPress::named(name); }
KeyPress ch(int code) { return KeyPress::character(static_cast<std::uint8_t>(code)); }
// A control code is the low five bits of its letter: 'R', 0x52, gives 18. ctrl('H') and ctrl('I')
// are thus the same key presses as kBackspace and kTab.
KeyPress ctrl(char letter) { return ch(letter & 0x1F); }

const KeyPress kEnter = ch(13);
const KeyPress kBackspace = ch(8);
const KeyPress kTab = ch(9);
const KeyPress kEsc = ch(27);
const KeyPress kLeft = key(NamedKey::Left);
const KeyPress kRight = key(NamedKey::Right);
const KeyPress kHome = key(NamedKey::Home);
const KeyPress kEnd = key(NamedKey::End);
const KeyPress kIns = key(NamedKey::Insert);
const KeyPress kDel = key(NamedKey::Delete);
const KeyPress kCtrlLeft = key(NamedKey::CtrlLeft);
const KeyPress kCtrlRight = key(NamedKey::CtrlRight);
const KeyPress kCtrlEnd = key(NamedKey::CtrlEnd);

// A step of a test: typed text or one key.
struct Step {
    std::vector<KeyPress> keys;
    // Not explicit, so that a braced list can mix texts and keys. A zero byte ends the text, so
    // code 0 has to be given as ch(0).
    Step(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) keys.push_back(ch(static_cast<unsigned char>(*c)));
    }
    Step(KeyPress k) : keys{k} {}
};

// Nothing is drawn with both streams redirected, so the editor's state and the bells it sends to
// standard output are all there is to see.
class AnswerEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetConsole({true, true});
        platform::captureStandardOutput(&output);
        beginAnswer(editor, {true, true});
    }
    void TearDown() override { platform::captureStandardOutput(nullptr); }

    // Keys typed one at a time: pending characters are entered before the next key comes.
    void type(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            for (KeyPress k : step.keys) {
                editAnswer(editor, k);
                enterPending(editor);
            }
        }
    }
    // Keys that all arrive together: nothing is entered until an editing key or the 17th.
    void typeAhead(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            for (KeyPress k : step.keys) editAnswer(editor, k);
        }
    }
    // Counts from the start of the capture, not since the last call, so a test with several checks
    // expects a growing number.
    int bells() const { return static_cast<int>(std::count(output.begin(), output.end(), '\a')); }

    AnswerEditor editor;
    std::string output;
};

struct Row {
    const char* what;
    std::vector<Step> steps;
    std::string answer;
    std::size_t position;
    bool insert;
};

// In "overwrite passes the end", Left goes from 3 to 2, X replaces c, and Y and Z lengthen the
// answer to abXYZ with the position at 5. In "Tab to the next multiple of 8", position 2 gets six
// blanks. The last group of rows turns insert mode on and checks which keys turn it off.
TEST_F(AnswerEditorTest, EditingKeys) {
    const std::vector<Row> rows = {
        {"typing", {"abc"}, "abc", 3, false},
        {"overwrite from Home", {"abc", kHome, "XY"}, "XYc", 2, false},
        {"overwrite passes the end", {"abc", kLeft, "XYZ"}, "abXYZ", 5, false},
        {"insert", {"abc", kHome, kIns, "XY"}, "XYabc", 2, true},
        {"Ctrl-R switches like Ins", {"abc", kHome, ctrl('R'), "X", ctrl('R'), "Y"}, "XYbc", 2, false},
        {"Backspace moves left and deletes", {"abcd", kLeft, kBackspace}, "abd", 2, false},
        {"Backspace at 0 deletes under the cursor", {"abc", kHome, kBackspace}, "bc", 0, false},
        {"Backspace on nothing", {kBackspace}, "", 0, false},
        {"Ctrl-H is Backspace", {"ab", ctrl('H')}, "a", 1, false},
        {"Del", {"abc", kHome, kDel}, "bc", 0, false},
        {"Del at the end does nothing", {"abc", kDel}, "abc", 3, false},
        {"Tab to the next multiple of 8", {"ab", kTab}, "ab      ", 8, false},
        {"Tab at a multiple of 8 gives 8", {"abcdefgh", kTab, "x"}, "abcdefgh        x", 17, false},
        {"Ctrl-I is Tab", {"a", ctrl('I')}, "a       ", 8, false},
        {"Tab inserts in insert mode", {"abc", kHome, kIns, kTab}, "        abc", 8, true},
        {"Left at 0 does nothing", {"a", kHome, kLeft}, "a", 0, false},
        {"Ctrl-] is Left", {"ab", ch(29), "X"}, "aX", 2, false},
        {"Right passes over", {"abc", kHome, kRight, kRight}, "abc", 2, false},
        {"Right at the end appends a blank", {"ab", kRight, kRight}, "ab  ", 4, false},
        {"Ctrl-\\ is Right", {"ab", kHome, ch(28), "X"}, "aX", 2, false},
        {"Home and End", {"abc", kHome, "X", kEnd, "Y"}, "XbcY", 4, false},
        {"Ctrl-K and Ctrl-N", {"abc", ctrl('K'), "X", ctrl('N'), "Y"}, "XbcY", 4, false},
        {"Ctrl-End deletes to the end", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab", 2, false},
        {"Ctrl-E is Ctrl-End", {"abcdef", kLeft, kLeft, ctrl('E')}, "abcd", 4, false},
        {"Esc deletes the answer", {"abc", kLeft, kEsc}, "", 0, false},
        {"Ctrl-U is Esc", {"abc", ctrl('U'), "d"}, "d", 1, false},
        {"Ctrl-J does nothing", {"ab", ch(10)}, "ab", 2, false},
        {"typed control codes", {ch(1), ch(4), ch(15), ch(16), ch(17), ch(19), ch(22), ch(26)},
         "\x01\x04\x0f\x10\x11\x13\x16\x1a", 8, false},
        {"characters above 127", {ch(0x82), ch(0xFF)}, "\x82\xff", 2, false},
        // Keys marked to leave insert mode, and those that keep it.
        {"Left leaves insert", {"ab", kIns, kLeft}, "ab", 1, false},
        {"Right leaves insert", {"ab", kHome, kIns, kRight}, "ab", 1, false},
        {"Home leaves insert", {"ab", kIns, kHome}, "ab", 0, false},
        {"End leaves insert", {"ab", kIns, kEnd}, "ab", 2, false},
        {"Ctrl-Left leaves insert", {"ab", kIns, kCtrlLeft}, "ab", 0, false},
        {"Ctrl-Right leaves insert", {"ab", kHome, kIns, kCtrlRight}, "ab", 2, false},
        {"Ctrl-End leaves insert", {"ab", kIns, kCtrlEnd}, "ab", 2, false},
        {"Esc leaves insert", {"ab", kIns, kEsc}, "", 0, false},
        {"Ctrl-J leaves insert", {"ab", kIns, ch(10)}, "ab", 2, false},
        {"Backspace keeps insert", {"ab", kIns, kBackspace}, "a", 1, true},
        {"Del keeps insert", {"ab", kHome, kIns, kDel}, "b", 0, true},
        {"Tab keeps insert", {"ab", kIns, kTab}, "ab      ", 8, true},
        {"F1 keeps insert and does nothing", {"ab", kIns, key(NamedKey::F1), key(NamedKey::F12)}, "ab", 2, true},
        {"Ctrl-T keeps insert", {"ab", kIns, ctrl('T'), ctrl('T')}, "ab", 2, true},
    };
    for (const Row& row : rows) {
        // SetUp runs once for the whole table, so each row needs its own beginAnswer; the text and
        // the insert mode of the row before would otherwise carry over.
        beginAnswer(editor, {true, true});
        type(row.steps);
        EXPECT_EQ(editor.answer, row.answer) << row.what;
        EXPECT_EQ(editor.position, row.position) << row.what;
        EXPECT_EQ(editor.insert, row.insert) << row.what;
        EXPECT_FALSE(editor.accepted) << row.what;
    }
    EXPECT_EQ(bells(), 0);
}

// A full stop and an underscore part words as blanks do: the words in these 14 characters begin at
// 0, 3, 5, 8 and 12. Ctrl-Left goes to the beginning of a word, Ctrl-Right to that of the next one
// or, from the last, to the end at 14. Ctrl-F and Ctrl-B do the same as the two keys.
TEST_F(AnswerEditorTest, WordMoves) {
    type({"12.5 ab_cd  x9"});
    std::vector<std::size_t> left;
    for (int i = 0; i < 5; ++i) {
        type({kCtrlLeft});
        left.push_back(editor.position);
    }
    EXPECT_EQ(left, (std::vector<std::size_t>{12, 8, 5, 3, 0}));
    std::vector<std::size_t> right;
    for (int i = 0; i < 5; ++i) {
        type({ctrl('F')});
        right.push_back(editor.position);
    }
    EXPECT_EQ(right, (std::vector<std::size_t>{3, 5, 8, 12, 14}));
    // Left goes from 14 to 13, the 9 of x9, so that the word move starts inside the word.
    type({kLeft, ctrl('B')});
    EXPECT_EQ(editor.position, 12u) << "from inside a word to its first character";
}

TEST_F(AnswerEditorTest, KeysWithoutAnActionSoundTheBell) {
    type({"ab", kIns});
    const std::vector<KeyPress> beeping = {
        key(NamedKey::Up), key(NamedKey::Down), key(NamedKey::CtrlHome), key(NamedKey::CtrlPageDown),
        key(NamedKey::PageUp), key(NamedKey::PageDown), key(NamedKey::Other), ctrl('L'),
        ctrl('G'), ch(30), ch(31), ch(0),
    };
    for (KeyPress k : beeping) type({k});
    EXPECT_EQ(bells(), static_cast<int>(beeping.size()));
    EXPECT_EQ(editor.answer, "ab");
    EXPECT_TRUE(editor.insert) << "the bell keys are not marked to leave insert mode";
}

TEST_F(AnswerEditorTest, EnterAcceptsFromTheMiddle) {
    // Home switches off the insert mode that the first Ins began, Right stops at position 1 and
    // the second Ins switches it on again. Enter thus meets insert mode in the middle of the text
    // and has to end it.
    type({"abc", kIns, kHome, kRight, kIns});
    type({kEnter});
    EXPECT_TRUE(editor.accepted);
    EXPECT_FALSE(editor.broken);
    EXPECT_FALSE(editor.insert);
    EXPECT_EQ(editor.answer, "abc");
    EXPECT_EQ(output, "abc") << "with standard output redirected the whole answer is written once";
}

TEST_F(AnswerEditorTest, BreakWritesTheRestOfTheAnswer) {
    // Two Lefts put the cursor on c. Code 3, Ctrl-C, writes the text from there on, cd, and moves
    // the position to 4; `broken` is what tells this end from Enter.
    type({"abcd", kLeft, kLeft, ch(3)});
    EXPECT_TRUE(editor.accepted);
    EXPECT_TRUE(editor.broken);
    EXPECT_EQ(editor.position, 4u);
    EXPECT_EQ(output, "cd");
}

TEST_F(AnswerEditorTest, EndOfInputWritesTheRestOfTheAnswer) {
    type({"xyz", kHome, kRight});
    endAnswerAtEndOfInput(editor);
    EXPECT_TRUE(editor.accepted);
    EXPECT_FALSE(editor.broken);
    EXPECT_EQ(output, "yz");
}

// Sixteen characters may wait. The 17th, g, first sends them into the answer and then waits alone.
// Home enters g before it moves, so the position goes from 17 to 0; Enter likewise enters X and Y,
// in insert mode, before it accepts.
TEST_F(AnswerEditorTest, TypeAheadIsEnteredInGroupsOfSixteen) {
    typeAhead({"0123456789abcdef"});
    EXPECT_EQ(editor.answer, "");
    EXPECT_EQ(editor.pending.size(), 16u);
    typeAhead({"g"});
    EXPECT_EQ(editor.answer, "0123456789abcdef");
    EXPECT_EQ(editor.pending, "g");
    typeAhead({kHome});
    EXPECT_EQ(editor.answer, "0123456789abcdefg") << "an editing key enters the pending characters first";
    EXPECT_EQ(editor.position, 0u);
    typeAhead({kIns, "XY", kEnter});
    EXPECT_EQ(editor.answer, "XY0123456789abcdefg");
    EXPECT_TRUE(editor.accepted);
}

// Checks the limit from both sides: the 255th character goes in silently, the 256th is refused
// with a bell. At the full length overwriting still works, while inserting is refused.
TEST_F(AnswerEditorTest, TheAnswerHoldsAtMost255Characters) {
    for (int i = 0; i < 255; ++i) type({"a"});
    EXPECT_EQ(editor.answer.size(), 255u);
    EXPECT_EQ(bells(), 0);
    type({"b"});
    EXPECT_EQ(bells(), 1);
    EXPECT_EQ(editor.answer, std::string(255, 'a'));
    type({kHome, "b"});
    EXPECT_EQ(editor.answer, "b" + std::string(254, 'a')) << "overwriting does not lengthen it";
    type({kIns, "c"});
    EXPECT_EQ(bells(), 2);
    EXPECT_EQ(editor.answer.size(), 255u);
}

TEST_F(AnswerEditorTest, AGroupThatDoesNotFitIsDroppedWhole) {
    typeAhead({std::string(256, 'a').c_str()});
    typeAhead({kEnter});
    // 240 entered in groups of 16; the last group of 16 would pass 255 and goes with one bell.
    EXPECT_EQ(editor.answer, std::string(240, 'a'));
    // 256 characters make 16 groups. Fifteen are entered as the next one begins, 240 characters in
    // all; the last waits for Enter, would bring the length to 256 and is dropped although 15 of
    // its characters would fit.
    EXPECT_EQ(bells(), 1);
    EXPECT_TRUE(editor.accepted);
}

TEST_F(AnswerEditorTest, TypedCharactersAndEditingCodes) {
    std::string typed;
    for (int code = 0; code < 32; ++code) {
        if (isTypedCharacter(static_cast<std::uint8_t>(code))) typed.push_back(static_cast<char>(code));
    }
    // Eleven of the 32 control codes are text. The missing ones are editing keys or bell keys,
    // such as 2, Ctrl-B, and 7, Ctrl-G.
    EXPECT_EQ(typed, "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a");
    for (int code = 32; code < 256; ++code) EXPECT_TRUE(isTypedCharacter(static_cast<std::uint8_t>(code))) << code;
}


// --- On the screen ----------------------------------------------------------------------------

std::string rowText(int row) {
    std::string text;
    for (const ScreenCell& cell : screenRow(consoleScreen(), row)) text.push_back(static_cast<char>(cell.character));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the text.
    // Trailing blanks are lost, so a check of a row cannot see them.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Row and column of the cursor.
using Place = std::pair<int, int>;
Place cursor() {
    const CursorPosition at = cursorPosition();
    return {at.row, at.column};
}

// Replaces the base's SetUp without calling it: no answer is begun until prompt, because
// beginAnswer has to find the cursor behind the prompt.
class AnswerEditorScreenTest : public AnswerEditorTest {
protected:
    void SetUp() override {
        resetConsole({false, false});
        platform::captureStandardOutput(&output);
    }
    void TearDown() override {
        platform::captureStandardOutput(nullptr);
        resetConsole({});
    }
    // A prompt at the cursor, then a fresh answer after it.
    void prompt(std::string_view text) {
        putText(text);
        beginAnswer(editor, {false, false});
    }
};

const std::string kPrompt = "Lower Threshold Temperature ";  // the answer starts at column 29
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

// Follows one answer through its edits; the column is 29 plus the position. Ctrl-Left goes to the
// w at 6, Backspace removes the blank before it, and the cursor stands at 5, column 34.
TEST_F(AnswerEditorScreenTest, EditsRedrawFromTheFirstChangedPosition) {
    prompt(kPrompt);
    type({"hello world"});
    EXPECT_EQ(rowText(1), kPrompt + "hello world");
    EXPECT_EQ(cursor(), (Place{1, 40}));
    type({kCtrlLeft, kBackspace});
    EXPECT_EQ(rowText(1), kPrompt + "helloworld") << "the rest moves left and the lost column is blanked";
    EXPECT_EQ(cursor(), (Place{1, 34}));
    type({kIns, ", "});
    EXPECT_EQ(rowText(1), kPrompt + "hello, world");
    EXPECT_EQ(cursor(), (Place{1, 36}));
    type({kHome, kDel, kDel});
    EXPECT_EQ(rowText(1), kPrompt + "llo, world");
    EXPECT_EQ(cursor(), (Place{1, 29}));
    type({kEnd, kLeft, kLeft, kCtrlEnd});
    EXPECT_EQ(rowText(1), kPrompt + "llo, wor");
    type({kEsc});
    EXPECT_EQ(rowText(1), kPrompt.substr(0, kPrompt.size() - 1));
    EXPECT_EQ(cursor(), (Place{1, 29}));
}

// The prompt takes 28 columns, so row 1 holds 52 characters and row 2 the other 38, with the
// cursor behind them in column 39. Position 52 is column 1 of row 2, and position 51 is column 80
// of row 1, where # is inserted.
TEST_F(AnswerEditorScreenTest, ALongAnswerWrapsAndTheCursorFollows) {
    prompt(kPrompt);
    const std::string answer = letters(90);
    for (char c : answer) type({std::string(1, c).c_str()});
    EXPECT_EQ(rowText(1), kPrompt + answer.substr(0, 52));
    EXPECT_EQ(rowText(2), answer.substr(52));
    EXPECT_EQ(cursor(), (Place{2, 39}));
    type({kHome});
    EXPECT_EQ(cursor(), (Place{1, 29}));
    type({kCtrlRight});
    EXPECT_EQ(cursor(), (Place{2, 39})) << "one word: to its end";
    for (int i = 0; i < 38; ++i) type({kLeft});
    EXPECT_EQ(cursor(), (Place{2, 1}));
    type({kLeft});
    EXPECT_EQ(cursor(), (Place{1, 80})) << "from column 1 to column 80 of the row above";
    type({kIns, "#"});
    EXPECT_EQ(rowText(1), kPrompt + answer.substr(0, 51) + "#");
    EXPECT_EQ(rowText(2), answer.substr(51)) << "the inserted character pushes the rest across the edge";
    EXPECT_EQ(cursor(), (Place{2, 1}));
    type({kBackspace});
    EXPECT_EQ(rowText(1), kPrompt + answer.substr(0, 52));
    EXPECT_EQ(rowText(2), answer.substr(52));
    EXPECT_EQ(cursor(), (Place{1, 80}));
}

// 28 columns of prompt and 51 letters leave the cursor on column 80; Z fills it, and the cursor
// must show on row 2 at once, before another character comes.
TEST_F(AnswerEditorScreenTest, TheCursorNeverWaitsInThePendingWrap) {
    prompt(kPrompt);
    type({letters(51).c_str()});
    EXPECT_EQ(cursor(), (Place{1, 80}));
    type({"Z"});
    EXPECT_EQ(rowText(1), kPrompt + letters(51) + "Z");
    EXPECT_EQ(cursor(), (Place{2, 1})) << "the last character filled column 80";
    type({kBackspace});
    EXPECT_EQ(rowText(1), kPrompt + letters(51));
    EXPECT_EQ(cursor(), (Place{1, 80}));
    type({kEnd, "Z", "Y", kBackspace});
    EXPECT_EQ(rowText(2), "") << "the deleted 53rd character is blanked on the next row";
    EXPECT_EQ(cursor(), (Place{2, 1}));
}

TEST_F(AnswerEditorScreenTest, AnAnswerStartingAtAPendingWrapBeginsOnTheNextRow) {
    prompt(std::string(79, '-') + "?");
    EXPECT_EQ(cursor(), (Place{2, 1}));
    type({"ab"});
    EXPECT_EQ(rowText(2), "ab");
}

// Row 24 is the last that scrolls, and row 25 stays put. The 60 letters need one row more than
// there is, so the rows above move up by one, the prompt from 24 to 23. Home shows that the
// answer's start moved along with them.
TEST_F(AnswerEditorScreenTest, AnAnswerOnTheLastViewRowScrollsTheViewOnly) {
    placeCursor(25, 1);
    putText("heading");
    placeCursor(23, 1);
    putText("above");
    placeCursor(24, 1);
    prompt(kPrompt);
    type({letters(60).c_str()});
    EXPECT_EQ(rowText(22), "above");
    EXPECT_EQ(rowText(23), kPrompt + letters(52));
    EXPECT_EQ(rowText(24), letters(60).substr(52));
    EXPECT_EQ(rowText(25), "heading");
    EXPECT_EQ(cursor(), (Place{24, 9}));
    type({kHome});
    EXPECT_EQ(cursor(), (Place{23, 29}));
}

TEST_F(AnswerEditorScreenTest, EnterPassesOverTheAnswerAndComesBack) {
    prompt(kPrompt);
    type({letters(60).c_str(), kHome, kRight, kEnter});
    EXPECT_TRUE(editor.accepted);
    // Position 1 is column 30: the cursor is back where Enter was pressed, and the line end is
    // left to the caller.
    EXPECT_EQ(cursor(), (Place{1, 30}));
    EXPECT_EQ(rowText(2), letters(60).substr(52));
    EXPECT_EQ(output, "") << "nothing but the screen";
}

TEST_F(AnswerEditorScreenTest, BreakMovesTheCursorToTheEnd) {
    prompt(kPrompt);
    type({"abcdef", kHome, ch(3)});
    EXPECT_TRUE(editor.broken);
    EXPECT_EQ(cursor(), (Place{1, 35}));
    EXPECT_EQ(rowText(1), kPrompt + "abcdef");
}

// The labels replace row 25 and the cursor returns to the answer. Switching them off blanks the
// row; the heading that stood there does not come back.
TEST_F(AnswerEditorScreenTest, CtrlTSwitchesTheKeyLabels) {
    placeCursor(25, 1);
    putText("heading");
    placeCursor(1, 1);
    prompt(kPrompt);
    type({"ab", ctrl('T')});
    EXPECT_EQ(rowText(25), "1       2       3       4       5       6       7       8       9       10");
    EXPECT_EQ(cursor(), (Place{1, 31}));
    type({ctrl('T')});
    EXPECT_EQ(rowText(25), "");
    EXPECT_EQ(editor.answer, "ab");
}
}  // namespace
}  // namespace sinedd
