# The front door: `make run` runs the race test against our own vesk,
# `make test` runs every test of the project. Both set themselves up.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
# Warnings are errors in this project's own builds (CI included); OFF for a
# compiler that warns about more than the ones CI uses.
WERROR ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_TOOLCHAIN = cmake/toolchains/mingw-w64-x86_64.cmake

.PHONY: run test build build-race deps configure clean test-windows

deps:
	@scripts/ensure-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DRUNNER_WERROR=$(WERROR) $(CMAKE_ARGS); \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The race run needs only the race test and our vesk, not the selftests.
build-race: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target stream_hook_race vesk

run: build-race
	$(BUILD_DIR)/stream_hook_race $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The Windows build: cross-built with mingw-w64, every test run under Wine
# (scripts/wine-run, a private prefix inside the build tree).
test-windows:
	@scripts/ensure-deps windows
	@if [ ! -f $(WINDOWS_BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DRUNNER_WERROR=$(WERROR) -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) $(CMAKE_ARGS); \
	fi
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(WINDOWS_BUILD_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
