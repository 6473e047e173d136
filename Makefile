# `make run` and `make test` do the whole set-up: missing Debian packages are
# installed, the tree is configured and built, then the show or the tests run.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean pictures music

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-show.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 1200

bench: build
	@$(BUILD_DIR)/bench/show_bench --benchmark_min_time=0.2

# Redraws the thirteen pictures into pictures/picture01..13.pcx.
pictures: configure
	@cmake --build $(BUILD_DIR) --target pcxgen
	@$(BUILD_DIR)/tools/pcxgen/pcxgen pictures

# Renders the music track into st_t1.ogg (byte for byte the same on every
# run) and redraws its level curve, docs/level-curve.png.
music: configure
	@cmake --build $(BUILD_DIR) --target music_synth level_curve
	@$(BUILD_DIR)/tools/music/music_synth --out st_t1.ogg
	@$(BUILD_DIR)/tools/levelcurve/level_curve --in st_t1.ogg --png docs/level-curve.png

clean:
	@rm -rf $(BUILD_DIR)
