// The Lua motion instructions against recording builders: the gates and
// their order, the argument forms, the offset chain, the blend decision, the
// mapping of builder results, the waits and the global point offset.

#include <math.h>

#include "luamotion_fixture.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// MoveJ flat: joints, pose, tool 0, work piece 0, speed 30, acc 40, ovl,
// external axes 1..4, blend, offset flag and offset.
std::string moveJFlat(const std::string &pose, double blend = 0, int flag = 0,
                      const std::string &offset = "0,0,0,0,0,0", const std::string &ovl = "50")
{
    // This makes 29 arguments: 12 joint and pose values, tool, work piece, speed (15th),
    // acceleration, override (17th), four axes, blend (22nd), offset flag and six offset values. A
    // caller appends a 30th, the acceleration override, itself.
    return "1,2,3,4,5,6," + pose + ",0,0,30,40," + ovl + ",1,2,3,4," + std::to_string(blend) + "," +
           std::to_string(flag) + "," + offset;
}

// MoveL flat: ..., ovl 50, blend, external axes, search flag, offset flag, offset.
std::string moveLFlat(const std::string &pose, double blend = 0, int search = 0, int flag = 0,
                      const std::string &offset = "0,0,0,0,0,0")
{
    // Here the count is 30, because the search flag comes on top, and the blend stands before the
    // axes as the 18th argument, not after them as in MoveJ.
    return "1,2,3,4,5,6," + pose + ",0,0,30,40,50," + std::to_string(blend) + ",1,2,3,4," + std::to_string(search) +
           "," + std::to_string(flag) + "," + offset;
}

// A flat point of MoveC and Circle: joints, pose, tool, work piece, speed, acc, axes.
std::string flatPoint(const std::string &joints, const std::string &pose)
{
    // One point is 20 values. MoveC adds a flag and six offset values to each point plus override
    // and blend, 56 in all; Circle adds only override, flag and one offset to its two points, 48
    // in all.
    return joints + "," + pose + ",0,0,30,40,0,0,0,0";
}

// The 180 degree turn about x makes the tool's z axis point down, so a tool-frame shift of +z
// lowers the pose. The expected z values of the offset tests rest on this.
const char *kPose = "400,0,300,180,0,0";
const char *kPose2 = "400,100,300,180,0,0";

ROBCARTPOS cart(float x, float y, float z, float a, float b, float c)
{
    ROBCARTPOS p = {};
    p.x = x, p.y = y, p.z = z, p.a = a, p.b = b, p.c = c;
    return p;
}

