# privlog - top-level driver of the CMake build.
#   make        configure and build into build/ (executables in build/bin/)
#   make test   build and run every test, then again under ASan and UBSan
#   make demo   run privlog in a device sandbox and show what it does
#   make fuzz   run every libFuzzer target (FUZZ_SECONDS each, default 300), a line
#               as each starts and ends
#   make android-check  the SELinux policy, Android.bp and the device build checked
#               (PLATFORM_SEPOLICY=DIR: the policy with a platform's system/sepolicy)
#   make cross-test     build for aarch64 and run the unit tests under qemu-user
#   make bench  the benchmark table, printed and kept in build/bench-results.md
#               (BENCH_QUICK=1: a short run that only shows every benchmark works)
#   make bench-results  the same with the device builds sized, written into the
#               tracked bench/RESULTS.md
#   make device-build   privlog as the device builds it, for both CPUs
#   make crash-test     the export and the boot's reclamation broken at every system call
#               (root; CRASH_SAMPLE=1: an even sample of the calls, as CI runs it)
#   Any other target fails (every target is phony: none is a file or folder).

BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
ANDROID_BUILD ?= build-android
ANDROID_AARCH64_BUILD ?= build-android-aarch64
CROSS_BUILD ?= build-aarch64
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300
PLATFORM_SEPOLICY ?=
BENCH_QUICK ?=
CRASH_SAMPLE ?=
CRASH_ARGS ?=

# The build folders' own makefiles are run by cmake --build; they would
# each announce entering and leaving their folder.
MAKEFLAGS += --no-print-directory

