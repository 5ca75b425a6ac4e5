// The process's standard input, when it is not the keyboard: bytes, read in blocks.
#pragma once

#include <string>

namespace sinedd::platform {

bool standardInputIsTerminal();

// The next byte (0-255), or -1 at the end of the input. A wait for more input wakes up for a
// signal and acts on it (pollSignals).
int readStandardInputByte();
// The byte that readStandardInputByte would give next, without taking it.
int peekStandardInputByte();
// The byte that readStandardInputByte gave last, or -1 before the first.
int previousStandardInputByte();

// Tests: the given bytes stand in for standard input; resetStandardInput goes back to the
// process's own, nothing read from it yet.
void feedStandardInput(std::string bytes);
void resetStandardInput();

}  // namespace sinedd::platform
