// Whether the tests run under an emulator (qemu-user running the programs of another machine),
// and leaving out what an emulator cannot do as a kernel would: its own signals, its own
// messages, the /proc of the process it emulates, limits of an address space it shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace sinedd::testing {

// The test tree of another machine sets SINEDD_EMULATOR to the command that runs its programs.
inline bool underEmulation() {
    const char* emulator = std::getenv("SINEDD_EMULATOR");
    return emulator != nullptr && *emulator != '\0';
}

}  // namespace sinedd::testing

// Skips the rest of a test under emulation only, saying why; everywhere else the test runs.
#define SKIP_UNDER_EMULATION(reason)                                                    \
    do {                                                                                \
        if (::sinedd::testing::underEmulation()) GTEST_SKIP() << "under emulation: " << (reason); \
    } while (false)
