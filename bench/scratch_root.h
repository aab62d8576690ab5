#ifndef BENCH_SCRATCH_ROOT_H
#define BENCH_SCRATCH_ROOT_H

// Planners write their lines to the log; benchmarks keep them under a
// scratch root whose log folder exists, so that the figures include writing,
// not failing. The root goes when the program ends.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "basetools/sysroot.h"

inline void UseScratchRoot()
{
    static const bool set = [] {
        char tmpl[] = "/tmp/trajbench.XXXXXX";
        const char *dir = mkdtemp(tmpl);
        if (dir == nullptr) return false;
        SysRootSet(dir);
        static const std::string root = dir;
        std::error_code ec;
        std::filesystem::create_directories(SysPath("/usr/local/etc/controller/rblog"), ec);
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return true;
    }();
    (void)set;
}

#endif
