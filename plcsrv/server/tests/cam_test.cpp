// The cam moves: the move to the end point and the output byte switched
// once the trigger distance has been passed.

#include "plcsrv/server/cam_handlers.h"
#include "plcsrv/server/move_helper.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"

namespace {

// Calls the linear, direct and circular cam handlers on ACR entry 12 and checks the output byte,
// the move sent to the fake bridge and the outcome flags. A test turns a Trigger into a payload
// with camPayload(), sets the travelled and remaining distance on the robot and passes both to
// cam(), which picks the handler. Between calls the handlers keep their progress in the entry's
// cmdMemory, so a test that starts a new command clears it first. The usual order is a validation
// call, a first call that sends the move, then later calls that wait for its end.
enum { LINEAR_CAM = 2402, DIRECT_CAM = 2401, CIRCULAR_CAM = 2400, CAM_INDEX = 12 };
enum Kind { LINEAR, DIRECT, CIRCULAR };

// The cases fill this by position as distance, relative, bitmask, value, index, delay, so {50.0f,
// 0, 1, 1, 4, 0} switches output 4 on after 50 from the start. Reordering the fields would change
// their meaning without a compile error where the types convert.
struct Trigger {
    Real distance;
    Bool relative;
    Byte bitmask, value;
    USInt index;
    UInt delay;
};

// A template because the three command records are separate types that share these field names.
// The tool number is set by the caller, since the circular record calls its block CoordSystem and
// the others CoordinateSystem.
template <typename Cmd>
void fillCommon(Cmd &c, const Trigger &t)
{
    c.DynamicParameter = {10000, 10000, 10000, 10000};
    c.TriggerDelay = t.delay;
    c.TriggerDistance = t.distance;
    c.Index = t.index;
    c.RelativePosition = t.relative;
    c.OutputBitmask = t.bitmask;
    c.Value = t.value;
}

// Tool 0 is the one SetUp() makes available; passing another number yields a payload that the move
// step refuses.
std::vector<Byte> camPayload(Kind kind, const Trigger &t, USInt tool = 0)
{
    if (kind == CIRCULAR) {
        LRob_typeServerCmdMoveCircularTrigger c = zeroRecord<LRob_typeServerCmdMoveCircularTrigger>();
        c.Header.Type = CIRCULAR_CAM;
        fillCommon(c, t);
        c.CoordSystem.ToolNo = tool;
        c.OriMode = 1;
        // The auxiliary point differs from the end point, so a target X of 120 shows which of the
        // two the handler used.
        c.AuxPoint.X = 50.0f;
        c.EndPoint.X = 120.0f;
        c.EndPointExtended.E2 = 3.0f;
        return wirePayload(c);
    }
    if (kind == DIRECT) {
        LRob_typeServerCmdMoveDirectTrigger c = zeroRecord<LRob_typeServerCmdMoveDirectTrigger>();
        c.Header.Type = DIRECT_CAM;
        fillCommon(c, t);
        c.CoordinateSystem.ToolNo = tool;
        c.Position.X = 120.0f;
        return wirePayload(c);
    }
    LRob_typeServerCmdMoveLinTrigger c = zeroRecord<LRob_typeServerCmdMoveLinTrigger>();
    c.Header.Type = LINEAR_CAM;
    fillCommon(c, t);
    c.CoordinateSystem.ToolNo = tool;
    c.OriMode = 1;
    c.Position.X = 120.0f;
    return wirePayload(c);
}

class CamTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // Payloads leave tool and frame number at 0 unless told otherwise, so entry 0 of both
        // tables has to be available for the move to be accepted.
        sheet->statPersistentData.tools[0].isAvailable = 1;
        sheet->statPersistentData.frames[0].isAvailable = 1;
        for (int i = 0; i < 51; ++i)
            stCmdisCallbacked[i] = 0;
        LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[CAM_INDEX];
        // The entry keeps the linear type for the direct and circular kinds too, because cam()
        // calls the handlers itself and does not go through the entry's type.
        entry.cmd.Type = LINEAR_CAM;
        entry.state = 4;
    }
    // Returned by reference, so assigning a zeroed record to it makes the next call look like a
    // new command.
    LRob_typeServerAcrCmdMemory &memory() { return sheet->statAcr.acrEntries[CAM_INDEX].cmdMemory; }
    Byte *outputs() { return sheet->statSystemState.io.digitalOutputs; }

    // The payload is taken by value: the handler gets a writable copy, and the caller's const
    // vector can be used for the next call unchanged.
    Outcome cam(Kind kind, std::vector<Byte> payload, Flags f)
    {
        Outcome o;
        // Zeroed first, so an output the handler does not write reads as 0 or false.
        memset(&o, 0, sizeof o);
        UInt code = 0, length = 0;
        LRob_typeSystemState *ss = &sheet->statSystemState;
        LRob_typeAlarmMessageLog *alarms = &ss->alarmMessageLog;
        LRob_typeLogging *lg = &sheet->statLoggingDB;
        LRob_typePersistentData *pd = &sheet->statPersistentData;
        // Held until the return, so the handler works on the shared data sheet under the data
        // lock.
        RL_DataLockScope lock;
        // The argument orders differ: the direct handler takes the alarms before robot and
        // planner, and the circular one takes the error code before the aborted and interrupted
        // flags.
        if (kind == LINEAR)
            RL_Server_MoveLinearCam(CAM_INDEX, payload.data(), f.validate, f.changed, f.abort, f.interrupt, f.boot,
                                    0, &o.active, &o.done, &o.error, &o.aborted, &o.interrupted, &code, o.rsp,
                                    &length, lg, robot, planner, alarms, ss, &memory(), pd);
        else if (kind == DIRECT)
            RL_Server_MoveDirectCam(CAM_INDEX, payload.data(), f.validate, f.changed, f.abort, f.interrupt, f.boot,
                                    0, &o.active, &o.done, &o.error, &o.aborted, &o.interrupted, &code, o.rsp,
                                    &length, lg, alarms, robot, planner, ss, &memory(), pd);
        else
            RL_Server_MoveCircularCam(CAM_INDEX, payload.data(), f.validate, f.changed, f.abort, f.interrupt,
                                      f.boot, 0, &o.active, &o.done, &o.error, &code, &o.aborted, &o.interrupted,
                                      o.rsp, &length, lg, robot, planner, alarms, ss, &memory(), pd);
        o.errorCode = code;
        o.rspLength = length;
        return o;
    }
};

