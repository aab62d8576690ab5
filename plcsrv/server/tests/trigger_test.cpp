// The event queue and the trigger commands, called directly as the task
// manager would call them, on the data sheet's own records.

#include <string.h>

#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/trigger_events.h"
#include "server_fixture.h"

namespace {

// Each wrapper in TriggerTest turns a host record into wire bytes, hands them to one handler
// together with the fixture's own system state, and returns the handler's outputs in an Out. The
// outputs start at 0x5A patterns, so a flag or code that a handler leaves unwritten does not pass
// for false or zero. Two things carry over from call to call: the event queue and the command
// memory of entry 12, where handlers remember what they saw last. A test that starts a new
// scenario therefore clears the one or both it depends on. Emitted events are checked by reading
// the queue's slots from the front.
struct Out {
    Bool active = 0x5A, done = 0x5A, error = 0x5A, aborted = 0x5A, interrupted = 0x5A;
    UInt errorCode = 0x5A, warningCode = 0x5A, rspLen = 0x5A5A;
    Byte rsp[220] = {};
};

// The record starts zeroed, so emitter places that the list does not fill stay 0, and an id of 0
// queues no event. The list length is not checked against EmitterID; the tests pass two ids at
// most.
template <typename T>
T withIds(UInt type, std::initializer_list<int> emitters, int listener)
{
    T cmd = zeroRecord<T>();
    cmd.Header.Type = type;
    int k = 0;
    for (int e : emitters)
        cmd.TriggerHeader.EmitterID[k++] = static_cast<SInt>(e);
    cmd.TriggerHeader.ListenerID = static_cast<SInt>(listener);
    return cmd;
}

class TriggerTest : public ServerTest {
protected:
    LRob_typeSystemState &ss() { return sheet->statSystemState; }
    LRob_typeTriggerSystem &queue() { return ss().triggerSystem; }
    // Counts slots from the front up to the first one whose acrID is 0. This holds only while
    // events are packed from slot 0 and each carries a non-zero acrID, which is why the tests emit
    // with 9, 4 or cmdID. It reads through the singleton, so it agrees with queue() only if sheet
    // points to that same object.
    int queued() const
    {
        int n = 0;
        while (n < RL_TRIGGER_QUEUE_SLOTS && RobotSimData::instance()->statSystemState.triggerSystem.eventBuffer[n].acrID)
            ++n;
        return n;
    }
    // Zeroing makes every acrID 0, so queued() starts again from 0. The command memory is left
    // alone, so a crossing or alarm seen earlier is still remembered afterwards.
    void clearQueue() { memset(&queue(), 0, sizeof queue()); }
    // The memory of the entry with number cmdID. Handlers compare against it to tell a new event
    // from a condition that still holds, so zeroing it makes the next call behave like a first
    // call.
    LRob_typeServerAcrCmdMemory &memory() { return sheet->statAcr.acrEntries[cmdID].cmdMemory; }

