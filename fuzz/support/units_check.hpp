// What the fuzz targets of single services share: reporting a broken property, showing bytes,
// and a scratch directory to work in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sinedd::fuzz_units {

// Prints the property that broke and stops the process, so that the input is kept.
[[noreturn]] void unitsFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A byte string shown with its control and high bytes escaped, for the reports above.
std::string shown(std::string_view bytes, std::size_t limit = 200);

// Makes a fresh directory under /tmp whose name fits the 8 + 3 name rules, removed again when
// the process exits, and makes it the current directory. The paths among the arguments are
// made absolute first, so the fuzzing engine still finds its corpus and artifact directories.
// Gives the directory's absolute path.
std::string enterScratchDirectory(int* argc, char*** argv);

}  // namespace sinedd::fuzz_units
