# Plain `make` builds build/sinedd; `make run` starts it among the sample weather files;
# `make test` builds and runs every test; `make bench` measures speed.
BUILD := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release

.PHONY: all configure run test test-deps bench clean

all: configure
	cmake --build $(BUILD) --target sinedd -j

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

clean:
	rm -rf $(BUILD) $(BUILD)-*
