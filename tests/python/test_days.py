"""sinedd.degree_days: the calculator's day over arrays, bit for bit."""

import shutil
import subprocess
import threading
import time

import numpy as np
import pytest

import sinedd
from conftest import DAYS, GEN_WEATHER, SINEDD, SOURCE

THRESHOLDS = [("", ""), ("15", "28"), ("50", "70"), ("10", "30"), ("-5.5", "12.25")]


def weather_files():
    """Every weather file of the end-to-end cases, the samples and the validation year."""
    found = []
    for pattern in ("tests/e2e/cases/*/files/*", "examples/*", "tests/data/validation/*"):
        found += [p for p in sorted(SOURCE.glob(pattern)) if p.is_file() and p.suffix.lower() == ".csv"
                  and "expected" not in p.name]
    return found


def sinedd_days(path, lower, upper):
    """Each day of the file as sinedd reads and computes it (its own reader and arithmetic):
    rows of the singles' bits (Tx, Tn, DDL, DDU, DD)."""
    out = subprocess.run([str(DAYS), path.name, lower, upper], cwd=path.parent, capture_output=True, text=True,
                         check=True).stdout.split("\n")
    rows = [line.split() for line in out if line and not line.startswith("error")]
    return np.array([[int(v, 16) for v in row] for row in rows], dtype=np.uint32).reshape(-1, 5)


def test_every_day_of_every_weather_file_is_sinedd_s_single(tmp_path):
    files = weather_files()
    generated = tmp_path / "MANY.CSV"
    subprocess.run([str(GEN_WEATHER), "20000", str(generated)], check=True)
    files.append(generated)
    days = 0
    for path in files:
        for lower, upper in THRESHOLDS:
            expected = sinedd_days(path, lower, upper)
            if not len(expected):
                continue
            singles = expected.view(np.float32)
            got = sinedd.degree_days(singles[:, 0], singles[:, 1], lower or "0", upper or "1000")
            for column, values in zip((2, 3, 4), got):
                assert (values.view(np.uint32) == expected[:, column]).all(), (
                    "%s, thresholds %r %r: %s differs on day %d" % (path, lower, upper, ("DDL", "DDU", "DD")[column - 2],
                                                                   int(np.argmax(values.view(np.uint32) != expected[:, column]))))
            assert got.refused == 0
            days += len(expected)
    assert days > 20000 * len(THRESHOLDS)


def test_the_hook_reads_the_days_the_program_writes(tmp_path):
    """The days the hook gives are the lines of sinedd's own report, to its shown decimal."""
    for name in ("FARM1990.CSV", "SITE1.CSV"):
        shutil.copy(SOURCE / "examples" / name, tmp_path / name)
        stem = name[:-4]
        run = subprocess.run([str(SINEDD)], cwd=tmp_path, input=("10\r30\r%s\r " % stem).encode(), capture_output=True,
                             timeout=60)
        assert run.returncode == 0, run.stdout
        lines = (tmp_path / (stem + ".SIN")).read_bytes().decode("latin-1").split("\r\n")[2:]
        lines = [line for line in lines if line.strip()]
        expected = sinedd_days(tmp_path / name, "10", "30").view(np.float32)
        assert len(lines) == len(expected)
        for line, day in zip(lines, expected):
            dd = float(line.split(",")[-1])
            assert abs(dd - float(day[4])) <= 0.05 + 1e-6, line


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def test_broadcast_shapes_strides_and_the_threshold_text():
    rng = np.random.default_rng(3)
    tx = rng.uniform(-10, 45, (6, 7, 8)).astype(np.float32)
    tn = tx - rng.uniform(0, 20, tx.shape).astype(np.float32)
    flat = sinedd.degree_days(tx.ravel(), tn.ravel(), np.float32(10), np.float32(30))
    cases = [
        (tx, tn, 10, 30),
        (tx.transpose(2, 0, 1), tn.transpose(2, 0, 1), 10.0, "30"),
        (tx[:, ::2], tn[:, ::2], "10", 30),
    ]
    for x, n, lower, upper in cases:
        got = sinedd.degree_days(x, n, lower, upper)
        assert got.dd.shape == x.shape and got.dd.dtype == np.float32
        reference = sinedd.degree_days(np.ascontiguousarray(x).ravel(), np.ascontiguousarray(n).ravel(), 10, 30)
        for a, b in zip(got, reference):
            assert (bits(a).ravel() == bits(b)).all()
    # A column of maxima against a row of minima and a threshold per column.
    col, row = tx[:, 0, 0][:, None], tn[0, 0, :][None, :]
    lowers = np.array([0, 5, 10, 15, 20, 25, 30, 35], dtype=np.float32)
    got = sinedd.degree_days(col, row, lowers, 40)
    assert got.dd.shape == (6, 8)
    for i in range(6):
        for j in range(8):
            one = sinedd.degree_days(col[i, 0], row[0, j], lowers[j], 40)
            assert bits(got.dd[i, j]) == bits(one.dd)
    assert (bits(flat.dd).reshape(tx.shape) == bits(sinedd.degree_days(tx, tn, 10, 30).dd)).all()


