"""sinedd-grid on Dask clusters: local worker processes, a cluster it joins, a worker lost on the
way, workers with little memory, and machines of their own (network namespaces)."""

import os
import signal
import subprocess
import time

import netCDF4
import numpy as np
import pytest

from conftest import GRID, PYTHON, run_grid, seasonal_temperatures, write_grid

ARGS = ["-l", "10", "-u", "30", "-b", "3/1", "-t", "250", "-t", "800", "--unit", "C", "-q"]


def same_files(a, b):
    return a.read_bytes() == b.read_bytes()


class Cluster:
    """A scheduler and workers started as their own programs, on addresses given; every process
    it starts is ended by stop()."""

    def __init__(self, directory, prefix=()):
        self.directory = directory
        self.prefix = list(prefix)
        self.processes = []
        self.workers = []

    def start_scheduler(self, host):
        file = self.directory / "scheduler.json"
        self.scheduler = self._start([PYTHON, "-m", "distributed.cli.dask_scheduler", "--host", host, "--port", "0",
                                      "--no-dashboard", "--scheduler-file", str(file)], "scheduler")
        deadline = time.monotonic() + 60
        while not file.exists() or not file.read_text().strip().endswith("}"):
            assert time.monotonic() < deadline, "the scheduler did not start"
            assert self.scheduler.poll() is None, "the scheduler ended at once"
            time.sleep(0.1)
        import json

        self.address = json.loads(file.read_text())["address"]
        return self.address

    def start_worker(self, host, memory="1GB", prefix=None, nanny=True):
        space = self.directory / ("worker%d" % len(self.workers))
        space.mkdir()
        command = [PYTHON, "-m", "distributed.cli.dask_worker", self.address, "--host", host, "--nthreads", "1",
                   "--nworkers", "1", "--memory-limit", memory, "--no-dashboard", "--local-directory", str(space)]
        if not nanny:
            command.append("--no-nanny")
        worker = self._start(command, "worker%d" % len(self.workers), prefix)
        self.workers.append(worker)
        return worker

    def _start(self, command, name, prefix=None):
        log = open(self.directory / (name + ".log"), "wb")
        process = subprocess.Popen((self.prefix if prefix is None else prefix) + command, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(process)
        return process

    def wait_for_workers(self, count, client_prefix=()):
        script = ("import sys, time\nfrom distributed import Client\nc = Client(sys.argv[1], timeout=60)\n"
                  "c.wait_for_workers(int(sys.argv[2]), timeout=120)\nc.close()\n")
        subprocess.run(list(client_prefix) + [PYTHON, "-c", script, self.address, str(count)], check=True,
                       timeout=180, capture_output=True)

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


@pytest.fixture
def grid(tmp_path):
    times = np.arange(np.datetime64("2000-01-01"), np.datetime64("2001-12-31"))
    tx, tn = seasonal_temperatures(len(times), 60, 80, seed=7)
    tx[:, :5, :5] = np.nan
    path = write_grid(tmp_path / "in.nc", tx, tn, times)
    status, _, err = run_grid(*ARGS, "-j", "1", "-o", tmp_path / "one.nc", path)
    assert status == 0, err
    return path


def test_four_local_workers_write_the_bytes_of_one_process(tmp_path, grid):
    status, _, err = run_grid(*ARGS, "-j", "4", "-o", tmp_path / "four.nc", grid)
    assert status == 0, err
    assert err == ""   # nothing of the cluster's own notes, starting or ending
    assert same_files(tmp_path / "one.nc", tmp_path / "four.nc")
    for one in tmp_path.glob("one.*.png"):
        assert same_files(one, tmp_path / one.name.replace("one.", "four.", 1)), one.name
    assert len(list(tmp_path.glob("four.*.png"))) == 9


def test_a_worker_killed_mid_run_changes_nothing(tmp_path):
    # Enough regions of work that the run is still going when a worker goes.
    times = np.arange(np.datetime64("2000-01-01"), np.datetime64("2001-01-01"))
    tx, tn = seasonal_temperatures(len(times), 400, 400, seed=3)
    path = write_grid(tmp_path / "big.nc", tx, tn, times)
    cluster = Cluster(tmp_path)
    watcher = None
    try:
        address = cluster.start_scheduler("127.0.0.1")
        for _ in range(4):
            cluster.start_worker("127.0.0.1", memory="300MB", nanny=False)
        cluster.wait_for_workers(4)
        # Watching the scheduler before the run starts: once a worker holds a region's results
        # and is at work on another, it is killed outright.
        watcher = subprocess.Popen([PYTHON, "-c", (
            "import sys, time\nfrom distributed import Client\nc = Client(sys.argv[1])\nprint('ready', flush=True)\n"
            "regions = lambda keys: [k for k in keys if str(k).startswith('sinedd-grid-region')]\n"
            "end = time.time() + 300\n"
            "while time.time() < end:\n"
            "    held = c.run_on_scheduler(lambda dask_scheduler: [ws.address for ws in dask_scheduler.workers.values()\n"
            "        if [t for t in ws.has_what if t.key.startswith('sinedd-grid-region')]])\n"
            "    busy = [w for w, keys in c.processing().items() if regions(keys) and w in held]\n"
            "    if busy:\n"
            "        print(c.run(__import__('os').getpid, workers=[busy[0]])[busy[0]], flush=True); break\n"
            "    time.sleep(0.01)\n"), address], stdout=subprocess.PIPE, text=True)
        assert watcher.stdout.readline().strip() == "ready"
        run = subprocess.Popen([PYTHON, str(GRID), *ARGS, "--no-maps", "--scheduler", address,
                                "-o", str(tmp_path / "joined.nc"), str(path)], stderr=subprocess.PIPE, text=True)
        victim = int(watcher.stdout.readline())
        os.kill(victim, signal.SIGKILL)
        watcher.wait(timeout=60)
        assert run.wait(timeout=600) == 0, run.stderr.read()
        killed = [w for w in cluster.workers if w.poll() is not None]
        assert len(killed) == 1
    finally:
        if watcher is not None and watcher.poll() is None:
            watcher.kill()
            watcher.wait()
        cluster.stop()
    status, _, err = run_grid(*ARGS, "--no-maps", "-j", "1", "-o", tmp_path / "alone.nc", path)
    assert status == 0, err
    assert same_files(tmp_path / "alone.nc", tmp_path / "joined.nc")


def test_a_grid_of_two_gigabytes_completes_on_workers_of_256_megabytes(tmp_path):
    days, ny, nx = 365, 830, 830
    path = tmp_path / "huge.nc"
    with netCDF4.Dataset(path, "w") as out:
        out.createDimension("time", days)
        out.createDimension("lat", ny)
        out.createDimension("lon", nx)
        time_ = out.createVariable("time", "f8", ("time",))
        time_.units = "days since 2001-01-01"
        time_[:] = np.arange(days)
        out.createVariable("lat", "f8", ("lat",))[:] = np.linspace(30, 50, ny)
        out.createVariable("lon", "f8", ("lon",))[:] = np.linspace(-110, -80, nx)
        for name, extreme in (("tmax", "maximum"), ("tmin", "minimum")):
            variable = out.createVariable(name, "f4", ("time", "lat", "lon"))
            variable.units = "degC"
            variable.standard_name = "air_temperature"
            variable.cell_methods = "time: " + extreme
        rng = np.random.default_rng(0)
        for start in range(0, days, 15):
            stop = min(days, start + 15)
            doy = np.arange(start, stop)[:, None, None]
            base = (12 + 14 * np.sin(2 * np.pi * (doy - 100) / 365)
                    + rng.normal(0, 3, (stop - start, ny, nx))).astype(np.float32)
            out["tmax"][start:stop] = base + 5
            out["tmin"][start:stop] = base - 5
    assert path.stat().st_size >= 2 * 10 ** 9
    cluster = Cluster(tmp_path)
    try:
        address = cluster.start_scheduler("127.0.0.1")
        for _ in range(4):
            cluster.start_worker("127.0.0.1", memory="256MB")
        cluster.wait_for_workers(4)
        status, _, err = run_grid("-l", "10", "-u", "30", "-t", "1000", "-q", "--scheduler", address,
                                  "-o", tmp_path / "huge-out.nc", path, timeout=900)
        assert status == 0, err
        logs = "".join((tmp_path / ("worker%d.log" % i)).read_text() for i in range(4))
        # No worker went over its memory and was ended or restarted for it on the way.
        for sign in ("exceeded", "Restarting worker", "was killed"):
            assert sign not in logs, logs[-2000:]
    finally:
        cluster.stop()
    with netCDF4.Dataset(tmp_path / "huge-out.nc") as out:
        total = out["total"][:]
        assert total.shape == (1, ny, nx)
        assert np.isfinite(total).all() and total.min() > 1000
        assert out["reached_1000"][:].count() == ny * nx


NETWORK = "10.213.47"


def ip(*args, check=True):
    return subprocess.run(["ip", *args], check=check, capture_output=True, text=True)


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root: it makes network namespaces and a bridge between them")
def test_a_scheduler_and_three_workers_each_on_a_machine_of_its_own(tmp_path, grid):
    tag = "sdg%d" % os.getpid()
    hub = tag + "hub"
    names = {"sched": 1, "w1": 11, "w2": 12, "w3": 13, "client": 20}
    made = []
    cluster = Cluster(tmp_path)
    try:
        # A bridge in a namespace of its own, each machine joined to it by a cable of its own.
        ip("netns", "add", hub)
        made.append(hub)
        ip("-n", hub, "link", "add", "br0", "type", "bridge")
        ip("-n", hub, "link", "set", "br0", "up")
        ip("-n", hub, "link", "set", "lo", "up")
        for short, number in names.items():
            space = tag + short
            ip("netns", "add", space)
            made.append(space)
            ip("-n", space, "link", "set", "lo", "up")
            ip("-n", space, "link", "add", "eth0", "type", "veth", "peer", "name", "p" + short, "netns", hub)
            ip("-n", space, "addr", "add", "%s.%d/24" % (NETWORK, number), "dev", "eth0")
            ip("-n", space, "link", "set", "eth0", "up")
            ip("-n", hub, "link", "set", "p" + short, "master", "br0")
            ip("-n", hub, "link", "set", "p" + short, "up")
        inside = lambda short: ["ip", "netns", "exec", tag + short]
        cluster.prefix = inside("sched")
        address = cluster.start_scheduler("%s.%d" % (NETWORK, names["sched"]))
        assert address.startswith("tcp://%s.1:" % NETWORK)
        for short in ("w1", "w2", "w3"):
            cluster.start_worker("%s.%d" % (NETWORK, names[short]), prefix=inside(short))
        cluster.wait_for_workers(3, client_prefix=inside("client"))
        done = subprocess.run(inside("client") + [PYTHON, str(GRID), *ARGS, "--scheduler", address,
                                                  "-o", str(tmp_path / "machines.nc"), str(grid)],
                              capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
        # Each worker reached the scheduler across the bridge, from its own address.
        for i, short in enumerate(("w1", "w2", "w3")):
            log = (tmp_path / ("worker%d.log" % i)).read_text()
            assert "Registered to:" in log and "%s.%d" % (NETWORK, names[short]) in log, log[-2000:]
    finally:
        cluster.stop()
        for space in reversed(made):
            ip("netns", "del", space, check=False)
    assert same_files(tmp_path / "one.nc", tmp_path / "machines.nc")
    for one in tmp_path.glob("one.*.png"):
        assert same_files(one, tmp_path / one.name.replace("one.", "machines.", 1)), one.name


# The peak of a process forked from pytest would be pytest's own size at the fork, which the
# kernel keeps across the exec: the command is forked from a small interpreter instead.
PEAK = ("import os, sys\npid = os.fork()\nif pid == 0:\n    os.execv(sys.argv[1], sys.argv[1:])\n"
        "_, status, usage = os.wait4(pid, 0)\nprint(usage.ru_maxrss)\nsys.exit(os.waitstatus_to_exitcode(status))\n")


def peak_of_client(args):
    """sinedd-grid's exit status, the most memory it held (its peak resident set, bytes) and
    what it wrote on standard error."""
    done = subprocess.run([PYTHON, "-S", "-c", PEAK, PYTHON, str(GRID), *map(str, args)], capture_output=True,
                          text=True, timeout=600)
    return done.returncode, int(done.stdout.split()[-1]) * 1024, done.stderr


def test_the_client_holds_a_region_of_the_results_not_the_grid(tmp_path):
    # One season of 30 days and a hundred targets: results of 412 bytes a cell (a total, the
    # missing days and a date per target), more than the 240 bytes of the cell's readings.
    days = np.arange(np.datetime64("2001-06-01"), np.datetime64("2001-07-01"))
    targets = [arg for t in range(1, 101) for arg in ("-t", str(4 * t))]
    paths = {}
    for name, (ny, nx) in (("small", (10, 10)), ("large", (1000, 500))):
        tx, tn = seasonal_temperatures(len(days), ny, nx, seed=2)
        paths[name] = write_grid(tmp_path / ("%s.nc" % name), tx, tn, days)
    results = 1000 * 500 * (8 + 4 + 4 * 100)
    cluster = Cluster(tmp_path)
    try:
        address = cluster.start_scheduler("127.0.0.1")
        for _ in range(2):
            cluster.start_worker("127.0.0.1", memory="1GB")
        cluster.wait_for_workers(2)
        peaks = {}
        for name, path in paths.items():
            status, peaks[name], err = peak_of_client(["-l", "10", "-u", "30", "-b", "6/1/2001", *targets, "-q",
                                                       "--no-maps", "--scheduler", address,
                                                       "-o", tmp_path / ("%s-out.nc" % name), path])
            assert status == 0, err
    finally:
        cluster.stop()
    # The large grid's results (206 MB) pass through the client a region at a time: its peak
    # is that of the small grid's run but for a small share of them.
    assert peaks["large"] - peaks["small"] < results / 4, (peaks, results)
    with netCDF4.Dataset(tmp_path / "large-out.nc") as out:
        assert out["reached_4"][0].count() == 1000 * 500
        assert out["total"].chunking() != "contiguous"
