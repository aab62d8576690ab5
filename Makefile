# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
ROBOT_ROOT ?= $(CURDIR)/run-root
PORTS_LOCK ?= /tmp/robot-tests.lock
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
# A clone in any folder hits the compiler cache of a build elsewhere: paths
# inside the tree are hashed relative to it, those outside it (the system's
# headers) as they are. A base of "/" made every path relative, the system's
# headers too, so a clone at another folder depth missed the whole cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# Room for the four builds of one tree (plain, address, thread, fuzz), so
# that the last of them does not evict the first.
export CCACHE_MAXSIZE ?= 20G

# The jobs CTest runs at once, as the build's configuration counted them
# (test_jobs.txt of the build folder: twice the CPUs on four or fewer).
TEST_JOBS = $$(cat test_jobs.txt 2>/dev/null || echo $(JOBS))
# The two pools of jobs of a checked build on few CPUs (test_resources.json:
# the tests' own and those of the unit-test programs at idle priority).
TEST_RESOURCES = $$(test -f test_resources.json && echo --resource-spec-file test_resources.json)

# Runs a command in network and IPC namespaces of its own where the kernel
# grants them, else under the ports lock that other runs on this machine share.
NAMESPACES = $$($(BUILD)/isolated_run --probe 2>/dev/null && echo $(BUILD)/isolated_run)
ISOLATE = $$($(BUILD)/isolated_run --probe 2>/dev/null && echo $(BUILD)/isolated_run || echo flock $(PORTS_LOCK))

.PHONY: deps configure build build-run build-cell test test-sanitize test-thread test-thread-ci run run-cell bench soak fuzz fuzz-ci fresh-check clean \
	sanitize-build thread-ci-build fuzz-build \
	closed-form closed-form-check natural-freq teach-params lookahead-property

deps:
	@scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROBOT_WERROR=ON >/dev/null

# Every benchmark program too (they are left out of the default target, and
# of the checked builds): one that stops building fails the build. .ci/run
# builds all first (BUILD_TARGETS=all) and the benchmarks later with
# bench-build, beside the tests of a later stage.
BUILD_TARGETS ?= all benchmarks
build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(BUILD_TARGETS)

.PHONY: bench-build
bench-build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks

test: build
	@cat $(BUILD)/test_isolation.txt
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RESOURCES) --timeout 300

# Each unit-test program as one process, its cases in order and then
# shuffled twice over, the shuffle seed printed for a replay (the address
# checker's build runs the longest program in parts, none of them whole).
.PHONY: whole-program-pass
# WHOLE_PASS_ORDERED_IN=FOLDER: a checked build whose tests have run its
# programs whole, in order (the CI's address-checked build): the pass runs in
# order only those that build runs in parts, and shuffles every program.
WHOLE_PASS_ORDERED_IN ?=
whole-program-pass: build
	@scripts/whole_program_pass.sh $(if $(WHOLE_PASS_ORDERED_IN),--ordered-in $(WHOLE_PASS_ORDERED_IN)) $(BUILD)

# One seed of the random sequence drawn afresh: its replay line is printed
# whether it passes or fails.
.PHONY: test-drawn-sequence
test-drawn-sequence: build
	@cd $(BUILD) && ROBOT_SEQUENCE_SEED=random ctest -V -R '^robotctl/porttests/RandomSequence\.DrawnSeed$$' --timeout 600

# The whole suite built with the address and undefined-behaviour sanitizers
# in its own folder: the first report of either ends the test that made it,
# and leaks at exit fail it. The port tests run a case a test; each unit-test
# program is one test, run as one process with its cases in order.
SAN_BUILD ?= build-sanitize
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/sanitizer/leaks.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# sanitize-build only builds it (.ci/run builds it while the plain tests run).
sanitize-build: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROBOT_SANITIZE=address,undefined \
	  -DROBOT_WHOLE_PROGRAM_TESTS=ON >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)

test-sanitize: sanitize-build
	@cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RESOURCES) --timeout 300

