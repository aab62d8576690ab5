#ifndef PLCBRIDGE_TESTS_BRIDGE_ROOT_H
#define PLCBRIDGE_TESTS_BRIDGE_ROOT_H

// A temporary root for the bridge's tests: every system path of the bridge
// resolves under it (ROBOT_ROOT) while the fixture lives.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class BridgeRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/plcbridgeroot.XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("ROBOT_ROOT", root_.c_str(), 1);
        setenv("ROBOT_START_WAIT_SCALE", "0", 1);
        std::filesystem::create_directories(root_ + "/tmp");
    }
    void TearDown() override
    {
        unsetenv("ROBOT_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::string host(const std::string &sysPath) const { return root_ + sysPath; }

    void writeFile(const std::string &sysPath, const std::string &content) const
    {
        std::filesystem::create_directories(std::filesystem::path(host(sysPath)).parent_path());
        std::ofstream(host(sysPath), std::ios::binary) << content;
    }

    std::string readFile(const std::string &sysPath) const
    {
        std::ifstream in(host(sysPath), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Builds a database at a system path with the sqlite3 command line.
    void makeDatabase(const std::string &sysPath, const std::string &sql) const
    {
        std::filesystem::create_directories(std::filesystem::path(host(sysPath)).parent_path());
        std::string script = root_ + "/make.sql";
        std::ofstream(script) << sql;
        std::string cmd = "sqlite3 '" + host(sysPath) + "' < '" + script + "'";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }

    std::string root_;
};

#endif
