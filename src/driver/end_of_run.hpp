// The ends of the run: every one closes all files, gives the console back and ends the
// process with its exit code.
#pragma once

#include "core/run_end.hpp"

namespace sinedd {

// The explicit end of the run (exit code 0).
[[noreturn]] void endRun();
// The end reached after the handler (raises 19 while a caught error is still being handled).
[[noreturn]] void endOfProgram(int exitCode);
// Closes all files, pauses with "Hit any key to return to system" when asked and neither
// stream is redirected, releases the console, ends with exitCode.
[[noreturn]] void endSequence(int exitCode, bool pause);

}  // namespace sinedd
