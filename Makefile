# Entry points. `make run` shows a replay (the generated sample unless REPLAY=path);
# `make test` runs every test. Both install what they need first.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
REPLAY     ?=

.PHONY: all deps native asan run test test-native test-asan clean

all: native

deps:
	@scripts/install-deps

native: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DVESMARK_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)

run: native
	@$(BUILD)/cli/vesmark-cli $(if $(REPLAY),"$(REPLAY)",$(BUILD)/sample/sample.w3g)

test-native: native
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

test: test-native test-asan

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
