// Bytes for the process's standard output, collected and written in few system calls.
#pragma once

#include <string>
#include <string_view>

namespace sinedd::platform {

bool standardOutputIsTerminal();

// Appends to the output buffer; the buffer goes out when it is large, and on flush.
void writeStandardOutput(std::string_view bytes);
void flushStandardOutput();

// Tests: while a sink is set, standard output's bytes are appended to it instead.
void captureStandardOutput(std::string* sink);

}  // namespace sinedd::platform
