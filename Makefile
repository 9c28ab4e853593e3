# The two commands a newcomer needs: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# SANITIZE=1: the same targets in a build with AddressSanitizer and UBSan,
# e.g. `make fault-sweep SANITIZE=1` or `make test SANITIZE=1`.
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS += -DKESTRAWL_SANITIZE=ON
# Address and undefined-behaviour errors end a program; leaks are not
# reported (an engine ended on an error or by a test's fault leaves memory
# to the system).
export ASAN_OPTIONS ?= detect_leaks=0
endif
# The fuzz build (clang, libFuzzer) and how long `make fuzz` runs each program.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?=

.PHONY: deps build test demo bench fuzz fuzz-build fault-sweep clean

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3 FUZZ_TARGETS=

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DKESTRAWL_FUZZ=ON $(CMAKE_FLAGS)

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each fuzz program for FUZZ_SECONDS over tests/fuzz/corpus (all of them, or
# the FUZZ_TARGETS named, e.g. FUZZ_TARGETS="ini reg_import").
fuzz: fuzz-build
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Every call an installation and a removal make into the machine, failing in
# turn (FULL=1: with every error kind; SANITIZE=1: under the sanitizers).
fault-sweep: build
	cd $(BUILD) && KESTRAWL_FAULT_SWEEP_FULL=$(FULL) ./bin/test_tools --gtest_filter='FaultSweepTest.*'

demo: build
	@bash scripts/demo $(BUILD)

bench: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@bash scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) build-sanitize