TEST_F(CamTest, TriggerAndOutputByDistance)
{
    struct Case {
        const char *name;
        Trigger trigger;
        Real moved, remaining;
        Byte before, after;
        bool written;
    };
    // From the start the comparison is strict: 50.0 moved does not fire at distance 50, 50.5 does.
    // Before the end two conditions must hold: 60 moved with 45 remaining fires, 40 moved or 55
    // remaining does not. With bitmask 0 the value is ignored and the present state is written
    // back as 0 or 1, so 7 becomes 1.
    const Case cases[] = {
        {"from the start, distance equal to moved", {50.0f, 0, 1, 1, 4, 0}, 50.0f, 70.0f, 0, 0, false},
        {"from the start, passed", {50.0f, 0, 1, 1, 4, 0}, 50.5f, 69.5f, 0, 1, true},
        {"before the end, not yet moved past", {50.0f, 1, 1, 1, 4, 0}, 40.0f, 50.0f, 0, 0, false},
        {"before the end, both hold", {50.0f, 1, 1, 1, 4, 0}, 60.0f, 45.0f, 0, 1, true},
        {"before the end, remaining too far", {50.0f, 1, 1, 1, 4, 0}, 60.0f, 55.0f, 0, 0, false},
        {"bitmask 0 keeps on, normalised", {10.0f, 0, 0, 0, 4, 0}, 20.0f, 0.0f, 7, 1, true},
        {"bitmask 0 keeps off", {10.0f, 0, 0, 1, 4, 0}, 20.0f, 0.0f, 0, 0, true},
        {"bitmask 1 with value 0 switches off", {10.0f, 0, 1, 0, 20, 0}, 20.0f, 0.0f, 1, 0, true},
        {"a delay never writes", {10.0f, 0, 1, 1, 4, 5}, 20.0f, 0.0f, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A bool_2 left set by the previous case would keep this one from writing.
        memory() = zeroRecord<LRob_typeServerAcrCmdMemory>();
        outputs()[c.trigger.index] = c.before;
        robot->movedDistance = c.moved;
        robot->remainingDistance = c.remaining;
        // The validation call alone is enough to switch the output; no move has to be sent first.
        const Outcome o = cam(LINEAR, camPayload(LINEAR, c.trigger), validation());
        EXPECT_FALSE(o.error) << o.errorCode;
        EXPECT_EQ(o.rspLength, 10u);
        EXPECT_EQ(outputs()[c.trigger.index], c.after);
        // bool_2 marks the output as written. For "bitmask 0 keeps off" it is the only sign of a
        // write, as the byte is 0 before and after.
        EXPECT_EQ(memory().cmdSpecificData.bool_2, c.written);
        // The output is written once per command.
        if (c.written) {
            // The handler writes 0 or 1 in these cases, so a surviving 0x55 proves that the second
            // call left the byte alone.
            outputs()[c.trigger.index] = 0x55;
            cam(LINEAR, camPayload(LINEAR, c.trigger), validation());
            EXPECT_EQ(outputs()[c.trigger.index], 0x55);
        }
    }
}

TEST_F(CamTest, DoneNeedsTheMoveAndTheOutput)
{
    const Trigger t = {10.0f, 0, 1, 1, 3, 0};
    const std::vector<Byte> payload = camPayload(LINEAR, t);
    // Keeps the trigger at distance 10 unpassed while the move itself runs to its end.
    robot->movedDistance = 0.0f;
    cam(LINEAR, payload, validation());
    Outcome o = cam(LINEAR, payload, first());
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.done || o.error);
    ASSERT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);
    // The unary plus hands EXPECT_EQ a copied value, so no reference to the record's field is
    // taken.
    EXPECT_EQ(+slotInput<LRob_typeServerCmdMoveLinAbs>(SLOT_MOVE_LINEAR_ABS).Position.X, 120.0f);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].input[255], CAM_INDEX);

    // Plays the robot's report that the move has ended; the next handler call picks it up and sets
    // bool_3.
    pvl_set_robot_motion_state_1(CAM_INDEX, LRob_typeServerMotionStateDone, 0, 10000);
    o = cam(LINEAR, payload, later());
    EXPECT_TRUE(memory().cmdSpecificData.bool_3);
    EXPECT_FALSE(o.done);  // the trigger has not been passed
    // 12 is past the trigger distance of 10, so the one condition still open is met and this call
    // both writes output 3 and reports done.
    robot->movedDistance = 12.0f;
    o = cam(LINEAR, payload, later());
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active || o.error);
    EXPECT_EQ(outputs()[3], 1);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);
}

