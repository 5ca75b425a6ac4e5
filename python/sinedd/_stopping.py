"""How sinedd-grid ends on a stop signal (SIGTERM, SIGHUP, SIGINT), the same way wherever the
signal finds the run.

A Python signal handler runs between any two steps of the main thread, inside whatever the
libraries are doing there; an exception raised from it can be caught and turned into another
one, or break a library's own bookkeeping half way. So the handler here raises nothing: it
notes the signal and wakes the main thread through a pipe. The run goes on in a thread of its
own, which no handler ever interrupts; the main thread only waits for it, and on a stop does
the ending itself: no output is begun, named or put in place once the ending holds the lock,
the cluster's processes are ended, what is unfinished is removed, and the process ends with
128 + the signal's number while the run's thread is wherever it is.
"""

import logging
import os
import signal
import sys
import threading

STOP_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


class Stopping:
    """The noted stop, the lock of what an ending must not meet half done, and what the ending
    undoes, last registered first."""

    def __init__(self):
        self.lock = threading.RLock()
        self.signal = 0
        self.stopped = False
        self._undo = []
        self._wake_read, self._wake_write = os.pipe()
        os.set_blocking(self._wake_write, False)
        os.set_inheritable(self._wake_read, False)
        os.set_inheritable(self._wake_write, False)
        self.bar_open = False

    # -- the handler's side: nothing but a note and a byte in a pipe

    def note(self, number, frame):
        if not self.signal:
            self.signal = number
        self.wake()

    def wake(self):
        try:
            os.write(self._wake_write, b".")
        except OSError:   # a full pipe already holds a wake-up
            pass

    def take_signals(self):
        """Notes the stop signals from now on; a signal ignored when the program started (as
        under nohup) stays ignored."""
        for number in STOP_SIGNALS:
            if signal.getsignal(number) != signal.SIG_IGN:
                signal.signal(number, self.note)

    # -- the run's side

    def undo_on_stop(self, undo):
        """Registers what a stop must undo; refused (the run is over) once the ending began."""
        with self.lock:
            if self.stopped:
                raise Stopped()
            self._undo.append(undo)

    def forget(self, undo):
        with self.lock:
            if undo in self._undo:
                self._undo.remove(undo)

    def check(self):
        """Ends nothing itself: tells the run's thread that a stop came, at its own safe points."""
        if self.signal:
            raise Stopped()

    # -- the main thread's side

    def run(self, work):
        """work() in a thread of its own, its result returned, while this (the main) thread
        waits for it or for a stop, which ends the process."""
        outcome = {}

        def running():
            try:
                outcome["result"] = work()
            except Stopped:
                pass
            except BaseException as error:   # handed to the main thread, which raises it
                outcome["error"] = error
            finally:
                outcome["done"] = True
                self.wake()

        thread = threading.Thread(target=running, name="sinedd-grid run", daemon=True)
        thread.start()
        while True:
            if self.signal:
                self.end()
            if outcome.get("done"):
                break
            # A handler that runs while this read waits writes the byte that ends it.
            os.read(self._wake_read, 4096)
        thread.join()
        if "error" in outcome:
            raise outcome["error"]
        return outcome["result"]

    def end(self):
        """The ending of a stop; never returns."""
        with self.lock:
            self.stopped = True
            # What the cluster's threads say of the processes ending under them is not the
            # user's business: nothing more reaches standard error but the bar's line end.
            logging.disable(logging.CRITICAL)
            try:
                if self.bar_open:
                    sys.stderr.write("\n")
                sys.stderr.flush()
                sys.stdout.flush()
                quiet = os.open(os.devnull, os.O_WRONLY)
                os.dup2(quiet, 2)
            except Exception:
                pass
            for undo in reversed(self._undo):
                try:
                    undo()
                except Exception:   # one that fails keeps no other from being undone
                    pass
            self._undo = []
            os._exit(128 + self.signal)


class Stopped(BaseException):
    """Raised in the run's thread at a safe point once a stop is noted: the main thread ends the
    process; this only keeps the run from going further meanwhile."""
