# Build helpers. Libraries of the controller resolve each other's symbols in the
# process's global scope, so they are not linked to each other; every program,
# test and benchmark links all of them (with the external libraries).

# -DROBOT_SANITIZE=address,undefined (or thread, ...) builds every target,
# libraries, programs, tests and benchmarks, with those sanitizers. Their
# reports need functions and lines only (-g1), not the variables' records.
# Light optimisation (-O1) keeps the checks and runs the checked suite about
# three times faster than without: the stepped-arm tests spend most of their
# time in unoptimised instrumented loops otherwise.
set(ROBOT_SANITIZE "" CACHE STRING "Sanitizers for every target (e.g. address,undefined)")
if(ROBOT_SANITIZE)
  add_compile_options(-fsanitize=${ROBOT_SANITIZE} -fno-omit-frame-pointer -g1 -O1)
  add_link_options(-fsanitize=${ROBOT_SANITIZE})
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# A required library that is missing stops the configuration and names the
# Debian package of scripts/packages.txt that provides it.
function(_robot_missing what package)
  message(FATAL_ERROR "${what} not found: install the Debian package ${package} "
                      "(listed in scripts/packages.txt; `make deps` installs them all)")
endfunction()

# A macro, so that <prefix>_FOUND and the imported target stay visible here.
macro(robot_require_module prefix module package)
  pkg_check_modules(${prefix} IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    _robot_missing("${module} (pkg-config module)" ${package})
  endif()
endmacro()

robot_require_module(LUA lua5.2 liblua5.2-dev)
robot_require_module(SQLITE3 sqlite3 libsqlite3-dev)
robot_require_module(MODBUS libmodbus libmodbus-dev)
robot_require_module(PCIACCESS pciaccess libpciaccess-dev)

# xmlrpc-c: the C library with its config program, and the C++ server.
find_program(XMLRPC_C_CONFIG xmlrpc-c-config)
if(NOT XMLRPC_C_CONFIG)
  _robot_missing("xmlrpc-c (xmlrpc-c-config)" libxmlrpc-core-c3-dev)
endif()
find_path(XMLRPC_CXX_INCLUDE_DIR xmlrpc-c/server_abyss.hpp)
find_library(XMLRPC_CXX_SERVER_LIB xmlrpc_server_abyss++)
if(NOT XMLRPC_CXX_INCLUDE_DIR OR NOT XMLRPC_CXX_SERVER_LIB)
  _robot_missing("xmlrpc-c C++ server (xmlrpc-c/server_abyss.hpp, libxmlrpc_server_abyss++)"
                 libxmlrpc-c++8-dev)
endif()
execute_process(COMMAND ${XMLRPC_C_CONFIG} c++2 abyss-server --libs
                OUTPUT_VARIABLE XMLRPC_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _xmlrpc_config_result)
if(NOT _xmlrpc_config_result EQUAL 0)
  _robot_missing("xmlrpc-c C++ server libraries (xmlrpc-c-config c++2 abyss-server)"
                 libxmlrpc-c++8-dev)
endif()
separate_arguments(XMLRPC_LIBS UNIX_COMMAND "${XMLRPC_LIBS}")
# The C client with its curl transport, for the robot programs' outgoing calls.
execute_process(COMMAND ${XMLRPC_C_CONFIG} client --libs
                OUTPUT_VARIABLE XMLRPC_CLIENT_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _xmlrpc_client_result)
if(NOT _xmlrpc_client_result EQUAL 0)
  _robot_missing("xmlrpc-c client library (xmlrpc-c-config client)" libxmlrpc-core-c3-dev)
endif()
separate_arguments(XMLRPC_CLIENT_LIBS UNIX_COMMAND "${XMLRPC_CLIENT_LIBS}")
# The client library brings its own curl; curl's development files are not needed.
list(FILTER XMLRPC_CLIENT_LIBS EXCLUDE REGEX "^-lcurl$")
list(APPEND XMLRPC_LIBS ${XMLRPC_CLIENT_LIBS})

set(ROBOT_EXTERNAL_LIBS Threads::Threads dl rt m
    PkgConfig::LUA PkgConfig::SQLITE3 PkgConfig::MODBUS PkgConfig::PCIACCESS ${XMLRPC_LIBS})

include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
file(GLOB _platform_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/platform/*)
foreach(d ${_platform_dirs})
  if(IS_DIRECTORY ${d})
    include_directories(${d})
  endif()
endforeach()

set_property(GLOBAL PROPERTY ROBOT_LIBS "")
set_property(GLOBAL PROPERTY ROBOT_TEST_DIRS "")

# Sources of a folder tree, without its tests/ and bench/ folders.
function(_robot_sources out)
  set(all "")
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/(tests|porttests|bench)/")
    list(APPEND all ${found})
    file(GLOB_RECURSE tdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
    foreach(t ${tdirs})
      if(IS_DIRECTORY ${t} AND t MATCHES "/(tests|porttests)$")
        set_property(GLOBAL APPEND PROPERTY ROBOT_TEST_DIRS ${t})
      endif()
    endforeach()
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(robot_library name)
  _robot_sources(srcs ${ARGN})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} SHARED ${srcs})
  target_link_libraries(${name} PRIVATE ${ROBOT_EXTERNAL_LIBS})
  set_property(GLOBAL APPEND PROPERTY ROBOT_LIBS ${name})
endfunction()

# A library that only some programs load (the PLC library): kept out of the
# controller's list, linked with SQLite and threads only. Its tests link it
# and nothing else of the tree; programs, benchmarks and fuzz programs that use
# it link it by name.
function(robot_library_apart name dir)
  _robot_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} SHARED ${srcs})
  target_link_libraries(${name} PRIVATE Threads::Threads dl rt m PkgConfig::SQLITE3)
  set_property(GLOBAL APPEND PROPERTY ROBOT_APART_LIBS ${name})
  set_property(GLOBAL APPEND PROPERTY ROBOT_APART_DIRS "${dir}/")
endfunction()

function(robot_program name dir)
  _robot_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  set(main ${CMAKE_SOURCE_DIR}/${dir}/main.cpp)
  list(REMOVE_ITEM srcs ${main})
  if(srcs)
    add_library(${name}_core STATIC ${srcs})
    set_property(GLOBAL APPEND PROPERTY ROBOT_CORES ${name}_core)
  endif()
  if(EXISTS ${main})
    add_executable(${name} ${main})
    set_property(GLOBAL APPEND PROPERTY ROBOT_PROGRAMS ${name})
  endif()
endfunction()

function(_robot_link_all target)
  get_property(libs GLOBAL PROPERTY ROBOT_LIBS)
  target_link_libraries(${target} PRIVATE -Wl,--no-as-needed ${libs} ${ROBOT_EXTERNAL_LIBS})
endfunction()

# The apart library whose folder holds a path of the tree ("" for none).
function(_robot_apart_lib_of rel out)
  get_property(libs GLOBAL PROPERTY ROBOT_APART_LIBS)
  get_property(dirs GLOBAL PROPERTY ROBOT_APART_DIRS)
  set(found "")
  foreach(lib dir IN ZIP_LISTS libs dirs)
    string(FIND "${rel}/" "${dir}" at)
    if(at EQUAL 0)
      set(found ${lib})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Benchmarks and fuzz programs: the apart libraries as well.
function(_robot_link_apart target)
  get_property(libs GLOBAL PROPERTY ROBOT_APART_LIBS)
  if(libs)
    target_link_libraries(${target} PRIVATE -Wl,--no-as-needed ${libs})
  endif()
endfunction()

# The source tree and the programs the tests start, by their absolute paths
# (basetools/tests/test_paths.h), in one generated object that tests,
# benchmarks and the simulated PLC link: no other object's compile line
# names a path of this folder, so a clone elsewhere hits the compiler cache.
function(robot_test_paths)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/robot_test_paths.cpp CONTENT
"// Generated by the build: the paths of basetools/tests/test_paths.h.
extern const char robotSourceDir[] = \"${CMAKE_SOURCE_DIR}\";
extern const char robotctlProgramPath[] = \"$<TARGET_FILE:robotctl>\";
extern const char plcbridgeProgramPath[] = \"$<TARGET_FILE:plcbridge>\";
extern const char plcCellProgramPath[] = \"$<TARGET_FILE:plc_cell>\";
extern const char cncbridgeProgramPath[] = \"$<TARGET_FILE:cncbridge>\";
extern const char focassimProgramPath[] = \"$<TARGET_FILE:focassim>\";
")
  add_library(robot_test_paths OBJECT ${CMAKE_BINARY_DIR}/robot_test_paths.cpp)
endfunction()
robot_test_paths()

# One test program per tests/ folder, named after its path.
function(robot_finish_tests)
  get_property(cores GLOBAL PROPERTY ROBOT_CORES)
  get_property(progs GLOBAL PROPERTY ROBOT_PROGRAMS)
  foreach(p ${progs})
    if(TARGET ${p}_core)
      target_link_libraries(${p} PRIVATE ${p}_core)
    endif()
    _robot_link_all(${p})
  endforeach()
  foreach(c ${cores})
    _robot_link_all(${c})
  endforeach()
  get_property(dirs GLOBAL PROPERTY ROBOT_TEST_DIRS)
  list(REMOVE_DUPLICATES dirs)
  foreach(dir ${dirs})
    file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT tsrcs)
      continue()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    string(REPLACE "/" "_" tname ${rel})
    # Tests that open the controller's fixed ports live in porttests/ folders;
    # those of these folders start robotctl, whose real-time cycles run.
    set(kind "")
    if(rel MATCHES "^(robotctl|forcectl/torque)/porttests$")
      set(kind FIXED_PORTS CONTROLLER)
    elseif(dir MATCHES "/porttests$")
      set(kind FIXED_PORTS)
    endif()
    robot_test_program(${tname} "${rel}/" ${kind} SOURCES ${tsrcs})
    target_include_directories(${tname} PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/basetools/tests)
    _robot_apart_lib_of(${rel} apart)
    if(apart)
      target_link_libraries(${tname} PRIVATE ${apart} GTest::gtest_main GTest::gmock Threads::Threads
                            PkgConfig::SQLITE3)
    else()
      target_link_libraries(${tname} PRIVATE ${cores} GTest::gtest_main GTest::gmock)
      _robot_link_all(${tname})
    endif()
    target_link_libraries(${tname} PRIVATE robot_test_paths)
  endforeach()
endfunction()

# Every test case runs as a process of its own in network and IPC namespaces
# of its own (isolated_run), so that fixed ports and SysV keys of one test
# never meet another test's, nor those of another suite on the machine, and
# what a test's programs leave in the IPC namespace goes with it. The build
# asks once whether the kernel grants the namespaces (-DROBOT_TEST_NAMESPACES=OFF
# skips them); where it does not, the tests run in the machine's namespaces,
# those of programs that open fixed ports (FIXED_PORTS) run one at a time
# under a resource lock, and a last test removes the SysV objects the suite
# made since its first.
set(ROBOT_TEST_NAMESPACES AUTO CACHE STRING "Tests in namespaces of their own: AUTO (where granted) or OFF")
if(BUILD_TESTING)
  add_executable(isolated_run ${CMAKE_SOURCE_DIR}/basetools/tests/isolation/isolated_run.cpp)
  set_target_properties(isolated_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set(_robot_ns_result 1)
  if(ROBOT_TEST_NAMESPACES)
    execute_process(COMMAND unshare --net --ipc true RESULT_VARIABLE _robot_ns_result
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(_robot_ns_result EQUAL 0)
    set(_robot_namespaces ON)
    set(_robot_isolation "tests run in network and IPC namespaces of their own, in parallel")
  else()
    set(_robot_namespaces OFF)
    set(_robot_isolation "own namespaces refused here: the port tests run one at a time under a resource lock")
    set(_sweep python3 ${CMAKE_SOURCE_DIR}/scripts/leak_check.py)
    add_test(NAME ipc/before COMMAND ${_sweep} snapshot ${CMAKE_BINARY_DIR}/ipc-before.json)
    add_test(NAME ipc/sweep COMMAND ${_sweep} remove-ipc ${CMAKE_BINARY_DIR}/ipc-before.json)
    set_tests_properties(ipc/before PROPERTIES FIXTURES_SETUP ipc_sweep)
    set_tests_properties(ipc/sweep PROPERTIES FIXTURES_CLEANUP ipc_sweep)
  endif()
  # The CPUs this build's tests run on (those of the configuring process).
  execute_process(COMMAND nproc OUTPUT_VARIABLE _robot_cpus OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The jobs CTest runs at once (test_jobs.txt, which the Makefile's test
  # targets read) and what a test that keeps a CPU busy counts as. On four
  # CPUs or fewer, in namespaces of their own, there are two jobs a CPU: a
  # unit test counts as one, as does a port test (its controller and clients
  # mostly wait on the arm's moves, replies and time-outs: a sixth to a third
  # of two CPUs), so that two tests share a CPU; under a checker one that
  # starts robotctl counts as more (below). Most unit tests are a case of a
  # few milliseconds in a process whose start (the dynamic linking of every
  # library) costs more: two at a time on two CPUs, the unit tests left a
  # third of the CPU time unused, four at a time (one a job) an eighth.
  set(_robot_busy_jobs 1)
  if(_robot_namespaces AND NOT _robot_cpus GREATER 4)
    set(_robot_busy_jobs 2)
  endif()
  math(EXPR _robot_test_jobs "${_robot_cpus} * ${_robot_busy_jobs}")
  # In the checked builds there, the port tests that start robotctl hold
  # most of these jobs and their controllers use half the CPUs or less, while
  # the unit-test programs run whole keep a CPU busy each for minutes (the
  # motion controller's under the thread checker most of all). Those programs
  # run at idle priority in jobs of their own, so that they take only the
  # CPU time the port tests leave and start beside them, in place of running
  # before them or alone after them: under the address checker as many more
  # (with two, the programs that mostly wait on their own time-outs left a
  # CPU idle for the last minute and a half of its stage), under the thread
  # checker two (its stage keeps both CPUs busy from the start, so more
  # programs at once only starve each other's time-outs). Two pools of
  # CTest's resources (test_resources.json, which the Makefile's test targets
  # give CTest) keep them apart: "cpus", the jobs above, which every other
  # test takes as many of as it counts, and "idle", the programs'
  # (robot_discover_tests).
  set(_robot_idle_jobs 0)
  # The programs the thread checker's build runs as parts (GoogleTest's
  # shards, each every Nth case in order), each part a test of its own: run
  # whole, the Lua motion instructions' stepped tables took about 35 minutes
  # of a free CPU under the checker, past a test's 1 800 s, and the motion
  # controller's program as long as all the port tests of the CI's stage,
  # then ran on alone after them.
  set(ROBOT_THREAD_CHECK_PARTS motionctl_controller_tests=2 cmdiface_luamotion_tests=4)
  # The same under the address checker: run whole, the Lua motion
  # instructions' program was its stage's last test, running for 884 s of
  # its 929 on two CPUs; in parts the longest runs for about 630 s, and the
  # port tests end the stage.
  set(ROBOT_ADDRESS_CHECK_PARTS cmdiface_luamotion_tests=4)
  # The programs that take the longest run whole under the checkers, started
  # before the others (robot_discover_tests): begun last, the motion
  # controller's and the kinematic model's ran on alone at the end.
  set(ROBOT_LONG_WHOLE_PROGRAMS motionctl_controller_tests trajplan_kinematicmodel_tests ecathal_tests
      trajplan_trajectory_tests cmdiface_taskmodules_tests robotctl_tests cmdiface_luamotion_tests)
  # Under the address checker the whole programs start in the order of their
  # times, the longest first: with two costs only, those of equal cost began
  # in the order they are declared, and the Lua application's and the
  # peripheral drivers' programs, which mostly wait on their own time-outs
  # (20 s each, a third of a CPU or less), began last and ran on alone for
  # the stage's last ten seconds. The seconds are each program's run on two
  # free CPUs (a program missing here counts as one second); the Lua motion
  # instructions' program counts more than any other, as its four parts
  # (the longest about ten minutes beside the others) start first.
  set(ROBOT_ADDRESS_CHECK_SECONDS
      trajplan_trajectory_tests=46 motionctl_controller_tests=39 cmdiface_luaapp_tests=20 peridrv_tests=19
      cmdiface_taskmodules_tests=18 trajplan_kinematicmodel_tests=17 cmdiface_luamotion_tests=60
      motionctl_iofault_tests=10 forcectl_torque_tests=8 forcectl_forcesensor_tests=8 robotctl_tests=7
      motionctl_welding_tests=7 ecathal_tests=4 motionctl_motiondata_tests=4 plcbridge_tests=4
      cmdiface_luaruntime_tests=4 cmdiface_clientlink_tests=4 motionctl_online_tests=3 cmdiface_xmlrpc_tests=3
      motionctl_kinematics_tests=3 basetools_tests=2)
  if((ROBOT_SANITIZE OR ROBOT_TSAN) AND ROBOT_WHOLE_PROGRAM_TESTS AND _robot_busy_jobs GREATER 1)
    set(_robot_idle_jobs ${_robot_test_jobs})
    if(ROBOT_TSAN)
      set(_robot_idle_jobs 2)
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/test_resources.json
"{\"version\": {\"major\": 1, \"minor\": 0},
 \"local\": [{\"cpus\": [{\"id\": \"0\", \"slots\": ${_robot_test_jobs}}],
             \"idle\": [{\"id\": \"0\", \"slots\": ${_robot_idle_jobs}}]}]}
")
    math(EXPR _robot_test_jobs "${_robot_test_jobs} + ${_robot_idle_jobs}")
  else()
    file(REMOVE ${CMAKE_BINARY_DIR}/test_resources.json)
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/test_jobs.txt "${_robot_test_jobs}\n")
  # make test prints this line before the tests.
  file(WRITE ${CMAKE_BINARY_DIR}/test_isolation.txt "${_robot_isolation}\n")
endif()

# -DROBOT_WHOLE_PROGRAM_TESTS=ON (the checked builds of make test-sanitize and
# make test-thread) makes each unit-test program one test, the program run
# once as one process with its cases in order, in place of a process per case:
# there each process costs more than most cases (the address checker's ends
# in a leak scan of the libraries' global records, the thread checker's start
# takes about 0.2 s). Port tests stay a test a case.
option(ROBOT_WHOLE_PROGRAM_TESTS "Unit-test programs run whole, one test each" OFF)

# Test programs built from units of several of their sources each (below).
option(ROBOT_UNITY_TESTS "Test sources compiled several to a unit" ON)
include(${CMAKE_SOURCE_DIR}/cmake/unity_apart.cmake)

# The test programs' own sources, in the plain and the checked builds: line
# tables only and light optimisation. Their test bodies are large functions of
# expanded assertion macros, whose full debug records at -O2 took most of the
# build (a test source 2 to 3 times longer than with these), and whose -O1
# passes over the checkers' instrumentation took most of a checked build (a
# test source 2 to 3 times longer than at -Og; -O0 would be faster still,
# but the undefined-behaviour checker's object-size check needs the
# optimiser and stays silent there). The checkers instrument them
# all the same; the libraries and programs they test keep the build's flags
# (-O1 under the checkers, for the stepped arm's loops).
set(ROBOT_TEST_SOURCE_OPTIONS "")
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$" OR ROBOT_SANITIZE OR ROBOT_TSAN)
  set(ROBOT_TEST_SOURCE_OPTIONS -Og -g1)
endif()

# A test program, those of the tests/ and porttests/ folders and those the
# bridges' folders declare:
#   robot_test_program(NAME PREFIX [FIXED_PORTS] [CONTROLLER] SOURCES file...)
# built and its cases registered as robot_discover_tests says. The caller
# links what the program tests (and GoogleTest).
function(robot_test_program name prefix)
  cmake_parse_arguments(arg "FIXED_PORTS;CONTROLLER" "" "SOURCES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  set(kind "")
  if(arg_FIXED_PORTS)
    list(APPEND kind FIXED_PORTS)
  endif()
  if(arg_CONTROLLER)
    list(APPEND kind CONTROLLER)
  endif()
  robot_discover_tests(${name} "${prefix}" ${kind})
endfunction()

# How every test program is built and run: its own sources with the test
# source options and GoogleTest's header precompiled (robot_test_pch, below),
# its cases registered with CTest under the prefix.
function(robot_discover_tests target prefix)
  # FIXED_PORTS: the tests open the controller's fixed ports; CONTROLLER:
  # they also start robotctl, with its real-time cycles.
  cmake_parse_arguments(arg "FIXED_PORTS;CONTROLLER" "" "" ${ARGN})
  include(GoogleTest)
  target_compile_options(${target} PRIVATE ${ROBOT_TEST_SOURCE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM robot_test_pch)
  # The test sources of a program compile eight to a unit (most of a cold
  # build is the test programs, and most of each of their compiles the headers
  # and templates every test source shares): a third of the time. The sources
  # of ROBOT_UNITY_APART, whose file-local names meet another's, compile alone.
  if(ROBOT_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    get_target_property(_sources ${target} SOURCES)
    foreach(_source ${_sources})
      get_filename_component(_source ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_source})
      if(_rel IN_LIST ROBOT_UNITY_APART)
        set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(ROBOT_WHOLE_PROGRAM_TESTS AND NOT arg_FIXED_PORTS)
    # The longest tests of a fresh build start first, so that none of them
    # is left running alone at the end (CTest has no times of earlier runs
    # there): the programs run whole (the motion controller's takes minutes
    # under the thread checker) and the port tests that start robotctl, the
    # programs first where they share the jobs and both at once where each
    # has a pool of its own (above).
    set(_whole_run ${CMAKE_SOURCE_DIR}/scripts/whole_program_pass.sh)
    set(_whole_jobs ${_robot_busy_jobs})
    set(_whole_props TIMEOUT 1800 COST 200)
    if(target IN_LIST ROBOT_LONG_WHOLE_PROGRAMS)
      set(_whole_props TIMEOUT 1800 COST 300)
    endif()
    if(ROBOT_SANITIZE MATCHES "address")
      set(_seconds 1)
      foreach(_entry ${ROBOT_ADDRESS_CHECK_SECONDS})
        if(_entry MATCHES "^${target}=([0-9]+)$")
          set(_seconds ${CMAKE_MATCH_1})
        endif()
      endforeach()
      # Above the port tests' 100, as before.
      math(EXPR _cost "200 + ${_seconds}")
      set(_whole_props TIMEOUT 1800 COST ${_cost})
    endif()
    if(_robot_idle_jobs)
      list(APPEND _whole_run --idle)
      set(_whole_jobs 1)
      list(APPEND _whole_props RESOURCE_GROUPS idle:1)
    endif()
    list(APPEND _whole_props PROCESSORS ${_whole_jobs})
    if(_robot_namespaces)
      add_dependencies(${target} isolated_run)
    else()
      list(APPEND _whole_props FIXTURES_REQUIRED ipc_sweep)
    endif()
    set(_parts 1)
    set(_part_entries "")
    if(ROBOT_TSAN)
      set(_part_entries ${ROBOT_THREAD_CHECK_PARTS})
    elseif(ROBOT_SANITIZE MATCHES "address")
      set(_part_entries ${ROBOT_ADDRESS_CHECK_PARTS})
    endif()
    foreach(_entry ${_part_entries})
      if(_entry MATCHES "^${target}=([0-9]+)$")
        set(_parts ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(_parts GREATER 1)
      math(EXPR _last "${_parts} - 1")
      foreach(_part RANGE ${_last})
        math(EXPR _nth "${_part} + 1")
        set(_name ${prefix}whole-program/${_nth}of${_parts})
        add_test(NAME ${_name} COMMAND ${_whole_run} --one $<TARGET_FILE:${target}>)
        set_tests_properties(${_name} PROPERTIES ${_whole_props}
                             ENVIRONMENT "GTEST_TOTAL_SHARDS=${_parts};GTEST_SHARD_INDEX=${_part}")
      endforeach()
    else()
      add_test(NAME ${prefix}whole-program COMMAND ${_whole_run} --one $<TARGET_FILE:${target}>)
      set_tests_properties(${prefix}whole-program PROPERTIES ${_whole_props})
    endif()
    return()
  endif()
  # Listing the cases when the tests start, not after each link, keeps the
  # build from running every test program once.
  if(_robot_namespaces)
    add_dependencies(${target} isolated_run)
    # --spread: tests run side by side, so each keeps to a window of the CPUs;
    # --controller: a port test's window shares its busy CPUs with no other.
    # A port test runs a controller with its real-time threads beside the
    # test's own clients: where tests keep to CPU windows (more than four
    # CPUs) it counts as two of the jobs CTest runs at once, a unit test as
    # one. On four CPUs or fewer a unit test or a port test counts as one
    # (test_jobs.txt, above), except a port test that starts robotctl under a
    # checker counts as two, a CPU's worth: under the address checker four
    # checked controllers on two CPUs left a command line unanswered for
    # seconds; under the thread checker one such test at a time left most of
    # two CPUs idle, its controller and clients waiting on the arm's moves
    # (two side by side keep them about half busy).
    set(_cores 1)
    set(_launcher "${CMAKE_BINARY_DIR}/isolated_run;--spread")
    if(arg_FIXED_PORTS)
      if(_robot_cpus GREATER 4 OR ((ROBOT_SANITIZE OR ROBOT_TSAN) AND arg_CONTROLLER))
        set(_cores 2)
      endif()
    endif()
    if(arg_FIXED_PORTS)
      set(_launcher "${_launcher};--controller")
    endif()
    set(_cost 0)
    if(arg_CONTROLLER)
      set(_cost 100)
    endif()
    set(_pool "")
    if(_robot_idle_jobs)
      set(_pool RESOURCE_GROUPS cpus:${_cores})
    endif()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${_launcher}")
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES PROCESSORS ${_cores} COST ${_cost} ${_pool})
  elseif(arg_FIXED_PORTS)
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES RESOURCE_LOCK fixed_ports FIXTURES_REQUIRED ipc_sweep)
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES FIXTURES_REQUIRED ipc_sweep)
  endif()
endfunction()

function(robot_benchmarks dir)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  # The temporary root of every benchmark program, linked into each.
  set(root_src ${CMAKE_SOURCE_DIR}/${dir}/bench_root.cpp)
  list(REMOVE_ITEM bsrcs ${root_src})
  add_library(bench_root OBJECT EXCLUDE_FROM_ALL ${root_src})
  get_property(cores GLOBAL PROPERTY ROBOT_CORES)
  foreach(src ${bsrcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(bench_${n} EXCLUDE_FROM_ALL ${src})
    target_link_libraries(bench_${n} PRIVATE bench_root ${cores} benchmark::benchmark_main)
    # The source tree by its absolute path: __FILE__ is relative to the build
    # folder, and make bench runs the programs from the tree's root.
    target_link_libraries(bench_${n} PRIVATE robot_test_paths)
    _robot_link_all(bench_${n})
    _robot_link_apart(bench_${n})
    list(APPEND names bench_${n})
  endforeach()
  if(names)
    add_custom_target(benchmarks DEPENDS ${names})
  endif()
endfunction()

# ThreadSanitizer build (make test-thread): every target, the libraries as well
# as the tests, is instrumented so that races between the controller's threads
# show with both stacks (functions and lines: -g1).
option(ROBOT_TSAN "Build with ThreadSanitizer" OFF)
if(ROBOT_TSAN)
  add_compile_options(-fsanitize=thread -g1 -O1)
  add_link_options(-fsanitize=thread)
endif()

# GoogleTest's header, the heaviest include of nearly every test source (some
# two seconds of each one's compile), precompiled once per build and used by
# every test program (robot_discover_tests), with the two standard headers
# that the tests' root helper (basetools/tests/test_root.h) brings into four
# test sources of five (a sixth of a second more of each): built last here, with the
# sanitizers' options above and the test source options, as the test programs
# are. Where a program's flags made the header unusable, the compiler warns
# (-Winvalid-pch) and reads the header itself.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/robot_test_pch.cpp CONTENT "// The holder of the test programs' precompiled header.\n")
add_library(robot_test_pch OBJECT EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/robot_test_pch.cpp)
target_compile_options(robot_test_pch PRIVATE ${ROBOT_TEST_SOURCE_OPTIONS})
target_link_libraries(robot_test_pch PRIVATE GTest::gtest)
target_precompile_headers(robot_test_pch PRIVATE <gtest/gtest.h> <filesystem> <fstream>)
