// The process's standard input, when it is not the keyboard: bytes, read in blocks.
#pragma once

#include <string>

namespace sinedd::platform {

bool standardInputIsTerminal();

// The next byte (0-255), or -1 at the end of the input.
int readStandardInputByte();

// Tests: the given bytes stand in for standard input.
void feedStandardInput(std::string bytes);

}  // namespace sinedd::platform
