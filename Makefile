# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what is missing, configures and builds first.

BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Sanitizer settings take effect only in a build made with -DCA3_SANITIZE=ON.
export LSAN_OPTIONS  ?= suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The viewer alone, built without a word unless the build fails (its output
# is kept in $(BUILD_DIR)/run-build.log).
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ca3 >$(BUILD_DIR)/run-build.log 2>&1 || \
	  { cat $(BUILD_DIR)/run-build.log; exit 1; }
	@$(BUILD_DIR)/app/ca3

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