    // The only wrapper that exposes the handler's validate argument. The crossing steps leave it
    // false; the marker and mode checks pass true.
    template <typename T>
    Out limit(const T &cmd, bool validate = false)
    {
        std::vector<Byte> p = wirePayload(cmd);
        Out o;
        RL_Server_SetTriggerLimit(cmdID, p.data(), validate, 0, 0, cmdID, 0, &o.active, &o.done, &o.error,
                                  &o.aborted, o.rsp, &o.rspLen, &o.errorCode, &o.interrupted, &o.warningCode, &ss(),
                                  log(), log(), &memory());
        return o;
    }
    // Besides its own memory the handler gets the whole command register, because it looks for
    // alarms in the entries of other commands.
    Out error(const LRob_typeServerCmdSetTriggerError &cmd)
    {
        std::vector<Byte> p = wirePayload(cmd);
        Out o;
        RL_Server_SetTriggerError(cmdID, p.data(), 0, 0, 0, cmdID, 0, &o.active, &o.done, &o.error, &o.aborted,
                                  o.rsp, &o.rspLen, &o.errorCode, &o.interrupted, &o.warningCode, &ss(), log(), log(),
                                  &memory(), &sheet->statAcr);
        return o;
    }
    // The handler needs robot for the motion progress and the command register for the emitter ids
    // of the active command.
    Out motion(const LRob_typeServerCmdSetTriggerMotion &cmd)
    {
        std::vector<Byte> p = wirePayload(cmd);
        Out o;
        RL_Server_SetTriggerMotion(cmdID, p.data(), 0, 0, 0, cmdID, 0, &o.active, &o.done, &o.error, &o.aborted,
                                   o.rsp, &o.rspLen, &o.errorCode, &o.interrupted, &o.warningCode, &ss(), robot,
                                   log(), log(), &memory(), &sheet->statAcr);
        return o;
    }
    Out reg(const LRob_typeServerCmdSetTriggerRegister &cmd)
    {
        std::vector<Byte> p = wirePayload(cmd);
        Out o;
        RL_Server_SetTriggerRegister(cmdID, p.data(), 0, 0, 0, cmdID, 0, &o.active, &o.done, &o.error, &o.aborted,
                                     o.rsp, &o.rspLen, &o.errorCode, &o.interrupted, &o.warningCode, &ss(), log(),
                                     log(), &memory());
        return o;
    }
    Out react(const LRob_typeServerCmdReactAtTrigger &cmd)
    {
        std::vector<Byte> p = wirePayload(cmd);
        Out o;
        RL_Server_ReactAtTrigger(cmdID, p.data(), 0, 0, 0, cmdID, 0, &o.active, &o.done, &o.error, &o.aborted,
                                 o.rsp, &o.rspLen, &o.errorCode, &o.interrupted, &o.warningCode, &ss(), log(),
                                 &sheet->statAcr, log());
        return o;
    }
    // triggerContext separates a call made because a trigger arrived from an ordinary cyclic call.
    // The fourth handler argument is the abort request.
    Out waitFor(const LRob_typeServerCmdWaitForTrigger &cmd, bool triggerContext, bool abort = false)
    {
        std::vector<Byte> p = wirePayload(cmd);
        Out o;
        RL_Server_WaitForTrigger(cmdID, p.data(), 0, abort, 0, cmdID, 0, triggerContext, &o.active, &o.done,
                                 &o.error, &o.aborted, o.rsp, &o.rspLen, &o.errorCode, &o.interrupted,
                                 &o.warningCode, &ss(), log(), &sheet->statAcr, log(), &memory());
        return o;
    }
    LRob_typeLogging *log() { return &sheet->statLoggingDB; }

    // Serves both as the command id passed to the handlers and as the index of the entry behind
    // memory(). It also turns up in queued events as acrID and in log lines as [12].
    const USInt cmdID = 12;
};

}  // namespace

// The third argument of EmitEvent selects the inverted event, which carries the negated id as a
// byte: 5 becomes 256 - 5 = 251 (0xFB) and 7 becomes 249 (0xF9). Ids of 0 are skipped without
// leaving a gap, so 5 and 7 land in slots 0 and 1.
TEST_F(TriggerTest, EmitQueuesEachNonZeroIdAndDropsWhenFull)
{
    Byte ids[4] = {5, 0, 7, 0};
    RL_Server_Trigger_EmitEvent(3, ids, 0, 9, &queue(), log());
    ASSERT_EQ(queued(), 2);
    EXPECT_EQ(queue().eventBuffer[0].emitterID, 5);
    EXPECT_EQ(queue().eventBuffer[1].emitterID, 7);
    EXPECT_EQ(queue().eventBuffer[0].acrID, 9);
    EXPECT_EQ(queue().eventBuffer[1].acrID, 9);
    // Throws away the lines of the first emit, so that the counts below cover the inverted one
    // alone.
    drainLog();
    RL_Server_Trigger_EmitEvent(3, ids, 1, 9, &queue(), log());
    EXPECT_EQ(queue().eventBuffer[2].emitterID, 0xFB);
    EXPECT_EQ(queue().eventBuffer[3].emitterID, 0xF9);
    const std::vector<std::string> lines = drainLog();
    EXPECT_EQ(countContaining(lines, "emitting eventID: 251"), 1);
    EXPECT_EQ(countContaining(lines, "emitting eventID: 249"), 1);

    // A non-zero acrID in every slot makes the queue full. The copy taken next shows that a
    // further emit overwrites nothing.
    for (int s = 0; s < RL_TRIGGER_QUEUE_SLOTS; ++s)
        queue().eventBuffer[s] = {static_cast<SInt>(s + 1), 1};
    LRob_typeTriggerSystem before = queue();
    RL_Server_Trigger_EmitEvent(3, ids, 0, 9, &queue(), log());
    EXPECT_EQ(memcmp(&before, &queue(), sizeof before), 0);

    clearQueue();
    // The leading 0 must not use up a slot: id 3 is expected in slot 0, stamped with the id of the
    // command that emitted it.
    auto user = withIds<LRob_typeServerCmdSetTriggerUser>(3005, {0, 3}, 0);
    std::vector<Byte> p = wirePayload(user);
    Out o;
    RL_Server_SetTriggerUser(cmdID, p.data(), 0, 0, 0, cmdID, 0, &o.active, &o.done, &o.error, &o.aborted, o.rsp,
                             &o.rspLen, &o.errorCode, &o.interrupted, &o.warningCode, &ss(), log(), log());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.rspLen, 8u);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(queue().eventBuffer[0].emitterID, 3);
    EXPECT_EQ(queue().eventBuffer[0].acrID, cmdID);

    Byte none[4] = {};
    clearQueue();
    RL_Server_Trigger_EmitEvent(3, none, 0, 9, &queue(), log());
    EXPECT_EQ(queued(), 0);
}

