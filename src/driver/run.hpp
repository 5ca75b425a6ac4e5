// One run of the program, from the first screen to the end of the process.
#pragma once

namespace sinedd {

// Runs the whole sequence and gives the process's exit code.
int runProgram();

}  // namespace sinedd
