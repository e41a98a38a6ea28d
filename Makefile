# Front door: `make run` installs what building and running need, builds the two programs and
# scans the shipped example; `make test` installs what the tests need too, builds everything and
# runs every test, once in the release build and once under the sanitizers, then the threaded
# code under ThreadSanitizer, everything built with Clang, the fuzz targets briefly, and the
# workflow for many structures, locally and through Slurm.
BUILD      := build
SANITIZED  := build-sanitize
EXAMPLE    := examples/1ubi

.PHONY: all setup setup-test programs build run test test-release test-sanitize test-threads \
        test-clang fuzz-build fuzz test-fuzz test-workflow bench bench-prep benchmark-sites clean

all: programs

setup:
	@./scripts/setup

setup-test:
	@./scripts/setup --test

# The two programs alone; `build` builds everything, tests included, in the same folder.
programs: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) --target surfdpa surfdpa-prep

build: setup-test
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)

run: programs
	cd $(EXAMPLE) && ../../$(BUILD)/surfdpa < deck.inp
	@echo "scores written to $(EXAMPLE)/1ubi.score"

test: test-release test-sanitize test-threads test-clang test-fuzz test-workflow

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(shell nproc)

# The sanitizer run leaves out the large-protein golden runs, which only take time there.
test-sanitize: setup-test
	@cmake -S . -B $(SANITIZED) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZED)
	ctest --test-dir $(SANITIZED) --output-on-failure --parallel $(shell nproc) --label-exclude large

# The threaded code under ThreadSanitizer: the kernels at several thread counts and the
# end-to-end cases run on 1 and 3 threads.
THREADED := build-tsan
test-threads: setup-test
	@cmake -S . -B $(THREADED) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_TSAN=ON >/dev/null
	@cmake --build $(THREADED) --target surfdpa e2e_runner dpa_test common_test
	$(THREADED)/tests/dpa_test --gtest_filter='KernelExactness.*'
	$(THREADED)/tests/common_test --gtest_filter='Threads.*'
	ctest --test-dir $(THREADED) --output-on-failure --parallel $(shell nproc) --label-regex threads --label-exclude large

# The same sources built with Clang: every test, and every golden case on each instruction set,
# so that both compilers are seen to keep each operation as written (the same score bits).
CLANG := build-clang
test-clang: setup-test
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(CLANG)
	ctest --test-dir $(CLANG) --output-on-failure --parallel $(shell nproc) --exclude-regex 'threads[13]$$'

# libFuzzer targets over the readers and the writer (Clang, AddressSanitizer and UBSan):
# `make fuzz` runs each for FUZZ_SECONDS; `make test` runs each over its checked-in corpus and
# 10,000 inputs from a fixed seed, so that an input that once crashed stays fixed.
FUZZ := build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := free_format fixed_format deck structure record_file export report
fuzz-build: setup-test
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(FUZZ)

fuzz: fuzz-build
	./fuzz/run $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

test-fuzz: fuzz-build
	./fuzz/run $(FUZZ) check $(FUZZ_TARGETS)

# The Snakemake workflow on a few structures, on this machine and through a one-node Slurm
# cluster that the test starts and stops (scripts/local-slurm).
test-workflow: build
	bash tests/workflow/workflow.sh . $(BUILD)

# Google Benchmark cases, then the whole-process table beside LAPACK (BENCH_RUNS runs each).
BENCH_RUNS ?= 3
bench:
	@./scripts/setup --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-bench
	./build-bench/bench/eigen_bench
	./bench/compare.sh build-bench $(BENCH_RUNS)

# The site-finding benchmark: surfdpa-prep scan and concavity on structures with bound ligands
# (bench/sites), and how often their top-ranked sites point at a ligand. SITES_ARGS go to
# bench/sites/run: entries, then arguments of the scan (SITES_ARGS="1cbs 1hpv --spacing 2").
benchmark-sites: programs
	@./scripts/setup --benchmark
	bench/sites/run $(SITES_ARGS)

# The structure reader: Google Benchmark cases of mmCIF atom tables of many waters in one chain
# (read in one pass and by gemmi's own loop), then the whole tool's time and peak memory on
# such files and on files of blank lines.
bench-prep:
	@./scripts/setup --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURFDPA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-bench --target prep_bench surfdpa-prep
	./build-bench/bench/prep_bench
	./bench/prep_files.sh build-bench

clean:
	rm -rf $(BUILD) $(SANITIZED) $(THREADED) $(CLANG) $(FUZZ) build-bench
