/*
 * Takes the error trap through its states: unarmed, armed, handling an error, and ending.
 * errorTrapCatches() does more than answer: a catch also starts the handling, and nothing further
 * is caught until resumeAfterError() ends it, with the trap still armed. Once the run is ending,
 * an armed trap catches nothing either. This state outlives a test, so the fixture resets it
 * before and after each one.
 */
#include "driver/error_trap.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "driver/end_of_run.hpp"
#include "platform/standard_output.hpp"
#include "support/ends.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

// The output is captured last in SetUp(), after the console is reset, and released in TearDown()
// while the string it points to still exists.
class ErrorTrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetErrorTrap();
        resetConsole({true, true});
        platform::captureStandardOutput(&output);
    }
    void TearDown() override {
        platform::captureStandardOutput(nullptr);
        resetErrorTrap();
    }

    std::string output;
};

TEST_F(ErrorTrapTest, UnarmedNothingIsCaught) {
    EXPECT_FALSE(errorTrapCatches({53, kNoLineLabel, 0}));
    EXPECT_FALSE(errorTrapHandling());
}

TEST_F(ErrorTrapTest, ArmingSetsTheErrorNumberBackToZero) {
    EXPECT_RAISES(11, raiseError(11));
    // The number stays set after the error has been thrown, so the 0 that follows can only come
    // from arming.
    EXPECT_EQ(currentErrorNumber(), 11);
    armErrorTrap();
    EXPECT_EQ(currentErrorNumber(), 0);
    armErrorTrap();
    EXPECT_TRUE(errorTrapCatches({11, kDayLoopLabel, 0})) << "arming twice changes nothing";
}

TEST_F(ErrorTrapTest, ArmedCatchesNumberedErrorsOneAtATime) {
    armErrorTrap();
    // Caught numbers run from 1 to 255. The refused 0 and 256 come first, to show that a refusal
    // doesn't start the handling.
    EXPECT_FALSE(errorTrapCatches({0, kDayLoopLabel, 0}));
    EXPECT_FALSE(errorTrapCatches({256, kDayLoopLabel, 0}));
    EXPECT_FALSE(errorTrapHandling());
    EXPECT_TRUE(errorTrapCatches({255, kDayLoopLabel, 0}));
    EXPECT_TRUE(errorTrapHandling());
    EXPECT_FALSE(errorTrapCatches({6, kHandlerLabel, 0})) << "an error while handling goes to the default report";
}

TEST_F(ErrorTrapTest, ResumingEndsTheHandling) {
    EXPECT_RAISES(20, resumeAfterError());
    armErrorTrap();
    // Raising only records the number; the handling starts with the errorTrapCatches() call below.
    // Both are needed to see the resume clear the two.
    EXPECT_RAISES(62, raiseError(62));
    ASSERT_TRUE(errorTrapCatches({62, kDayLoopLabel, 0}));
    resumeAfterError();
    EXPECT_FALSE(errorTrapHandling());
    EXPECT_EQ(currentErrorNumber(), 0);
    EXPECT_RAISES(20, resumeAfterError());
    EXPECT_TRUE(errorTrapCatches({61, kFinishLabel, 0})) << "still armed after a resume";
}

TEST_F(ErrorTrapTest, OnceTheRunEndsNothingIsCaught) {
    armErrorTrap();
    setErrorTrapEnding();
    EXPECT_FALSE(errorTrapCatches({61, kHandlerResumeLabel, 0}));
}

TEST_F(ErrorTrapTest, TheHandlersEndBeforeResumingRaises19) {
    armErrorTrap();
    ASSERT_TRUE(errorTrapCatches({11, kDayLoopLabel, 0}));
    // The refused end leaves the handling on, so the resume that follows succeeds instead of
    // raising 20, and the second attempt ends the run.
    EXPECT_RAISES(19, endOfProgram(11));
    resumeAfterError();
    EXPECT_ENDS_WITH(11, endOfProgram(11));
    EXPECT_EQ(currentErrorNumber(), 0);
    EXPECT_FALSE(errorTrapCatches({61, kHandlerResumeLabel, 0})) << "the end sets the ending flag";
}

TEST_F(ErrorTrapTest, DefaultReportWithoutLineLabel) {
    // The address prints as its high and low 16 bits, four hex digits each: 0x1F3A00E5 becomes
    // 1F3A:00E5.
    EXPECT_ENDS_WITH(255, reportUntrappedError({53, kNoLineLabel, 0x1F3A00E5u}));
    EXPECT_EQ(output, "\r\nFile not found in line No line number in module MORLAN   at address 1F3A:00E5\r\n");
}

TEST_F(ErrorTrapTest, DefaultReportWithLineLabels) {
    struct Row {
        RunError error;
        const char* text;
    };
    // The rows cover labels printed as line numbers, a number without a message of its own (12),
    // and addresses padded with zeros, such as 0xABCD as 0000:ABCD.
    const Row rows[] = {
        {{61, kFinishLabel, 0x0000ABCDu}, "\r\nDisk full in line 4000 of module MORLAN   at address 0000:ABCD\r\n"},
        {{61, kHandlerResumeLabel, 0xFFFF0001u}, "\r\nDisk full in line 5010 of module MORLAN   at address FFFF:0001\r\n"},
        {{12, kDayLoopLabel, 0x12345678u}, "\r\nUnprintable error in line 1000 of module MORLAN   at address 1234:5678\r\n"},
        {{6, kNoLineLabel, 0u}, "\r\nOverflow in line No line number in module MORLAN   at address 0000:0000\r\n"},
    };
    for (const Row& row : rows) {
        // Each report leaves the trap in its ending state and its text in the output; both are
        // cleared so that every row starts alike.
        resetErrorTrap();
        output.clear();
        EXPECT_ENDS_WITH(255, reportUntrappedError(row.error));
        EXPECT_EQ(output, row.text);
    }
}

TEST_F(ErrorTrapTest, TheDefaultReportEndsTheRun) {
    // Armed first, so that the refusal at the end comes from the run's ending and not from an
    // unarmed trap.
    armErrorTrap();
    EXPECT_ENDS_WITH(255, reportUntrappedError({62, kFinishLabel, 0}));
    EXPECT_FALSE(errorTrapCatches({61, kFinishLabel, 0}));
}

}  // namespace
}  // namespace sinedd
