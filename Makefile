# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test test-whole asan asan-all tsan fuzz bench bench-report clean

# The package check passes once per machine (tools/setup.sh keeps a stamp).
setup:
	@bash tools/setup.sh

# CMake runs here only for a build folder it has not set up yet; after that
# the build itself runs it again when a CMake file changed, and its check of
# the source folders (CONFIGURE_DEPENDS) when a source came or went.
configure: setup
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Starts with the simulated Tanq-B interface unless the caller chose one, in
# the run folder under the build folder, which keeps its configuration file
# and stimulus pool between runs. A run folder without a configuration gets
# one for the simulated Stato P1 on the Tanq-B, or for the interface and
# head that GALVORA_SIMULATE and GALVORA_HEAD name (each pair has a run
# folder of its own), with a stimulus pool whose sequence steps the head's
# stimulus output and samples both its monitor inputs. A ".set" named in
# ARGS is started instead of the run folder's. With GALVORA_SIMULATE_SECM=1
# the run folder (its name ends in "-secm") has the microscope switched on
# and the simulated microscope's "Tipmira.config"; with GALVORA_BATCH=1 (name
# ending in "-batch") batch control is on, a polling receiver whose files
# "VxNBatch.In" and "VxNBatch.Out" lie in the run folder (batch/README.md,
# tools/batch_client.py). The interface's model cell
# carries the redox couple unless GALVORA_CELL names another cell.
# Only the program and the tool that writes the run folder's configuration
# are built (the tests and benchmarks are left to `make test` and `make
# bench`), so that with nothing changed the program starts at once.
RUN_DIR = $(BUILD)/run$(if $(GALVORA_SIMULATE),-$(GALVORA_SIMULATE))$(if $(GALVORA_HEAD),-$(GALVORA_HEAD))$(if $(filter 1,$(GALVORA_SIMULATE_SECM)),-secm)$(if $(filter 1,$(GALVORA_BATCH)),-batch)
RUN_TARGETS = galvora galvora_run_config
run: configure
	@echo "make run: building $(RUN_TARGETS)"
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@mkdir -p $(RUN_DIR)
	@$(BUILD)/galvora_run_config $(CURDIR)/$(RUN_DIR)
	@GALVORA_SIMULATE=$${GALVORA_SIMULATE-tanq-b} GALVORA_CELL=$${GALVORA_CELL-couple} bash tools/run.sh $(BUILD)/galvora \
		$(if $(filter %.set,$(ARGS)),,$(CURDIR)/$(RUN_DIR)/Galvora.set) $(ARGS)

# Everything is built, the benchmarks too: a test runs each benchmark once
# (bench/CheckBenchmarks.py), so that a broken one fails here. The test
# folders whose binaries pass run whole, their tests shuffled with a
# printed seed (SEED=n replays the order): each runs in one process, so a
# test that depends on what another left behind fails, and a process per
# test is saved. The other folders' tests still run one process each through
# ctest, until their binaries pass whole too (`make test-whole` shows them);
# `ctest -R` runs single tests by hand.
WHOLE_TESTS = acquisition amplifier amplifier_calibration amplifier_front amplifier_selftest analysis analysis_window batch config config_window control core daq daq_devices datafile dialogs display editor_session export iocontrol lockin loxard measure method_window methods numerics pgf_editor photometry platform pot_window protocol_editor protocols records replay secm_control secm_instrument secm_scan serial_io shell solutions state stato_k stato_l stato_p text tracewin window
empty :=
space := $(empty) $(empty)
test: configure
	@cmake --build $(BUILD) -j $(JOBS) --target all benchmarks
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE '^($(subst $(space),|,$(WHOLE_TESTS)))$$'
	@ONLY="$(addprefix tests_,$(WHOLE_TESTS))" bash tools/run-whole.sh $(BUILD) $(SEED)
	@if [ $(JOBS) -gt 2 ]; then $(MAKE) --no-print-directory asan; else \
		echo "The sanitizer pass (make asan) is left out on $(JOBS) cores: with its own build it would take the test run past 45 minutes."; fi

