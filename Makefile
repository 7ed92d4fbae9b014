# Entry points: `make run` starts the game, `make test` checks the format, then builds and runs
# every test twice: with sanitizers, and in Release.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/test
RELEASE_DIR := build/release
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: deps run test bench build release install fuzz format format-check clean

deps:
	@bash deps/install.sh

$(RELEASE_DIR)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

$(DEBUG_DIR)/CMakeCache.txt:
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DZORVANE_SANITIZE=ON $(CMAKE_FLAGS)

release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j$(JOBS)

build: deps $(DEBUG_DIR)/CMakeCache.txt
	cmake --build $(DEBUG_DIR) -j$(JOBS)

run: release
	./$(RELEASE_DIR)/zorvane $(ARGS)

# The benchmarks are built too, so that they never fall behind the code they measure.
test: format-check build release
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target benches
	cd $(DEBUG_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 300
	cd $(RELEASE_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 300

# `make install PREFIX=DIR` (DESTDIR=... stages it for a package).
install: release
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j$(JOBS)
	cmake --install $(RELEASE_DIR)

bench: release
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target benches
	bash bench/run.sh $(RELEASE_DIR)

fuzz: deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZORVANE_FUZZ=ON
	cmake --build build/fuzz -j$(JOBS) --target fuzzers

SOURCES = find src server tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	$(SOURCES) | xargs -0 clang-format -i

format-check:
	$(SOURCES) | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf build
