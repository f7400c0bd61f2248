# make test   installs what is missing, builds, runs every test
# make run    builds and serves MCP on stdio (ARGS="-addr :8080" for HTTP)
# make build  builds build/mcp-server
# make bench  builds and runs the benchmarks
# make fuzz   builds the libFuzzer targets with clang and runs each briefly

BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
ARGS       ?=
FUZZ_SECONDS ?= 30

CMAKE_CONFIG = cmake -S . -G Ninja -Wno-dev

.PHONY: all deps build test unit-test asan-test e2e-test run bench fuzz clean format

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	$(CMAKE_CONFIG) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

unit-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja: | deps
	$(CMAKE_CONFIG) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBARCODE_SANITIZE=ON

asan-test: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

e2e-test: build
	cd tests/e2e && MCP_SERVER=$(CURDIR)/$(BUILD)/mcp-server node --test --test-concurrency=1 *.test.mjs

test: unit-test e2e-test asan-test

# Build output goes to standard error: standard output belongs to MCP.
run:
	@$(MAKE) --no-print-directory build 1>&2
	@exec ./$(BUILD)/mcp-server $(ARGS)

bench: deps
	$(CMAKE_CONFIG) -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBARCODE_BENCH=ON -DBARCODE_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/run-bench.sh $(BENCH_BUILD)

fuzz: deps
	CC=clang-14 CXX=clang++-14 $(CMAKE_CONFIG) -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBARCODE_FUZZ=ON -DBARCODE_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