# Every test binary runs whole, its tests in an order shuffled with a seed
# that is printed (SEED=n replays it), so that a test that depends on what
# another left behind fails.
test-whole: build
	@bash tools/run-whole.sh $(BUILD) $(SEED)

# The tests of the lower folders once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, with leak checking on and the heap placing each
# block so that an overrun hits a poisoned byte. Only what outside libraries
# keep until the process ends is suppressed (tools/lsan.supp). `make test`
# runs this pass on machines of more than 2 cores: on 2 cores the normal
# build and tests alone take about 45 minutes, and this pass with its own
# build about 20 more. The folders are those whose sanitized build and tests
# fit beside them on 8 cores; a sanitized test costs a process of its own
# (about 1 s on 8 idle cores), so the many tests of the folders above them,
# and the libraries they need built a second time, are left to
# `make asan-all`, which runs every folder, the program included.
ASAN_FOLDERS = platform core loxard daq state window dialogs daq_devices serial_io text records measure
# Folders whose sanitized binaries pass whole run in one process each, their
# tests shuffled with the printed seed, which spares the process a test:
# amplifier, config and datafile (the first two libraries add about a quarter to the
# sanitized build of the folders above; their tests take about 5 and 2
# minutes whole, side by side, on a loaded machine; datafile under a minute).
ASAN_WHOLE_FOLDERS = amplifier config datafile
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SANITIZE_CONFIGURE = cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGALVORA_ASAN=ON \
	-DGALVORA_BENCH=OFF >/dev/null
empty :=
space := $(empty) $(empty)
asan: setup
	@$(SANITIZE_CONFIGURE)
	@cmake --build $(BUILD)-asan -j $(JOBS) --target $(addprefix tests_,$(ASAN_FOLDERS) $(ASAN_WHOLE_FOLDERS))
	@cd $(BUILD)-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 300 \
		-L '^($(subst $(space),|,$(ASAN_FOLDERS)))$$'
	@$(SANITIZE_ENV) ONLY="$(addprefix tests_,$(ASAN_WHOLE_FOLDERS))" bash tools/run-whole.sh $(BUILD)-asan $(SEED)

# A test may take up to 30 minutes here: the walks of the whole program
# through every menu item and every window (tests/shell) take 10 to 15
# minutes under the sanitizers on a loaded machine, most of it in the
# Notebook's scrolling for every line of the help menu's long item lists.
asan-all: setup
	@$(SANITIZE_CONFIGURE)
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1800

# The folders whose threads meet under ThreadSanitizer: the whole-file saves
# and their writer threads (core, and the pictures in window), the AD/DA layer and
# its polling thread, the simulated Loxar D, the sweep runner and the Stato L
# with its simulated instrument's serial thread, each binary whole and
# shuffled.
TSAN_FOLDERS = core window daq loxard acquisition stato_l
tsan: setup
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALVORA_TSAN=ON -DGALVORA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target $(addprefix tests_,$(TSAN_FOLDERS))
	@ONLY="$(addprefix tests_,$(TSAN_FOLDERS))" bash tools/run-whole.sh $(BUILD)-tsan $(SEED)

# Every reader's fuzz target (tests/fuzz/*Fuzz.cpp) built with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# $(BUILD)-fuzz, then each run for FUZZ_SECONDS seconds; a finding fails.
FUZZ_SECONDS ?= 60
fuzz:
	@bash tools/setup.sh fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) FUZZ_BUILD=$(BUILD)-fuzz bash tools/fuzz-all.sh

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do $$b; done

# Every benchmark briefly, then one table of each against its reference.
# FFTW's MEASURE plans are kept as wisdom in the build folder.
bench-report: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@GALVORA_FFTW_WISDOM=$(CURDIR)/$(BUILD)/fftw.wisdom python3 tools/bench_report.py $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
