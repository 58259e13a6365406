# Thin wrapper over CMake + Ninja.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 180
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build run test test-release test-asan tsan bench clean fuzz-build fuzz fuzz-smoke \
        seed-families tool install

all: build

build:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The tool alone: no GoogleTest, test or fuzz programs needed.
tool:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target drav

# Installs what the build lacks (as root or through sudo), builds the tool, runs the example.
run:
	scripts/install-deps.sh build
	@$(MAKE) --no-print-directory tool
	$(BUILD)/drav examples/dwv.fa examples/vdv1.fa

# The tool, its manual page, libdrav with include/drav/drav.h, its CMake package and pkg-config
# file, and the Python module where pybind11 is found.
install:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The whole suite: release, ASan+UBSan, ThreadSanitizer on the pipeline, short fuzz runs;
# installs what the tests lack first.
test:
	scripts/install-deps.sh test
	@$(MAKE) --no-print-directory test-release test-asan tsan fuzz-smoke

test-release:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAV_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDRAV_SANITIZE=address,undefined -DDRAV_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer on the whole pipeline and on one index searched from many threads through
# the public API (see fuzz/tsan.sh).
tsan:
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAV_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target drav gen_pair \
	  $$(grep -q 'build test_api:' $(TSAN_BUILD)/build.ninja && echo test_api)
	fuzz/tsan.sh $(TSAN_BUILD)

# libFuzzer targets (clang): `make fuzz` runs each for FUZZ_TIME seconds, `make fuzz-smoke` for 30.
fuzz-build:
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DDRAV_FUZZ=ON -DDRAV_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME)

fuzz-smoke: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) 30

# Redesigns the named seed families (about half a minute) into the committed tables; the build
# never runs it.
seed-families: build
	./$(BUILD)/tools/seed_design/seed_design families src/seeds/seed_families.inc tools/seed_design/families.tsv

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
