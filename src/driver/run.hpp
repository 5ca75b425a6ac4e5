// One run of the program, from the first screen to the end of the process.
#pragma once

namespace sinedd {

// Runs the whole sequence and gives the process's exit code.
int runProgram();

// Where memory ran out before the run could start: the default report's line for error 7 on
// standard output, and the exit code.
int endOutOfMemoryBeforeTheRun();

}  // namespace sinedd
