# Drives the CMake build. Every target first installs what is missing (scripts/install-deps).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test install screenshots pictures clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@scripts/run-porumeri $(BUILD_DIR)/app/porumeri

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $(JOBS)

install: build
	cmake --install $(BUILD_DIR)

# The README's pictures of the three pages.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tests/porumeri_screenshots docs

# The hand pictures and the icon in assets/.
pictures: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/assets/porumeri_draw_pictures assets

clean:
	rm -rf $(BUILD_DIR)
