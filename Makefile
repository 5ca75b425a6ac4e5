# Plain `make` builds build/sinedd; `make run` starts it among the sample weather files;
# `make test` builds and runs every test in a tree of its own (build-test/); `make bench`
# measures speed; `make install` (PREFIX, DESTDIR) and `make uninstall`; `make deb` builds a
# Debian package. Only the compiler, CMake and make are needed for the program itself; the
# other targets get what they need through tools/needs.
#
# ARCH names another machine to build for, with Debian's cross compilers: arm64, s390x or i686
# (cmake/ARCH.cmake). Its programs go to build-ARCH/, `make run` and `make test` run them under
# qemu-user, and `make deb` makes that machine's package.
BUILD := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
ARCH :=
ifneq ($(ARCH),)
ifeq ($(wildcard cmake/$(ARCH).cmake),)
$(error ARCH=$(ARCH) is none of the machines: arm64 s390x i686)
endif
BUILD := build-$(ARCH)
CMAKE_FLAGS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$(ARCH).cmake
# What tools/needs installs then includes that machine's compiler and its emulator.
export SINEDD_ARCH := $(ARCH)
endif
PREFIX := /usr/local
BINDIR := $(DESTDIR)$(PREFIX)/bin
MAN1DIR := $(DESTDIR)$(PREFIX)/share/man/man1
DOCDIR := $(DESTDIR)$(PREFIX)/share/doc/sinedd
EXAMPLES := $(notdir $(wildcard examples/*.CSV))
GUIDES := guide.md linux.md season.md methods.md validation.md speed.md season-example.svg
# One compiler or test job per processor: a bare -j would start one per source file at once.
JOBS := $(shell nproc 2>/dev/null || echo 2)
# cmake --build runs its own make below this one, which would announce every directory.
MAKEFLAGS += --no-print-directory

.PHONY: all configure run test bench exhaustive install uninstall deb clean

all: configure
	@cmake --build $(BUILD) --target sinedd sinedd-season manual_page -j $(JOBS)

configure:
	@$(if $(ARCH),tools/needs build)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

# The programs of another machine run under the emulator that its tree names.
run: all
	@cd examples && $$(cat $(abspath $(BUILD))/emulator 2>/dev/null) $(abspath $(BUILD))/sinedd

# The tests live in a build tree of their own, so that building the program never needs them.
test:
	@tools/needs test
	@cmake -S . -B $(BUILD)-test $(CMAKE_FLAGS) -DSINEDD_TESTS=ON >/dev/null
	@cmake --build $(BUILD)-test -j $(JOBS)
	@status=0; ctest --test-dir $(BUILD)-test --output-on-failure -j $(JOBS) --timeout 300 || status=$$?; \
	  tools/skip-reasons $(BUILD)-test; exit $$status

# Beside the program of this machine's arithmetic, the same program on the software extended type.
bench:
	@tools/needs bench
	@cmake -S . -B $(BUILD)-bench $(CMAKE_FLAGS) -DSINEDD_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@cmake -S . -B $(BUILD)-bench-soft $(CMAKE_FLAGS) -DSINEDD_SOFT_EXTENDED=ON >/dev/null
	@cmake --build $(BUILD)-bench-soft --target sinedd -j $(JOBS)
	bench/run-bench $(BUILD)-bench $(BUILD)-bench-soft

# Every input of the number paths that have a fast twin, through both, and the software extended
# type against the x87 at full size (minutes, not in `make test`).
exhaustive:
	@cmake -S . -B $(BUILD)-exhaustive $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-exhaustive --target sinedd_core -j $(JOBS)
	$(CXX) -std=c++20 -O2 -ffp-contract=off -pthread -Isrc tests/exhaustive/fast_paths_check.cpp \
	  $(BUILD)-exhaustive/libsinedd_core.a -lutil -o $(BUILD)-exhaustive/fast_paths_check
	$(CXX) -std=c++20 -O2 -ffp-contract=off -pthread -Isrc -Itests tests/exhaustive/extended_check.cpp \
	  $(BUILD)-exhaustive/libsinedd_core.a -lutil -o $(BUILD)-exhaustive/extended_check
	$(BUILD)-exhaustive/fast_paths_check
	$(BUILD)-exhaustive/extended_check

install: all
	@cmake --build $(BUILD) -j $(JOBS)   # the Python module and sinedd-grid too, where they are built
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	rm -f "$(BINDIR)/sinedd" "$(BINDIR)/sinedd-season" "$(MAN1DIR)/sinedd.1.gz" "$(MAN1DIR)/sinedd-season.1.gz"
	rm -f "$(DOCDIR)/copyright" "$(DOCDIR)/changelog.gz" "$(DOCDIR)/README.md" $(EXAMPLES:%="$(DOCDIR)/examples/%")
	rm -f $(GUIDES:%="$(DOCDIR)/docs/%")
	@# The Python module and sinedd-grid, and their guide.
	rm -f "$(BINDIR)/sinedd-grid" "$(MAN1DIR)/sinedd-grid.1.gz" "$(DOCDIR)/docs/grid.md" "$(DOCDIR)/docs/grid-example.png"
	rmdir "$(DOCDIR)/examples" "$(DOCDIR)/docs" "$(DOCDIR)" 2>/dev/null || true
	rm -rf "$(DESTDIR)$(PREFIX)"/lib/python3*/dist-packages/sinedd
	rmdir "$(DESTDIR)$(PREFIX)"/lib/python3*/dist-packages "$(DESTDIR)$(PREFIX)"/lib/python3* 2>/dev/null || true

# The package holds the two programs, their manual pages and the documentation directory.
deb:
	@tools/needs deb
	@cmake -S . -B $(BUILD)-deb $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-deb -j $(JOBS)
	@cd $(BUILD)-deb && cpack
	@ls $(BUILD)-deb/packages/*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-*
