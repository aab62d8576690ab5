# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
ROBOT_ROOT ?= $(CURDIR)/run-root
PORTS_LOCK ?= /tmp/robot-tests.lock
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60

.PHONY: deps configure build test run bench fuzz fuzz-ci fresh-check clean

deps:
	@scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: build
	@ROBOT_ROOT=$(ROBOT_ROOT) scripts/run.sh $(BUILD)

# The command-path benchmark runs robotctl on the fixed ports: it takes the
# ports lock that the port tests share.
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks robotctl
	@for b in $(BUILD)/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  case "$$b" in *_cmdpath_bench) flock $(PORTS_LOCK) "$$b";; *) "$$b";; esac; \
	done

# The fuzz programs of fuzz/, built with clang and the sanitizers into their
# own folder, each run for FUZZ_TIME seconds (CI: `make fuzz-ci`, 10 s each).
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROBOT_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_programs
	@scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME)

fuzz-ci:
	@$(MAKE) --no-print-directory fuzz FUZZ_TIME=10

# Slow: clones the committed tree into a temporary folder and checks that
# `make run` there starts robotctl, answers a command line and exits 0.
fresh-check: deps
	@ROBOT_PORTS_LOCK=$(PORTS_LOCK) python3 scripts/fresh_check.py

clean:
	rm -rf $(BUILD)
