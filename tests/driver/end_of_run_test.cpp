/*
 * Takes a run through its different endings and checks what each leaves on the screen, in the
 * waiting keys, in the captured output and in the error trap. The console, the trap and the
 * capture outlive a test, so start() sets them up afresh for each case and TearDown() puts them
 * back.
 */
#include "driver/end_of_run.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/answers.hpp"
#include "console/console.hpp"
#include "driver/error_trap.hpp"
#include "platform/keyboard.hpp"
#include "platform/standard_output.hpp"
#include "support/ends.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

// On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is erased
// and the result is "".
std::string rowText(int row) {
    std::string text;
    for (const ScreenCell& cell : screenRow(consoleScreen(), row)) text.push_back(static_cast<char>(cell.character));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class EndOfRunTest : public ::testing::Test {
protected:
    void start(StreamFlags flags) {
        resetConsole(flags);
        resetErrorTrap();
        output.clear();
        platform::captureStandardOutput(&output);
    }
    // The capture points at this fixture's member and must be dropped before the fixture is
    // destroyed.
    void TearDown() override {
        platform::captureStandardOutput(nullptr);
        resetConsole({});
        resetErrorTrap();
    }
    std::string output;
};

TEST_F(EndOfRunTest, ThePauseOnlyWhenBothStreamsAreTheTerminal) {
    start({false, false});
    putText("Last words");
    // The first key of "qzz" answers the pause and "zz" is dropped with it; "next" stays queued,
    // so the later read gets "n".
    platform::feedKeyboard({"qzz", "next"});
    EXPECT_ENDS_WITH(255, endSequence(255, true));
    EXPECT_EQ(rowText(1), "Last words");
    EXPECT_EQ(rowText(2), "Hit any key to return to system");
    EXPECT_EQ(cursorPosition().row, 3);
    EXPECT_EQ(cursorPosition().column, 1);
    EXPECT_FALSE(platform::terminalKeyWaiting()) << "what came with the key is dropped";
    EXPECT_EQ(readKeys(1), "n");

    for (const StreamFlags flags : {StreamFlags{true, false}, StreamFlags{false, true}, StreamFlags{true, true}}) {
        start(flags);
        platform::feedKeyboard({});
        EXPECT_ENDS_WITH(0, endSequence(0, true));
        EXPECT_EQ(output.find("Hit any key"), std::string::npos);
        EXPECT_EQ(rowText(2), "");
    }
}

TEST_F(EndOfRunTest, TheFinishAndTheHandlersEndDoNotPause) {
    start({false, false});
    platform::feedKeyboard({});
    // Sets the error number to 62, so that the 0 after endRun() shows that the end cleared it.
    EXPECT_RAISES(62, raiseError(62));
    EXPECT_ENDS_WITH(0, endRun());
    EXPECT_EQ(currentErrorNumber(), 0);
    EXPECT_EQ(rowText(2), "");

    start({false, false});
    EXPECT_ENDS_WITH(11, endOfProgram(11));
    EXPECT_EQ(rowText(2), "");
}

TEST_F(EndOfRunTest, TheEndStopsCatchingAndGivesTheScreenBack) {
    start({false, false});
    armErrorTrap();
    switchKeyLabelLine();
    // Without labels on the row beforehand, the empty row after the end would prove nothing.
    ASSERT_NE(rowText(25), "");
    EXPECT_ENDS_WITH(3, endSequence(3, false));
    EXPECT_FALSE(errorTrapCatches({61, kHandlerResumeLabel, 0}));
    EXPECT_EQ(rowText(25), "") << "the key labels go with the screen";
}

}  // namespace
}  // namespace sinedd