// The alarm is edge-triggered: an event is queued when an alarm appears, not again while it lasts,
// and once more after a call that saw it cleared.
TEST_F(TriggerTest, SetTriggerErrorWatchesTheCategoryAndRearms)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    // Both listed commands are in alarm, one general and one a move. Mode 1 still yields a single
    // event, and the log names entry 20.
    acr.executionOrderList.CMD[0] = 20;
    acr.executionOrderList.CMD[1] = 21;
    acr.acrEntries[20].cmd.Type = 9002;  // ReadRobotData, general
    acr.acrEntries[21].cmd.Type = 2101;  // MoveAxesAbsolute, a move
    acr.acrEntries[20].rsp.AlarmMessageCode = 0x1234;
    acr.acrEntries[21].rsp.AlarmMessageCode = 0x1234;
    auto cmd = withIds<LRob_typeServerCmdSetTriggerError>(3001, {6}, 0);
    cmd.Mode = 1;
    drainLog();
    Out o = error(cmd);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.rspLen, 8u);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(queue().eventBuffer[0].emitterID, 6);
    EXPECT_EQ(countContaining(drainLog(), "SetTriggerError [12]: Detected alarm in CMD (general) with id: 20"), 1);
    // Still in alarm: nothing new.
    o = error(cmd);
    EXPECT_FALSE(o.done);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(queued(), 1);
    // Cleared, then in alarm again.
    acr.acrEntries[20].rsp.AlarmMessageCode = 0;
    // This call sees entry 20 without an alarm and so re-arms the trigger. Without it the next
    // alarm would count as the old one.
    error(cmd);
    // Only the severity is set and the code stays 0, so a severity alone has to count as an alarm.
    acr.acrEntries[20].rsp.AlarmMessageSeverity = 28;
    o = error(cmd);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(queued(), 2);

    clearQueue();
    // Mode 7 is accepted but queues nothing, although both entries still carry alarm data. Mode 10
    // is refused.
    cmd.Mode = 7;
    o = error(cmd);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(queued(), 0);
    cmd.Mode = 10;
    o = error(cmd);
    EXPECT_EQ(o.errorCode, 0x8D54);
    EXPECT_TRUE(o.error);
}

