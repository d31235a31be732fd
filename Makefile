# Convenience targets around CMake. `make run` converts the bundled sample; `make test` runs
# every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/cli/v6conv --v6 samples/V6 --lang de --codepage 850 samples/data/kunden_de.dat

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Builds and runs the conversion benchmark (needs libbenchmark-dev and libicu-dev); pass
# options such as BENCH_ARGS=--benchmark_filter=64KiB (the default repeats each measurement).
BENCH_ARGS ?= --benchmark_repetitions=3
# Its own build folder, so that `make test` does not build it too.
BENCH_BUILD ?= $(BUILD)-bench
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVERSION6_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target v6bench
	$(BENCH_BUILD)/bench/v6bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD)
