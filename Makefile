# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
ROBOT_ROOT ?= $(CURDIR)/run-root
PORTS_LOCK ?= /tmp/robot-tests.lock

.PHONY: deps configure build test run bench fresh-check clean test-thread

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

# Slow: clones the committed tree into a temporary folder and checks that
# `make run` there starts robotctl, answers a command line and exits 0.
fresh-check: deps
	@ROBOT_PORTS_LOCK=$(PORTS_LOCK) python3 scripts/fresh_check.py

# ThreadSanitizer over the whole suite, built into its own folder. The first
# report stops the test that shows it; the suppressions name library internals
# only. The port tests take the ports lock that other runs on this machine share.
TSAN_BUILD ?= build-tsan
TSAN_OPTIONS_ALL = halt_on_error=1 second_deadlock_stack=1 \
  suppressions=$(CURDIR)/scripts/tsan.supp

test-thread: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROBOT_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -E '/porttests/'
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" \
	  flock $(PORTS_LOCK) ctest --output-on-failure --timeout 600 -R '/porttests/'

clean:
	rm -rf $(BUILD) $(TSAN_BUILD)
