#include "driver/end_of_run.hpp"

#include "console/answers.hpp"
#include "console/console.hpp"
#include "driver/error_trap.hpp"
#include "core/errors.hpp"
#include "files/file_table.hpp"
#include "platform/keyboard.hpp"

namespace sinedd {

void endRun() {
    clearErrorNumber();
    endSequence(0, false);
}

void endOfProgram(int exitCode) {
    clearErrorNumber();
    if (errorTrapHandling()) raiseError(19);
    endSequence(exitCode, false);
}

void endSequence(int exitCode, bool pause) {
    setErrorTrapEnding();
    // A report that cannot take its last lines raises 61 here; the error goes on to the
    // default report, whose own end comes back here with nothing left to close.
    closeAllFiles();
    const StreamFlags flags = streamFlags();
    if (pause && !flags.inputRedirected && !flags.outputRedirected) {
        putSystemText("\r\nHit any key to return to system");
        platform::pauseBeforeLastKey();
        platform::discardTerminalTypeAhead();
        readKeys(1);
        platform::discardTerminalTypeAhead();
        putSystemText("\r\n");
    }
    releaseScreen();
    throw ProcessEnd{exitCode};
}

}  // namespace sinedd
