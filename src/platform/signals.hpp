// What the process does with the signals it can receive. Handlers only take note; the run acts
// on them at its safe points (key waits, output, each day, each block read from a file), never
// in the middle of a step.
#pragma once

namespace sinedd::platform {

// SIGINT, SIGPIPE and SIGXFSZ ignored (keys never stop the run; a failed write reports itself).
// Every other signal whose default action ends the process without a fault (SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) noted as a stop, unless the
// process was started with it ignored; a stop interrupts a system call that waits. SIGTSTP and
// SIGCONT noted for a suspension. (The fault signals belong to the terminal: see terminal.hpp.)
void installSignalHandlers();

// A safe point. After a termination signal n: throws StopRequest{128 + n}, once. After SIGTSTP:
// gives the terminal back, stops the process, and takes the terminal again when continued;
// after SIGCONT alone (a stop from outside), takes the terminal again.
void pollSignals();

// True once a termination signal has arrived, whether or not pollSignals has thrown for it
// (or, in a program that acts on its stops itself, once one was noted).
bool stopRequested();

// For a program of several threads that ends on a stop by its own steps instead of the safe
// points of one run: each of the signals (unless it was ignored at the start, as under nohup,
// where it stays ignored) is noted, nothing more, and interrupts the system call that waits in
// the thread it reaches. Any thread may then look at it, and act: stop its work, interrupt the
// others (interruptThread), clean up, and end as the signal would have (endAsSignalled).
void noteStopSignals(const int* numbers, int count);
// The first signal noted, 0 while there is none.
int notedStopSignal();
// Sends the noted signal to a thread of the process, so that a call it waits in returns.
void interruptThread(unsigned long thread);
// Ends the process by the signal with its default action, as if no handler had been there.
[[noreturn]] void endAsSignalled(int number);
// Tests: no stop noted (the handlers stay).
void forgetNotedStop();
// True once a termination signal has ended the run (pollSignals has thrown for it).
bool runIsStopping();
// Tests: nothing noted, no stop delivered; the handlers stay as they are.
void resetPendingSignals();

// For the writes at the end of a stopped run: whether fd takes more bytes now or within a short
// grace. A reader that reads on gets everything; one that does not read holds the end up no
// longer than that.
bool writableWhileStopping(int fd);

// Becomes readable when a signal arrives, so that a blocking wait can wake up for it; -1 before
// installSignalHandlers.
int signalWakeDescriptor();

// Returns once fd has bytes to read, its end, or an error, acting on every signal that arrives
// meanwhile (pollSignals, which may throw). Before it waits, the screen and standard output are
// brought up to date, so that whoever watches or answers sees everything so far.
void waitUntilReadable(int fd);

}  // namespace sinedd::platform
