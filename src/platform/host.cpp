/*
 * Resets the host layer by calling seven modules in turn, each responsible for its own state;
 * nothing is held here and no result is returned.
 */
#include "platform/host.hpp"

#include "platform/keyboard.hpp"
#include "platform/posix_files.hpp"
#include "platform/renderer.hpp"
#include "platform/signals.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"
#include "platform/terminal.hpp"

namespace sinedd::platform {

void resetHost() {
    forgetTerminal();
    resetRenderer();
    resetKeyboard();
    resetStandardInput();
    resetStandardOutput();
    resetSystemCalls();
    resetPendingSignals();
}

}  // namespace sinedd::platform
