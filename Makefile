# privlog - top-level driver of the CMake build.
#   make        configure and build into build/ (executables in build/bin/)
#   make test   build and run every test
#   make demo   run privlog in a device sandbox and show what it does

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure test demo clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/ensure-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: all
	scripts/demo

clean:
	rm -rf $(BUILD)
