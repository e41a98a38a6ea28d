# Front door: `make run` builds surfdpa and scans the shipped example; `make test` builds and
# runs every test, once in the release build and once under the sanitizers.
BUILD      := build
SANITIZED  := build-sanitize
EXAMPLE    := examples/1ubi

.PHONY: all setup build run test test-release test-sanitize bench clean

all: build

setup:
	@./scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)

run: build
	cd $(EXAMPLE) && ../../$(BUILD)/surfdpa < deck.inp
	@echo "scores written to $(EXAMPLE)/1ubi.score"

test: test-release test-sanitize

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(shell nproc)

# The sanitizer run leaves out the large-protein golden runs, which only take time there.
test-sanitize: setup
	@cmake -S . -B $(SANITIZED) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZED)
	ctest --test-dir $(SANITIZED) --output-on-failure --parallel $(shell nproc) --label-exclude large

# Google Benchmark cases, then the whole-process table beside LAPACK (BENCH_RUNS runs each).
BENCH_RUNS ?= 3
bench:
	@./scripts/setup --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-bench
	./build-bench/bench/eigen_bench
	./bench/compare.sh build-bench $(BENCH_RUNS)

clean:
	rm -rf $(BUILD) $(SANITIZED) build-bench
