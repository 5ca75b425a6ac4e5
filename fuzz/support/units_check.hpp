// What the fuzz targets of single services share besides support/checks.hpp: a broken
// property reported printf-style, and a scratch directory to work in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/checks.hpp"

namespace sinedd::fuzz_units {

// Prints the property that broke and stops the process, so that the input is kept.
[[noreturn]] void unitsFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes a fresh directory under /tmp whose name fits the 8 + 3 name rules, removed again when
// the process exits, and gives its absolute path. The paths among the arguments are made
// absolute, so that the fuzzing engine still finds its corpus and artifact directories while
// an input runs in another directory.
std::string makeScratchDirectory(int* argc, char*** argv);

// While it lives, the directory is the current one. Between inputs the engine needs the one
// it was started in: it starts itself again from there to merge.
class InDirectory {
public:
    explicit InDirectory(const std::string& path);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
};

}  // namespace sinedd::fuzz_units
