# wrapit: MIT License, see LICENSE.
# Thin wrapper over CMake: `make demo` builds and runs the sample job,
# `make test` builds and runs every test.
BUILD ?= build
CMAKE_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test clean

all: build

# Configuring again is cheap, and takes in a changed CMAKE_ARGS.
build:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/wrapit

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
