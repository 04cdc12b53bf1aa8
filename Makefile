# The project's two everyday commands:
#   make demo   builds what the demo runs (the package, its outside stand-ins and printhost,
#               not the tests) and prints a picture through the driver package
#   make build  builds what the README's commands run (as make demo does)
#   make test   builds everything and runs the test suites
# Both install the Debian packages the build needs when they are missing.
#   make install [PREFIX=DIR]   puts printhost on your PATH: DIR/bin/printhost, with the built
#                               package in DIR/lib/printhost (PREFIX defaults to ~/.local)

BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= $(HOME)/.local

PACKAGES = g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev \
           libbenchmark-dev libsqlite3-dev libfreetype-dev fonts-dejavu-core \
           libpng-dev zlib1g-dev libjpeg-dev libexif-dev libpixman-1-dev libcli11-dev \
           libjpeg-turbo-progs

.PHONY: all deps build build-asan test test-asan demo bench clean install FORCE

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing >/dev/null; \
	fi

# The CMAKE_ARGS the build folder was configured with; rewritten (and so re-configuring the
# build) only when they change.
$(BUILD)/cmake-args.txt: FORCE
	@mkdir -p $(BUILD)
	@printf '%s\n' '$(subst ','\'',$(CMAKE_ARGS))' > $@.new; \
	if cmp -s $@.new $@; then rm -f $@.new; else mv $@.new $@; fi

$(BUILD)/build.ninja: $(BUILD)/cmake-args.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)
	@touch $@

# What the README's commands run: the package, its outside stand-ins and printhost.
build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target demo_programs

# Everything, the test programs included, then the test suites.
test: build
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The sanitizer build, with clang: its AddressSanitizer puts no red zones around the records
# of UndefinedBehaviorSanitizer's checks (GCC's does, making them four times larger: data
# that every process of the suite relocates at start and scans for leaks at exit), and its
# UndefinedBehaviorSanitizer also checks calls through pointers of another function type.
# The code under test is compiled at -O1, as AddressSanitizer advises; test code stays at -O0.
ASAN_PACKAGES = clang libclang-rt-dev
ASAN_FLAGS    = -g -O1

build-asan: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(ASAN_PACKAGES)"
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="$(ASAN_FLAGS)" -DCMAKE_CXX_FLAGS_DEBUG="$(ASAN_FLAGS)" \
	  -DRT_SANITIZE=address,undefined $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"
	@echo "printhost is in $(PREFIX)/bin (the package it installs into machines: $(PREFIX)/lib/printhost)"

demo: build
	@sh tools/demo.sh $(BUILD)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DRT_BUILD_TESTS=OFF -DRT_BUILD_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@set -e; for b in $(BENCH_BUILD)/bin/bench_* $(BENCH_BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

# Fuzzing: builds the fuzz targets with clang and libFuzzer in $(FUZZ_BUILD) and runs each
# for FUZZ_SECONDS (all targets, or those named in FUZZ_TARGETS); fails on any finding.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_TARGETS  ?=
FUZZ_PACKAGES  = clang libclang-rt-dev llvm

.PHONY: fuzz
fuzz: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_BUILD_TESTS=OFF -DRT_BUILD_FUZZ=ON -DRT_SANITIZE=address,undefined \
	  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	sh fuzz/run.sh $(FUZZ_BUILD) $(BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)
