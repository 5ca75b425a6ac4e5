#include "core/errors.hpp"

#include <array>
#include <cmath>

namespace sinedd {

namespace {

// The run's error state: the current error number and the step in progress. The only
// process-wide state of this layer, one for each thread: the arithmetic and the number rule raise
// their errors from the threads of a program that runs them side by side too, and each raise
// must carry its own number, not the one another thread set meanwhile.
struct ErrorState {
    std::int16_t number = 0;
    CallPoint step;
};
thread_local ErrorState g_errors;

constexpr std::string_view kUnprintable = "Unprintable error";

struct MessageRow {
    int number;
    std::string_view text;
};

constexpr std::array<MessageRow, 43> kMessages{{
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {80, "Feature removed"},
}};

// The largest magnitude that still rounds to a finite single: below 2^128 - 2^103, the
// midpoint between FLT_MAX and 2^128 (a tie there rounds to the even 2^128, an overflow).
template <class Real>
constexpr Real kSingleOverflowLimit = Real::fromParts(false, 103, 0x1FFFFFF);

template <class Real>
float storeSingleIn(Real value) {
    if (!(abs(value) < kSingleOverflowLimit<Real>)) {
        raiseFault(isNaN(value) ? ArithmeticFault::InvalidOperation : ArithmeticFault::Overflow);
    }
    return value.toSingle();
}

template <class Real>
std::int16_t toInteger16In(Real value) {
    if (isNaN(value)) raiseFault(ArithmeticFault::InvalidOperation);
    const Real rounded = nearestInteger(value);
    if (rounded < Real(-32768) || rounded > Real(32767)) raiseFault(ArithmeticFault::InvalidOperation);
    return static_cast<std::int16_t>(truncateToInteger(rounded));
}

}  // namespace

void resetErrors() { g_errors = ErrorState{}; }

void enterStep(CallPoint point) { g_errors.step = point; }

void raiseError(int number) {
    const auto raised = static_cast<std::int16_t>(number);
    g_errors.number = raised;
    throw RunError{raised, g_errors.step.lineLabel, g_errors.step.location};
}

std::int16_t currentErrorNumber() { return g_errors.number; }

void clearErrorNumber() { g_errors.number = 0; }

std::string_view messageFor(int number) {
    for (const MessageRow& row : kMessages) {
        if (row.number == number) return row.text;
    }
    return kUnprintable;
}

std::string locationText(std::uint32_t location) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(9, ':');
    for (int i = 0; i < 8; ++i) {
        const unsigned nibble = (location >> (28 - 4 * i)) & 0xFu;
        text[static_cast<std::size_t>(i < 4 ? i : i + 1)] = kHex[nibble];
    }
    return text;
}

int faultToError(ArithmeticFault fault) {
    switch (fault) {
        case ArithmeticFault::DivisionByZero: return 11;
        case ArithmeticFault::Overflow: return 6;
        case ArithmeticFault::InvalidOperation: return 6;
        case ArithmeticFault::InvalidSquareRoot: return 5;
    }
    return 5;
}

void raiseFault(ArithmeticFault fault) { raiseError(faultToError(fault)); }

float storeSingle(SoftExtended value) { return storeSingleIn(value); }
#if SINEDD_HAS_NATIVE_EXTENDED
float storeSingle(NativeExtended value) { return storeSingleIn(value); }
#endif

float storeSingle(double value) {
    // A double converts exactly to extended, so rounding it straight to single is the one
    // rounding; the limit is a double too. What does not pass goes the long way, which raises.
    constexpr double kLimit = 0x1.ffffffp127;
    if (std::fabs(value) < kLimit) return static_cast<float>(value);
    return storeSingle(Extended(value));
}

std::int16_t toInteger16(SoftExtended value) { return toInteger16In(value); }
#if SINEDD_HAS_NATIVE_EXTENDED
std::int16_t toInteger16(NativeExtended value) { return toInteger16In(value); }
#endif
std::int16_t toInteger16(float value) { return toInteger16(Extended(value)); }

}  // namespace sinedd
