# Convenience targets around CMake. `make run` converts the bundled sample; `make test` runs
# every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench clean packages packages-build

all: build

# Install the Debian packages that are missing (the list is .ci/debian-packages, which .ci/run
# uses too): the command alone needs the group "build", the tests add "test".
packages-build:
	.ci/install-packages build
packages:
	.ci/install-packages build test

# $(BUILD) is configured when it is new (without the tests for the targets that build one part:
# they need no GoogleTest), and again for the tests when it was configured without them. Later
# changes to CMake files are cmake --build's to pick up, so a build with nothing to do is quick.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(WARNINGS)
CONFIGURE_WITH_TESTS = $(if $(shell grep -sx 'VERSION6_BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt),,$(CONFIGURE) -DVERSION6_BUILD_TESTING=ON)
CONFIGURE_IF_NEW = $(if $(wildcard $(BUILD)/CMakeCache.txt),,$(CONFIGURE) -DVERSION6_BUILD_TESTING=OFF)
# WARNINGS_AS_ERRORS=1 (as .ci/run sets it) turns every compiler warning of the project's own code
# into an error, in each build below.
WARNINGS = $(if $(WARNINGS_AS_ERRORS),-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

build: packages
	$(CONFIGURE_WITH_TESTS)
	cmake --build $(BUILD) -j $(JOBS)

# Builds the command alone (as $(BUILD)/cli/v6conv) and converts the sample with it.
run: packages-build
	$(CONFIGURE_IF_NEW)
	cmake --build $(BUILD) -j $(JOBS) --target v6conv
	$(BUILD)/cli/v6conv --v6 samples/V6 --lang de --codepage 850 samples/data/kunden_de.dat

# $(call ctest,folder,options): the tests of a build folder, then why any were skipped.
ctest = ctest --test-dir $(1) --output-on-failure $(2); status=$$?; sh tests/skip-reasons.sh $(1); exit $$status

test: build
	$(call ctest,$(BUILD),-j $(JOBS))

# The benchmark of everything, in one run (a few minutes): the native conversion (bench/, needs
# libbenchmark-dev and libicu-dev) with every kernel this CPU supports called directly beside
# zero-extension and ICU; then, where their toolchains are present, the Python package's decode
# beside bytes.decode('latin-1') and the charmap codec (bench/bindings.py, in the virtual
# environment of tests/python/package.py) and the .NET package beside Encoding.Latin1 and the
# code pages provider (bench/dotnet), each once per kernel (VERSION6_KERNEL); and code page
# detection's samples of 1 KiB per second beside uchardet and charset-normalizer
# (bench/detection_rate.py, on one processor). Each part names the
# CPU and the kernel. On x86-64 the instructions per 64 bytes of each kernel's steady loop and of
# the zero-extension loop follow the native part (bench/x86_loop_cost.py, from the machine code). Pass options such as BENCH_ARGS=--benchmark_filter=64KiB. The default
# repeats each native measurement and interleaves the repetitions, so that a change in the
# machine's load falls on all methods alike; BENCH_CPU=3 pins every part to one CPU, which
# steadies the figures further.
BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2
BENCH_CPU ?=
BENCH_PIN = $(if $(BENCH_CPU),taskset -c $(BENCH_CPU))
# Its own build folder, so that `make test` does not build it too.
BENCH_BUILD ?= $(BUILD)-bench
BENCH_DOTNET = $(shell command -v dotnet >/dev/null 2>&1 && echo yes)
bench:
	.ci/install-packages build test bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVERSION6_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target v6bench version6_dotnet_native
	$(BENCH_PIN) $(BENCH_BUILD)/bench/v6bench $(BENCH_ARGS)
	if [ "$$(uname -m)" = x86_64 ] && command -v objdump >/dev/null; then \
	  $(PACKAGE_PYTHON) bench/x86_loop_cost.py $(BENCH_BUILD)/bench/v6bench; fi
	$(BENCH_PIN) $(PACKAGE_PYTHON) bench/bindings.py python $(BENCH_BUILD)/python \
	  $$($(BENCH_BUILD)/bench/v6bench --list-kernels)
	$(BENCH_PIN) $(PACKAGE_PYTHON) bench/detection_rate.py $(BENCH_BUILD)/dotnet/native/libversion6.so
ifeq ($(BENCH_DOTNET),yes)
	DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet build bench/dotnet -c Release --nologo -v quiet \
	  --artifacts-path $(abspath $(BENCH_BUILD))/dotnet-bench \
	  -p:Version6NativeLinuxX64=$(abspath $(BENCH_BUILD))/dotnet/native/libversion6.so
	for kernel in $$($(BENCH_BUILD)/bench/v6bench --list-kernels); do \
	  VERSION6_KERNEL=$$kernel $(BENCH_PIN) dotnet $(BENCH_BUILD)/dotnet-bench/bin/BindingBench/release/BindingBench.dll . \
	    || exit 1; \
	done
else
	@echo "dotnet not found: the .NET part of the benchmark is left out"
endif

clean:
	rm -rf $(BUILD)

# Hostile input and portability. Each uses its own build folder and clang:
#   make test-sanitize  the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#                       (without the bigfile tests, whose memory cap cannot hold ASan's shadow)
#   make test-tsan      the concurrency tests under ThreadSanitizer
#   make test-shared    the whole suite against a shared library (hidden symbols), without the
#                       bigfile tests (memory bounds do not depend on how the library is linked)
#   make fuzz           each libFuzzer target (fuzz/CMakeLists.txt) for FUZZ_SECONDS, starting
#                       from fuzz/corpus/<target>/; a failing input is saved there as crash-* (or
#                       leak-*, timeout-*), and every build replays it from then on (the
#                       FuzzCorpus tests): commit it with the fix
#   make fuzz-long      the same for an hour each, for a person to run
CLANG_CMAKE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = init_fuzzer mapping_reader_fuzzer convert_fuzzer code_points_fuzzer unicode_decoder_fuzzer

.PHONY: test-sanitize test-tsan test-shared fuzz fuzz-long checks-packages

checks-packages:
	.ci/install-packages build test checks

test-sanitize: checks-packages
	cmake -S . -B $(BUILD)-asan $(CLANG_CMAKE) $(WARNINGS) "-DCMAKE_C_FLAGS=$(ASAN_FLAGS)" "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(ASAN_FLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(ASAN_FLAGS)"
	cmake --build $(BUILD)-asan -j $(JOBS)
	$(call ctest,$(BUILD)-asan,-j $(JOBS) -LE bigfile)

test-tsan: checks-packages
	cmake -S . -B $(BUILD)-tsan $(CLANG_CMAKE) $(WARNINGS) "-DCMAKE_CXX_FLAGS=$(TSAN_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(TSAN_FLAGS)"
	cmake --build $(BUILD)-tsan -j $(JOBS) --target version6_concurrency_tests
	$(call ctest,$(BUILD)-tsan,-j $(JOBS) -L concurrency)

test-shared: packages
	cmake -S . -B $(BUILD)-shared -DCMAKE_BUILD_TYPE=Release $(WARNINGS) -DBUILD_SHARED_LIBS=ON
	cmake --build $(BUILD)-shared -j $(JOBS)
	$(call ctest,$(BUILD)-shared,-j $(JOBS) -LE bigfile)

fuzz: checks-packages
	cmake -S . -B $(BUILD)-fuzz $(CLANG_CMAKE) $(WARNINGS) -DVERSION6_FUZZ=ON \
	  "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS) -fsanitize=fuzzer-no-link"
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$target && \
	  $(BUILD)-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=fuzz/corpus/$$target/ $(BUILD)-fuzz/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

fuzz-long:
	$(MAKE) fuzz FUZZ_SECONDS=3600

# The Python package's decode benchmark (python/bench/bench_decode.py) against Python's own ways,
# with the package installed into a virtual environment in $(BUILD)-python (the distribution's
# Python, as in the tests). BENCH_CPU pins it as for `make bench`.
PACKAGE_PYTHON ?= $(shell test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3)
.PHONY: bench-python
bench-python:
	.ci/install-packages build test
	$(if $(BENCH_CPU),taskset -c $(BENCH_CPU)) $(PACKAGE_PYTHON) tests/python/package.py bench $(BUILD)-python

# The Python package's estate benchmark (python/bench/bench_tree.py): a tree of files converted by
# convert_tree on one and on all CPUs, by version6.dask on a LocalCluster and by the command, outputs
# compared; BENCH_TREE_ARGS passes options (e.g. --files 2000).
BENCH_TREE_ARGS ?=
.PHONY: bench-python-tree
bench-python-tree: packages
	$(CONFIGURE_IF_NEW)
	cmake --build $(BUILD) -j $(JOBS) --target v6conv
	$(PACKAGE_PYTHON) tests/python/package.py bench-tree $(BUILD)-python --v6conv $(abspath $(BUILD))/cli/v6conv $(BENCH_TREE_ARGS)

# The .NET benchmark (dotnet/bench/, BenchmarkDotNet, about ten minutes): the .NET class's forms
# against .NET's code pages provider and a managed table loop, at 24 bytes to 64 MiB. Options go
# through DOTNET_BENCH_ARGS, e.g. DOTNET_BENCH_ARGS="--filter *Span*".
DOTNET_BENCH_ARGS ?=
.PHONY: bench-dotnet
bench-dotnet: build
	DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet run --project dotnet/bench/Velmo.Version6.Benchmarks -c Release \
	  --artifacts-path $(abspath $(BUILD))/dotnet/bench-artifacts \
	  -p:Version6NativeLinuxX64=$(abspath $(BUILD))/dotnet/native/libversion6.so \
	  -- --artifacts $(abspath $(BUILD))/dotnet/bench-results $(DOTNET_BENCH_ARGS)

# Other targets, each built in its own folder with GoogleTest built from source for it first
# (from GTEST_SOURCE, Debian's libgtest-dev) and the whole suite run:
#   make cross-aarch64  64-bit ARM Linux (NEON kernel), tests under qemu-aarch64;
#                       leaves $(BUILD)-aarch64/libversion6.so, and the .NET package's
#                       $(BUILD)-aarch64/dotnet/native/libversion6.so (libstdc++ linked in)
#   make cross-windows  64-bit Windows with MinGW-w64, tests under wine;
#                       leaves $(BUILD)-mingw/bin/version6.dll (runtimes linked in); then
#                       the command for Windows (cross-windows-cli, below)
#   make cross-i386     a plain -m32 build with clang (32-bit x86: AVX2 kernel); tests run under
#                       qemu-i386 with its AVX2 CPU (I386_EMULATOR), as not every 64-bit kernel
#                       runs 32-bit programs; I386_EMULATOR= runs them natively
# The cross builds are shared libraries, as packages ship them; the command (cli/) is left out of
# builds run under an emulator: its end-to-end tests start it as a child process, which the
# emulators cannot run. Wine can: the Windows command has a build of its own (cross-windows-cli). Under an emulator each test program is one CTest test
# (tests/CMakeLists.txt), and the bigfile tests (hundreds of megabytes of mapping file per case)
# are left out: they take many minutes there. The packages are the group "platforms" of
# .ci/debian-packages.
GTEST_SOURCE ?= /usr/src/googletest
MINGW_OBJDUMP ?= x86_64-w64-mingw32-objdump
MINGW_STRIP ?= x86_64-w64-mingw32-strip
PROJECT_VERSION = $(shell head -n 1 VERSION)
WINDOWS_DIST_NAME = v6conv-$(PROJECT_VERSION)-windows-x64
CROSS_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DVERSION6_BUILD_CLI=OFF -DBUILD_SHARED_LIBS=ON
# Debian's 32-bit libraries (libc6-dev-i386, lib32stdc++-12-dev) lack the kernel's asm/ headers,
# which gcc-multilib (in conflict with the AArch64 cross compiler) would link into /usr/include:
# they are taken from the 64-bit folder, whose headers serve both.
I386_FLAGS = -m32 -idirafter /usr/include/x86_64-linux-gnu
I386_EMULATOR ?= qemu-i386;-cpu;max
I386_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVERSION6_BUILD_CLI=$(if $(I386_EMULATOR),OFF,ON) \
  "-DCMAKE_C_FLAGS=$(I386_FLAGS)" "-DCMAKE_CXX_FLAGS=$(I386_FLAGS)" "-DCMAKE_CROSSCOMPILING_EMULATOR=$(I386_EMULATOR)"

# $(call googletest_for,folder,cmake options): GoogleTest built and installed in the folder.
define googletest_for
	cmake -S $(GTEST_SOURCE) -B $(1)/googletest $(2) -DBUILD_SHARED_LIBS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(CURDIR)/$(1)/googletest-install
	cmake --build $(1)/googletest -j $(JOBS) --target install
endef

# $(call build_with_googletest,folder,cmake options): GoogleTest first, then the project.
define build_with_googletest
	$(call googletest_for,$(1),$(2))
	cmake -S . -B $(1) $(2) $(WARNINGS) -DCMAKE_PREFIX_PATH=$(CURDIR)/$(1)/googletest-install
	cmake --build $(1) -j $(JOBS)
endef

.PHONY: cross-aarch64 cross-windows cross-i386 platforms-packages

platforms-packages:
	.ci/install-packages build test platforms

cross-aarch64: platforms-packages
	$(call build_with_googletest,$(BUILD)-aarch64,$(CROSS_OPTIONS) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/aarch64-linux-gnu.cmake)
	$(call ctest,$(BUILD)-aarch64,-j $(JOBS) -LE bigfile)

MINGW_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/x86_64-w64-mingw32.cmake
WINE_ENVIRONMENT = WINEDEBUG=-all WINEPREFIX=$(CURDIR)/$(BUILD)-mingw/wine
# The prefix made once before the tests: wine processes started side by side on a prefix that
# does not exist yet race to make it, and the losers fail.
WINE_PREFIX_READY = $(WINE_ENVIRONMENT) wineboot --init && $(WINE_ENVIRONMENT) wineserver --wait

cross-windows: platforms-packages
	$(call build_with_googletest,$(BUILD)-mingw,$(CROSS_OPTIONS) $(MINGW_TOOLCHAIN) \
	  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/$(BUILD)-mingw/bin)
	$(WINE_PREFIX_READY)
	$(WINE_ENVIRONMENT) $(call ctest,$(BUILD)-mingw,-j $(JOBS) -LE bigfile)
	$(MAKE) cross-windows-cli

# The command for Windows: $(BUILD)-mingw-cli/bin/v6conv.exe, the library and the C and C++
# runtimes linked in (no DLLs beyond Windows' own), and its tests (tests/cli/windows/ and the
# parts' tests) under wine, the console tests on a terminal that `script` (Debian's essential
# bsdutils) lends wine. GoogleTest comes from $(BUILD)-mingw, as cross-windows builds it.
#   make dist-windows  $(BUILD)-mingw-cli/v6conv-<version>-windows-x64.zip: v6conv.exe, the
#                      README, docs/windows.md, the manual page as plain text (v6conv.txt,
#                      ASCII, rendered by groff) and the license file where there is one
WINDOWS_CLI_BUILD = $(BUILD)-mingw-cli
WINDOWS_CLI_TESTS = v6conv_windows_tests
.PHONY: windows-cli cross-windows-cli dist-windows
windows-cli: platforms-packages
	$(call googletest_for,$(BUILD)-mingw,-DCMAKE_BUILD_TYPE=Release $(MINGW_TOOLCHAIN))
	cmake -S . -B $(WINDOWS_CLI_BUILD) -DCMAKE_BUILD_TYPE=Release $(WARNINGS) $(MINGW_TOOLCHAIN) \
	  -DCMAKE_PREFIX_PATH=$(CURDIR)/$(BUILD)-mingw/googletest-install \
	  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/$(WINDOWS_CLI_BUILD)/bin
	cmake --build $(WINDOWS_CLI_BUILD) -j $(JOBS) --target v6conv $(WINDOWS_CLI_TESTS)

cross-windows-cli: windows-cli
	$(WINE_PREFIX_READY)
	$(WINE_ENVIRONMENT) $(call ctest,$(WINDOWS_CLI_BUILD),-R '^v6conv_windows_')

dist-windows: windows-cli
	@if $(MINGW_OBJDUMP) -p $(WINDOWS_CLI_BUILD)/bin/v6conv.exe | grep 'DLL Name' | \
	  grep -viE 'DLL Name: (kernel32|msvcrt|shell32)\.dll'; then \
	  echo "v6conv.exe needs a DLL that Windows does not have (above)"; exit 1; fi
	rm -rf $(WINDOWS_CLI_BUILD)/dist && mkdir -p $(WINDOWS_CLI_BUILD)/dist/$(WINDOWS_DIST_NAME)
	cp $(WINDOWS_CLI_BUILD)/bin/v6conv.exe README.md docs/windows.md $(wildcard LICENSE*) \
	  $(WINDOWS_CLI_BUILD)/dist/$(WINDOWS_DIST_NAME)/
	GROFF_NO_SGR=1 groff -Tascii -mandoc -rcR=1 -P-cbou docs/v6conv.1 > $(WINDOWS_CLI_BUILD)/dist/$(WINDOWS_DIST_NAME)/v6conv.txt
	$(MINGW_STRIP) $(WINDOWS_CLI_BUILD)/dist/$(WINDOWS_DIST_NAME)/v6conv.exe
	rm -f $(WINDOWS_CLI_BUILD)/$(WINDOWS_DIST_NAME).zip
	cd $(WINDOWS_CLI_BUILD)/dist && zip -q -r ../$(WINDOWS_DIST_NAME).zip $(WINDOWS_DIST_NAME)
	@echo "$(WINDOWS_CLI_BUILD)/$(WINDOWS_DIST_NAME).zip"

cross-i386: platforms-packages
	$(call build_with_googletest,$(BUILD)-i386,$(I386_OPTIONS))
	$(call ctest,$(BUILD)-i386,-j $(JOBS) $(if $(I386_EMULATOR),-LE bigfile))

# The .NET package's libversion6.so on an older glibc than the build machine's: a C program
# loads it with dlopen and converts the sample in a root file system of Debian bullseye
# (glibc 2.31, the oldest release the Debian mirror serves), which debootstrap builds once into
# $(BUILD)/old-glibc (one to two minutes; later runs take seconds). Needs root and the mirror;
# says SKIPPED where it cannot run. RELEASE=... tries another release.
#   make test-old-glibc        the library of $(BUILD), in a chroot
#   make test-old-glibc-arm64  the linux-arm64 library of `make cross-aarch64` (which must have
#                              run), under qemu-aarch64 with the release's loader and libraries
OLD_GLIBC_TEST = tests/glibc_floor/old-glibc-load-test.sh
.PHONY: test-old-glibc test-old-glibc-arm64
test-old-glibc:
	.ci/install-packages build old-glibc
	$(CONFIGURE_IF_NEW)
	cmake --build $(BUILD) -j $(JOBS) --target version6_dotnet_native
	$(OLD_GLIBC_TEST) $(BUILD)/dotnet/native/libversion6.so . $(BUILD)/old-glibc

test-old-glibc-arm64:
	.ci/install-packages old-glibc platforms
	$(OLD_GLIBC_TEST) $(BUILD)-aarch64/dotnet/native/libversion6.so . $(BUILD)/old-glibc arm64

# The .NET package with the native libraries of all three platforms (linux-x64 from $(BUILD),
# win-x64 and linux-arm64 from the cross builds, which must have run):
#   make package-dotnet        packs it into $(BUILD)/dotnet/package/Velmo.Version6.<version>.nupkg,
#                              ready to copy into a feed, after checking its parts, metadata,
#                              embedded symbols, a reproducible assembly (two clones of the commit),
#                              the build-time runtime check and the consumer on the sample
#   make test-dotnet-runtimes  the same, then the .NET tests published self-contained against that
#                              package and run on linux-x64, under wine on win-x64 and under
#                              qemu-aarch64 on linux-arm64 (docs/platforms.md)
DOTNET_NATIVE_WIN_X64 = $(CURDIR)/$(BUILD)-mingw/bin/version6.dll
DOTNET_NATIVE_LINUX_ARM64 = $(CURDIR)/$(BUILD)-aarch64/dotnet/native/libversion6.so
.PHONY: package-dotnet test-dotnet-runtimes dotnet-natives
dotnet-natives: build
	@test -f $(DOTNET_NATIVE_WIN_X64) || { echo "$(DOTNET_NATIVE_WIN_X64) is missing: run make cross-windows first" >&2; exit 1; }
	@test -f $(DOTNET_NATIVE_LINUX_ARM64) || { echo "$(DOTNET_NATIVE_LINUX_ARM64) is missing: run make cross-aarch64 first" >&2; exit 1; }
	cmake -S . -B $(BUILD) -DVERSION6_DOTNET_NATIVE_WIN_X64=$(DOTNET_NATIVE_WIN_X64) \
	  -DVERSION6_DOTNET_NATIVE_LINUX_ARM64=$(DOTNET_NATIVE_LINUX_ARM64)

package-dotnet: dotnet-natives
	ctest --test-dir $(BUILD) --output-on-failure -R '^DotNet\.Package'

# The runs need the package, which ctest makes first (DotNet.Package).
test-dotnet-runtimes: dotnet-natives platforms-packages
	ctest --test-dir $(BUILD) --output-on-failure -j 3 -R '^DotNet\.Runtime\.'

# Release artifacts. Needs root and the Debian mirror (debootstrap; see docs/install.md).
#   make dist       every artifact of the release, from the committed sources, into $(DIST) with
#                   its SHA256SUMS: the Windows zip (dist-windows), the NuGet package
#                   (package-dotnet, with the win-x64 and linux-arm64 libraries built here), the
#                   Debian packages and tarballs of amd64 and arm64 (packaging/linux-packages.sh)
#                   and the Python wheel for CPython 3.11 on Linux x86_64
#   make test-dist  each of them as a user meets it (tests/dist/test-dist.sh: apt-get and dpkg -r
#                   in Debian bullseye and bookworm roots, arm64 under qemu-aarch64, lintian, the
#                   wheel in a plain virtual environment), then the .debs and tarballs built twice
#                   from two clones of the commit, which must be byte-identical
# Each builds in $(DIST_BUILD)-*; the Debian root file systems are built once into $(DIST_TEST)/roots.
DIST ?= dist
DIST_BUILD = $(BUILD)-dist
DIST_TEST = $(abspath $(BUILD))/dist-test
DIST_ARM64_ROOT = $(DIST_TEST)/roots/bullseye-arm64
LINUX_PACKAGES = packaging/linux-packages.sh
.PHONY: dist dist-packages dist-natives dist-linux dist-python test-dist
dist-packages:
	.ci/install-packages build test platforms dist

# The .NET package's win-x64 and linux-arm64 libraries, without the cross builds' tests.
dist-natives: dist-packages
	cmake -S . -B $(DIST_BUILD)-mingw $(CROSS_OPTIONS) $(MINGW_TOOLCHAIN) -DBUILD_TESTING=OFF \
	  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/$(DIST_BUILD)-mingw/bin
	cmake --build $(DIST_BUILD)-mingw -j $(JOBS) --target version6
	cmake -S . -B $(DIST_BUILD)-aarch64 $(CROSS_OPTIONS) -DBUILD_TESTING=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/aarch64-linux-gnu.cmake
	cmake --build $(DIST_BUILD)-aarch64 -j $(JOBS) --target version6_dotnet_native

dist-linux: dist-packages
	tests/glibc_floor/debian-root.sh $(DIST_ARM64_ROOT) bullseye arm64
	JOBS=$(JOBS) $(LINUX_PACKAGES) . $(DIST_BUILD)-amd64 amd64 $(DIST)
	JOBS=$(JOBS) $(LINUX_PACKAGES) . $(DIST_BUILD)-arm64 arm64 $(DIST) $(DIST_ARM64_ROOT)

# Offline, with Debian's setuptools and wheel (seen from a virtual environment of the
# distribution's Python), the build's files in $(DIST_BUILD)-python.
DIST_PYTHON_BUILD = $(abspath $(DIST_BUILD))-python
dist-python: dist-packages
	rm -rf $(DIST_PYTHON_BUILD) && mkdir -p $(DIST_PYTHON_BUILD)
	$(PACKAGE_PYTHON) -m venv --system-site-packages $(DIST_PYTHON_BUILD)/venv
	printf '[build]\nbuild_base = %s/build\n[egg_info]\negg_base = %s\n' $(DIST_PYTHON_BUILD) $(DIST_PYTHON_BUILD) \
	  >$(DIST_PYTHON_BUILD)/setup-build.cfg
	DIST_EXTRA_CONFIG=$(DIST_PYTHON_BUILD)/setup-build.cfg CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) \
	  $(DIST_PYTHON_BUILD)/venv/bin/python -m pip wheel -q --no-build-isolation --no-index --no-deps -w $(DIST) ./python

dist:
	@git diff --quiet HEAD || echo "warning: the working tree differs from the commit; the release holds the differences"
	rm -rf $(DIST) && mkdir -p $(DIST)
	$(MAKE) dist-windows
	cp $(WINDOWS_CLI_BUILD)/$(WINDOWS_DIST_NAME).zip $(DIST)/
	$(MAKE) dist-natives
	$(MAKE) package-dotnet DOTNET_NATIVE_WIN_X64=$(CURDIR)/$(DIST_BUILD)-mingw/bin/version6.dll \
	  DOTNET_NATIVE_LINUX_ARM64=$(CURDIR)/$(DIST_BUILD)-aarch64/dotnet/native/libversion6.so
	cp $(BUILD)/dotnet/package/Velmo.Version6.$(PROJECT_VERSION).nupkg $(DIST)/
	$(MAKE) dist-linux dist-python
	cd $(DIST) && sha256sum $$(ls | grep -vx SHA256SUMS) >SHA256SUMS
	@cat $(DIST)/SHA256SUMS

# The reproducibility check clones the commit twice (the working tree's changes are not in it).
DIST_REPRODUCIBLE = $(abspath $(BUILD))/dist-reproducible
test-dist: dist-packages
	.ci/install-packages old-glibc
	PYTHON=$(PACKAGE_PYTHON) tests/dist/test-dist.sh . $(DIST) $(DIST_TEST)
	JOBS=$(JOBS) tests/dist/reproducible.sh . $(DIST_REPRODUCIBLE) $(DIST_ARM64_ROOT)
