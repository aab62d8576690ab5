#ifndef CMDIFACE_LUAAPP_TESTS_CELL_FIXTURE_H
#define CMDIFACE_LUAAPP_TESTS_CELL_FIXTURE_H

// The cell device built-ins over the stepped arm at rest: default device
// configuration, log lines in files under the test root, an empty
// external-axis queue, the bus waits of the external-axis layer answered at
// once, and no program stop.

#include <filesystem>
#include <fstream>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/luaapp/kxcmdluaapplication_cell.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "basetools/tests/test_paths.h"

class LuaCellTest : public LuaRuntimeTest {
protected:
    static constexpr const char *kDeviceConfig = "/usr/local/etc/controller/ex_device.config";

    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        std::ifstream in(std::string(SourcePath("/config/root")) + kDeviceConfig, std::ios::binary);
        root.writeFile(kDeviceConfig,
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        kintest::setArmAtRest();
        jmcExqClear();
        jecatSetWaitHook(busWait());
        jciSetLuaStopFlag(0);
        SetLuaState(0);
        jmcJogCycleStartStop(0);
    }

    void TearDown() override
    {
        onCycle() = nullptr;
        jecatSetWaitHook(nullptr);
        jciSetLuaStopFlag(0);
        SetLuaState(0);
        jmcJogCycleStartStop(0);
        LuaRuntimeTest::TearDown();
    }

    // The bus waits of the external-axis layer: none by default.
    static void (*&busWait())(unsigned)
    {
        static void (*hook)(unsigned) = [](unsigned) {};
        return hook;
    }

    // The code at the end of an error text, -1 for no robot code, 0 for success.
    int code(const std::string &chunk)
    {
        const std::string error = run(chunk);
        if (error.empty()) return 0;
        const size_t at = error.rfind("robot errcode:");
        return at == std::string::npos ? -1 : std::stoi(error.substr(at + 14));
    }

    std::string loggedText()
    {
        LogWriterCycle();
        std::string text;
        for (const auto &e : std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog/"))) {
            std::ifstream in(e.path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    std::string text() { return resultRecord().flag == 2 ? resultRecord().msgcontent : "<no text>"; }
};

#endif
