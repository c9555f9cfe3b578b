# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what is missing, configures and builds first.

# A configuration of CMakePresets.json (default, sanitize, clang), in its
# folder: build, or build-PRESET. BUILD_DIR, BUILD_TYPE and CMAKE_FLAGS
# (-DNAME=VALUE...) change what the preset says.
PRESET     ?= default
BUILD_DIR  ?= $(if $(filter default,$(PRESET)),build,build-$(PRESET))
BUILD_TYPE ?=
CMAKE_FLAGS ?=
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build test run bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . --preset $(PRESET) -B $(BUILD_DIR) $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
	  $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Sanitizer settings take effect only in a build made with -DCA3_SANITIZE=ON
# (the sanitize preset).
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

# A Debian package, ca3_VERSION_ARCH.deb in $(BUILD_DIR), from a Release
# build of the program alone (the package preset) in
# $(BUILD_DIR)/package-build. The time of
# every file it holds is the last commit's, so that one commit always gives
# the same package, byte for byte; outside a git checkout, the time of the
# changelog's newest entry.
PACKAGE_BUILD_DIR = $(BUILD_DIR)/package-build
SOURCE_DATE_EPOCH ?= $(shell git -C "$(CURDIR)" log -1 --format=%ct 2>/dev/null || \
  date -d "$$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)

package: export SOURCE_DATE_EPOCH := $(SOURCE_DATE_EPOCH)
package: deps
	@cmake -S . --preset package -B $(PACKAGE_BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS) >$(PACKAGE_BUILD_DIR)/build.log 2>&1 || \
	  { cat $(PACKAGE_BUILD_DIR)/build.log; exit 1; }
	@cd $(PACKAGE_BUILD_DIR) && cpack -G DEB -B "$(abspath $(BUILD_DIR))" >cpack.log 2>&1 || \
	  { cat cpack.log; exit 1; }
	@grep -F 'package:' $(PACKAGE_BUILD_DIR)/cpack.log

clean:
	@rm -rf $(BUILD_DIR)
