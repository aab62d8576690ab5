#ifndef ROBOTCTL_TESTS_TASKMANAGER_FIXTURE_H
#define ROBOTCTL_TESTS_TASKMANAGER_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "cmdiface/taskmodules/jtcerrordatasave_testhooks.h"
#include "cmdiface/taskmodules/jtcstatisticstime.h"
#include "cmdiface/taskmodules/jtcstatisticstime_testhooks.h"
#include "basetools/myqueue_command.h"
#include "basetools/ringbuffer.h"
#include "exthal_types.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "robotctl/taskmanager.h"
#include "test_root.h"

extern ring_buffer_t g_send_ring_buffer;
int GetLuaState(void);

// A client command on channel 1 with message head "7".
inline COMMAND_INTERACTION TestCommand(int type, const char *text)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = 1;
    cmd.nType = type;
    snprintf(cmd.msghead, sizeof cmd.msghead, "7");
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", text);
    cmd.nMsglen = (int)strlen(text);
    return cmd;
}

// The task-manager initialisation starts the Modbus TCP slave and master, the
// statistics writer and the error-data sampler and checker; a case that ran
// it ends them, so that none reads the records the next case sets up or
// writes into a root that is being removed.
inline void ReleaseInitThreads()
{
    jcmModbusTCPRelease();
    jtcStatisticsTimeResetForTest();
    jtcErrorDataResetForTest();
}

struct Reply {
    int type;
    int state;
    std::string text;
};

// Task-manager state cleared, queues and the reply ring empty, drives on.
class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&tmb, 0, sizeof tmb);
        clearQueue_Command(&g_Qseqcmd);
        clearQueue_Command(&g_Qinstcmd);
        clearQueue_Command(&g_Qseqinstcmd);
        ring_buffer_init(&g_send_ring_buffer);
        // Answers to lines an earlier case's stop removed wait beside the ring.
        for (COMMAND_INTERACTION r; take_reply_cmd(&r);) {
        }
        memset(&g_FileInfo, 0, sizeof g_FileInfo);
        mcb.enabled = 1;
        s_isStop = s_isExternalStop = 0;
        LuaFileDoState = 0;
    }

    static COMMAND_INTERACTION command(int type, const char *text) { return TestCommand(type, text); }

    static void queue(LiQueue_Command *q, int type, const char *text) { enQueue_Command(q, command(type, text)); }

    static std::vector<Reply> replies()
    {
        std::vector<Reply> out;
        COMMAND_INTERACTION r;
        while (take_reply_cmd(&r)) out.push_back({r.nType, r.nState, r.msgcontent});
        return out;
    }

    TestRoot root_;
};

#endif
