# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test asan tsan bench bench-report clean

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Starts with the simulated Tanq-B interface unless the caller chose one.
run: build
	@GALVORA_SIMULATE=$${GALVORA_SIMULATE-tanq-b} bash tools/run.sh $(BUILD)/galvora $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@$(MAKE) --no-print-directory asan

# The heap and the file formats once more under AddressSanitizer, with the
# heap placing each block so that an overrun hits a poisoned byte.
asan: setup
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGALVORA_ASAN=ON -DGALVORA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS) --target tests_core
	@cd $(BUILD)-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp ctest --output-on-failure -j $(JOBS) -L core --timeout 300

# The AD/DA layer and its polling thread under ThreadSanitizer.
tsan: setup
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALVORA_TSAN=ON -DGALVORA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target tests_daq
	@cd $(BUILD)-tsan && ctest --output-on-failure -j $(JOBS) -L daq --timeout 300

bench: build
	@for b in $(BUILD)/bench/bench_*; do $$b; done

# Every benchmark briefly, then one table of each against its reference.
# FFTW's MEASURE plans are kept as wisdom in the build folder.
bench-report: build
	@GALVORA_FFTW_WISDOM=$(CURDIR)/$(BUILD)/fftw.wisdom python3 tools/bench_report.py $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