// Data_1 holds the upper and Data_2 the lower limits. Crossing an upper limit emits the id as
// given, crossing a lower one emits it inverted. Unlike the motion trigger, this command reports
// done on each call, whether or not it emitted.
TEST_F(TriggerTest, SetTriggerLimitCrossingsAndMarkers)
{
    auto cmd = withIds<LRob_typeServerCmdSetTriggerLimit>(3002, {5}, 0);
    cmd.TriggerMode = 1;
    // Limits this wide cannot be reached, so only the value at index 2, which gets a real limit,
    // can cause an event.
    for (int i = 0; i < 12; ++i) {
        cmd.Data_1[i] = 1.0e9f;
        cmd.Data_2[i] = -1.0e9f;
    }
    cmd.Data_1[2] = 5.0f;
    struct Step {
        Real value;
        int queuedAfter;
    };
    // With the limit at 5, the first 6 emits and the second does not. The 4 re-arms the trigger,
    // so the last 6 emits again and the count reaches 2.
    const Step up[] = {{6.0f, 1}, {6.0f, 1}, {4.0f, 1}, {6.0f, 2}};
    for (const Step &s : up) {
        ss().frimware_parameter.current_value[2] = s.value;
        const Out o = limit(cmd);
        EXPECT_TRUE(o.done);
        EXPECT_EQ(o.rspLen, 56u);
        EXPECT_EQ(queued(), s.queuedAfter) << s.value;
    }
    EXPECT_EQ(queue().eventBuffer[1].emitterID, 5);

    clearQueue();
    // Clears the remembered upper crossing, so the lower limit is tested as if from a first call.
    memset(&memory(), 0, sizeof memory());
    cmd.Data_1[2] = 1.0e9f;
    cmd.Data_2[2] = 1.0f;
    ss().frimware_parameter.current_value[2] = 0.5f;
    limit(cmd);
    limit(cmd);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(queue().eventBuffer[0].emitterID, 0xFB);

    struct Markers {
        int first, second;
        Word code;
    };
    // The entries set to 999999 are counted over both arrays together: 6 + 6 and 0 + 12 make
    // twelve and are refused, 6 + 5 make eleven and pass.
    for (const Markers &m : {Markers{6, 6, 0x8D50}, Markers{6, 5, 0}, Markers{0, 12, 0x8D50}}) {
        auto c = cmd;
        for (int i = 0; i < m.first; ++i)
            c.Data_1[i] = 999999.0f;
        for (int i = 0; i < m.second; ++i)
            c.Data_2[i] = 999999.0f;
        EXPECT_EQ(limit(c, true).errorCode, m.code) << m.first << "+" << m.second;
    }
    for (int mode : {0, 5}) {
        cmd.TriggerMode = static_cast<SInt>(mode);
        EXPECT_EQ(limit(cmd, true).errorCode, 0x8D54) << mode;
    }
}

// The trigger follows the active command that carries the listener id among its emitter ids. Here
// that is entry 30, which has id 4 in its second place. The command stays active while that motion
// runs, even after it has emitted, and is done once no command is active.
TEST_F(TriggerTest, SetTriggerMotionEmitsOnceWhenTheProgressIsReached)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    ss().taskManager.sequencing.sequence.activeCMD[0] = 30;
    acr.acrEntries[30].trigger.cmdHeader.EmitterID[1] = 4;
    auto cmd = withIds<LRob_typeServerCmdSetTriggerMotion>(3003, {8}, 4);
    cmd.TriggerMode_1 = 1;
    cmd.TriggerParameter_1 = 50.0f;
    struct Step {
        Int progress;
        int queuedAfter;
    };
    // Progress counts in hundredths of the parameter's unit: 4999 is 49.99 and stays below 50.0,
    // while 5000 reaches it and emits. At 6000 the event has already been sent and is not
    // repeated.
    for (const Step &s : {Step{4999, 0}, Step{5000, 1}, Step{6000, 1}}) {
        robot->progress = s.progress;
        const Out o = motion(cmd);
        EXPECT_TRUE(o.active);
        EXPECT_FALSE(o.done);
        EXPECT_EQ(queued(), s.queuedAfter) << s.progress;
    }
    ss().taskManager.sequencing.sequence.activeCMD[0] = -1;
    EXPECT_TRUE(motion(cmd).done);

    struct Bad {
        int mode1, mode2;
        Real p1, p2;
        Word code;
    };
    // Unsupported modes give 0x8D54 and negative parameters 0x8D57. The second parameter is
    // refused when negative even though the second mode is 0.
    for (const Bad &b : {Bad{0, 0, 1, 0, 0x8D54}, Bad{1, 4, 1, 0, 0x8D54}, Bad{4, 0, -1, 0, 0x8D57},
                         Bad{1, 0, 1, -2, 0x8D57}}) {
        cmd.TriggerMode_1 = static_cast<SInt>(b.mode1);
        cmd.TriggerMode_2 = static_cast<SInt>(b.mode2);
        cmd.TriggerParameter_1 = b.p1;
        cmd.TriggerParameter_2 = b.p2;
        EXPECT_EQ(motion(cmd).errorCode, b.code) << b.mode1 << "," << b.mode2;
    }
}

