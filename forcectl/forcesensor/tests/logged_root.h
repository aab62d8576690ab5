#ifndef FORCECTL_FORCESENSOR_TESTS_LOGGED_ROOT_H
#define FORCECTL_FORCESENSOR_TESTS_LOGGED_ROOT_H

// A temporary root whose log lines of every level are written by the test
// itself (no log threads) and can be read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "test_root.h"

class LoggedRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path(kLogDir));
        LogModuleResetForTest(0);
        SetLogLevel(LOG_DEBUG);
    }
    void TearDown() override { LogModuleResetForTest(1); }

    std::string logText()
    {
        LogWriterCycle();
        std::string all;
        std::error_code ec;
        for (const auto &f : std::filesystem::directory_iterator(root.path(kLogDir), ec)) {
            std::ifstream in(f.path());
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    static constexpr const char *kLogDir = "/usr/local/etc/controller/rblog/";
    TestRoot root;
};

#endif
