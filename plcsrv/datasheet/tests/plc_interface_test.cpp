// The library interface for set-up and the cycle: registration, the switch,
// the initial parameters, whole-record copies, the log drain, and the data
// lock shared by a bridge-like thread and the cycle.

#include <string.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"

namespace {

TEST_F(LibraryTest, EachRegistrationFillsItsOwnSlot)
{
    FakeBridgeRegisterAll();
    int slot = 1;
#define EXPECT_SLOT(pvlName, setter, member) \
    EXPECT_EQ(+sheet->member, FakeBridgeCallback(slot)) << #pvlName; \
    ++slot;
    RL_PLAIN_CALLBACK_SLOTS_A(EXPECT_SLOT)
    EXPECT_EQ(+sheet->m_enable_robot_para, FakeBridgeEnableParamCallback());
    ++slot;
    RL_PLAIN_CALLBACK_SLOTS_B(EXPECT_SLOT)
#undef EXPECT_SLOT
    EXPECT_EQ(+sheet->m_set_sequence, FakeBridgeCallback(40));
    EXPECT_EQ(slot, 40);
    pvl_set_group_stop_funs(nullptr);
    EXPECT_EQ(+sheet->m_group_stop, nullptr);
}

TEST_F(LibraryTest, CallbacksOnlyWhileSwitchedOnAndRegistered)
{
    FakeBridgeRegisterAll();
    unsigned char input[256] = {}, output[256] = {};
    int result = 0;
    input[255] = 7;
    fakeBridgeSlots[22].result = 0x8123;
    fakeBridgeSlots[22].output[0] = 0x5A;
    EXPECT_FALSE(RL_CallBridge(sheet->m_group_stop, input, output, &result));
    EXPECT_EQ(fakeBridgeSlots[22].calls, 0);
    pvl_set_open_callback_funs(true);
    EXPECT_EQ(countContaining(drainLog(), "MOX_V1.1_20240612"), 1);
    EXPECT_TRUE(RL_CallBridge(sheet->m_group_stop, input, output, &result));
    EXPECT_EQ(fakeBridgeSlots[22].calls, 1);
    EXPECT_EQ(fakeBridgeSlots[22].input[255], 7);
    EXPECT_EQ(result, 0x8123);
    EXPECT_EQ(output[0], 0x5A);
    pvl_set_group_stop_funs(nullptr);
    EXPECT_FALSE(RL_CallBridge(sheet->m_group_stop, input, output, &result));
    pvl_set_open_callback_funs(false);
    EXPECT_FALSE(RL_CallBridge(sheet->m_group_pause, input, output, &result));
    EXPECT_EQ(fakeBridgeSlots[24].calls, 0);
}

TEST_F(LibraryTest, InitParameterKeepsTheLibrarysCatalogue)
{
    LRob_typeServerAxesGroupParameter libraryOwn;
    memcpy(&libraryOwn, sheet->statParameter, sizeof libraryOwn);
    LRob_typePersistentData persistent;
    memset(static_cast<void *>(&persistent), 0x3C, sizeof persistent);
    LRob_typeServerAxesGroupParameter parameter;
    memset(static_cast<void *>(&parameter), 0x6B, sizeof parameter);

    pvl_set_init_parameter(nullptr, &parameter);
    EXPECT_EQ(+sheet->statSystemState.operationMode, 4);
    EXPECT_EQ(memcmp(sheet->statParameter, &libraryOwn, sizeof libraryOwn), 0);

    pvl_set_init_parameter(&persistent, &parameter);
    LRob_typePersistentData persistentBack;
    LRob_typeServerAxesGroupParameter parameterBack;
    pvl_get_init_parameter(&persistentBack, &parameterBack);
    EXPECT_EQ(memcmp(&persistentBack, &persistent, sizeof persistent), 0);
    EXPECT_EQ(memcmp(&parameterBack.CMD, &libraryOwn.CMD, sizeof libraryOwn.CMD), 0);
    const size_t rest = sizeof parameter - sizeof parameter.CMD;
    EXPECT_EQ(memcmp(reinterpret_cast<const char *>(&parameterBack) + sizeof parameter.CMD,
                     reinterpret_cast<const char *>(&parameter) + sizeof parameter.CMD, rest),
              0);
    EXPECT_STREQ(reinterpret_cast<const char *>(parameterBack.CMD.General.EnableRobot.Name), "Enable Robot");
}

TEST_F(LibraryTest, CopiesWithNullDoNothing)
{
    pvl_get_cyclic_parameter(nullptr);
    pvl_set_cyclic_parameter(nullptr);
    pvl_get_optional_cyclic_parameter(nullptr);
    pvl_set_optional_cyclic_parameter(nullptr);
    pvl_get_robot_config(nullptr);
    pvl_set_robot_config(nullptr);
    pvl_get_system_state(nullptr);
    pvl_set_system_state(nullptr);
    pvl_get_acr_info(nullptr);
    pvl_get_init_parameter(nullptr, nullptr);
    pvl_get_log(nullptr);
    EXPECT_EQ(+sheet->statSystemState.operationMode, 4);

    LRob_typeSystemState state;
    state.operationMode = 6;
    pvl_set_system_state(&state);
    LRob_typeSystemState back;
    pvl_get_system_state(&back);
    EXPECT_EQ(back.operationMode, 6);
}

TEST_F(LibraryTest, LogDrain)
{
    char line[256];
    memset(line, 'x', sizeof line);
    pvl_get_log(line);
    EXPECT_EQ(line[0], 'x');  // empty queue: untouched
    RL_Log("", "M");  // severity, time and module head the line
    const size_t head = drainLog().at(0).size();
    RL_Log(std::string(300 - head, 'L'), "M");
    std::vector<std::string> lines = drainLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size() + lines[1].size(), 300u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1].size(), 45u);
}

// A bridge-like thread copies, reports and drains while the cycle runs and
// calls back into the library: no deadlock, and a marker written in one
// cycle step is never seen half written.
TEST_F(LibraryTest, BridgeThreadAndCycleShareTheDataLock)
{
    FakeBridgeRegisterAll();
    pvl_set_open_callback_funs(true);
    sheet->statSystemState.syncReaction = 0;
    fakeBridgeSlots[1].hook = [] { pvl_set_ra_state(210); };
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread bridge([&] {
        static LRob_typeServerACR copy;
        LRob_typeSystemState state;
        char line[256];
        while (!stop.load()) {
            pvl_get_acr_info(&copy);
            const unsigned char *b = reinterpret_cast<const unsigned char *>(&copy);
            for (size_t i = 1; i < sizeof copy; ++i)
                if (b[i] != b[0]) {
                    ++torn;
                    break;
                }
            pvl_get_system_state(&state);
            pvl_set_robot_motion_state_1(60, LRob_typeServerMotionStateMove, 0, 0);
            memset(line, 0, sizeof line);
            pvl_get_log(line);
        }
    });
    unsigned char input[256] = {}, output[256] = {};
    for (int n = 0; n < 300; ++n) {
        pvl_interpreter(input, output);
        RL_DataLockScope lock;  // one cycle step: marker, callback, marker
        memset(static_cast<void *>(&sheet->statAcr), n & 0xFF, sizeof sheet->statAcr);
        int result = 0;
        RL_CallBridge(sheet->m_enable_robot, input, output, &result);
        memset(static_cast<void *>(&sheet->statAcr), (n + 1) & 0xFF, sizeof sheet->statAcr);
        sheet->statSystemState.state.rcPowerState = 0;
    }
    stop = true;
    bridge.join();
    EXPECT_EQ(fakeBridgeSlots[1].calls, 300);
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