// The tens digit of the mode picks the source and the ones digit the edge. The first call only
// records the level, so a signal that is already high does not emit. In mode 23 a rise emits the
// id and a fall the inverted id. In mode 60, 8 to 11 crosses T1 = 10 upwards; in mode 61, 6 to 5
// reaches T2 = 5 downwards.
TEST_F(TriggerTest, SetTriggerRegisterModes)
{
    struct Step {
        int level;
        const char *emitted;  // "", "n" normal, "i" inverted
    };
    struct Case {
        int mode;
        std::vector<Step> steps;
    };
    // Sources: bit 0 of digital input (1x) or output (2x) 3, RealRegister[3]
    // (6x) with T1 10 and T2 5.
    const Case cases[] = {
        {11, {{1, ""}, {0, ""}, {1, "n"}, {1, ""}, {0, ""}, {1, "n"}}},
        {23, {{0, ""}, {1, "n"}, {0, "i"}, {1, "n"}}},
        {60, {{12, ""}, {8, ""}, {11, "n"}, {12, ""}}},
        {61, {{3, ""}, {6, ""}, {5, "n"}}},
        // The downward crossing re-arms only above T1, not above T2.
        {63, {{7, ""}, {4, "i"}, {7, ""}, {4, ""}, {11, "n"}, {4, "i"}}},
        {99, {{1, ""}, {0, ""}, {1, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        clearQueue();
        memset(&memory(), 0, sizeof memory());
        auto cmd = withIds<LRob_typeServerCmdSetTriggerRegister>(3004, {5}, 0);
        cmd.TriggerMode = static_cast<SInt>(c.mode);
        cmd.Index = 3;
        if (c.mode / 10 == 6) {
            cmd.RealValue_1 = 10.0f;
            cmd.RealValue_2 = 5.0f;
        }
        // A code stored in the command memory is expected back as the warning on each call,
        // whether or not an event is emitted.
        memory().cmdSpecificData.code_1 = 0x6123;
        int expectedQueued = 0;
        for (const Step &s : c.steps) {
            // The two bytes differ in bit 0 only. The other high bits stay set, so a handler that
            // tested the whole byte would never see a low level.
            ss().io.digitalInputs[3] = static_cast<Byte>(s.level ? 0xF1 : 0xF0);
            // Outputs copy the inputs, so the same kind of steps serves the 1x and the 2x modes.
            ss().io.digitalOutputs[3] = ss().io.digitalInputs[3];
            ss().registers.RealRegister[3] = static_cast<Real>(s.level);
            const Out o = reg(cmd);
            EXPECT_FALSE(o.error);
            EXPECT_EQ(o.warningCode, 0x6123u);
            const bool emits = s.emitted[0] != 0;
            EXPECT_EQ(o.done, emits) << s.level;
            expectedQueued += emits;
            ASSERT_EQ(queued(), expectedQueued) << s.level;
            if (emits) {
                EXPECT_EQ(queue().eventBuffer[expectedQueued - 1].emitterID, s.emitted[0] == 'i' ? 0xFB : 5);
            }
        }
    }
    struct Bad {
        int mode;
        USInt index, bit;
        Int int1;
        Word code;
    };
    // Index 21 is out of range, index 0 is refused with a code of its own, and so is bit 8, since
    // a byte has bits 0 to 7. Mode 30 refuses the value 4 that mode 50 accepts. Mode 99 matches no
    // source, so its index 0 and bit 9 go unchecked.
    for (const Bad &b : {Bad{30, 3, 0, 4, 0x6D54}, Bad{10, 21, 0, 0, 0x8D47}, Bad{10, 0, 0, 0, 0x8D50},
                         Bad{20, 3, 8, 0, 0x8D55}, Bad{50, 3, 0, 4, 0}, Bad{99, 0, 9, 1, 0}}) {
        auto cmd = withIds<LRob_typeServerCmdSetTriggerRegister>(3004, {5}, 0);
        cmd.TriggerMode = static_cast<SInt>(b.mode);
        cmd.Index = b.index;
        cmd.BitIndex = b.bit;
        cmd.IntValue_1 = b.int1;
        EXPECT_EQ(reg(cmd).errorCode, b.code) << b.mode;
    }
}

// Reacting does not consume the event. The later parts rely on this: the event with id 9 is queued
// once and still matches when the mode changes to 4 and then to 3.
TEST_F(TriggerTest, ReactAtTriggerReactsToAQueuedMatchAndLeavesTheEvent)
{
    auto cmd = withIds<LRob_typeServerCmdReactAtTrigger>(3000, {}, 9);
    cmd.ReactionMode = 1;
    // An event whose id differs from the listener's 9 leaves the command waiting and the sequence
    // state unchanged.
    Byte other[4] = {8};
    RL_Server_Trigger_EmitEvent(0, other, 0, 4, &queue(), log());
    const USInt before = ss().state.rcSequenceState;
    Out o = react(cmd);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(ss().state.rcSequenceState, before);
    Byte mine[4] = {9};
    RL_Server_Trigger_EmitEvent(0, mine, 0, 4, &queue(), log());
    o = react(cmd);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(ss().state.lastRcSequenceTransaction, 113);
    EXPECT_EQ(queued(), 2);

    // Mode 4 asks the active command to abort; mode 3 disables the arm.
    ss().taskManager.sequencing.sequence.activeCMD[0] = 20;
    sheet->statAcr.acrEntries[20].state = RL_SERVER_STATE_CMD_ACTIVE;
    cmd.ReactionMode = 4;
    EXPECT_TRUE(react(cmd).done);
    EXPECT_EQ(sheet->statAcr.acrEntries[20].state, RL_SERVER_STATE_CMD_ABORT_REQUEST);
    // The info code is written to the aborted command's entry, not to the command that reacted.
    EXPECT_EQ(Word(sheet->statAcr.acrEntries[20].alarming.infoID), 0x6C06);
    ss().state.rcPowerState = 2;
    cmd.ReactionMode = 3;
    EXPECT_TRUE(react(cmd).done);
    EXPECT_EQ(ss().state.rcPowerState, 0);
    for (int mode : {0, 5}) {
        cmd.ReactionMode = static_cast<SInt>(mode);
        EXPECT_EQ(react(cmd).errorCode, 0x8D54) << mode;
    }
}

// Without ConditionalWait a trigger that arrives while the command is still buffered is remembered
// and completes it later. With it, only a trigger that arrives while the command is active counts.
TEST_F(TriggerTest, WaitForTriggerWithConditionalWaitKeepsOnlyATriggerWhileWaiting)
{
    for (bool conditional : {false, true}) {
        SCOPED_TRACE(conditional);
        // Otherwise the trigger remembered in the first round would complete the conditional wait
        // of the second.
        memset(&memory(), 0, sizeof memory());
        auto cmd = withIds<LRob_typeServerCmdWaitForTrigger>(3006, {}, 9);
        cmd.ConditionalWait = conditional;
        sheet->statAcr.acrEntries[cmdID].state = RL_SERVER_STATE_CMD_BUFFERD;
        Out o = waitFor(cmd, true);
        EXPECT_FALSE(o.active);
        EXPECT_EQ(o.done, !conditional);
        sheet->statAcr.acrEntries[cmdID].state = RL_SERVER_STATE_CMD_ACTIVE;
        ss().taskManager.sequencing.sequence.activeCMD[0] = cmdID;
        // A cyclic call without a new trigger: done here can only come from the one remembered
        // while buffered.
        o = waitFor(cmd, false);
        EXPECT_EQ(o.done, !conditional);
        EXPECT_TRUE(o.active);
        o = waitFor(cmd, true);
        EXPECT_TRUE(o.done);
        // Abort wins over the trigger already received: aborted is the only state flag left set,
        // and the response still has its 8 bytes.
        o = waitFor(cmd, false, true);
        EXPECT_TRUE(o.aborted);
        EXPECT_FALSE(o.done || o.active || o.error);
        EXPECT_EQ(o.rspLen, 8u);
    }
}
