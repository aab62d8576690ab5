#ifndef ECATHAL_TESTS_BUS_FIXTURE_H
#define ECATHAL_TESTS_BUS_FIXTURE_H

// A fresh simulated arm and HAL bus state per test, with the hardware waits
// recorded instead of slept, and helpers to step the bus cycle.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatintf_testhooks.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "ecathal/jhalintf.h"
#include "ecrtsim.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

inline std::vector<unsigned> &RecordedWaits()
{
    static std::vector<unsigned> waits;
    return waits;
}

inline void RecordWait(unsigned ms) { RecordedWaits().push_back(ms); }

using testing::internal::CaptureStdout;

// Standard output captured since CaptureStdout, with printf's buffer flushed.
inline std::string CapturedStdout()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

inline int CountOf(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class BusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);  // log lines go to files under this test's root
        ecrtSimReset();
        hmaster = nullptr;
        jecatSetWaitHook(RecordWait);
        // No stop of the bus left by an earlier case: the supervision holds
        // its stall count while one is requested.
        jecatStopEcatLoop(0);
        RecordedWaits().clear();
        kxEcatConfigType = 0;
        kpa_no_of_sysio_slave = 1;
        kpa_no_of_joint_slave = 6;
        kpa_no_of_aux_slave = 4;
        halRobotEnableFlag = 0;
        kxHalEnterBootFlag = 0;
        faultCntClearFlag = 0;
        isAxleToolFlag = 0;
        jecatAccessorStateReset();
        getEncoderVersionFlag = 0;
        memset(&ms_info, 0, sizeof ms_info);
        memset(ecat_sysjoint, 0, sizeof ecat_sysjoint);
        memset(ecat_sysjoint_temp, 0, sizeof ecat_sysjoint_temp);
        memset(&ecat_sysio, 0, sizeof ecat_sysio);
        memset(&ecat_sysio_temp, 0, sizeof ecat_sysio_temp);
        memset(&ecat_axleio, 0, sizeof ecat_axleio);
        memset(&how, 0, sizeof how);
        memset(&jlc, 0, sizeof jlc);
    }

    // The default configuration in this test's root, with the simulated
    // drives commissioned for its arm (robot type 102).
    void InstallDefaultArm()
    {
        std::filesystem::copy(SourcePath("/config/root"), root.dir(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        const uint16_t robotType = 102;
        for (int p = 1; p <= 6; ++p) ecrtSimSetObject(p, 0x2003, 0, &robotType, sizeof robotType);
    }

    void TearDown() override
    {
        jecatSetWaitHook(nullptr);
        ecrtSimReset();
        hmaster = nullptr;
        LogModuleResetForTest(1);
    }

    // Everything logged so far, from the log files of this test's root.
    std::string LogText()
    {
        LogWriterCycle();
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog/"), ec))
            files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        std::string text;
        for (const auto &f : files) {
            std::ifstream in(f, std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    // Log lines written between CaptureLog and CapturedLog.
    void CaptureLog() { logMark_ = LogText().size(); }
    std::string CapturedLog()
    {
        std::string text = LogText();
        return logMark_ <= text.size() ? text.substr(logMark_) : text;
    }

    void WriteExDevice(const std::string &content)
    {
        root.writeFile("/usr/local/etc/controller/ex_device.config", content);
    }

    // Brings the bus up and starts the cycle state (no helper thread).
    void BringUp()
    {
        ASSERT_EQ(0, jecatActiveMaster());
        jecatCycleStart(&wake, 0);
    }

    void Step(int cycles = 1)
    {
        for (int i = 0; i < cycles; ++i) {
            wake.tv_nsec += 1000000;
            if (wake.tv_nsec >= 1000000000) {
                wake.tv_nsec -= 1000000000;
                ++wake.tv_sec;
            }
            jecatCycleRun(&wake);
        }
    }

    // Warm-up ends in cycle 5001; process data flows from cycle 5002 on.
    void BringUpOperational(int extraCycles = 1)
    {
        BringUp();
        Step(5001 + extraCycles);
    }

    TestRoot root;
    struct timespec wake = {};
    size_t logMark_ = 0;
};

#endif
