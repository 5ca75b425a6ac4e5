// What the process does with the signals it can receive. Handlers only take note; the run acts
// on them at its safe points (key waits, output, each day), never in the middle of a step.
#pragma once

namespace sinedd::platform {

// SIGINT, SIGPIPE and SIGXFSZ ignored (keys never stop the run; a failed write reports itself);
// SIGTERM, SIGHUP and SIGQUIT noted as a stop, unless the process was started with them ignored;
// SIGTSTP and SIGCONT noted for a suspension.
void installSignalHandlers();

// A safe point. After a termination signal n: throws StopRequest{128 + n}, once. After SIGTSTP:
// gives the terminal back, stops the process, and takes the terminal again when continued;
// after SIGCONT alone, takes the terminal again.
void pollSignals();

// True once a termination signal has ended the run (pollSignals has thrown for it).
bool runIsStopping();

// Becomes readable when a signal arrives, so that a blocking wait can wake up for it; -1 before
// installSignalHandlers.
int signalWakeDescriptor();

}  // namespace sinedd::platform
