# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
ROBOT_ROOT ?= $(CURDIR)/run-root

.PHONY: deps configure build test run bench fresh-check clean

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

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

# Slow: clones the committed tree into a temporary folder and checks that
# `make run` there starts robotctl, answers a command line and exits 0.
fresh-check: deps
	@python3 scripts/fresh_check.py

clean:
	rm -rf $(BUILD)
