// Bytes for the process's standard output, collected and written in few system calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sinedd::platform {

// A standard stream (0, 1 or 2) that is closed when the process starts is opened on
// /dev/null, so that no file the run opens can land on it: input then ends at once and
// output goes nowhere. Where the null device cannot be opened, the stream is held by a
// descriptor that reads as empty and refuses writes as the closed stream would.
void openClosedStandardStreams();
// Tests: the same with another null device.
void openClosedStandardStreams(const char* nullDevice);

bool standardOutputIsTerminal();

// Appends to the output buffer; the buffer goes out when it is large, and on flush.
// A write that fails ends the run: a closed pipe with StopRequest{141}, any other failure
// with error 57. After a failure nothing more is written.
void writeStandardOutput(std::string_view bytes);
// The bytes of several pieces, each ending at one of `ends` (the last at the end of the bytes),
// taken exactly as one writeStandardOutput per piece would take them: the buffer goes out after
// the piece that makes it large, and only then do the pieces after it join the buffer. A line
// end given comes after them as one more piece.
void writeStandardOutputPieces(std::string_view bytes, const std::uint8_t* ends, std::size_t count,
                               std::string_view lineEnd = {});
void flushStandardOutput();

// Tests: while a sink is set, standard output's bytes are appended to it instead.
void captureStandardOutput(std::string* sink);
// Tests: nothing waiting to go out, no failure met, the system's own write and no sink.
void resetStandardOutput();

// Writes all the bytes to a descriptor, through short writes, interrupted calls and a
// descriptor left non-blocking by someone else. Gives 0, or the errno of the failure. Gives way
// to a stop as standard output does: a termination signal that interrupts the write ends the
// run from inside it (pollSignals), and once the run is stopping only what the descriptor takes
// without waiting is written (a negative result then).
int writeAllBytes(int fd, std::string_view bytes);

// Tests: the system call under standard output's writes and writeAllBytes; nullptr puts back
// the system's own.
using OutputWriteCall = ssize_t (*)(int fd, const void* buffer, std::size_t count);
void replaceOutputWriteCall(OutputWriteCall call);

}  // namespace sinedd::platform
