// The return to the primary path: distance, dynamics and consistency checks,
// the leaving and target modes and the latched command.

#include <functional>

#include "plcsrv/server/jog_handlers.h"
#include "plcsrv/server/move_helper.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"

namespace {

// Drives the return command against a path that was left at X 5 with its target at X 300, while
// the robot stands at zero. The fixture stores matching tool, frame and reference frame values
// both in the persistent data and in the path, so a test breaks exactly one agreement and expects
// that check's code. Validation latches the command and a later call starts the move, which is
// then read from the planner or from the fake bridge's call counts. As a latched command runs with
// its own data, tests that try several commands must clear the latch or set up afresh in between.
enum { RETURN = 2104, SLOT_FORWARD_KINEMATICS = 36, INTERRUPTED = 5 };

// The limit stays 0 from the zeroed record, and a limit of 0 refuses nothing: the unchanged
// command passes although the distance is 5. The numbers 2 and 3 must match the path the fixture
// stores.
LRob_typeServerCmdReturnToPath returnCmd(USInt returnMode = 0)
{
    LRob_typeServerCmdReturnToPath c = zeroRecord<LRob_typeServerCmdReturnToPath>();
    c.Header.Type = RETURN;
    c.DynamicParameter = {10000, 10000, 10000, 10000};
    c.CoordSystem = {2, 3};
    c.Time = 0;
    c.ReturnMode = returnMode;
    c.Enable = 1;
    return c;
}

class ReturnTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        LRob_typePersistentData &pd = sheet->statPersistentData;
        // Number 0 is made available too, so that a command with tool 0 or frame 0 fails for
        // differing from the path and not for a missing record.
        for (int i : {0, 2, 3}) {
            pd.tools[i].isAvailable = 1;
            pd.frames[i].isAvailable = 1;
        }
        pd.tools[2].tool.Data.X = 10.0f;
        pd.tools[2].tool.Data.ID = 4;
        // Frame 3 refers to frame 2, so the path check covers three records: tool 2, frame 3 and
        // frame 2.
        pd.frames[3].frame.Data.ReferenceFrame = 2;
        pd.frames[3].frame.Data.Y = 20.0f;
        pd.frames[2].frame.Data.Z = 30.0f;
        // These marks are kept for each command index, 0 to 50. Cleared here, they cannot carry a
        // callback or motion from one case over to the next.
        for (int i = 0; i < 51; ++i) {
            stCmdisCallbacked[i] = 0;
            planner->cmdID_motion[i] = 0;
        }
        auto &path = sheet->statSystemState.taskManager.sequencing.path;
        path.toolFrame = {2, 3};
        // Copies of the stored values, taken after they were filled. The checks compare the two
        // sides, so a test makes a difference by changing just one of them.
        path.leavingPosData.toolData = pd.tools[2].tool.Data;
        path.leavingPosData.frameData = pd.frames[3].frame.Data;
        path.leavingPosData.referencedFrameData = pd.frames[2].frame.Data;
        path.leavingPos.Position.X = 5.0f;
        path.targetPos.Position.X = 300.0f;
        path.targetPos.ExtendedPosition.E2 = 9.0f;
        // From the zero position the distance equals the X value: 5 to the leaving position and
        // 300 to the target.
        robot->currentPos = zeroRecord<LRob_typeServerRobotPosition>();
    }
public:
    // Also reached from the case tables' lambdas.
    decltype(LRob_typeSequencing::path) &path() { return sheet->statSystemState.taskManager.sequencing.path; }
    LRob_typePersistentData &pd() { return sheet->statPersistentData; }
    LRob_typeServerRspReturnToPath response(const Outcome &o)
    {
        return hostResponse<LRob_typeServerRspReturnToPath>(o.rsp);
    }
    // An interrupted move of the type in the ACR entry.
    template <typename Cmd>
    void interruptedMove(USInt index, UInt type, const Cmd &cmd)
    {
        LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[index];
        entry.cmd.Type = type;
        entry.state = INTERRUPTED;
        const std::vector<Byte> payload = wirePayload(cmd);
        memcpy(entry.cmds.cmdPayloadBuffer.data, payload.data(), sizeof entry.cmds.cmdPayloadBuffer.data);
    }
    void clearLatch() { sheet->statSystemState.cmdMemory.returnToPrimary.cmdData = zeroRecord<LRob_typeServerCmdReturnToPath>(); }
};

