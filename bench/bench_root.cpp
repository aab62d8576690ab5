#include "bench/bench_root.h"

#include <stdlib.h>

#include <filesystem>

#include "basetools/tests/test_root.h"

namespace {

TestRoot &benchRoot()
{
    static TestRoot root;
    return root;
}

// Made before main, ahead of any line a benchmark logs. ROBOT_ROOT too, so
// that a test root a benchmark makes and drops falls back to this one.
const bool g_rootMade = [] {
    TestRoot &root = benchRoot();
    std::error_code ec;
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"), ec);
    setenv(SYSROOT_ENV, root.dir().c_str(), 1);
    return true;
}();

}  // namespace

const char *BenchRootDir(void)
{
    return benchRoot().dir().c_str();
}