def test_float64_is_rounded_to_single_as_a_store_does():
    # 20.000000954 lies just above the midpoint of two singles: a cut to single would give
    # 20, a rounding 20.000002.
    value = np.float64(20.0) + np.float64(2 ** -20) * 1.001
    got = sinedd.degree_days(np.array([value]), np.array([10.0]), 0, 1000)
    stored = sinedd.degree_days(np.array([np.float32(value)]), np.array([np.float32(10.0)]), 0, 1000)
    assert np.float32(value) != np.float32(20.0)
    assert bits(got.dd) == bits(stored.dd)
    assert got.dd[0] == np.float32((np.float64(np.float32(value)) + 10) / 2)


def test_nan_is_a_missing_day_and_a_refused_day_is_nan_and_counted():
    tx = np.array([30, np.nan, 3e38, 30, np.inf, 25, 30], dtype=np.float32)
    tn = np.array([10, 10, -3e38, np.nan, 0, 25, 10], dtype=np.float32)
    lower = np.array([15, 15, 15, 15, 15, 15, np.nan], dtype=np.float32)
    got = sinedd.degree_days(tx, tn, lower, 28)
    assert got.refused == 2   # the range of 6e38, and the infinite maximum
    for values in got:
        assert np.isnan(values[[1, 2, 3, 4, 6]]).all()
    assert bits(got.ddl[0]) == 0x40C2E119 and bits(got.ddu[0]) == 0x3E8ADA58 and bits(got.dd[0]) == 0x40BA3374
    # A day without a range: the bounds' values, never a stop.
    assert got.dd[5] == 10.0
    # float64 beyond the single range is refused like a store beyond it.
    assert sinedd.degree_days(np.array([1e39]), np.array([0.0]), 0, 1000).refused == 1


def test_threads_agree_and_the_interpreter_runs_meanwhile():
    rng = np.random.default_rng(5)
    tx = rng.uniform(-10, 45, 3_000_000).astype(np.float32)
    tn = tx - rng.uniform(0, 20, tx.size).astype(np.float32)
    one = sinedd.degree_days(tx, tn, 10, 30, threads=1)
    many = sinedd.degree_days(tx, tn, 10, 30, threads=7)
    for a, b in zip(one, many):
        assert (bits(a) == bits(b)).all()

    # While one thread computes, the interpreter runs another: the lock is let go of.
    finished = threading.Event()
    ticks = []

    def compute():
        sinedd.degree_days(tx, tn, 10, 30, threads=1)
        finished.set()

    worker = threading.Thread(target=compute)
    worker.start()
    while not finished.is_set():
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    assert len(ticks) >= 5


def test_wrong_inputs_are_refused_with_a_message():
    with pytest.raises(TypeError, match="tmax must be numbers"):
        sinedd.degree_days(np.array(["a"]), 1, 0, 10)
    with pytest.raises(ValueError):
        sinedd.degree_days(np.zeros(3), np.zeros(4), 0, 10)
    with pytest.raises(ValueError, match="beyond the number rule"):
        sinedd.degree_days(1, 0, "1e999", 10)