# The programs `make run` and `make run-cell` start, built without the test
# programs (most of a cold build's time); `make test` builds everything.
RUN_PROGRAMS = robotctl
CELL_PROGRAMS = robotctl plcbridge cncbridge focassim
build-run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_PROGRAMS)

build-cell: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(CELL_PROGRAMS)

# make's child is the program itself (no shell between them), so that a
# SIGTERM to make, which make hands on to its child, ends robotctl.
run: build-run
	@ROBOT_ROOT=$(ROBOT_ROOT) exec scripts/run.sh $(BUILD)

# robotctl as `make run` starts it and, once its ports are open, plcbridge on
# the simulated fieldbus card and cncbridge with the simulated CNC; Ctrl-C or
# SIGTERM ends all three. The script exits with robotctl's code, and so does
# make when only the script was signalled; make sent a signal itself ends by
# it once the script has ended (make raises it again on itself).
run-cell: build-cell
	@ROBOT_ROOT=$(ROBOT_ROOT) exec python3 scripts/run_cell.py $(BUILD)

# Every benchmark of the tree in one run, each writing its figures as JSON
# into BENCH_OUT, which it clears first; scripts/bench_table.py then sets
# them, and those of the last `make soak` (SOAK_OUT, below), against
# bench/targets.txt in $(BUILD)/bench_table.md. The XML-RPC rates (on 20003),
# the command path, the PLC bridge's controller links against robotctl, the
# motion thread's wake-up lateness and the CNC and PLC roads
# open the controller's fixed ports: each runs in namespaces of its own (or,
# where those are refused, under the ports lock).
# LATENESS_SECONDS and LATENESS_ROUNDS set the lateness run (60 s a side, three rounds).
# Each benchmark program runs BENCH_ROUNDS rounds (Google Benchmark's
# repetitions, in a random interleaved order, so that a figure and the floor
# it is judged against meet the same stretch of the machine); the table
# judges each target on the median of the rounds and shows their spread.
BENCH_OUT ?= $(BUILD)/bench-results
BENCH_ROUNDS ?= 3
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks robotctl cncbridge focassim plcbridge plc_cell isolated_run
	@rm -rf $(BENCH_OUT) && mkdir -p $(BENCH_OUT)
	@echo "Each benchmark program below starts with the benchmark library's warning \"Library was built as DEBUG\":"
	@echo "the packaged library keeps its own checks on; the code measured is this tree's, built as configured."
	@for b in $(BUILD)/bench_* $(BUILD)/*/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  out="--benchmark_out=$(BENCH_OUT)/$$(basename $$b).json --benchmark_out_format=json \
	    --benchmark_repetitions=$(BENCH_ROUNDS) --benchmark_enable_random_interleaving=true"; \
	  case "$$b" in *_cmdpath_bench|*_xmlrpc_bench|*_robotctl_bench) $(ISOLATE) "$$b" $$out;; *) "$$b" $$out;; esac \
	    || echo "$$b failed"; \
	done
	@$(ISOLATE) python3 bench/motion_lateness.py --program $(BUILD)/robotctl \
	  --json $(BENCH_OUT)/motion_lateness.json || echo "bench/motion_lateness.py failed"
	@root=$$(mktemp -d) && { $(ISOLATE) python3 bench/cnc_road.py --program $(BUILD)/robotctl \
	  --source $(CURDIR) --root $$root --bridge $(BUILD)/cncbridge/cncbridge \
	  --sim $(BUILD)/platform/focas/focassim --json $(BENCH_OUT)/cnc_road.json \
	  || echo "bench/cnc_road.py failed"; rm -rf $$root; }
	@root=$$(mktemp -d) && { $(ISOLATE) python3 bench/plc_road.py --program $(BUILD)/robotctl \
	  --source $(CURDIR) --root $$root --build $(BUILD) --json $(BENCH_OUT)/plc_road.json \
	  || echo "bench/plc_road.py failed"; rm -rf $$root; }
	@python3 scripts/bench_table.py --results $(BENCH_OUT) --results $(SOAK_OUT) --out $(BUILD)/bench_table.md

# Slow, not part of `make test`: robotctl under connection churn on 8080 (bursts
# of lines, drops mid-burst, half frames), stops of every route, XML-RPC on
# 20003 and a state client on 8081 for SOAK_SECONDS (600 s); fails when the
# least-squares slope of its resident memory over the last two thirds, times
# 600 s, passes 1 MiB (judged only on runs of 600 s or more: the last two
# thirds of a shorter one still hold the heap's growth), when its descriptors
# grow or when a command line goes unanswered or is answered twice. Runs in
# namespaces of its own. SOAK_SEED
# replays the loads of a seed it printed. Its figures go to a folder of their
# own, which `make bench` leaves as it is, and its benchmark table reads them
# from there beside the benchmarks' own.
SOAK_SECONDS ?= 600
SOAK_SEED ?=
SOAK_OUT ?= $(BUILD)/soak-results
soak: configure
	@cmake --build $(BUILD) -j $(JOBS) --target robotctl isolated_run
	@mkdir -p $(SOAK_OUT)
	@SOAK_SECONDS=$(SOAK_SECONDS) $(ISOLATE) python3 bench/soak.py --program $(BUILD)/robotctl \
	  $(if $(SOAK_SEED),--seed $(SOAK_SEED)) --json $(SOAK_OUT)/soak.json

# The fuzz programs of fuzz/, built with clang and the sanitizers into their
# own folder, each run for FUZZ_TIME seconds (CI: `make fuzz-ci`, 10 s each),
# as many side by side as there are cores, each in namespaces of its own.
# fuzz-build only builds them.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROBOT_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_programs isolated_run

fuzz: fuzz-build
	@JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME)

fuzz-ci:
	@$(MAKE) --no-print-directory fuzz FUZZ_TIME=10

# The look-ahead's random recorded paths beyond the fixed seeds of `make
# test`: LOOKAHEAD_PATHS paths of a drawn seed (or LOOKAHEAD_SEED), and as
# many drawn pieces of the polyline modes' profile, each failure printed
# with the line that replays it (LOOKAHEAD_FIRST=N starts at path N). The
# count is the test's own default: some minutes of one core, with a line of
# progress every 20 s.
LOOKAHEAD_PATHS ?= 1000
lookahead-property: configure
	@cmake --build $(BUILD) -j $(JOBS) --target trajplan_trajectory_tests
	@seed=$${LOOKAHEAD_SEED:-$$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}; \
	  echo "look-ahead property run, seed $$seed"; \
	  LOOKAHEAD_SEED=$$seed LOOKAHEAD_PATHS=$(LOOKAHEAD_PATHS) \
	  $(BUILD)/trajplan_trajectory_tests --gtest_filter='LookAheadProperty.Drawn*'

# Slow: clones the committed tree into a temporary folder and checks that
# `make run` there starts robotctl, answers a command line and exits 0.
fresh-check: configure
	@cmake --build $(BUILD) --target isolated_run
	@ROBOT_PORTS_LOCK=$(PORTS_LOCK) $(NAMESPACES) python3 scripts/fresh_check.py

# ThreadSanitizer over the whole suite, built into its own folder. The first
# report stops the test that shows it; the suppressions name library internals
# only. As in the address checker's build, each unit-test program is one test
# with its cases in order: a checked process takes about 0.2 s to start, more
# than most cases.
TSAN_BUILD ?= build-tsan
TSAN_OPTIONS_ALL = halt_on_error=1 second_deadlock_stack=1 \
  suppressions=$(CURDIR)/scripts/tsan.supp
# The checker's compilers: clang's checker reports what gcc's does and more,
# as gcc expands the block copies of shared records inline, where its checker
# does not see them. A folder configured with another compiler starts from an
# empty configuration: CMake itself would drop the cache on the change, and
# with it the checker's options. The folder's compilers.txt names the
# compilers it was configured with (CMake's cache keeps them as they were
# given, a name or a path).
TSAN_CC ?= clang
TSAN_CXX ?= clang++
TSAN_CONFIGURE = test "$$(cat $(TSAN_BUILD)/compilers.txt 2>/dev/null)" = "$(TSAN_CC) $(TSAN_CXX)" \
  || rm -rf $(TSAN_BUILD)/CMakeCache.txt $(TSAN_BUILD)/CMakeFiles; \
  cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROBOT_TSAN=ON \
  -DROBOT_WHOLE_PROGRAM_TESTS=ON -DCMAKE_C_COMPILER=$(TSAN_CC) -DCMAKE_CXX_COMPILER=$(TSAN_CXX) >/dev/null \
  && echo "$(TSAN_CC) $(TSAN_CXX)" >$(TSAN_BUILD)/compilers.txt

test-thread: deps
	@$(TSAN_CONFIGURE)
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" \
	  ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RESOURCES) --timeout 600

# The part of test-thread that CI runs: every port test and the unit tests of
# the modules with threads of their own (motion controller, task manager,
# client link, task modules, peripheral drivers, PLC bridge). It builds only
# the programs these tests run: the two lists go together.
TSAN_CI_TESTS = /porttests/|^motionctl/(controller|iofault|motiondata|online)/|^robotctl/tests/|^cmdiface/clientlink/tests/|^cmdiface/taskmodules/tests/|^peridrv/tests/|^plcbridge/tests/
TSAN_CI_TARGETS = robotctl cncbridge focassim plcbridge plc_cell isolated_run \
  robotctl_porttests cmdiface_clientlink_porttests cmdiface_luaapp_porttests cmdiface_taskmodules_porttests \
  cmdiface_xmlrpc_porttests exthal_porttests forcectl_torque_porttests cncbridge_porttests plcbridge_porttests \
  motionctl_controller_tests motionctl_iofault_tests motionctl_motiondata_tests motionctl_online_tests \
  robotctl_tests cmdiface_clientlink_tests cmdiface_taskmodules_tests peridrv_tests plcbridge_tests
# thread-ci-build only builds them.
thread-ci-build: deps
	@$(TSAN_CONFIGURE)
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_CI_TARGETS)

# The blocking-move table runs as its cross there (ROBOT_BLOCKING_TABLE,
# robotctl/porttests/blocking_moves.py): each kind cut by each interrupter on
# one route, the routes in turn; the other test targets run it whole.
test-thread-ci: thread-ci-build
	@! (cd $(TSAN_BUILD) && ctest -N) | grep -E '^ *Test +#.*porttests_NOT_BUILT' \
	  || { echo "a port test program is missing from TSAN_CI_TARGETS"; exit 1; }
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" ROBOT_BLOCKING_TABLE=cross \
	  ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RESOURCES) --timeout 600 -R '$(TSAN_CI_TESTS)'

# The closed-form mass and Coriolis sources of forcectl/closedform/ are
# generated and committed; the build never runs the generator. These two
# install Debian's python3-sympy only when it is missing, then regenerate the
# sources or only compare them (exit 1 when they are out of date).
CLOSED_FORM_PYTHON ?= /usr/bin/python3
closed-form:
	@scripts/deps.sh python3 python3-sympy
	@$(CLOSED_FORM_PYTHON) scripts/gen_closed_form.py

closed-form-check:
	@scripts/deps.sh python3 python3-sympy
	@$(CLOSED_FORM_PYTHON) scripts/gen_closed_form.py --check

# The natural-frequency networks of forcectl/torque/ are fitted once with a
# fixed seed and committed; the build never runs the fit. This regenerates
# them (and their test's reference data), installing python3-numpy if missing.
natural-freq:
	@scripts/deps.sh python3 python3-numpy
	@$(CLOSED_FORM_PYTHON) scripts/gen_natural_freq.py

# Entries 12 to 53 of the gravity-test teach models' parameter tables are
# fitted once to the arms' link data with a fixed seed and committed; the
# build never runs the fit. This rewrites them in forcectl/torque/ (and their
# test's reference data), installing python3-numpy if missing.
teach-params:
	@scripts/deps.sh python3 python3-numpy
	@$(CLOSED_FORM_PYTHON) scripts/gen_teach_params.py

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
