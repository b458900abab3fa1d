# wrapit: MIT License, see LICENSE.
# Thin wrapper over CMake: `make demo` builds and runs the sample job,
# `make test` builds and runs every test, `make install` installs, `make
# package` builds the Debian package and `make package-windows` the zip.
BUILD ?= build
CMAKE_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all configure build demo test install package windows test-windows package-windows clean

all: build

# Configuring again is cheap, and takes in a changed CMAKE_ARGS.
configure:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Wraps the sample report into a packet in demo/out, with the sample
# configuration beside the program, and shows what the packet holds.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target wrapit pktdump
	@mkdir -p demo/out
	./$(BUILD)/wrapit /t2:280/1 /iexamples/report.txt /sNightly_report
	@echo; echo "demo/out now holds:"; ls -l demo/out
	@newest=$$(ls -t demo/out/*.PKT | head -n 1); echo; ./$(BUILD)/pktdump "$$newest"

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Installs under PREFIX, below DESTDIR when that is given (a staging folder).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# $(BUILD)/wrapit_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

# wrapit.exe for Windows, cross-built with mingw-w64, and its tests under wine.
WINDOWS_BUILD ?= build-windows
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_ARGS) >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows
	bash tests/wine-ctest.sh $(WINDOWS_BUILD) -j $(JOBS)

# $(WINDOWS_BUILD)/wrapit-<version>-win64.zip
package-windows: windows
	cd $(WINDOWS_BUILD) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
