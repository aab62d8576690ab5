// Trajectory files of arbitrary contents, and arbitrary names, given to the
// point reader. The input up to its first NUL is the name asked for and the
// rest the contents of "fuzz.txt" in the trajectory folder; without a NUL the
// whole input is the contents and the name is "fuzz.txt". The reader never
// takes more points than its buffer holds, always reads the file it was
// given, and never accepts an absolute name or one that climbs out.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "fuzz_support.h"

namespace {

bool climbsOut(const std::string &name)
{
    if (name.empty() || name[0] == '/') return true;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRoot &root = FuzzWorld();
    static bool folder = [&root] {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua/traj"));
        return true;
    }();
    (void)folder;
    const uint8_t *cut = static_cast<const uint8_t *>(memchr(data, 0, size));
    const size_t nameLength = cut != nullptr ? (size_t)(cut - data) : 0;
    const std::string name = cut != nullptr ? std::string((const char *)data, nameLength) : "fuzz.txt";
    const size_t skip = cut != nullptr ? nameLength + 1 : 0;
    root.writeFile("/usr/local/etc/controller/lua/traj/fuzz.txt", data + skip, size - skip);

    const int r = TrajectoryPointRead(name.c_str());
    FUZZ_CHECK(r == 0 || r == -1);
    if (r == 0) {
        FUZZ_CHECK(!climbsOut(name));
        FUZZ_CHECK(TrajectoryPointCount() <= (uint32_t)kTrajectoryMaxPoints);
    }
    // The file itself always loads, and loads the same points again.
    FUZZ_CHECK(TrajectoryPointRead("fuzz.txt") == 0);
    const uint32_t count = TrajectoryPointCount();
    FUZZ_CHECK(count <= (uint32_t)kTrajectoryMaxPoints);
    FUZZ_CHECK(TrajectoryPointRead("fuzz.txt") == 0);
    FUZZ_CHECK(TrajectoryPointCount() == count);
    return 0;
}
