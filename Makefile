# `make run` and `make test` do the whole set-up: missing Debian packages are
# installed, the tree is configured and built, then the show or the tests run.
# `make help` lists every target. The variables (folders, prefix, port) reach
# the commands as data, through the environment ("$$BUILD_DIR" in a recipe),
# never as words of a shell line: a space, a quote or a newline in one stays
# part of it.
export BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export PREFIX ?= /usr/local
export DESTDIR ?=
export RECORD_DIR ?= $(BUILD_DIR)

.PHONY: all help deps deps-all configure configure-show build run test bench clean pictures \
        music test-sanitize fuzz-build test-fuzz install uninstall deb dist source-package windows-zip windows-installer \
        web serve

all: build

help:
	@echo 'make run            build the show alone and start it (installs its packages)'
	@echo 'make test           build everything and run the whole suite (all packages)'
	@echo 'make build, all     build everything: show, tools, tests, benchmarks'
	@echo 'make deps           install the packages of the build and its tests (base)'
	@echo 'make deps-all       the packages of make test (base windows package xorg web)'
	@echo 'make configure      configure '"$$BUILD_DIR"' with the tests and benchmarks'
	@echo 'make configure-show configure for the show alone (a configured tree stays)'
	@echo 'make install        install under PREFIX ('"$$PREFIX"'); DESTDIR for a staged install'
	@echo 'make uninstall      remove exactly what the last make install installed'
	@echo 'make dist           the source tarball, '"$$BUILD_DIR"'/line-field-<version>.tar.xz'
	@echo 'make deb            the Debian package, '"$$BUILD_DIR"'/line-field_<version>-<revision>_<arch>.deb'
	@echo 'make source-package the Debian source package (.dsc and tarballs) in '"$$BUILD_DIR"
	@echo 'make windows-zip    the Windows zip, '"$$BUILD_DIR"'/line-field-<version>-win32.zip'
	@echo 'make windows-installer  the Windows installer, '"$$BUILD_DIR"'/line-field-<version>-setup.exe'
	@echo 'make web            the web page, '"$$WEB_DIR"'/site/ (WebAssembly, emscripten)'
	@echo 'make serve          the web page served on http://127.0.0.1:'"$$SERVE_PORT"'/'
	@echo 'make bench          the benchmarks'
	@echo 'make test-sanitize  the suite under AddressSanitizer and UBSan ('"$$SANITIZE_DIR"')'
	@echo 'make fuzz-build     build the fuzzers with clang ('"$$FUZZ_DIR"')'
	@echo 'make test-fuzz      each fuzzer for FUZZ_SECONDS ('"$$FUZZ_SECONDS"') ('"$$FUZZ_DIR"')'
	@echo 'make pictures       redraw the thirteen pictures (pictures/*.pcx)'
	@echo 'make music          render st_t1.ogg again, redraw docs/level-curve.png and docs/activity.png'
	@echo 'make clean          remove the build trees'
	@echo 'Variables: BUILD_DIR ('"$$BUILD_DIR"'), JOBS ($(JOBS)), PREFIX, DESTDIR, RECORD_DIR, WEB_DIR, SERVE_PORT.'

# The packages: scripts/install-deps.sh's groups. The show needs only its own.
deps:
	@scripts/install-deps.sh base

deps-all:
	@scripts/install-deps.sh base windows package xorg web

# Everything: the show, the tools, the tests and the benchmarks.
configure: deps
	@cmake -S . -B "$$BUILD_DIR" -G Ninja -DBUILD_TESTING=ON -DSHOW_BENCH=ON >/dev/null

build: configure
	@cmake --build "$$BUILD_DIR" -j $(JOBS)

# A tree not yet configured is configured without the tests and benchmarks,
# whose packages the show does not need; a tree configured for them stays so.
configure-show:
	@scripts/install-deps.sh show
	@test -f "$$BUILD_DIR"/build.ninja || \
	  cmake -S . -B "$$BUILD_DIR" -G Ninja -DBUILD_TESTING=OFF -DSHOW_BENCH=OFF >/dev/null

# Cancelling the dialog (the show's exit code 1) is a normal end here.
run: configure-show
	@cmake --build "$$BUILD_DIR" -j $(JOBS) --target show
	@scripts/run-show.sh "$$BUILD_DIR" || [ $$? -eq 1 ]

# Installs under PREFIX (in DESTDIR when given); the record of what went
# where stays in RECORD_DIR (BUILD_DIR unless given) for `make uninstall`.
install: configure-show
	@cmake --build "$$BUILD_DIR" -j $(JOBS) --target installable
	@packaging/install-tree.sh install "$$BUILD_DIR" "$$PREFIX" "$$RECORD_DIR"

uninstall:
	@packaging/install-tree.sh uninstall "$$RECORD_DIR"

# The Debian packages are built by dpkg-buildpackage from the source tarball
# (the files git tracks, as they are now) and debian/, the show compiled
# anew with Debian's flags; DEB_BUILD_OPTIONS as dpkg-buildpackage takes it
# ("nocheck" unless given: the suite is `make test`'s).
deb: configure-show
	@scripts/install-deps.sh package
	@JOBS=$(JOBS) cmake --build "$$BUILD_DIR" --target deb

