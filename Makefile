# Entry points. `make run` shows a replay (the generated sample unless REPLAY=path);
# `make test` runs every test. Both install what they need first.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_WIN  ?= build-win
BUILD_FUZZ ?= build-fuzz-smoke
BUILD_TSAN ?= build-tsan
BUILD_WASM ?= build-wasm
BUILD_RELEASE ?= build-release
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
REPLAY     ?=
# The wasm build's JavaScript tools need Debian's node modules (acorn).
NODE_PATH  ?= /usr/share/nodejs
# zlib's sources for the wasm tree; empty: Debian's, fetched into $(BUILD_WASM)/zlib.
ZLIB_SOURCE_DIR ?=
# SQLite's amalgamation for the Windows tree; empty: made from Debian's sources
# in $(BUILD_WIN)/sqlite.
SQLITE_SOURCE_DIR ?=
CHROMIUM   ?= /usr/bin/chromium

# The trees built here treat warnings as errors; a plain `cmake -B build` does not.
WERROR = -DVESMARK_WERROR=ON

# Wine for the Windows build: a prefix of its own inside the build tree, quiet.
WINE_ENV = WINEPREFIX=$(abspath $(BUILD_WIN))/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

.PHONY: all deps check native release asan tsan win wasm fuzz coverage corruption run run-win package test test-native test-release test-asan test-tsan test-win test-wasm test-fuzz test-package bench-wasm npm test-npm bench-npm clean

all: native

deps:
	@scripts/install-deps

# The core's stages include only the stages below them, and no source units form
# a circle (scripts/check-stages).
check: deps
	@/usr/bin/python3 scripts/check-stages

native: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# What a packager builds: full optimisation, no debug information.
release: deps
	@cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release $(WERROR) >/dev/null
	@cmake --build $(BUILD_RELEASE) -j $(JOBS)

asan: deps
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DVESMARK_SANITIZE=ON $(WERROR) >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)

# The parallel-load test alone, with ThreadSanitizer.
tsan: deps
	@cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARK_TSAN=ON $(WERROR) >/dev/null
	@cmake --build $(BUILD_TSAN) -j $(JOBS)

