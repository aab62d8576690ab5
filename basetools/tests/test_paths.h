// Where the tests find the source tree (the default configuration, client
// scripts, recorded payloads) and the programs they start. The paths live in
// one object the build generates (robot_test_paths.cpp in the build folder),
// not in the compile line of every test source, so that a clone in another
// folder compiles its tests from the compiler cache.
#ifndef BASETOOLS_TESTS_TEST_PATHS_H
#define BASETOOLS_TESTS_TEST_PATHS_H

#include <string>

extern const char robotSourceDir[];
extern const char robotctlProgramPath[];
extern const char plcbridgeProgramPath[];
extern const char plcCellProgramPath[];
extern const char cncbridgeProgramPath[];
extern const char focassimProgramPath[];

#define ROBOT_SOURCE_DIR robotSourceDir
#define ROBOTCTL_PATH robotctlProgramPath
#define PLCBRIDGE_PATH plcbridgeProgramPath
#define PLC_CELL_PATH plcCellProgramPath
#define CNCBRIDGE_PATH cncbridgeProgramPath
#define FOCASSIM_PATH focassimProgramPath

// A path inside the source tree; rel starts with "/".
inline std::string SourcePath(const std::string &rel)
{
    return std::string(robotSourceDir) + rel;
}

#endif
