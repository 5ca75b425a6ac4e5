/*
 * Checks how errors are numbered, worded and raised, and how numbers are narrowed to single
 * precision and to 16-bit integers. Raising an error throws a RunError that carries the number and
 * the step last entered, and it also leaves the number in shared state until that is cleared. The
 * conversions report a value that does not fit through the same mechanism, as error 6.
 */
#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/raises.hpp"

namespace sinedd {
namespace {

TEST(MessageFor, KnownAndUnprintableNumbers) {
    struct Row {
        int number;
        const char* text;
    };
    // The numbers from 1 up are not all in use: gaps such as 12 and 60, and numbers past the last
    // known one, share a single fallback text.
    const Row rows[] = {
        {2, "Syntax error"},          {5, "Illegal function call"},  {6, "Overflow"},
        {11, "Division by zero"},     {13, "Type mismatch"},         {14, "Out of string space"},
        {19, "No RESUME"},            {20, "RESUME without error"},  {52, "Bad file name or number"},
        {53, "File not found"},       {54, "Bad file mode"},         {55, "File already open"},
        {61, "Disk full"},            {62, "Input past end of file"}, {64, "Bad file name"},
        {67, "Too many files"},       {68, "Device unavailable"},    {69, "Communication-buffer overflow"},
        {70, "Permission denied"},    {75, "Path/File access error"}, {76, "Path not found"},
        {80, "Feature removed"},      {1, "Unprintable error"},      {8, "Unprintable error"},
        {12, "Unprintable error"},    {60, "Unprintable error"},     {77, "Unprintable error"},
        {81, "Unprintable error"},    {255, "Unprintable error"},
    };
    for (const Row& row : rows) EXPECT_EQ(messageFor(row.number), row.text) << "number " << row.number;
}

TEST(RaiseError, CarriesNumberAndCurrentStep) {
    // The step must be entered before the raise, because the error takes its label and location
    // from the step current at that moment.
    enterStep({kDayLoopLabel, 0x12AB34CDu});
    try {
        raiseError(62);
        FAIL() << "raiseError returned";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, 62);
        EXPECT_EQ(error.lineLabel, kDayLoopLabel);
        EXPECT_EQ(error.location, 0x12AB34CDu);
    }
    // Catching the error does not reset the current number; it stays 62 until clearErrorNumber is
    // called.
    EXPECT_EQ(currentErrorNumber(), 62);
    clearErrorNumber();
    EXPECT_EQ(currentErrorNumber(), 0);
    // The current step is shared too, so it is set back to an empty one for the tests that follow.
    enterStep({});
}

TEST(LocationText, EightUpperCaseHexDigitsInTwoGroups) {
    // The high 16 bits form the first group and the low 16 bits the second, with leading zeros
    // kept.
    EXPECT_EQ(locationText(0x1F3A00E5u), "1F3A:00E5");
    EXPECT_EQ(locationText(0u), "0000:0000");
    EXPECT_EQ(locationText(0xFFFFFFFFu), "FFFF:FFFF");
}

// The rules' table of arithmetic faults, as it reads: the kind and the message of the error it
// raises. A fault that raised another number would show another message.
TEST(FaultToError, TheRulesTableOfFaults) {
    struct Row {
        ArithmeticFault fault;
        const char* message;
    };
    const Row rows[] = {
        {ArithmeticFault::DivisionByZero, "Division by zero"},
        {ArithmeticFault::Overflow, "Overflow"},
        {ArithmeticFault::InvalidOperation, "Overflow"},
        {ArithmeticFault::InvalidSquareRoot, "Illegal function call"},
    };
    for (const Row& row : rows) {
        try {
            raiseFault(row.fault);
            // ADD_FAILURE records the miss without leaving the test, so the remaining rows are
            // still checked.
            ADD_FAILURE() << row.message << ": nothing raised";
        } catch (const RunError& error) {
            EXPECT_EQ(messageFor(error.number), row.message);
            EXPECT_EQ(error.number, faultToError(row.fault));
        }
    }
}

TEST(StoreSingle, OverflowAtTheRoundingLimitUnderflowSilent) {
    // 2^128 - 2^103 is the midpoint between the largest single and 2^128: it rounds up.
    const long double limit = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
    EXPECT_RAISES(6, storeSingle(limit));
    EXPECT_RAISES(6, storeSingle(-limit));
    EXPECT_RAISES(6, storeSingle(1e39));
    // A NaN has no single value to round to here and is reported as overflow.
    EXPECT_RAISES(6, storeSingle(std::numeric_limits<long double>::quiet_NaN()));
    // Just below the midpoint rounds down to the largest single.
    const long double below = limit - std::ldexp(1.0L, 65);
    EXPECT_EQ(storeSingle(below), std::numeric_limits<float>::max());
    // The value is less than half the smallest subnormal single, about 1.4e-45, so it rounds to
    // zero and raises nothing.
    EXPECT_EQ(storeSingle(1e-46), 0.0f);
    EXPECT_EQ(storeSingle(3.4e38), 3.4e38f);
    // Ties to even: 1 + 2^-24 lies halfway between 1 and the next single.
    EXPECT_EQ(storeSingle(1.0L + std::ldexp(1.0L, -24)), 1.0f);
    // 1 + 3 * 2^-24 lies halfway between 1 + 2^-23 and 1 + 2^-22; the second has the even last
    // bit, so this tie goes up where the one before went down.
    EXPECT_EQ(storeSingle(1.0L + 3 * std::ldexp(1.0L, -24)), 1.0f + std::ldexp(1.0f, -22));
}

TEST(ToInteger16, RoundsHalfToEvenAndRaisesOutsideRange) {
    struct Row {
        long double value;
        int expected;
    };
    // The range applies to the rounded result, not to the value given: -32768.5 lies below the
    // smallest integer but ties to the even -32768 and is accepted, while 32767.5 ties to 32768
    // and raises.
    const Row rows[] = {
        {12.5L, 12},     {13.5L, 14},       {-0.5L, 0},       {-1.5L, -2},     {0.49L, 0},
        {32767.4L, 32767}, {-32768.5L, -32768}, {-32768.0L, -32768}, {365.0L, 365}, {2.5L, 2},
    };
    for (const Row& row : rows) EXPECT_EQ(toInteger16(row.value), row.expected) << static_cast<double>(row.value);
    EXPECT_RAISES(6, toInteger16(32767.5L));
    EXPECT_RAISES(6, toInteger16(40000.0L));
    EXPECT_RAISES(6, toInteger16(-32769.0L));
    EXPECT_RAISES(6, toInteger16(std::numeric_limits<long double>::quiet_NaN()));
}

}  // namespace
}  // namespace sinedd
