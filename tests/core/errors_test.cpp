/*
 * Checks how errors are numbered, worded and raised, and how reals are stored as singles and
 * 16-bit integers. The error tests catch RunError themselves to look at its fields, while the
 * store tests use EXPECT_RAISES with 6, the number whose message is Overflow. The tests of stores
 * from extended reals run once for each implementation of the arithmetic, so that both must round
 * and raise alike. The current step and the last error number outlive a raise, so the test that
 * sets them also puts them back.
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
    // The numbers without a message of their own are mostly neighbours of known ones, such as 12
    // between 11 and 13, or 81 just past 80, so that a table shifted by one place shows.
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
    // The two halves of the location differ, so that a swapped or cut value would not pass.
    enterStep({kDayLoopLabel, 0x12AB34CDu});
    try {
        raiseError(62);
        FAIL() << "raiseError returned";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, 62);
        EXPECT_EQ(error.lineLabel, kDayLoopLabel);
        EXPECT_EQ(error.location, 0x12AB34CDu);
    }
    // Catching the error does not reset the number: it stays 62 until clearErrorNumber.
    EXPECT_EQ(currentErrorNumber(), 62);
    clearErrorNumber();
    EXPECT_EQ(currentErrorNumber(), 0);
    // Leaves an empty step behind, so that later tests in the same process do not see this one.
    enterStep({});
}

TEST(LocationText, EightUpperCaseHexDigitsInTwoGroups) {
    // The low half, 00E5, shows that each group keeps its leading zeros.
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
    // ADD_FAILURE, unlike FAIL, lets the loop go on, so one fault that raises nothing does not
    // hide the rows after it. The second check holds raiseFault and faultToError to the same
    // number.
    for (const Row& row : rows) {
        try {
            raiseFault(row.fault);
            ADD_FAILURE() << row.message << ": nothing raised";
        } catch (const RunError& error) {
            EXPECT_EQ(messageFor(error.number), row.message);
            EXPECT_EQ(error.number, faultToError(row.fault));
        }
    }
}

// The stores of reals on each implementation of the arithmetic between stores.
template <class Real>
class StoresOfReals : public ::testing::Test {};
#if SINEDD_HAS_NATIVE_EXTENDED
using Reals = ::testing::Types<SoftExtended, NativeExtended>;
#else
using Reals = ::testing::Types<SoftExtended>;
#endif
TYPED_TEST_SUITE(StoresOfReals, Reals);

TYPED_TEST(StoresOfReals, OverflowAtTheRoundingLimitUnderflowSilent) {
    using Real = TypeParam;
    // 2^128 - 2^103 is the midpoint between the largest single and 2^128: it rounds up.
    const Real limit = Real::fromParts(false, 103, 0x1FFFFFF);
    // A tie at the very top counts as overflow, for either sign. A NaN raises the same error as an
    // infinity.
    EXPECT_RAISES(6, storeSingle(limit));
    EXPECT_RAISES(6, storeSingle(-limit));
    EXPECT_RAISES(6, storeSingle(Real(INFINITY)));
    EXPECT_RAISES(6, storeSingle(Real(NAN)));
    // Just below the midpoint rounds down to the largest single.
    const Real below = Real::fromParts(false, 65, 0x1FFFFFFull * (std::uint64_t{1} << 38) - 1);
    // This value is 2^65 below the midpoint. Doubles of this size lie 2^75 apart, so a store that
    // went through double would round it to the midpoint first and then overflow; only a single
    // rounding gives the largest single.
    EXPECT_EQ(storeSingle(below), std::numeric_limits<float>::max());
    // Half the smallest single denormal is about 7e-46, so 1e-46 rounds to zero, and no error is
    // raised.
    EXPECT_EQ(storeSingle(Real(1e-46)), 0.0f);
    EXPECT_EQ(storeSingle(Real(3.4e38)), 3.4e38f);
    // Ties to even: 1 + 2^-24 lies halfway between 1 and the next single.
    EXPECT_EQ(storeSingle(Real::fromParts(false, -24, (1u << 24) + 1)), 1.0f);
    // 1 + 3 x 2^-24 is the tie between 1 + 2^-23 and 1 + 2^-22, and here the even neighbour is the
    // upper one. Together with the tie above, this rules out rounding that always goes one way.
    EXPECT_EQ(storeSingle(Real::fromParts(false, -24, (1u << 24) + 3)), 1.0f + std::ldexp(1.0f, -22));
}

TYPED_TEST(StoresOfReals, ToInteger16RoundsHalfToEvenAndRaisesOutsideRange) {
    using Real = TypeParam;
    struct Row {
        double value;
        int expected;
    };
    // The range applies to the rounded value, not to the one given: -32768.5 is a tie that goes to
    // the even -32768 and fits.
    const Row rows[] = {
        {12.5, 12},     {13.5, 14},       {-0.5, 0},       {-1.5, -2},     {0.49, 0},
        {32767.4, 32767}, {-32768.5, -32768}, {-32768.0, -32768}, {365.0, 365}, {2.5, 2},
    };
    for (const Row& row : rows) EXPECT_EQ(toInteger16(Real(row.value)), row.expected) << row.value;
    // The tie at the other end goes to the even 32768, which is out of range, so the two limits
    // are not mirror images.
    EXPECT_RAISES(6, toInteger16(Real(32767.5)));
    EXPECT_RAISES(6, toInteger16(Real(40000.0)));
    EXPECT_RAISES(6, toInteger16(Real(-32769.0)));
    EXPECT_RAISES(6, toInteger16(Real(NAN)));
    EXPECT_RAISES(6, toInteger16(Real(-INFINITY)));
}

TEST(StoreSingle, OfADouble) {
    EXPECT_RAISES(6, storeSingle(1e39));
    // 0x1.ffffffp127 is again the midpoint 2^128 - 2^103, written as a double, and the next line
    // takes the double just below it, which rounds down to the largest single.
    EXPECT_RAISES(6, storeSingle(0x1.ffffffp127));
    EXPECT_EQ(storeSingle(0x1.fffffefffffffp127), std::numeric_limits<float>::max());
    EXPECT_EQ(storeSingle(1e-46), 0.0f);
    EXPECT_EQ(storeSingle(1.0 + 0x1p-24), 1.0f);
}

}  // namespace
}  // namespace sinedd
