#ifndef MOTIONCTL_MOTIONDATA_TESTS_DEFAULT_CONFIG_ROOT_H
#define MOTIONCTL_MOTIONDATA_TESTS_DEFAULT_CONFIG_ROOT_H

// A test root that holds the project's default configuration, with helpers
// that change or remove single keys of its files, and the blocks the loaders
// fill, started from zero. Log lines are captured without the log threads.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "ecathal_types.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

namespace configtest {

constexpr const char *kLogDir = "/usr/local/etc/controller/rblog/";
constexpr const char *kVqr = "/usr/local/etc/controller/vqr.config";
constexpr const char *kUser = "/usr/local/etc/controller/user.config";
constexpr const char *kUserCopy = "/usr/local/etc/web/controller/user.config";
constexpr const char *kExaxis = "/usr/local/etc/controller/exaxis.config";
constexpr const char *kExaxisCopy = "/usr/local/etc/web/controller/exaxis.config";
constexpr const char *kDhpara = "/usr/local/etc/controller/dhpara.config";
constexpr const char *kLoad = "/usr/local/etc/controller/load.config";
constexpr const char *kLoadCopy = "/usr/local/etc/web/controller/load.config";
constexpr const char *kSpeed = "/usr/local/etc/controller/speed.config";
constexpr const char *kSpeedCopy = "/usr/local/etc/web/controller/speed.config";

class DefaultConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(SourcePath("/config/root"), root.dir(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // Each case reads only its own log lines.
        LogModuleResetForTest(0);
        std::error_code ec;
        std::filesystem::remove_all(root.path(kLogDir), ec);
        std::memset(&mpb, 0, sizeof mpb);
        std::memset(&jlc, 0, sizeof jlc);
        std::memset(&how, 0, sizeof how);
        std::memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        mpb.sysJntsNo = 6;
        mpb.state = TGEN_IDLE;
    }
    void TearDown() override { LogModuleResetForTest(1); }

    // Rewrites the line of key (the generated files hold each key once).
    void setKey(const char *file, const std::string &key, const std::string &value) {
        edit(file, key, key + " = " + value);
    }
    void dropKey(const char *file, const std::string &key) { edit(file, key, ""); }

    // Everything logged so far.
    std::string logText() {
        LogWriterCycle();
        std::string all;
        std::error_code ec;
        for (const auto &e :
             std::filesystem::directory_iterator(root.path(kLogDir), ec)) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    TestRoot root;

private:
    void edit(const char *file, const std::string &key, const std::string &replacement) {
        std::istringstream in(root.readFile(file));
        std::string out, line;
        bool found = false;
        while (std::getline(in, line)) {
            bool match = line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
                         (line[key.size()] == ' ' || line[key.size()] == '=');
            if (match) {
                found = true;
                if (!replacement.empty()) {
                    out += replacement + "\n";
                }
            } else {
                out += line + "\n";
            }
        }
        ASSERT_TRUE(found) << key << " not in " << file;
        root.writeFile(file, out);
    }
};

}  // namespace configtest

#endif
