# Drives the CMake builds. Every target first installs what is missing (scripts/install-deps);
# "make run" only what the program needs, and builds the program alone.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

SANITIZE_DIR := $(BUILD_DIR)-sanitize
FUZZ_DIR := $(BUILD_DIR)-fuzz
HEADLESS := QT_QPA_PLATFORM=offscreen
# The suite in a build folder; when it fails, its failed cases are said again last, where a
# reader of the output's end sees them.
CTEST = ctest --output-on-failure --parallel $(JOBS) --output-log ctest.log || \
	{ grep -E -A3 '^FAIL! ' ctest.log; exit 1; }
# Leaks are checked wherever LeakSanitizer can stop the threads (not under qemu-user).
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=$$("$(CURDIR)/scripts/leak-checking"):halt_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: deps deps-run deps-desktops configure build run test test-sanitized test-fuzz test-release \
	fuzz bench stress \
	check-desktops check-network-homes check-fresh install package screenshots pictures clean

deps:
	@scripts/install-deps

deps-run:
	@scripts/install-deps run

deps-desktops:
	@scripts/install-deps desktops

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# A build folder made by "make test" keeps its tests; only the program is built here.
run: deps-run
	test -f $(BUILD_DIR)/CMakeCache.txt || \
		cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target porumeri
	@scripts/run-porumeri $(BUILD_DIR)/app/porumeri

# The whole suite: with the sanitizers, the fuzz targets for a fixed number of inputs, then
# the release build.
test: test-sanitized test-fuzz test-release

test-release: build
	cd $(BUILD_DIR) && $(HEADLESS) $(CTEST)

test-sanitized: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORUMERI_SANITIZE=ON \
		-DBUILD_TESTING=ON
	cmake --build $(SANITIZE_DIR) --parallel $(JOBS)
	cd $(SANITIZE_DIR) && $(HEADLESS) $(SANITIZER_OPTIONS) $(CTEST)

$(FUZZ_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPORUMERI_FUZZ=ON

test-fuzz: $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) --parallel $(JOBS)
	cd $(FUZZ_DIR) && $(SANITIZER_OPTIONS) $(CTEST)

# Each fuzz target for FUZZ_SECONDS, keeping what it finds in $(FUZZ_DIR)/corpus and any input
# it fails on in $(FUZZ_DIR)/failed, to be added to the committed corpus once mended.
fuzz: $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) --parallel $(JOBS)
	for target in fuzz_number_reader fuzz_record_file; do \
		mkdir -p $(FUZZ_DIR)/corpus/$$target $(FUZZ_DIR)/failed && \
		$(FUZZ_DIR)/tests/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) \
			-artifact_prefix=$(FUZZ_DIR)/failed/ \
			$$(test -f tests/fuzz/$$target.dict && echo -dict=tests/fuzz/$$target.dict) \
			$(FUZZ_DIR)/corpus/$$target tests/fuzz/corpus/$$target || exit 1; \
	done

# Start-up under a real X server (Xvfb), as on a desktop: fonts and the platform plugin load.
bench: build
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" $(BUILD_DIR)/bench/startup_bench \
		$(BUILD_DIR)/bench/startup_window $(BUILD_DIR)/bench/startup_floor 31
	$(BUILD_DIR)/bench/record_file_bench

# Killed saves and copies saving at once, as figures (bench/README.md).
stress: build
	$(BUILD_DIR)/tests/record_stress $(BUILD_DIR)/tests/record_writer

# The program itself as people run it: in a GNOME session on Wayland (headless mutter,
# XWayland), under the Orca screen reader, and started by a shell under "ulimit -f", driven
# through AT-SPI; about a minute, so not part of "make test".
check-desktops: deps-desktops build
	tests/desktop/check-wayland $(BUILD_DIR)/app/porumeri
	tests/desktop/check-screen-reader $(BUILD_DIR)/app/porumeri
	tests/desktop/check-keyboard $(BUILD_DIR)/app/porumeri
	tests/desktop/check-file-size-limit $(BUILD_DIR)/app/porumeri

# Saves through NFS (v3, v4.2) and the kernel's SMB client in a VM of Debian 12's and 13's own
# kernels (docs/network-homes.md); root, some ten minutes, so not part of "make test".
check-network-homes: build
	@scripts/install-deps network-homes
	tests/network-homes/check-network-homes $(BUILD_DIR)

# The README's commands on a pristine Debian RELEASE, and the package installed on another
# (root); DESKTOPS=yes runs "make check-desktops" in the first root too. ARCH=arm64 makes the
# roots of that architecture, emulated by qemu-user, where the test command runs the release
# suite alone unless FULL=yes. CROSS=arm64 instead builds for arm64 with Debian's cross compiler
# and runs the release suite under qemu-user. LOCALE and TIMEZONE are the builder's.
RELEASE ?= bookworm
check-fresh: deps
	scripts/check-fresh $(RELEASE) $(if $(DESKTOPS),--desktops) $(if $(ARCH),--arch=$(ARCH)) \
		$(if $(FULL),--full) $(if $(CROSS),--cross=$(CROSS)) $(if $(LOCALE),--locale=$(LOCALE)) \
		$(if $(TIMEZONE),--timezone=$(TIMEZONE))

install: build
	cmake --install $(BUILD_DIR)

# dpkg-buildpackage in a copy of the tree (debian/), the packages checked; the .deb is left at
# $(BUILD_DIR)/porumeri_VERSION_ARCH.deb, the rest in $(BUILD_DIR)/debian.
package: deps
	JOBS=$(JOBS) scripts/build-package $(BUILD_DIR)

# The README's pictures of the three pages.
screenshots: build
	$(HEADLESS) $(BUILD_DIR)/tests/porumeri_screenshots docs

# The table of short date forms the date keys follow, and the keys the tests expect, from Qt
# 6.4's locale data: on Debian 12 only.
.PHONY: date-forms
date-forms: configure
	cmake --build $(BUILD_DIR) --target date-forms date-keys

# The hand pictures and the icon in assets/.
pictures: build
	$(HEADLESS) $(BUILD_DIR)/assets/porumeri_draw_pictures assets

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