# The Windows program, cross-built with mingw-w64: $(BUILD_WIN)/ui/vesmark.exe.
# With SQLite's amalgamation from Debian's sources (scripts/sqlite-source), made
# once in $(BUILD_WIN)/sqlite; where that fails, vesmark-cli.exe has no --index.
win: deps
	@sqlite="$(SQLITE_SOURCE_DIR)"; [ -n "$$sqlite" ] || sqlite=$$(scripts/sqlite-source $(BUILD_WIN)/sqlite) || \
	  { echo "make win: no SQLite sources: vesmark-cli.exe is built without --index and --query" >&2; sqlite=""; }; \
	  cmake -S . -B $(BUILD_WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVESMARK_SQLITE_SOURCE_DIR="$$sqlite" $(WERROR) >/dev/null
	@cmake --build $(BUILD_WIN) -j $(JOBS)

# The browser's core and page with Debian's emscripten, single-threaded and
# without ISA-L: $(BUILD_WASM)/web/vesmark-core.js (the wasm inside) and
# $(BUILD_WASM)/vesmark.html.
wasm: deps
	@command -v emcmake >/dev/null || { echo "make wasm: no emcmake: install Debian's emscripten (scripts/install-deps)" >&2; exit 1; }
	@zlib="$(ZLIB_SOURCE_DIR)"; [ -n "$$zlib" ] || zlib=$$(scripts/zlib-source $(BUILD_WASM)/zlib) || exit 1; \
	  NODE_PATH=$(NODE_PATH) emcmake cmake -S . -B $(BUILD_WASM) -DCMAKE_BUILD_TYPE=Release -DVESMARK_ISAL=OFF $(WERROR) \
	    -DZLIB_SOURCE_DIR="$$(cd "$$zlib" && pwd)" >/dev/null
	@NODE_PATH=$(NODE_PATH) cmake --build $(BUILD_WASM) -j $(JOBS)

# The npm package `vesmark` of the wasm core, packed (not published):
# $(BUILD_WASM)/npm/vesmark-VERSION.tgz, laid out in $(BUILD_WASM)/npm/vesmark.
npm: wasm
	@command -v npm >/dev/null || { echo "make npm: no npm: install Node.js with npm (scripts/install-deps)" >&2; exit 1; }
	@version=$$(sed -n 's/^project(Vesmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt); \
	  node packaging/npm/build.mjs $(BUILD_WASM)/npm/vesmark "$$version" $(BUILD_WASM)/web/vesmark-core.js \
	    $(BUILD_WASM)/web/vesmark-core-web.mjs && \
	  rm -f $(BUILD_WASM)/npm/vesmark-*.tgz && \
	  npm pack --silent --pack-destination $(BUILD_WASM)/npm $(BUILD_WASM)/npm/vesmark >/dev/null && \
	  ls $(BUILD_WASM)/npm/vesmark-*.tgz

# Created fresh when missing; without the optional Mono and Gecko downloads, with
# windows that Wine frames itself (so that no window manager is waited for), and
# with Wine's own fonts, which Debian's Wine does not find in a fresh prefix, and
# the CJK font linked behind them (scripts/wine-intl.sh).
$(BUILD_WIN)/wineprefix/.ready:
	@mkdir -p $(BUILD_WIN)/wineprefix
	@$(WINE_ENV) wineboot -i >/dev/null 2>&1
	@$(WINE_ENV) wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
	@cp -n /usr/share/wine/fonts/* $(BUILD_WIN)/wineprefix/drive_c/windows/Fonts/ 2>/dev/null || true
	@scripts/wine-intl.sh $(BUILD_WIN)/wineprefix
	@$(WINE_ENV) wineserver -w
	@touch $@

# The fuzz targets with libFuzzer (clang); scripts/fuzz runs them for longer.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARK_FUZZ=ON $(WERROR) >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS)

# Line and branch coverage of the tests and the fuzz corpus (clang), per stage
# and front: build-coverage/coverage.txt, pages in build-coverage/html/.
coverage: deps
	@JOBS=$(JOBS) scripts/coverage

# What single-byte changes of real replays come to (figures, no verdict).
corruption: deps
	@JOBS=$(JOBS) scripts/corruption

# The builds' output is shown only when they fail, so that the replay is what one sees.
run: deps
	@mkdir -p $(BUILD)
	@echo "Building (log: $(BUILD)/run-build.log)..." >&2
	@$(MAKE) -s --no-print-directory native win >$(BUILD)/run-build.log 2>&1 || { cat $(BUILD)/run-build.log; exit 1; }
	@$(BUILD)/cli/vesmark-cli $(if $(REPLAY),"$(REPLAY)",$(BUILD)/sample/sample.w3g)

# The packages: $(BUILD)/packages/vesmark_VERSION-1_ARCH.deb from the native tree and
# $(BUILD_WIN)/packages/vesmark-VERSION-win32.zip from the mingw-w64 one, each with
# the browser's page of the wasm tree.
package: native win wasm
	@cmake -S . -B $(BUILD) -DVESMARK_BROWSER_PAGE=$(abspath $(BUILD_WASM))/vesmark.html >/dev/null
	@cmake -S . -B $(BUILD_WIN) -DVESMARK_BROWSER_PAGE=$(abspath $(BUILD_WASM))/vesmark.html >/dev/null
	@rm -rf $(BUILD)/packages $(BUILD_WIN)/packages
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@cd $(BUILD_WIN) && cpack -G ZIP >/dev/null
	@ls $(BUILD)/packages/*.deb $(BUILD_WIN)/packages/*.zip

# Starts the Windows program under Wine on the current display.
run-win: win $(BUILD_WIN)/wineprefix/.ready
	@$(WINE_ENV) wine $(BUILD_WIN)/ui/vesmark.exe

test-native: native
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-release: release
	@cd $(BUILD_RELEASE) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# A race that ThreadSanitizer sees fails the test (halt_on_error, set by ctest).
test-tsan: tsan
	@cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS)

# The Windows tests under Wine, on a virtual display.
test-win: win $(BUILD_WIN)/wineprefix/.ready
	@cd $(BUILD_WIN) && $(WINE_ENV) xvfb-run -a ctest --output-on-failure -j $(JOBS)

# A short run of each fuzz target, from its seeds and saved inputs.
test-fuzz: fuzz
	@cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS)

# The packages as a user gets them: lintian, the .deb unpacked with dpkg-deb -x,
# the zip's programs under Wine on a virtual display.
test-package: package $(BUILD_WIN)/wineprefix/.ready
	@$(WINE_ENV) VESMARK_DEB="$$(ls $(BUILD)/packages/*.deb)" VESMARK_ZIP="$$(ls $(BUILD_WIN)/packages/*.zip)" \
	  VESMARK_PAGE=$(abspath $(BUILD_WASM))/vesmark.html \
	  VESMARK_CLI=$(abspath $(BUILD))/cli/vesmark-cli VESMARK_CLI_FIXTURES=$(abspath $(BUILD))/tests/cli/make_cli_fixtures \
	  PYTHONDONTWRITEBYTECODE=1 xvfb-run -a /usr/bin/python3 -m pytest -q -p no:cacheprovider \
	  --basetemp=$(abspath $(BUILD))/test-tmp/package tests/package

# The wasm core against vesmark-cli (Node's test runner), then the page in
# headless Chromium over the DevTools protocol.
test-wasm: native wasm
	@mkdir -p $(BUILD_WASM)/test-tmp
	@VESMARK_CORE=$(abspath $(BUILD_WASM))/web/vesmark-core.js VESMARK_CLI=$(abspath $(BUILD))/cli/vesmark-cli \
	  VESMARK_CLI_FIXTURES=$(abspath $(BUILD))/tests/cli/make_cli_fixtures VESMARK_WORK=$(abspath $(BUILD_WASM))/test-tmp \
	  VESMARK_REPLAYS=$${VESMARK_REPLAYS:-$(abspath ../shared/replays)} node --test tests/web/
	@VESMARK_PAGE=$(abspath $(BUILD_WASM))/vesmark.html VESMARK_CLI=$(abspath $(BUILD))/cli/vesmark-cli \
	  VESMARK_CLI_FIXTURES=$(abspath $(BUILD))/tests/cli/make_cli_fixtures VESMARK_WORK=$(abspath $(BUILD_WASM))/test-tmp \
	  VESMARK_REPLAYS=$${VESMARK_REPLAYS:-$(abspath ../shared/replays)} CHROMIUM=$(CHROMIUM) \
	  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/web/page_test.py

# The schema against every --json document, then the packed package installed
# into a scratch project (TypeScript from the npm registry, pinned, through npm's
# cache): parse against vesmark-cli, import and require, the declarations under
# tsc; and its browser entry in headless Chromium. Left out, with a note, where
# emscripten or npm is missing.
test-npm: native
	@if ! command -v emcmake >/dev/null || ! command -v npm >/dev/null; then \
	  echo "make test-npm: no emscripten or no npm: the npm package is not tested" >&2; exit 0; fi; \
	  $(MAKE) --no-print-directory npm JOBS=$(JOBS) >/dev/null && mkdir -p $(BUILD_WASM)/test-tmp && \
	  VESMARK_NPM_TGZ=$$(ls $(abspath $(BUILD_WASM))/npm/vesmark-*.tgz) VESMARK_CLI=$(abspath $(BUILD))/cli/vesmark-cli \
	  VESMARK_CLI_FIXTURES=$(abspath $(BUILD))/tests/cli/make_cli_fixtures VESMARK_WORK=$(abspath $(BUILD_WASM))/test-tmp \
	  VESMARK_REPLAYS=$${VESMARK_REPLAYS:-$(abspath ../shared/replays)} node --test tests/npm/ && \
	  VESMARK_NPM_TGZ=$$(ls $(abspath $(BUILD_WASM))/npm/vesmark-*.tgz) VESMARK_CLI=$(abspath $(BUILD))/cli/vesmark-cli \
	  VESMARK_CLI_FIXTURES=$(abspath $(BUILD))/tests/cli/make_cli_fixtures VESMARK_WORK=$(abspath $(BUILD_WASM))/test-tmp \
	  CHROMIUM=$(CHROMIUM) PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/npm/browser_test.py

# The wasm's parse against the native CLI's, one core, and the page's drop of the
# largest replay to its drawn page (scripts/bench-wasm).
bench-wasm: native wasm
	@CHROMIUM=$(CHROMIUM) /usr/bin/python3 scripts/bench-wasm $(BUILD)/cli/vesmark-cli $(BUILD_WASM)

# The package's parse against the native CLI's, one core, and memory per entry
# (scripts/bench-npm).
bench-npm: native npm
	@/usr/bin/python3 scripts/bench-npm $(BUILD)/cli/vesmark-cli $(BUILD_WASM)/npm/vesmark

test: check test-native test-release test-asan test-tsan test-win test-wasm test-npm test-fuzz test-package

clean:
	rm -rf $(BUILD) $(BUILD_RELEASE) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_WIN) $(BUILD_FUZZ) $(BUILD_WASM)