// Each row changes one thing in a state that otherwise passes. Where a row holds two faults, the
// expected code tells which check wins.
TEST_F(ReturnTest, ChecksInTheValidationCall)
{
    using Change = std::function<void(ReturnTest &, LRob_typeServerCmdReturnToPath &)>;
    struct Case {
        const char *name;
        Change change;
        Word code;
    };
    const Case cases[] = {
        {"all as left", [](ReturnTest &, LRob_typeServerCmdReturnToPath &) {}, 0},
        {"limit equal to the distance", [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.Limit = 5.0f; }, 0},
        {"limit below the distance",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &c) {
             // The limit itself is still allowed: a distance of 5.0 passes in the row above, 5.01
             // does not.
             c.Limit = 5.0f;
             t.path().leavingPos.Position.X = 5.01f;
         },
         0x8C07},
        {"no limit, far away",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &c) {
             c.Limit = -1.0f;
             t.path().leavingPos.Position.X = 5000.0f;
         },
         0},
        {"target mode measures to the target",
         [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) {
             // In mode 1 the target counts, 300 away and beyond 100. Measured to the leaving
             // position, 5 away, the same limit would pass.
             c.Limit = 100.0f;
             c.ReturnMode = 1;
         },
         0x8C07},
        {"velocity 65000", [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.DynamicParameter.VelocityRate = 65000; }, 0},
        {"velocity 65535", [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.DynamicParameter.VelocityRate = 65535; }, 0},
        {"velocity 65001", [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.DynamicParameter.VelocityRate = 65001; },
         0x8D38},
        {"acceleration 65001",
         [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.DynamicParameter.AccelerationRate = 65001; }, 0x8D01},
        {"deceleration 65001",
         [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.DynamicParameter.DecelerationRate = 65001; }, 0x8D06},
        {"velocity and jerk: jerk last",
         [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) {
             // The dynamics checks do not stop at the first fault. Jerk is judged after velocity,
             // so its 0x8D11 replaces the 0x8D38. For each rate 65001 is refused, while a velocity
             // of 65535 passes as a special value.
             c.DynamicParameter.VelocityRate = 65001;
             c.DynamicParameter.JerkRate = 65001;
         },
         0x8D11},
        {"tool ID changed over a dynamics code",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &c) {
             // The comparison with the path overrides a dynamics code, but within that comparison
             // the first difference stands: the changed ID gives 0x8C14 and hides the 0x8C26 of
             // the tool number.
             c.DynamicParameter.VelocityRate = 65001;
             t.pd().tools[2].tool.Data.ID = 5;
             c.CoordSystem.ToolNo = 0;  // would fail next: only the first counts
         },
         0x8C14},
        {"tool number differs", [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.CoordSystem.ToolNo = 0; }, 0x8C26},
        {"frame number differs", [](ReturnTest &, LRob_typeServerCmdReturnToPath &c) { c.CoordSystem.FrameNo = 0; }, 0x8C27},
        {"tool values changed",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &) { t.pd().tools[2].tool.Data.X = 10.2f; }, 0x8C22},
        {"frame values changed",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &) { t.pd().frames[3].frame.Data.Y = 20.1f; }, 0x8C24},
        {"reference frame values changed",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &) { t.pd().frames[2].frame.Data.Z = 30.1f; }, 0x8C25},
        {"differences allowed",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &c) {
             // The permission covers the numbers, the values and even the range of the path's tool
             // number: a path tool of 20 passes here but gives 0x8D35 in the next row.
             c.AllowDifferences = 1;
             c.CoordSystem.ToolNo = 0;
             t.pd().tools[2].tool.Data.X = 10.2f;
             t.path().toolFrame.ToolNo = 20;
         },
         0},
        {"tool 20 of the path",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &) { t.path().toolFrame.ToolNo = 20; }, 0x8D35},
        {"frame 20 of the path",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &) { t.path().toolFrame.FrameNo = 20; }, 0x8D08},
        {"reference frame 20",
         [](ReturnTest &t, LRob_typeServerCmdReturnToPath &) { t.path().leavingPosData.frameData.ReferenceFrame = 20; },
         0x8D08},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set up again for every row, as the rows change the stored tools and the path, and a
        // passing row leaves its command latched.
        SetUp();
        LRob_typeServerCmdReturnToPath cmd = returnCmd();
        c.change(*this, cmd);
        const Outcome o = run(RETURN, cmd, validation());
        EXPECT_EQ(o.errorCode, c.code);
        EXPECT_EQ(o.error, c.code != 0);
        EXPECT_EQ(o.rspLength, 12u);
        const LRob_typeServerRspReturnToPath rsp = response(o);
        EXPECT_EQ(rsp.Progress, 0);
        EXPECT_EQ(+rsp.RemainingDistance, 0.0f);
        // The response names the path's own tool and frame and not the command's, even when that
        // number is out of range and refused.
        EXPECT_EQ(rsp.PrimaryPositionCoordSystem.ToolNo, path().toolFrame.ToolNo);
        EXPECT_EQ(rsp.PrimaryPositionCoordSystem.FrameNo, path().toolFrame.FrameNo);
        // An alarm ends the command: nothing stays latched.
        EXPECT_EQ(sheet->statSystemState.cmdMemory.returnToPrimary.cmdData.Enable, c.code == 0 ? 1 : 0);
        TearDown();
    }
}

