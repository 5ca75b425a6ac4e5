// The run's error trap: whether a raised error goes to the run's handler or to the default
// report, which prints the message and where it happened and ends the run.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/errors.hpp"

namespace sinedd {

// Tests: back to the state at the start of the run (unarmed, not handling, not ending).
void resetErrorTrap();

// The run sequence's trap, armed at the top of every day; sets the error number to 0.
void armErrorTrap();

// The decision made for every raised error: true when the trap catches it (a numbered error,
// the trap armed, not handling, not ending), and then the handling flag is set.
bool errorTrapCatches(const RunError& error);

// The handler's first act: ends the handling of the caught error (20 when none is handled).
void resumeAfterError();

bool errorTrapHandling();
// Set once the run has begun to end; from then on no error is caught.
void setErrorTrapEnding();

// The default report's line for an error, made in place: it is also how a run without memory
// left ends.
struct DefaultReportLine {
    char bytes[160];
    std::size_t size = 0;

    void add(std::string_view text);
    std::string_view text() const { return std::string_view(bytes, size); }
};
DefaultReportLine defaultReportLine(const RunError& error);

// The default report and the end of the run (exit code 255). Does not return.
[[noreturn]] void reportUntrappedError(const RunError& error);

}  // namespace sinedd
