// Trigger events between real IO handlers, run by the task manager.

#include <string.h>

#include "plcsrv/server/trigger_events.h"
#include "task_manager_fixture.h"

namespace {

std::vector<Byte> readPayload(UInt type)
{
    auto cmd = zeroRecord<LRob_typeServerCmdReadDigitalInputs>();
    cmd.Header.Type = type;
    cmd.Index[0] = 1;
    return wirePayload(cmd);
}

}  // namespace

TEST_F(TaskManagerTest, AReadEmitsOnceWhenItStartsAndAnotherReadRunsAsItsAction)
{
    ss().operationMode = 4;  // the sequence runs without hold-to-run
    LRob_typeServerACREntry &listener = put(2, 6101, M_PAR_TRIG_MUL);
    memcpy(listener.cmds.cmdPayloadBuffer.data, readPayload(6101).data(),
           sizeof listener.cmds.cmdPayloadBuffer.data);
    listener.trigger.cmdHeader.ListenerID = 5;
    cycle();  // the action waits, buffered, before its emitter comes
    ASSERT_EQ(state(2), RL_SERVER_STATE_CMD_BUFFERD);
    LRob_typeServerACREntry &emitter = put(1, 6100, M_PRIM);
    memcpy(emitter.cmds.cmdPayloadBuffer.data, readPayload(6100).data(), sizeof emitter.cmds.cmdPayloadBuffer.data);
    emitter.trigger.cmdHeader.EmitterID[0] = 5;
    ss().io.digitalOutputs[1] = 0x42;
    pvl_set_open_callback_funs(false);  // answered from the image
    cycles(6);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_DONE);
    // Emitted once, when it first reported: one invocation over six cycles.
    EXPECT_EQ(callsOf(2, CALL_TRIGGER).size(), 1u);
    EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(entry(2).trigger.rspHeader.InvocationCounter, 1);
    EXPECT_EQ(entry(2).rsps.rspPayloadBuffer.data[8], 0x42);
}
