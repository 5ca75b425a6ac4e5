#include "core/errors.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace sinedd {

namespace {

// The run's error state: the current error number and the step in progress. The only
// process-wide state of this layer.
struct ErrorState {
    std::int16_t number = 0;
    CallPoint step;
};
ErrorState g_errors;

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
constexpr long double kSingleOverflowLimit = 0x1.ffffffp127L;

}  // namespace

void resetErrors() { g_errors = ErrorState{}; }

void enterStep(CallPoint point) { g_errors.step = point; }

void raiseError(int number) {
    g_errors.number = static_cast<std::int16_t>(number);
    throw RunError{g_errors.number, g_errors.step.lineLabel, g_errors.step.location};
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

float storeSingle(long double value) {
    if (!(std::fabs(value) < kSingleOverflowLimit)) {
        raiseFault(std::isnan(value) ? ArithmeticFault::InvalidOperation : ArithmeticFault::Overflow);
    }
    return static_cast<float>(value);
}

float storeSingle(double value) {
    // A double converts exactly to extended, so rounding it straight to single is the one
    // rounding; the limit is a double too. What does not pass goes the long way, which raises.
    if (std::fabs(value) < static_cast<double>(kSingleOverflowLimit)) return static_cast<float>(value);
    return storeSingle(static_cast<long double>(value));
}

std::int16_t toInteger16(long double value) {
    if (std::isnan(value)) raiseFault(ArithmeticFault::InvalidOperation);
    // rint rounds in the current mode, which is never changed from nearest-even; the inexact
    // flag it may raise is never looked at.
    const long double rounded = std::rint(value);
    if (rounded < -32768.0L || rounded > 32767.0L) raiseFault(ArithmeticFault::InvalidOperation);
    return static_cast<std::int16_t>(rounded);
}

}  // namespace sinedd
