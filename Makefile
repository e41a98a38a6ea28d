# Front door: `make run` builds surfdpa and scans the shipped example; `make test` builds and
# runs every test, once in the release build and once under the sanitizers, then the threaded
# code under ThreadSanitizer.
BUILD      := build
SANITIZED  := build-sanitize
EXAMPLE    := examples/1ubi

.PHONY: all setup build run test test-release test-sanitize test-threads bench clean

all: build

setup:
	@./scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)

run: build
	cd $(EXAMPLE) && ../../$(BUILD)/surfdpa < deck.inp
	@echo "scores written to $(EXAMPLE)/1ubi.score"

test: test-release test-sanitize test-threads

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(shell nproc)

# The sanitizer run leaves out the large-protein golden runs, which only take time there.
test-sanitize: setup
	@cmake -S . -B $(SANITIZED) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZED)
	ctest --test-dir $(SANITIZED) --output-on-failure --parallel $(shell nproc) --label-exclude large

# The threaded code under ThreadSanitizer: the kernels at several thread counts and the
# end-to-end cases run on 1 and 3 threads.
THREADED := build-tsan
test-threads: setup
	@cmake -S . -B $(THREADED) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_TSAN=ON >/dev/null
	@cmake --build $(THREADED) --target surfdpa e2e_runner dpa_test common_test
	$(THREADED)/tests/dpa_test --gtest_filter='KernelExactness.*'
	$(THREADED)/tests/common_test --gtest_filter='Threads.*'
	ctest --test-dir $(THREADED) --output-on-failure --parallel $(shell nproc) --label-regex threads --label-exclude large

# Google Benchmark cases, then the whole-process table beside LAPACK (BENCH_RUNS runs each).
BENCH_RUNS ?= 3
bench:
	@./scripts/setup --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-bench
	./build-bench/bench/eigen_bench
	./bench/compare.sh build-bench $(BENCH_RUNS)

clean:
	rm -rf $(BUILD) $(SANITIZED) $(THREADED) build-bench
