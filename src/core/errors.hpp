// Error numbers: the one way a step fails. A failing step raises its number and never returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/extended.hpp"

namespace sinedd {

// Line labels that only the default report shows; 0 means the step carries none.
inline constexpr std::int16_t kNoLineLabel = 0;
inline constexpr std::int16_t kDayLoopLabel = 1000;
inline constexpr std::int16_t kFinishLabel = 4000;
inline constexpr std::int16_t kHandlerLabel = 5000;
inline constexpr std::int16_t kHandlerResumeLabel = 5010;

// What a raised error carries to the trap or the default report. Thrown by value; nothing
// derives from it.
struct RunError {
    std::int16_t number;
    std::int16_t lineLabel;   // kNoLineLabel when the failing step has none
    std::uint32_t location;   // shown as XXXX:XXXX
};

// The step of the run in progress. The run sequence marks each step before calling it, so a
// raised error knows its line label and where the failing step was called from, however deep
// inside a service the failure was found. The location is a constant written at the call
// point, so it stays the same from build to build and machine to machine.
struct CallPoint {
    std::int16_t lineLabel = kNoLineLabel;
    std::uint32_t location = 0;
};
void enterStep(CallPoint point);

// Sets the current error number and throws RunError with the current step. Numbers without a
// message of their own are allowed ("Unprintable error").
[[noreturn]] void raiseError(int number);

std::int16_t currentErrorNumber();
// Tests: no error, no step (the start of a run).
void resetErrors();
// Arming the trap, resuming and the ends of the run set the number back to 0.
void clearErrorNumber();

std::string_view messageFor(int number);

// "XXXX:XXXX", upper-case hexadecimal.
std::string locationText(std::uint32_t location);

enum class ArithmeticFault {
    DivisionByZero,      // a non-zero number divided by zero
    Overflow,            // a result beyond the range of its destination
    InvalidOperation,    // 0/0, a real outside the 16-bit range converted to an integer
    InvalidSquareRoot,   // square root of a negative number
};
int faultToError(ArithmeticFault fault);
[[noreturn]] void raiseFault(ArithmeticFault fault);

// Every store of a real rounds to single precision, to nearest with ties to even. A value
// that does not round to a finite single (magnitude 2^128 - 2^103 or more, or not a number)
// is an overflow. Underflow is silent.
float storeSingle(double value);
float storeSingle(SoftExtended value);
#if SINEDD_HAS_NATIVE_EXTENDED
float storeSingle(NativeExtended value);
#endif

// Real to signed 16-bit integer: nearest, halves to the even neighbour; outside
// -32768..32767 after rounding is an invalid operation.
std::int16_t toInteger16(float value);
std::int16_t toInteger16(SoftExtended value);
#if SINEDD_HAS_NATIVE_EXTENDED
std::int16_t toInteger16(NativeExtended value);
#endif

}  // namespace sinedd
