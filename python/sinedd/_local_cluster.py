"""The local cluster of sinedd-grid: a Dask scheduler in this process and worker processes forked
from it.

The workers are forked from the command's main thread before any other thread exists, and wait
on a pipe for the scheduler's address: a fork costs a few milliseconds, where a new interpreter
that imports numpy, xarray and distributed costs most of a second of each processor. Each
worker runs in a session of its own, so that the terminal's signals reach only the command,
which ends them itself: the command knows every process of its cluster, and no nanny restarts
one behind its back. A worker also ends with the thread that forked it (the parent-death
signal), should the command be killed outright.
"""

import ctypes
import logging
import os
import signal
import time

from ._stopping import STOP_SIGNALS

_PR_SET_PDEATHSIG = 1


def memory_of_each(count):
    """The memory each of `count` workers may use: the machine's (or its control group's)
    shared among them, as Dask's own local clusters do."""
    from distributed.system import MEMORY_LIMIT

    return max(1, int(MEMORY_LIMIT / max(count, 1)))


class Workers:
    """Worker processes of this machine, forked now, serving once given an address."""

    def __init__(self, count, memory_limit, directory, stopping):
        import distributed  # noqa: F401 -- imported once here, for every fork to share

        self.memory_limit = memory_limit
        self.directory = directory
        self.pids = []    # the workers not waited for yet: never a number another process may have now
        self.count = 0
        self._addresses = []
        self._stopping = stopping
        stopping.undo_on_stop(self.kill)
        parent = os.getpid()
        for index in range(count):
            with stopping.lock:
                if stopping.signal or stopping.stopped:
                    break
                read, write = os.pipe()
                pid = os.fork()
                if pid == 0:
                    try:
                        os.close(write)
                        for other in self._addresses:
                            os.close(other)
                        _serve(read, index, memory_limit, directory, parent)
                    finally:
                        os._exit(0)   # never back into the command's own code
                os.close(read)
                self.pids.append(pid)
                self.count += 1
                self._addresses.append(write)

    def start(self, address):
        """Gives every worker the scheduler's address; they then join it."""
        line = (address + "\n").encode()
        for write in self._addresses:
            try:
                os.write(write, line)
            except OSError:   # a worker that is gone already: the cluster does without it
                pass
            os.close(write)
        self._addresses = []

    def joined(self, client, stopping, timeout=120.0):
        """Whether every worker joined the scheduler; false as soon as one has ended instead."""
        deadline = time.monotonic() + timeout
        while len(client.scheduler_info().get("workers", {})) < self.count:
            stopping.check()
            if time.monotonic() > deadline or self._reap_ended():
                return False
            time.sleep(0.01)
        return True

    def _reap_ended(self):
        """Waits for the workers that have ended, forgetting them; whether there was one."""
        with self._stopping.lock:
            ended = [pid for pid in self.pids if _reaped(pid)]
            self.pids = [pid for pid in self.pids if pid not in ended]
            return bool(ended)

    def kill(self):
        """Ends every worker at once and waits for each, at the end of a run as on a stop: they
        hold nothing that is not computed again."""
        with self._stopping.lock:
            for write in self._addresses:
                os.close(write)
            self._addresses = []
            for pid in self.pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            for pid in self.pids:
                _reap(pid)
            self.pids = []


def _reaped(pid):
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        return True
    return done == pid


def _reap(pid):
    while True:
        try:
            os.waitpid(pid, 0)
            return
        except ChildProcessError:
            return
        except InterruptedError:
            continue


def _serve(read, index, memory_limit, directory, parent):
    """A worker's whole life, in the forked process."""
    os.setsid()
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    if os.getppid() != parent:   # the command ended before the worker could follow it
        return
    for number in STOP_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    quiet = os.open(os.devnull, os.O_RDWR)
    os.dup2(quiet, 0)
    os.dup2(quiet, 1)
    log = os.open(os.path.join(directory, "worker-%d.log" % index), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(log, 2)
    os.close(quiet)
    os.close(log)
    address = b""
    while not address.endswith(b"\n"):
        piece = os.read(read, 4096)
        if not piece:   # no cluster after all (the run ended before it needed one)
            return
        address += piece
    os.close(read)

    import asyncio

    from distributed import Worker

    logging.getLogger("distributed").setLevel(logging.ERROR)

    async def serve():
        async with Worker(address.decode().strip(), nthreads=1, memory_limit=memory_limit, local_directory=directory,
                          host="127.0.0.1", name="sinedd-grid-%d" % index, dashboard=False) as worker:
            await worker.finished()

    asyncio.run(serve())


def scheduler(workers):
    """A scheduler in this process for the forked workers, listening on 127.0.0.1 only, without
    a dashboard; the client of it, once every worker has joined."""
    from distributed import Client, LocalCluster

    cluster = LocalCluster(n_workers=0, processes=True, protocol="tcp://", host="127.0.0.1", dashboard_address=None,
                           silence_logs=logging.ERROR, local_directory=workers.directory)
    client = Client(cluster)
    workers.start(cluster.scheduler_address)
    return cluster, client
