// The requests that end the run from wherever they are noticed. Each travels up as an
// exception to the run sequence, which alone decides how the run ends; nothing on the way may
// catch them.
#pragma once

namespace sinedd {

// Thrown by the end sequence once the run is over; main returns its code.
struct ProcessEnd {
    int exitCode;
};

// A termination signal, or a standard output closed under the run: the run ends through the
// end sequence without the pause, with this exit code.
struct StopRequest {
    int exitCode;
};

// Ctrl-C or Ctrl-Break at a prompt, after "*Break*" is shown: the run ends through the end
// sequence with the pause and exit code 0.
struct BreakRequest {};

}  // namespace sinedd
