#ifndef ROBOTCTL_TESTS_TASKCYCLE_FIXTURE_H
#define ROBOTCTL_TESTS_TASKCYCLE_FIXTURE_H

// The simulated arm on the default configuration: bus, device-IO and motion
// cycles stepped one millisecond at a time, and the 10 ms task cycle called
// phase by phase every ten of them.

#include <filesystem>

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "basetools/myqueue_command.h"
#include "basetools/ringbuffer.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "exthal_types.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/iofault/jmcerror.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "taskmanager_fixture.h"

class TaskCycleTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        memset(&tmb, 0, sizeof tmb);
        clearQueue_Command(&g_Qseqcmd);
        clearQueue_Command(&g_Qinstcmd);
        clearQueue_Command(&g_Qseqinstcmd);
        ring_buffer_init(&g_send_ring_buffer);
        // Answers to lines an earlier case's stop removed wait beside the ring.
        for (COMMAND_INTERACTION r; take_reply_cmd(&r);) {
        }
        LuaFile_state = LuaCmd_state = 0;
        s_isStop = s_isExternalStop = s_isStart = 0;
        LuaFileDoState = 0;
        jciCmdPublicFuncInit();
        ClearRequests();
        TaskCycleStateReset();
        Millisecond(10);
    }

    void TearDown() override
    {
        jtmFaultLogCopyWait();
        // A fault a case latched would hold the next case's moves refused.
        jmcClearLatchedErrorCode();
        SetLuaState(0);
        BusTest::TearDown();
    }

    static void ClearRequests()
    {
        jciSetStopState(0);
        jciSetStopCmd(0);
        jciSetLuaFileInterpreterCmd(0);
        jciSetLuaCmdInterpreterCmd(0);
        jciSetAuxThreadCallError(0);
        jciSetRobotModeSwitch(0);
        jciSetWeldCmd(0);
    }

    void Millisecond(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Step();
            haldata_cycle();
            jmctimeout();
        }
    }

    // One task cycle: ten motion milliseconds, then the four phases in turn.
    void TaskCycle(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Millisecond(10);
            jtmProcessInputs();
            jtmCheckForFaults();
            jtmProcessTask();
            jtmProcessOutput();
        }
    }

    // Enables the drives through the motion cycle.
    void EnableDrives()
    {
        jmcEnable();
        for (int i = 0; i < 300 && mcb.enabled != 1; ++i) TaskCycle();
        ASSERT_EQ(1, mcb.enabled);
    }

    static COMMAND_INTERACTION Command(int type, const char *text) { return TestCommand(type, text); }

    struct Sent {
        int type, state, src;
        std::string text;
    };
    static std::vector<Sent> Replies()
    {
        std::vector<Sent> out;
        COMMAND_INTERACTION r;
        while (take_reply_cmd(&r)) out.push_back({r.nType, r.nState, r.CmdSrc, r.msgcontent});
        return out;
    }
};

#endif
