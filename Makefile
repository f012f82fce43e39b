# privlog - top-level driver of the CMake build.
#   make        configure and build into build/ (executables in build/bin/)
#   make test   build and run every test, then again under ASan and UBSan
#   make demo   run privlog in a device sandbox and show what it does
#   make fuzz   run every libFuzzer target (FUZZ_SECONDS each, default 300)

BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300

# Sanitizer reports go to files, so a report from any process the tests
# start (privlog itself included) is found and fails the run.
SAN_REPORTS = $(abspath $(ASAN_BUILD))/sanitizer-reports
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86:log_path=$(SAN_REPORTS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87:log_path=$(SAN_REPORTS)/ubsan

.PHONY: all deps configure test test-plain test-asan demo fuzz clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/ensure-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: test-plain test-asan

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DPRIVLOG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	rm -rf $(SAN_REPORTS) && mkdir -p $(SAN_REPORTS)
	cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600
	@if [ -n "$$(ls -A $(SAN_REPORTS))" ]; then \
	  echo "sanitizer reports:"; cat $(SAN_REPORTS)/*; exit 1; \
	else echo "sanitizers: no reports"; fi

demo: all
	scripts/demo

fuzz:
	@scripts/ensure-deps clang libclang-rt-14-dev
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ \
	  -DPRIVLOG_FUZZ=ON -DPRIVLOG_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
