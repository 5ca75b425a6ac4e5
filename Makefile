# Plain `make` builds build/sinedd; `make run` starts it among the sample weather files;
# `make test` builds and runs every test; `make bench` measures speed; `make install`
# (PREFIX, DESTDIR) and `make uninstall`; `make deb` builds a Debian package.
BUILD := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
PREFIX := /usr/local
BINDIR := $(DESTDIR)$(PREFIX)/bin
MAN1DIR := $(DESTDIR)$(PREFIX)/share/man/man1

.PHONY: all configure run test test-deps bench install uninstall deb clean

all: configure
	cmake --build $(BUILD) --target sinedd manual_page -j

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

run: all
	cd examples && ../$(BUILD)/sinedd

test-deps:
	@tools/test-deps

test: test-deps configure
	cmake --build $(BUILD) -j
	ctest --test-dir $(BUILD) --output-on-failure -j 4 --timeout 300

bench: test-deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DSINEDD_TESTS=ON -DSINEDD_BENCH=ON >/dev/null
	cmake --build $(BUILD)-bench -j
	bench/run-bench $(BUILD)-bench

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	rm -f "$(BINDIR)/sinedd" "$(MAN1DIR)/sinedd.1.gz"

# The package holds only the program and its manual page, built without the tests.
deb:
	@cmake -S . -B $(BUILD)-deb -DCMAKE_BUILD_TYPE=Release -DSINEDD_TESTS=OFF >/dev/null
	cmake --build $(BUILD)-deb -j
	cd $(BUILD)-deb && cpack
	@ls $(BUILD)-deb/packages/*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-*