TEST_F(CamTest, OnlyTheDirectCamRunsTheMoveStepAfterItsMove)
{
    // Tool 9 is not available: the move step refuses it whenever it runs.
    const Trigger t = {10.0f, 0, 1, 1, 3, 0};
    for (Kind kind : {LINEAR, DIRECT, CIRCULAR}) {
        SCOPED_TRACE(kind);
        memory() = zeroRecord<LRob_typeServerAcrCmdMemory>();
        // Pretends the move has already finished. The linear and circular handlers then skip the
        // move step and do not notice the tool, while the direct one runs it again and reports the
        // error.
        memory().cmdSpecificData.bool_3 = 1;
        const Outcome o = cam(kind, camPayload(kind, t, 9), validation());
        EXPECT_EQ(o.error, kind == DIRECT);
        EXPECT_EQ(o.errorCode != 0, kind == DIRECT);
    }
}

TEST_F(CamTest, CircularCamMovesStraightToTheEndPoint)
{
    const std::vector<Byte> payload = camPayload(CIRCULAR, {10.0f, 0, 1, 1, 3, 0});
    cam(CIRCULAR, payload, validation());
    const Outcome o = cam(CIRCULAR, payload, first());
    EXPECT_TRUE(o.active);
    EXPECT_NE(planner->motionParameter.mode.linearAbsolute, 0);
    EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, 120.0f);
    EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.ExtendedPosition.E2, 3.0f);
    // The circular command goes out through the linear slot, with the end point and its extended
    // axes as the target.
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);
    EXPECT_EQ(+RL_getDebugDB()->cmdData.MoveCircularCam.EndPoint.X, 120.0f);
}

TEST_F(CamTest, OutputNumberOutsideTheImageIsRefusedInEveryCall)
{
    // Well past the distance of 10, so the trigger condition holds and the refusal alone keeps the
    // output from being written.
    robot->movedDistance = 50.0f;
    for (Kind kind : {LINEAR, DIRECT, CIRCULAR}) {
        SCOPED_TRACE(kind);
        memory() = zeroRecord<LRob_typeServerAcrCmdMemory>();
        FakeBridgeReset();
        // Output 20 is accepted in the distance cases above, which makes 21 the first number
        // outside the image.
        const std::vector<Byte> payload = camPayload(kind, {10.0f, 0, 1, 1, 21, 0});
        // The memory is not cleared between the three calls: a refused validation must not let the
        // first or a later call through.
        for (Flags f : {validation(), first(), later()}) {
            const Outcome o = cam(kind, payload, f);
            EXPECT_TRUE(o.error);
            EXPECT_EQ(o.errorCode, 0x8D47);
            EXPECT_FALSE(o.active || o.done);
            EXPECT_EQ(o.rspLength, 10u);
        }
        EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 0);
        EXPECT_FALSE(memory().cmdSpecificData.bool_1 || memory().cmdSpecificData.bool_2);
    }
}

}  // namespace
