"""Runs one file of tests with pytest; exit 77 when every test in it skipped itself, after a
line for each with its reason, as the other suites report skips."""

import shutil
import sys
import tempfile

import pytest


class Skips:
    def __init__(self):
        self.ran = 0
        self.skipped = []

    def pytest_runtest_logreport(self, report):
        if report.when == "call" or (report.when == "setup" and report.skipped):
            self.ran += 1
            if report.skipped:
                reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
                self.skipped.append((report.nodeid, reason))


skips = Skips()
# pytest's own temporary directories go into one of this run's, removed afterwards.
base = tempfile.mkdtemp(prefix="pytest-")
try:
    status = pytest.main(["-q", "-rs", "-p", "no:cacheprovider", "--basetemp", base + "/t", sys.argv[1]],
                         plugins=[skips])
finally:
    shutil.rmtree(base, ignore_errors=True)
for name, reason in skips.skipped:
    print("[ RUN      ] %s" % name)
    print("%s Skipped" % name)
    print(reason)
if status == 0 and skips.ran and len(skips.skipped) == skips.ran:
    sys.exit(77)
sys.exit(int(status))
