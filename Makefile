# The README's commands. Each one installs what is missing, then builds.
BUILD ?= build
TYPE  ?= RelWithDebInfo
JOBS  ?= $(shell nproc)

.PHONY: all setup build run test asan clean bench fuzz deb install

all: build

setup:
	@./scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_EXTRA) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/glymora

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

asan:
	@$(MAKE) test BUILD=build-asan TYPE=Debug CMAKE_EXTRA=-DGLYMORA_SANITIZE=ON

clean:
	rm -rf $(BUILD) build-asan build-deb

# A Debian package (build-deb/glymora_VERSION_ARCH.deb); its dependencies come from the binaries.
deb:
	@GLYMORA_SETUP_EXTRA="dpkg-dev file" ./scripts/setup.sh
	@cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DGLYMORA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build build-deb -j $(JOBS)
	@cd build-deb && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/build-deb/glymora_*.deb

# Installs into PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Benchmarks: an optimised build of its own, data from a fixed seed, one table of results.
bench:
	@GLYMORA_SETUP_EXTRA="libbenchmark-dev time" ./scripts/setup.sh
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
	  -DGLYMORA_BENCH=ON -DGLYMORA_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target glymora-bench glymora-bench-data glymora-cli \
	  >build-bench/build.log 2>&1 || { cat build-bench/build.log; exit 1; }
	@./bench/run.sh build-bench

# Fuzzing: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer; each target
# runs FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	@GLYMORA_SETUP_EXTRA="clang libclang-rt-14-dev" ./scripts/setup.sh
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DGLYMORA_FUZZ=ON -DGLYMORA_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target glymora-fuzz \
	  >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }
	@./tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)