# Sanitizer reports go to files, so a report from any process the tests
# start (privlog itself included) is found and fails the run.
SAN_REPORTS = $(abspath $(ASAN_BUILD))/sanitizer-reports
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86:log_path=$(SAN_REPORTS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87:log_path=$(SAN_REPORTS)/ubsan

# Every target is a name, never a file: `make tests` must not be taken
# for the tests/ folder being up to date.
TARGETS = all deps configure need-root test test-plain test-asan demo fuzz android-check device-build \
	cross-test bench bench-results crash-test clean
.PHONY: $(TARGETS) unknown-target

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/ensure-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: test-plain test-asan

# The black-box and simulator suites run privlog as the rc's user and give
# the apps' directories their own uids, as a device does: only root can.
need-root:
	@[ "$$(id -u)" = 0 ] || { echo "make test: the suites run privlog as uid 1007 against app directories of uids 10054 and 10055, which needs root: run 'sudo make test', or the unit tests alone: cd $(BUILD) && ctest -L unit" >&2; exit 1; }

test-plain: need-root all
	scripts/run-ctest $(BUILD) --output-on-failure --no-tests=error -j $(JOBS) --timeout 300

test-asan: need-root deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DPRIVLOG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	rm -rf $(SAN_REPORTS) && mkdir -p $(SAN_REPORTS)
	$(SAN_ENV) scripts/run-ctest $(ASAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS) --timeout 600
	@if [ -n "$$(ls -A $(SAN_REPORTS))" ]; then \
	  echo "sanitizer reports:"; cat $(SAN_REPORTS)/*; exit 1; \
	else echo "sanitizers: no reports"; fi

demo: all
	scripts/demo

# The fuzzer runtime is packaged per clang version: the installed clang's.
fuzz:
	@scripts/ensure-deps clang
	@scripts/ensure-deps libclang-rt-$$(clang -dumpversion | cut -d. -f1)-dev
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ \
	  -DPRIVLOG_FUZZ=ON -DPRIVLOG_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The device's view of the tree: the policy compiled against the platform
# stub (and with PLATFORM_SEPOLICY=DIR, a platform's system/sepolicy, as
# the device build compiles it, and privlog's accesses in a box checked
# against that compiled policy), Android.bp as the platform's formatter
# reads it, and privlog built as the device builds it for both CPUs (clang,
# as the platform uses it), with its size and needed libraries.
android-check:
	@scripts/ensure-deps clang lld binutils android-liblog-dev android-libcutils-dev \
	  g++-aarch64-linux-gnu checkpolicy m4 policycoreutils blueprint-tools \
	  secilc python3 libsepol-dev libpcre2-dev android-libselinux-dev
	scripts/sepolicy-check $(ANDROID_BUILD)/sepolicy $(PLATFORM_SEPOLICY)
	@if [ -n "$(PLATFORM_SEPOLICY)" ]; then \
	  scripts/ensure-deps setools python3-setools python3-selinux strace toybox e2fsprogs && \
	  { test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; } && \
	  cmake --build $(BUILD) -j $(JOBS) --target privlog privlog-devsim privlog-toolbox >/dev/null && \
	  scripts/sepolicy-access-check $(BUILD) $(ANDROID_BUILD)/sepolicy/platform $(PLATFORM_SEPOLICY); \
	fi
	@out=$$(bpfmt -d Android.bp) || { echo "android-check: Android.bp does not parse"; exit 1; }; \
	  if [ -n "$$out" ]; then echo "$$out"; echo "android-check: Android.bp is not in bpfmt's format"; exit 1; fi
	@echo "android-check: Android.bp parses and is in bpfmt's format"
	@$(MAKE) --no-print-directory device-build
	cmake --build $(ANDROID_BUILD) -j $(JOBS) --target privlog_android_unit_check
	scripts/check-device-binary $(ANDROID_BUILD)/bin/privlog_device $(ANDROID_AARCH64_BUILD)/bin/privlog_device

# privlog as the device builds it, for both CPUs (android-check checks it,
# bench-results sizes it).
device-build:
	@scripts/ensure-deps clang lld binutils android-liblog-dev android-libcutils-dev libc++-dev g++-aarch64-linux-gnu
	@cmake -S . -B $(ANDROID_BUILD) -DCMAKE_CXX_COMPILER=clang++ \
	  -DPRIVLOG_DEVICE_BUILD=ON -DPRIVLOG_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake -S . -B $(ANDROID_AARCH64_BUILD) \
	  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu -DPRIVLOG_DEVICE_BUILD=ON -DPRIVLOG_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(ANDROID_BUILD) -j $(JOBS) --target privlog_device
	cmake --build $(ANDROID_AARCH64_BUILD) -j $(JOBS) --target privlog_device

# The product and its unit tests for the phones' CPU (unsigned char), run
# under qemu-user; GoogleTest is built from source with the cross compiler.
cross-test:
	@scripts/ensure-deps g++-aarch64-linux-gnu qemu-user googletest
	@test -f $(CROSS_BUILD)/CMakeCache.txt || cmake -S . -B $(CROSS_BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DPRIVLOG_GTEST_SOURCE=/usr/src/googletest \
	  -DPRIVLOG_BLACKBOX_TESTS=OFF
	cmake --build $(CROSS_BUILD) -j $(JOBS) --target privlog privlog_unit_tests
	cd $(CROSS_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L unit --timeout 300

# The table is printed, and kept in build/; only bench-results writes the
# tracked bench/RESULTS.md.
bench:
	@scripts/ensure-deps strace binutils
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target privlog-bench
	$(BUILD)/bin/privlog-bench $(if $(BENCH_QUICK),--quick --out $(BUILD)/bench-quick.md,--out $(BUILD)/bench-results.md) \
	  $(foreach b,$(ANDROID_BUILD) $(ANDROID_AARCH64_BUILD),--device-binary $(b)/bin/privlog_device)

# The device builds are sized too (a failed build leaves its row saying so).
bench-results:
	-@$(MAKE) --no-print-directory device-build
	@$(MAKE) --no-print-directory bench BENCH_QUICK=
	cp $(BUILD)/bench-results.md bench/RESULTS.md

# Loop devices, namespaces and ptrace of the apps' users: root only (the
# program says so and stops otherwise).
crash-test: all
	$(BUILD)/bin/privlog-crash $(if $(CRASH_SAMPLE),--sample) $(CRASH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(ANDROID_BUILD) $(ANDROID_AARCH64_BUILD) $(CROSS_BUILD)

# Any other name is a mistake: it fails, naming the targets.  The makefile
# itself is no target, or make would try to remake it through this rule.
Makefile: ;
%:: unknown-target
	@echo "make: no target '$@'; the targets are: $(TARGETS)" >&2; exit 2
unknown-target: ;