source-package: configure-show
	@scripts/install-deps.sh package
	@cmake --build "$$BUILD_DIR" --target source-package

dist: configure-show
	@scripts/install-deps.sh package
	@cmake --build "$$BUILD_DIR" --target dist

# Configured again, so a cross compiler installed just now is found.
windows-zip: configure-show
	@scripts/install-deps.sh windows package
	@cmake -S . -B "$$BUILD_DIR" >/dev/null
	@cmake --build "$$BUILD_DIR" -j $(JOBS) --target windows-zip

windows-installer: configure-show
	@scripts/install-deps.sh windows package
	@cmake -S . -B "$$BUILD_DIR" >/dev/null
	@cmake --build "$$BUILD_DIR" -j $(JOBS) --target windows-installer

# The show as a web page: $(WEB_DIR)/site/ is a static folder that any web
# server serves. `make serve` serves it on 127.0.0.1 (SERVE_PORT; 0 for any
# free port) and prints the address.
export WEB_DIR ?= build-web
export SERVE_PORT ?= 8000
web:
	@scripts/install-deps.sh web
	@cmake -S web -B "$$WEB_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$$(pwd)"/cmake/emscripten.cmake >/dev/null
	@cmake --build "$$WEB_DIR" -j $(JOBS)

serve: web
	@node web/serve.mjs "$$WEB_DIR"/site "$$SERVE_PORT"

# Tests that drive a real X server or compositor, Wine or a browser can, on a loaded
# machine, lose a race with the window system or the page, and those that time
# the audio output against the clock a race with the scheduler; each of those
# runs once more when it fails (a real fault fails both times). Every other
# test runs once.
SCREEN_TESTS = xvfb|wayland|wine|browser|timing
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 1200

# The suite, then the suite again under the sanitizers, then each fuzzer for
# FUZZ_SECONDS (all at once); last, what was skipped on this machine and why
# (a test that lacks a tool ends with the skip code, 77), also written to
# $(BUILD_DIR)/tests-skipped.txt.
test: deps-all build
	@rm -f "$$BUILD_DIR"/junit-*.xml "$$SANITIZE_DIR"/junit-*.xml "$$BUILD_DIR"/tests-skipped.txt
	@cd "$$BUILD_DIR" && $(CTEST) -LE '$(SCREEN_TESTS)' --output-junit junit-suite.xml
	@cd "$$BUILD_DIR" && $(CTEST) -L '$(SCREEN_TESTS)' --repeat until-pass:2 --output-junit junit-screen.xml
	@$(MAKE) --no-print-directory test-sanitize test-fuzz
	@scripts/test-skips.sh "$$BUILD_DIR"/tests-skipped.txt "$$BUILD_DIR"/junit-*.xml "$$SANITIZE_DIR"/junit-*.xml

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# every report fatal, leaks checked (the window system's own caches are
# suppressed). The Windows and web cross builds are not sanitized and are
# left out.
export SANITIZE_DIR ?= build-sanitize
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$(CURDIR)/tests/hardening_lsan.supp:print_suppressions=0"
test-sanitize: deps
	@cmake -S . -B "$$SANITIZE_DIR" -G Ninja -DSHOW_SANITIZE=ON >/dev/null
	@cmake --build "$$SANITIZE_DIR" -j $(JOBS)
	@cd "$$SANITIZE_DIR" && $(SANITIZER_ENV) $(CTEST) -LE 'windows|web|$(SCREEN_TESTS)' \
	  --output-junit junit-suite.xml
	@cd "$$SANITIZE_DIR" && $(SANITIZER_ENV) $(CTEST) -L '$(SCREEN_TESTS)' -LE 'windows|web' \
	  --repeat until-pass:2 --output-junit junit-screen.xml

# The libFuzzer targets of fuzz/, built with clang in their own tree.
export FUZZ_DIR ?= build-fuzz
export FUZZ_SECONDS ?= 60
fuzz-build: deps
	@cmake -S . -B "$$FUZZ_DIR" -G Ninja -DSHOW_FUZZ=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build "$$FUZZ_DIR" -j $(JOBS) --target fuzzers

test-fuzz: fuzz-build
	@fuzz/run-fuzzers.sh "$$FUZZ_DIR" "$$FUZZ_SECONDS"

bench: build
	@"$$BUILD_DIR"/bench/show_bench --benchmark_min_time=0.2

# Redraws the thirteen pictures into pictures/picture01..13.pcx.
pictures: configure
	@cmake --build "$$BUILD_DIR" --target pcxgen
	@"$$BUILD_DIR"/tools/pcxgen/pcxgen pictures

# Renders the music track into st_t1.ogg (byte for byte the same on every
# run) and redraws its level curve, docs/level-curve.png, and the show's
# visual activity beside it, docs/activity.png (a capture with the pictures
# of this tree: run it after `make pictures` too).
music: configure
	@cmake --build "$$BUILD_DIR" --target music_synth level_curve
	@"$$BUILD_DIR"/tools/music/music_synth --out st_t1.ogg
	@"$$BUILD_DIR"/tools/levelcurve/level_curve --in st_t1.ogg --png docs/level-curve.png \
	  --activity docs/activity.png

clean:
	@rm -rf "$$BUILD_DIR" "$$SANITIZE_DIR" "$$FUZZ_DIR" "$$WEB_DIR"