// Validation accepts rates up to 65000, but the move that carries out the return has a lower
// bound. 64001 therefore passes the first call and is refused in the second, before the bridge is
// called.
TEST_F(ReturnTest, RateRefusedByTheMoveStepAlone)
{
    LRob_typeServerCmdReturnToPath cmd = returnCmd();
    cmd.DynamicParameter.VelocityRate = 64001;
    EXPECT_FALSE(run(RETURN, cmd, validation()).error);
    const Outcome o = run(RETURN, cmd, first());
    EXPECT_EQ(o.errorCode, 0x8D38);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 0);
}

TEST_F(ReturnTest, LeavingModeLinearOrDirect)
{
    for (int trajectory : {0, 1}) {
        SCOPED_TRACE(trajectory);
        FakeBridgeReset();
        // A command still latched from the first round would run with its own trajectory mode, and
        // mode 1 would never be tried.
        clearLatch();
        LRob_typeServerCmdReturnToPath cmd = returnCmd();
        cmd.TrajectoryMode = trajectory;
        run(RETURN, cmd, validation());
        const Outcome o = run(RETURN, cmd, first());
        EXPECT_TRUE(o.active);
        EXPECT_FALSE(o.error) << o.errorCode;
        EXPECT_EQ(fakeBridgeSlots[trajectory == 1 ? SLOT_MOVE_DIR_ABS : SLOT_MOVE_LINEAR_ABS].calls, 1);
        // Mode 0 returns to where the path was left, so the planner's target is 5 and not 300,
        // whichever trajectory is used.
        EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, 5.0f);
        Flags abort;
        abort.abort = true;
        EXPECT_TRUE(run(RETURN, cmd, abort).aborted);
    }
}

// In mode 1 an interrupted linear or direct move replaces the stored target with its own. Without
// one, or with a type that is not handled, the stored 300 stays.
TEST_F(ReturnTest, TargetModeTakesTheInterruptedMove)
{
    LRob_typeServerCmdMoveLinAbs lin = zeroRecord<LRob_typeServerCmdMoveLinAbs>();
    lin.Position.X = 77.0f;
    lin.ExtendedPos.E2 = 1.0f;
    LRob_typeServerCmdMoveDirectAbs dir = zeroRecord<LRob_typeServerCmdMoveDirectAbs>();
    dir.Position.X = 88.0f;
    LRob_typeServerCmdMoveAxesAbs other = zeroRecord<LRob_typeServerCmdMoveAxesAbs>();
    struct Case {
        const char *name;
        std::function<void(ReturnTest &)> arrange;
        Real x;
    };
    // Entry 50 is the last one, so the first row also proves that the search reaches the end of
    // the table.
    const Case cases[] = {
        {"linear move in entry 50", [&](ReturnTest &t) { t.interruptedMove(50, 2103, lin); }, 77.0f},
        {"direct move", [&](ReturnTest &t) { t.interruptedMove(20, 2102, dir); }, 88.0f},
        {"none interrupted", [](ReturnTest &) {}, 300.0f},
        {"another type", [&](ReturnTest &t) { t.interruptedMove(20, 2105, other); }, 300.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(*this);
        LRob_typeServerCmdReturnToPath cmd = returnCmd(1);
        const Outcome o = run(RETURN, cmd, first());
        EXPECT_FALSE(o.error) << o.errorCode;
        EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, c.x);
        // Only the 34-byte position is replaced: the extended axes stay.
        EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.ExtendedPosition.E2, 9.0f);
        // The path's record is changed along with the planner's target, so the stored 300 is gone
        // after such a return.
        EXPECT_EQ(+path().targetPos.Position.X, c.x);
        TearDown();
    }
}

