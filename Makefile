# Every target installs what is missing first.
BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
TSAN_DIR  ?= build-tsan
BENCH_DIR ?= build-bench
WIN_DIR   ?= build-win
JOBS      ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: deps build test sanitize tsan bench kernel-bench run windows-check clean package package-test \
        windows-package windows-package-test

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests also run the program under a real window manager, and watch it over VNC as the
# README's lines for a machine without a display do.
TEST_DEPS := openbox x11vnc

test: build
	@bash scripts/install-deps.sh $(TEST_DEPS)
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

sanitize: deps
	@bash scripts/install-deps.sh $(TEST_DEPS)
	cmake -S . -B $(ASAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZORVAN_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The tests that run the relay's thread beside the window's (the engine, the form model, the Qt
# window), built with the thread sanitizer; any report fails. The window's tests that start the
# program as a process of its own are left out: Qt starts it in a way the sanitizer takes for a
# fork, after which it refuses every new thread of the test process.
TSAN_TESTS := tests/engine/test_engine tests/form/test_form tests/ui/test_ui
TSAN_SKIP  := -OneCopyTest.*:TextOnlyStartTest.*
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(notdir $(TSAN_TESTS))
	cd $(TSAN_DIR) && for t in $(TSAN_TESTS); do \
	  QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ./$$t --gtest_filter='$(TSAN_SKIP)' || exit 1; done

bench: deps
	cmake -S . -B $(BENCH_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bash scripts/run-benchmarks.sh $(BENCH_DIR)

kernel-bench: build
	bash scripts/kernel-latency.sh $(BUILD_DIR)

run: build
	bash scripts/run.sh $(BUILD_DIR)

# The Debian package, in $(BUILD_DIR); dpkg-shlibdeps (dpkg-dev) finds its dependencies.
package: build
	@bash scripts/install-deps.sh dpkg-dev
	cmake --build $(BUILD_DIR) --target package

package-test: package
	@bash scripts/install-deps.sh lintian desktop-file-utils
	bash scripts/package-test.sh $(BUILD_DIR)

windows-check:
	bash scripts/windows-check.sh $(WIN_DIR) $(BUILD_DIR)

# The Windows installer and the portable zip, in $(WIN_DIR); the test runs both under wine.
windows-package:
	bash scripts/windows-package.sh $(WIN_DIR)

windows-package-test: windows-package
	bash scripts/windows-package-test.sh $(WIN_DIR)

.PHONY: screenshot guide-shots
screenshot: build
	bash scripts/screenshot.sh $(BUILD_DIR)

# The pictures of the README's user's guide.
guide-shots: build
	bash scripts/guide-shots.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(BENCH_DIR)