// A ROBPOS carries the pose in a1 to a6 beside the joints in j1 to j6. The tolerance leaves room
// for the float rounding of the frame calculations.
void expectPose(const ROBPOS &p, const ROBCARTPOS &c)
{
    const float got[6] = {p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
    const float want[6] = {c.x, c.y, c.z, c.a, c.b, c.c};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(want[i], got[i], 1e-3) << "pose value " << i;
}

const char *const kMoves[] = {"MoveJ", "MoveL", "MoveC", "Circle"};

// Where a case sets two refusal reasons at once, the expected code shows which gate is asked
// first: 99 wins over disabled drives, 14 for a fault does too, and disabled drives (101) win over
// the jog-cycle mode.
TEST_F(LuaMotionTest, GatesComeInTheirOrderForEveryMove)
{
    const struct {
        const char *what;
        std::function<void()> set;
        int code;
    } cases[] = {
        {"safety stop with drives disabled", [] { howInputBuf.toolBoxInput[0] = 0x2, mcb.enabled = 0; }, 99},
        {"safety stop 1", [] { howInputBuf.toolBoxInput[0] = 0x1; }, 99},
        {"fault with drives disabled", [] { mcb.ioError = kxCtlIOVALUEError, mcb.enabled = 0; }, 14},
        {"drives disabled in jog-cycle mode", [] { mcb.enabled = 0, recorder().jogCycle = 1; }, 101},
        // Refused before the count: nothing moved, which no route may answer as done.
        {"jog-cycle mode with a wrong count", [] { recorder().jogCycle = 1; }, 14},
    };
    for (const char *move : kMoves) {
        for (const auto &c : cases) {
            // The cases write to global controller state and count builder calls, so each one has
            // to start afresh or it would inherit the previous gate.
            restart();
            c.set();
            // Three arguments fit no form of these moves, so getting the gate's code instead of 3
            // also shows that the gates run before the count check.
            const std::string chunk = std::string("return ") + move + "(1,2,3)";
            EXPECT_EQ(c.code, code(chunk)) << move << ": " << c.what;
            EXPECT_EQ(0, recorder().calls) << move << ": " << c.what;
        }
        restart();
        mcb.ioError = kxCtlIOVALUEError;
        // An empty call would raise 3 by its count, yet the fault answers first with 14.
        EXPECT_EQ(14, code(std::string(move) + "()"));
        EXPECT_NE(std::string::npos, loggedText().find(std::string(move) + " Check All Error Failed")) << move;
        // The log names the fault in the way: the IO error's main code is 7.
        EXPECT_NE(std::string::npos, loggedText().find("the motion is refused while error 7, sub-code ")) << move;
    }
}

TEST_F(LuaMotionTest, CountsOutsideTheFormsRaise3AndMisplacedTablesRaise4)
{
    const struct {
        const char *move;
        // The larger counts sit next to valid ones: MoveJ takes 29 or 30 flat values, so 28 and 31
        // fail; 55 is one short of MoveC's 56 and 47 one short of Circle's 48.
        int count;
    } wrongCounts[] = {{"MoveJ", 0}, {"MoveJ", 3}, {"MoveJ", 28}, {"MoveJ", 31}, {"MoveL", 11}, {"MoveL", 29},
                       {"MoveL", 32}, {"MoveC", 1}, {"MoveC", 55}, {"MoveC", 22}, {"Circle", 3},
                       {"Circle", 21}, {"Circle", 47}};
    for (const auto &c : wrongCounts)
        EXPECT_EQ(3, code(std::string(c.move) + "(" + numbers(c.count) + ")")) << c.move << " " << c.count;

    // The six-value table serves as joints, pose and offset alike, since these calls are refused
    // before the values matter.
    const std::string j = "{0,0,0,0,0,0}", ax = "{0,0,0,0}";
    // Each call has an argument count that a table form accepts and only one argument of the wrong
    // type. With a wrong count the answer would be 3 and the type check would not be reached.
    const struct {
        const char *what;
        std::string chunk;
    } noTable[] = {
        {"MoveJ axes as a number", "MoveJ(" + j + "," + j + ",0,0,30,40,50,0,0,0," + j + ")"},
        {"MoveL offset as a number", "MoveL(" + j + "," + j + ",0,0,30,40,50,0," + ax + ",0,0,0)"},
        {"MoveC axes 2 as a number",
         "MoveC(" + j + "," + j + ",0,0,30,40," + ax + ",0," + j + "," + j + "," + j + ",0,0,30,40,0,0," + j + ",50,0)"},
        {"Circle axes 2 as a number", "Circle(" + j + "," + j + ",0,0,30,40," + ax + "," + j + "," + j + ",0,0,30,40,0,50,0," + j + ")"},
        {"Circle per-point offset as a number",
         "Circle(" + j + "," + j + ",0,0,30,40," + ax + ",0,0," + j + "," + j + ",0,0,30,40," + ax + ",0," + j + ",50)"},
    };
    for (const auto &c : noTable) EXPECT_EQ(4, code(c.chunk)) << c.what;
    // The recorder is not reset within this test, so the zero covers both loops.
    EXPECT_EQ(0, recorder().calls);
}

TEST_F(LuaMotionTest, MoveJFlatFormFillsTheJointRequest)
{
    // The appended 20 is the 30th argument, the acceleration override, and 12 is the blend.
    ASSERT_EQ(1, result("return MoveJ(" + moveJFlat(kPose, 12) + ",20)"));
    ASSERT_EQ(1, recorder().calls);
    EXPECT_EQ('J', last().builder);
    EXPECT_EQ(1, last().mode);
    const ROBPOS &p = last().pos[0];
    // The flat form marks the target as a joint target and still passes the pose along; the packed
    // form below leaves the mark at 0.
    EXPECT_EQ(1u, p.isAxisPos);
    EXPECT_EQ(1.0f, p.j1);
    EXPECT_EQ(6.0f, p.j6);
    expectPose(p, cart(400, 0, 300, 180, 0, 0));
    // A joint move puts speed and acceleration into the joint fields and leaves the path speed at
    // 0.
    EXPECT_EQ(30.0f, last().dyn.velJoint);
    EXPECT_EQ(40.0f, last().dyn.accJoints);
    EXPECT_EQ(0.0f, last().dyn.vel);
    EXPECT_EQ(4.0, last().exAxis[0].exAxisPos[3]);
    EXPECT_EQ(12.0f, last().blend);
    EXPECT_EQ(50.0f, last().ova.ovl);
    EXPECT_EQ(20.0f, last().ova.oacc);
    EXPECT_EQ(1, last().line);
    EXPECT_EQ(0, recorder().solverCalls);  // no offset: the given joints go out

    // Without the 30th argument the acceleration override takes the value of the override, here
    // 50.
    ASSERT_EQ(1, result("return MoveJ(" + moveJFlat(kPose) + ")"));
    EXPECT_EQ(50.0f, last().ova.oacc);
}

TEST_F(LuaMotionTest, PackedFormsCheckTheCountFirstAndReadMissingEntriesAsZero)
{
    // An entry read would set the global.
    const std::string watched = "t = setmetatable({}, {__index = function() touched = 1 end}) ";
    // The table is empty, so a read of any entry would go through __index. 28 is refused as a
    // stated count with 4, not 3, because the number of Lua arguments, two, is itself valid.
    EXPECT_EQ(4, code(watched + "MoveJ(28, t)"));
    lua_getglobal(L, "touched");
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(4, code("MoveL(29, {})"));
    EXPECT_EQ(4, code("MoveC(20, {}, 21, {})"));
    EXPECT_EQ(0, recorder().calls);

    // A global offset is active: the packed forms stay unshifted.
    ASSERT_EQ(0, result("return PointsOffsetEnable(0, 10, 0, 0, 0, 0, 0)"));
    // The count says 29 but the table holds 20 entries: 17 is the override 60, 18 to 20 are the
    // axes 7, 8 and 9. Axis 4 (entry 21) and the blend (entry 22) therefore read as 0.
    ASSERT_EQ(1, result("return MoveJ(29, {1,2,3,4,5,6,400,0,300,180,0,0,0,0,30,40,60,7,8,9})"));
    const BuilderCall j = last();
    EXPECT_EQ(0u, j.pos[0].isAxisPos);
    EXPECT_EQ(1.0f, j.pos[0].j1);
    // x stays at 400 although the global offset of 10 is on.
    expectPose(j.pos[0], cart(400, 0, 300, 180, 0, 0));
    EXPECT_EQ(60.0f, j.ova.ovl);
    EXPECT_EQ(60.0f, j.ova.oacc);
    EXPECT_EQ(9.0, j.exAxis[0].exAxisPos[2]);
    EXPECT_EQ(0.0, j.exAxis[0].exAxisPos[3]);  // entry 21 is missing
    EXPECT_EQ(0.0f, j.blend);

    ASSERT_EQ(1, result("return MoveC(20, {1,2,3,4,5,6,400,0,300,180,0,0,0,0,30,40}, 20, "
                        "{1,2,3,4,5,6,400,100,300,180,0,0,0,0,35,45})"));
    EXPECT_EQ(0.0f, last().ova.ovl);  // the builder takes its minimum ratios
    EXPECT_NE(std::string::npos, loggedText().find("arc:1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,400.000000"));
    // Speed and acceleration come from the second point, 35 and 45, not from the 30 and 40 of the
    // first.
    EXPECT_EQ(35.0f, last().dyn.velOri);
    EXPECT_EQ(45.0f, last().dyn.accOri);
    expectPose(last().pos[0], cart(410, 0, 300, 180, 0, 0));  // the two-point forms take the global offset

    ASSERT_EQ(1, result("return Circle(20, {1,2,3,4,5,6,400,0,300,180,0,0,0,0,30,10}, 20, "
                        "{1,2,3,4,5,6,400,100,300,180,0,0,0,0,35,10})"));
    // Circle hands on 50 for the given acceleration of 10, whereas MoveC above passed its 45
    // unchanged.
    EXPECT_EQ(50.0f, last().dyn.accOri);
    // Two points of MoveC and two of Circle were shifted and solved; the packed MoveJ added none.
    EXPECT_EQ(4, recorder().solverCalls);
    // A number in place of the table ends in Lua's own length error, not in one of the numbered
    // codes.
    EXPECT_NE(std::string::npos, run("MoveL(30, 5)").find("attempt to get length of a number value"));
}

TEST_F(LuaMotionTest, TeachingPointsMoveWithFullOverrideAndTheirOwnSpeed)
{
    // MoveJ does not take a lone number as a point name, while MoveC looks up a number as text: 1
    // and 2 name no stored point, but the 5 used further down does.
    const char *refused[] = {"MoveJ('Q')", "MoveJ(5)", "MoveL('Q')", "MoveC(1, 2)", "MoveC('P1', 'Q')",
                             "Circle('Q', 2)"};
    for (const char *c : refused) EXPECT_EQ(4, code(c)) << c;
    EXPECT_EQ(-2000, code("MoveC('P1', {})"));  // neither string nor number: the Lua argument error
    EXPECT_EQ(0, recorder().calls);

    // The global offset still applies to a teaching point.
    ASSERT_EQ(0, result("return PointsOffsetEnable(0, 10, 0, 0, 0, 0, 0)"));
    ASSERT_EQ(1, result("return MoveJ('P1')"));
    EXPECT_EQ(100.0f, last().ova.ovl);
    EXPECT_EQ(100.0f, last().ova.oacc);
    // Speed and acceleration, 25 and 35, are the ones stored with the point; the call itself gives
    // none.
    EXPECT_EQ(25.0f, last().dyn.velJoint);
    EXPECT_EQ(35.0f, last().dyn.accJoints);
    EXPECT_EQ(0.0f, last().blend);
    EXPECT_EQ(4.0, last().exAxis[0].exAxisPos[3]);
    expectPose(last().pos[0], cart(410, 0, 300, 180, 0, 0));
    // The recording solver writes 77 into j1, so this value shows that the joints were recomputed
    // for the shifted pose.
    EXPECT_EQ(77.0f, last().pos[0].j1);
    // Without this the offset would also move P2 and the unshifted pose expected below would fail.
    PointsOffsetFlagClear();

    ASSERT_EQ(1, result("return MoveL('P2')"));
    EXPECT_EQ(25.0f, last().dyn.vel);
    EXPECT_EQ(100.0f, last().ova.oacc);
    expectPose(last().pos[0], cart(400, 100, 300, 180, 0, 0));
    ASSERT_EQ(1, result("return MoveC('P1', 5)"));  // a number is looked up under its text
    EXPECT_EQ('C', last().builder);
    EXPECT_EQ(100.0f, last().ova.ovl);
    EXPECT_EQ(35.0f, last().dyn.accOri);
}

// Here the fault appears while the builder is being called, after the gates have passed. The code
// is 14 as for a fault at the gate, but one builder call has been recorded.
TEST_F(LuaMotionTest, AFaultAfterTheIssueRaises14WithTheFinalLogLine)
{
    const struct {
        const char *chunk;
        // The texts are matched letter by letter, so the spelling CirCle is part of the check.
        const char *text;
    } cases[] = {
        {"MoveJ('P1')", "MoveJ Get Some Error In Motion"},
        {"MoveL('P1')", "MoveL Get Some Error In Motion"},
        {"MoveC('P1', 'P2')", "MoveC Get Some Error In Motion"},
        {"Circle('P1', 'P2')", "CirCle Get Some Error In Motion"},
    };
    for (const auto &c : cases) {
        restart();
        recorder().onIssue = [] { mcb.ioError = kxCtlIOVALUEError; };
        EXPECT_EQ(14, code(c.chunk)) << c.chunk;
        EXPECT_EQ(1, recorder().calls) << c.chunk;
        EXPECT_NE(std::string::npos, loggedText().find(c.text)) << c.chunk;
    }
}

TEST_F(LuaMotionTest, MoveLNamedPointForms)
{
    // An ordinary teaching point is not accepted in this long form, although MoveL('P1') alone
    // works.
    EXPECT_EQ(4, code("MoveL('P1', 0, 0, 30, 40, 50, 0, 0, 0)"));
    EXPECT_EQ(4, code("MoveL('seamPos', 0, 0, 30, 40, 50, 0, 1, 5)"));  // plate type refused
    EXPECT_EQ(4, code("MoveL('seamPos', 0, 0, 30, 40, 50, 0, 2, 0)"));  // seam-record switch refused
    EXPECT_EQ(0, recorder().calls);

    // No belt speed and no automatic override: the catch point keeps the override.
    ASSERT_EQ(1, result("return MoveL('cvrCatchPoint', 3, 4, 30, 40, 50, 5, 0, 0, 20)"));
    EXPECT_EQ('L', last().builder);
    EXPECT_EQ(50.0f, last().ova.ovl);
    EXPECT_EQ(20.0f, last().ova.oacc);
    EXPECT_EQ(5.0f, last().blend);
    EXPECT_EQ(30.0f, last().dyn.vel);
    EXPECT_EQ(0, last().pos[0].toolNum);  // the point brings its own frames
    // No acceleration override is given, so it follows the override of 60.
    ASSERT_EQ(1, result("return MoveL('seamPos', 0, 0, 30, 40, 60, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0)"));
    EXPECT_EQ(60.0f, last().ova.oacc);
    EXPECT_EQ(0, recorder().solverCalls);
}

TEST_F(LuaMotionTest, OffsetChainShiftsInOrderAndRecomputesTheJointsOnce)
{
    // Per-call offset in the tool frame, then the global offset in the base frame.
    ASSERT_EQ(0, result("return PointsOffsetEnable(0, 10, 0, 0, 0, 0, 0)"));
    // The two frame numberings differ: per call, flag 1 is the base frame and 2 the tool frame,
    // while PointsOffsetEnable takes 0 for base and 2 for tool.
    ASSERT_EQ(1, result("return MoveJ(" + moveJFlat(kPose, 0, 2, "0,0,10,0,0,0") + ")"));
    ROBCARTPOS inTool = {}, expected = {};
    jmcToolOffset(cart(400, 0, 300, 180, 0, 0), cart(0, 0, 10, 0, 0, 0), &inTool);
    // The order is traced in numbers: the tool shift of 10 takes z from 300 to 290, then the base
    // shift takes x from 400 to 410.
    jmcBaseWorkPieceOffset(inTool, cart(10, 0, 0, 0, 0, 0), &expected);
    EXPECT_NEAR(410, expected.x, 1e-3);
    EXPECT_NEAR(290, expected.z, 1e-3);  // the tool's z points down
    expectPose(last().pos[0], expected);
    // Both shifts are applied to the pose first, so one solver call is enough.
    EXPECT_EQ(1, recorder().solverCalls);
    EXPECT_EQ(77.0f, last().pos[0].j1);
    EXPECT_EQ(2.0f, last().pos[0].j2);

    // Solver failures.
    recorder().solverResult = -1;
    // The per-call flag is 0 here. It is the global offset, still on, that brings the solver into
    // play and lets its failure show.
    EXPECT_EQ(38, code("MoveL(" + moveLFlat(kPose) + ")"));
    recorder().solverResult = -2;
    EXPECT_EQ(112, code("MoveJ(" + moveJFlat(kPose) + ")"));
    recorder().solverResult = 0;

    // The global offset in the tool frame: MoveL shifts, Circle does not.
    ASSERT_EQ(0, result("return PointsOffsetEnable(2, 0, 0, 5, 0, 0, 0)"));
    recorder().solverCalls = 0;
    ASSERT_EQ(1, result("return MoveL(" + moveLFlat(kPose) + ")"));
    expectPose(last().pos[0], cart(400, 0, 295, 180, 0, 0));
    EXPECT_EQ(1, recorder().solverCalls);
    ASSERT_EQ(1, result("return Circle(" + flatPoint("1,2,3,4,5,6", kPose) + "," + flatPoint("1,2,3,4,5,6", kPose2) +
                        ",50,0,0,0,0,0,0,0)"));
    expectPose(last().pos[0], cart(400, 0, 300, 180, 0, 0));
    // The given joint 1 goes out instead of the solver's 77, and the solver count stays at the one
    // call made by MoveL.
    EXPECT_EQ(1.0f, last().pos[0].j1);
    EXPECT_EQ(1, recorder().solverCalls);
}

TEST_F(LuaMotionTest, MoveCShiftsOnlyThePointWithAnOffsetAndRecomputesBoth)
{
    // Flag 1 shifts in the base frame, so z rises from 300 to 310; in the tool frame it would fall
    // to 290. The second point has flag 0.
    ASSERT_EQ(1, result("return MoveC(" + flatPoint("1,2,3,4,5,6", kPose) + ",1,0,0,10,0,0,0," +
                        flatPoint("1,2,3,4,5,6", kPose2) + ",0,0,0,0,0,0,0,50,0)"));
    EXPECT_EQ('C', last().builder);
    expectPose(last().pos[0], cart(400, 0, 310, 180, 0, 0));
    expectPose(last().pos[1], cart(400, 100, 300, 180, 0, 0));
    // The unshifted second point is solved as well, so both points get their joints from the
    // solver.
    EXPECT_EQ(2, recorder().solverCalls);
    EXPECT_EQ(77.0f, last().pos[0].j1);
    EXPECT_EQ(77.0f, last().pos[1].j1);
    EXPECT_EQ(40.0f, last().dyn.accOri);
}

TEST_F(LuaMotionTest, SearchFlagTwoCarriesTheLineOfTheSearchStart)
{
    const std::string chunk = std::string(11, '\n') + "MoveL(" + moveLFlat(kPose, 0, 1) + ")\n\nMoveL(" +
                              moveLFlat(kPose, 0, 2) + ")";
    ASSERT_EQ("", run(chunk));
    EXPECT_EQ(12, last().line);
    EXPECT_EQ(2, last().searchFlag);
    // With search flag 0 the call reports its own line again.
    ASSERT_EQ("", run("\n\nMoveL(" + moveLFlat(kPose, 0, 0) + ")"));
    EXPECT_EQ(3, last().line);
}

TEST_F(LuaMotionTest, BlendDecidesWhetherTheCallWaitsForThePosition)
{
    // The builder leaves the planner busy for 5 sleeps.
    recorder().onIssue = [] { mpb.state = TGEN_SERVICE; };
    onSleep() = [](long n) {
        if (n == 5) mpb.state = TGEN_IDLE;
    };
    // A blend of -1 asks for the wait and reaches the builder as 0.
    ASSERT_EQ(1, result("return MoveJ(" + moveJFlat(kPose, -1) + ")"));
    EXPECT_EQ(0.0f, last().blend);
    EXPECT_GE(sleeps(), 5);
    EXPECT_EQ(1000u, lastSleepUs());

    sleeps() = 0;
    ASSERT_EQ(1, result("return MoveL(" + moveLFlat(kPose, 0) + ")"));
    // The planner is busy after this issue too, but a blend of 0 does not wait for it.
    EXPECT_EQ(1, sleeps());  // the pause after the issue only
    // With a single sleep the hook never reached its fifth, so the planner has to be set idle by
    // hand.
    mpb.state = TGEN_IDLE;

    // -2 raises after the offsets and joints were computed, with nothing queued.
    const int callsBefore = recorder().calls;
    recorder().solverCalls = 0;
    EXPECT_EQ(4, code("MoveJ(" + moveJFlat(kPose, -2, 1, "1,0,0,0,0,0") + ")"));
    EXPECT_EQ(4, code("MoveC(" + flatPoint("1,2,3,4,5,6", kPose) + ",1,0,0,10,0,0,0," +
                      flatPoint("1,2,3,4,5,6", kPose2) + ",0,0,0,0,0,0,0,50,-2)"));
    // One solver call for MoveJ and two for MoveC show how far both calls got before the blend was
    // refused.
    EXPECT_EQ(3, recorder().solverCalls);
    EXPECT_EQ(callsBefore, recorder().calls);

    // A fault during the position wait ends it.
    recorder().onIssue = [] { mpb.state = TGEN_SERVICE; };
    onSleep() = [](long n) {
        if (n == 8) mcb.ioError = kxCtlIOVALUEError;
    };
    sleeps() = 0;
    // Circle has no blend argument and waits for the position all the same.
    EXPECT_EQ(14, code("Circle(" + flatPoint("1,2,3,4,5,6", kPose) + "," + flatPoint("1,2,3,4,5,6", kPose2) +
                       ",50,0,0,0,0,0,0,0)"));
    // The wait ends at the first check after the fault, with no further sleep.
    EXPECT_EQ(8, sleeps());
}

TEST_F(LuaMotionTest, BuilderResultsMapToTheirCodes)
{
    const std::string moveJ = "MoveJ(" + moveJFlat(kPose) + ")", moveL = "MoveL(" + moveLFlat(kPose) + ")";
    const std::string moveC = "MoveC(" + flatPoint("1,2,3,4,5,6", kPose) + ",0,0,0,0,0,0,0," +
                              flatPoint("1,2,3,4,5,6", kPose2) + ",0,0,0,0,0,0,0,50,0)";
    const std::string circle = "Circle(" + flatPoint("1,2,3,4,5,6", kPose) + "," + flatPoint("1,2,3,4,5,6", kPose2) +
                               ",50,0,0,0,0,0,0,0)";
    const struct {
        const std::string &chunk;
        // Results a move has no code for count as success: -4 raises 70 in MoveC but nothing in
        // MoveL.
        int results[5];  // codes for -1 .. -5; -1000 success
    } maps[] = {
        {moveJ, {64, 32, 154, 14, -1000}},
        {moveL, {64, 38, 74, -1000, -1000}},
        {moveC, {64, 38, 69, 70, -1000}},
        {circle, {64, 38, 66, 67, 68}},
    };
    for (const auto &m : maps) {
        for (int r = 1; r <= 5; r++) {
            // The results are tried as -1 to -5 and index the table from 0, so -3 from MoveJ is
            // compared with entry 2, which is 154.
            recorder().result = -r;
            EXPECT_EQ(m.results[r - 1], code(m.chunk)) << m.chunk.substr(0, 6) << " result " << -r;
        }
    }
}

TEST_F(LuaMotionTest, AWaitForRoomEndsOnlyByBlockFlagDragOrFault)
{
    const struct {
        const char *what;
        std::function<void()> stop;
    } stoppers[] = {
        {"block flag", [] { SetLuaState(1); }},
        {"drag mode", [] { mpb.state = TGEN_DRAG; }},
        {"fault", [] { mcb.ioError = kxCtlIOVALUEError; }},
    };
    for (const auto &s : stoppers) {
        restart();
        fillMotionQueue();
        // A queue that never drains: the call waits until the stop comes.
        onSleep() = [&s](long n) {
            if (n == 300) s.stop();
        };
        EXPECT_EQ(14, code("MoveJ(" + moveJFlat(kPose) + ")")) << s.what;
        EXPECT_EQ(300, sleeps()) << s.what << ": ended within one poll";
        // Waiting for room polls every 10 ms, unlike the 1 ms sleeps that follow an issue.
        EXPECT_EQ(10000u, lastSleepUs()) << s.what;
        EXPECT_EQ(0, recorder().calls) << s.what;
    }
    restart();
    // Room comes: the move is issued after the wait.
    fillMotionQueue();
    onSleep() = [](long n) {
        if (n == 3) jmcMqClear();
    };
    EXPECT_EQ(1, result("return MoveL(" + moveLFlat(kPose) + ")"));
    EXPECT_EQ(1, recorder().calls);
    // The last sleep is the short pause after the issue, which shows that the call left the wait
    // for room and went on.
    EXPECT_EQ(1000u, lastSleepUs());
}

TEST_F(LuaMotionTest, PointsOffsetEnableAndDisable)
{
    ASSERT_EQ(0, result("return PointsOffsetEnable(0, 10, 0, 0, 0, 0, 0)"));
    // The stored mode is the frame plus one, so that 0 can mean no offset; frame 2 gives 3 below.
    EXPECT_EQ(1, luaPointsOffsetMode());
    ASSERT_EQ(1, result("return MoveJ(" + moveJFlat(kPose) + ")"));
    expectPose(last().pos[0], cart(410, 0, 300, 180, 0, 0));

    // Six values after the frame are required and one optional flag may follow, so 7 or 8
    // arguments pass while 6 and 9 are refused.
    EXPECT_EQ(3, code("PointsOffsetEnable(0, 1, 2, 3, 4, 5)"));
    EXPECT_EQ(3, code("PointsOffsetEnable(0, 1, 2, 3, 4, 5, 6, 0, 0)"));

    // isNoBlock returns at once while a move runs; the block flag does not matter.
    fillMotionQueue();
    SetLuaState(1);
    sleeps() = 0;
    ASSERT_EQ(0, result("return PointsOffsetEnable(2, 0, 0, 5, 0, 0, 0, 1)"));
    EXPECT_EQ(0, sleeps());
    EXPECT_EQ(3, luaPointsOffsetMode());
    EXPECT_EQ(5.0f, luaPointsOffsetValues().z);
    SetLuaState(0);

    // Two arguments are no error: the disable waits for idle.
    onSleep() = [](long n) {
        if (n == 4) jmcMqClear();
    };
    ASSERT_EQ(1, result("return PointsOffsetDisable(1, 2)"));
    EXPECT_EQ(4, sleeps());
    EXPECT_EQ(0, luaPointsOffsetMode());
    EXPECT_EQ(5.0f, luaPointsOffsetValues().z);  // the values stay

    // The values are stored before the wait; a fault during it raises 14 in one pass.
    fillMotionQueue();
    onSleep() = [](long n) {
        if (n == 5) mcb.ioError = kxCtlIOVALUEError;
    };
    EXPECT_EQ(14, code("PointsOffsetEnable(1, 7, 0, 0, 0, 0, 0)"));
    // The mode is set only after the wait. A call that fails in it leaves the offset off, though
    // its x of 7 is already stored.
    EXPECT_EQ(0, luaPointsOffsetMode());
    EXPECT_EQ(7.0f, luaPointsOffsetValues().x);
    // Fault and queue are both cleared, since either would hold up or refuse the next call.
    mcb.ioError = kxCtlIOOK;
    jmcMqClear();

    // A frame outside 0 to 2 is stored and acts like no offset.
    ASSERT_EQ(0, result("return PointsOffsetEnable(5, 10, 0, 0, 0, 0, 0)"));
    EXPECT_EQ(6, luaPointsOffsetMode());
    recorder().solverCalls = 0;
    ASSERT_EQ(1, result("return MoveJ(" + moveJFlat(kPose) + ")"));
    // No solver call means that the pose was not shifted, although the mode is not 0.
    EXPECT_EQ(0, recorder().solverCalls);
    PointsOffsetFlagClear();
    EXPECT_EQ(0, luaPointsOffsetMode());

    howInputBuf.toolBoxInput[0] = 0x2;
    EXPECT_EQ(99, code("PointsOffsetEnable(0, 1, 2, 3, 4, 5, 6)"));
    // The safety stop refuses the disable as well as the enable.
    EXPECT_EQ(99, code("PointsOffsetDisable()"));
}

}  // namespace
