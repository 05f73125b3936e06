# make run: a Release build into build/, then the program.
# make test: the packages the tests need (installed when missing and run as root), the build,
#            and every test through CTest; then the whole suite again built with AddressSanitizer
#            and UBSan (build-asan), the threaded count tests built with ThreadSanitizer
#            (build-tsan), the Windows build and its tests under Wine (build-windows, make
#            test-windows), and a short replay of every fuzz target over its corpus (build-fuzz,
#            clang), whose CTest summary closes the run.
#            The Release build treats warnings as errors.
# make check: the unit and transcript tests alone (tessal_tests), from the same Release build:
#            the quick run while working; needs GoogleTest (make deps).
# make fuzz: a long campaign of every fuzz target at once (fuzz/campaign.sh).
# make windows: the Windows build, build-windows/tessal.exe, cross-built with mingw-w64
#            (cmake/mingw-w64.cmake); run it with wine.
# make test-windows: the Windows build's tests under Wine (scripts/wine-tests.sh): its unit
#            tests cross-built, its dialogue against the Linux build's, its console in tmux.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# A sanitizer report aborts the process, which no test takes for an exit status of its own.
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:abort_on_error=1

.PHONY: run build test check deps clean fuzz windows test-windows

run: build
	./$(BUILD)/tessal

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target tessal

deps:
	sh scripts/install-test-deps.sh

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSAL_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE wine
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -LE wine
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAL_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tessal_tests
	$(TSAN_ENV) ./$(TSAN_BUILD)/tests/tessal_tests --gtest_filter='FastCountThreads.*:ClassTableThreads.*'
	$(MAKE) test-windows
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)

check:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSAL_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS) --target tessal_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tessal

# The Windows build and its tests under Wine (scripts/wine-tests.sh), beside the Release build.
test-windows:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSAL_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS) --target tessal tessal_wine_tests
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	      -DTESSAL_WERROR=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	sh scripts/wine-tests.sh $(BUILD) $(WINDOWS_BUILD) $(JOBS)

fuzz:
	FUZZ_BUILD=$(FUZZ_BUILD) sh fuzz/campaign.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD)
