# The README's commands. Each one installs what is missing, then builds.
BUILD ?= build
TYPE  ?= RelWithDebInfo
JOBS  ?= $(shell nproc)

.PHONY: all setup build run test asan clean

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
	rm -rf $(BUILD) build-asan
