#ifndef BASETOOLS_TESTS_TEST_ROOT_H
#define BASETOOLS_TESTS_TEST_ROOT_H

// A temporary root directory for one test: every absolute system path
// resolves under it while the object lives.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basetools/sysroot.h"

class TestRoot {
public:
    TestRoot()
    {
        // Under the caller's TMPDIR where one is set: a shared machine's
        // runs keep their files out of /tmp.
        const char *tmp = getenv("TMPDIR");
        const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        std::string tmpl = base + "/robotroot.XXXXXX";
        const char *dir = mkdtemp(&tmpl[0]);
        dir_ = dir != nullptr ? dir : base + "/robotroot.fallback";
        SysRootSet(dir_.c_str());
    }
    ~TestRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        SysRootSet(nullptr);
    }
    TestRoot(const TestRoot &) = delete;
    TestRoot &operator=(const TestRoot &) = delete;

    const std::string &dir() const { return dir_; }

    // Host path of a system path under this root.
    std::string path(const std::string &sysPath) const { return SysPath(sysPath.c_str()); }

    // Writes a file at a system path, making its folders.
    void writeFile(const std::string &sysPath, const std::string &content) const
    {
        std::string host = path(sysPath);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        std::ofstream(host, std::ios::binary) << content;
    }

    std::string readFile(const std::string &sysPath) const
    {
        std::ifstream in(path(sysPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string dir_;
};

#endif