// An axes move has a joint target only, so its Cartesian target has to be computed by the bridge.
// The three parts go through no callback, a working one and a failing one.
TEST_F(ReturnTest, TargetModeWithAnInterruptedAxesMove)
{
    LRob_typeServerCmdMoveAxesAbs axes = zeroRecord<LRob_typeServerCmdMoveAxesAbs>();
    axes.Joint.J1 = 45.0f;
    axes.ExtendedJoint.E2 = 2.0f;

    // No forward kinematics: the stored Cartesian target, the new joints.
    interruptedMove(9, 2101, axes);
    // Without the callback the two targets no longer belong together: the joints are the new 45
    // and the Cartesian X is still the path's 300.
    pvl_set_forward_kinematics_funs(nullptr);
    Outcome o = run(RETURN, returnCmd(1), first());
    EXPECT_FALSE(o.error) << o.errorCode;
    EXPECT_EQ(+robot->statTargetPos.Joint.Joint.J1, 45.0f);
    EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, 300.0f);
    EXPECT_EQ(+planner->motionParameter.targetPosition.Joint.Joint.J1, 45.0f);

    // The bridge's forward kinematics gives the Cartesian target.
    SetUp();
    interruptedMove(9, 2101, axes);
    LRob_typeServerRobotCartesianPosition fk = zeroRecord<LRob_typeServerRobotCartesianPosition>();
    fk.Position.X = 123.0f;
    memcpy(fakeBridgeSlots[SLOT_FORWARD_KINEMATICS].output, &fk, sizeof fk);
    o = run(RETURN, returnCmd(1), first());
    EXPECT_FALSE(o.error) << o.errorCode;
    ASSERT_EQ(fakeBridgeSlots[SLOT_FORWARD_KINEMATICS].calls, 1);
    // The joint target must reach the callback unchanged, all 48 bytes of it, with the extended
    // axes included.
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_FORWARD_KINEMATICS].input, &robot->statTargetPos.Joint, 48), 0);
    EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, 123.0f);
    TearDown();

    // A callback error: its code, no move, nothing latched.
    SetUp();
    interruptedMove(9, 2101, axes);
    // Only the low 16 bits become the error code, so 0x12345 is reported as 0x2345.
    fakeBridgeSlots[SLOT_FORWARD_KINEMATICS].result = 0x12345;
    o = run(RETURN, returnCmd(1), first());
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x2345);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 0);
    EXPECT_EQ(sheet->statSystemState.cmdMemory.returnToPrimary.cmdData.Enable, 0);
}

// After validation the latched data decides and not what arrives later. The second command differs
// in three ways that would each show: not enabled, a direct trajectory and tool 0.
TEST_F(ReturnTest, ALatchedCommandRunsWithItsData)
{
    LRob_typeServerCmdReturnToPath cmd = returnCmd();
    run(RETURN, cmd, validation());
    // A second command, not enabled and with other data: the latched runs.
    LRob_typeServerCmdReturnToPath second = returnCmd();
    second.Enable = 0;
    second.TrajectoryMode = 1;
    second.CoordSystem.ToolNo = 0;
    const Outcome o = run(RETURN, second, first());
    // Tool 0 from the second command would give 0x8C26, so the missing error shows that the
    // latched tool 2 was used.
    EXPECT_FALSE(o.error) << o.errorCode;
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.aborted);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_DIR_ABS].calls, 0);
}

}  // namespace
