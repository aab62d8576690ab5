// The simulated moves: their argument forms with simFlag, the plan check at
// the end of a sequence, the gates of a real move through them, and on the
// stepped arm a simulated sequence that leaves the arm standing.

#include <string>

#include "cmdiface/luamotion/tests/luamotion_fixture.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Poses as six comma-joined numbers without outer commas, so the builders below must add the
// separators. The two differ only in the second number, 0 against 100, which keeps the two points
// of the arc in cFlat apart.
const char *kPose = "400,0,300,180,0,0";
const char *kPose2 = "400,100,300,180,0,0";

// MoveJ flat with 30 numbers (oacc 60) and MoveL flat with 30 numbers.
std::string jFlat() { return std::string("1,2,3,4,5,6,") + kPose + ",0,0,30,40,50,1,2,3,4,0,0,0,0,0,0,0,0,60"; }
// Here the 0 after 50 comes before 1,2,3,4, while jFlat has 1,2,3,4 right after 50. Both strings
// hold 30 numbers, so a simFlag appended to either is argument 31.
std::string lFlat() { return std::string("1,2,3,4,5,6,") + kPose + ",0,0,30,40,50,0,1,2,3,4,0,0,0,0,0,0,0,0"; }
// Two points of 27 numbers each, then 50 and 0: 56 in all, which makes an appended simFlag
// argument 57. Both halves end in a comma so that they join directly.
std::string cFlat()
{
    const std::string a = std::string("1,2,3,4,5,6,") + kPose + ",0,0,30,40,0,0,0,0,0,0,0,0,0,0,0,";
    const std::string b = std::string("1,2,3,4,5,6,") + kPose2 + ",0,0,30,40,0,0,0,0,0,0,0,0,0,0,0,";
    return a + b + "50,0";
}

int s_planResult = 0;
int s_planCalls = 0;
// Stands in for the plan check. It counts the call before answering, so a refused plan is counted
// too.
int scriptedPlan()
{
    s_planCalls++;
    return s_planResult;
}

// Installs scriptedPlan for each case with a result of 0 and a count of 0, so a failure code set
// by one case cannot leak into the next.
class SimMoves : public LuaMotionTest {
protected:
    void SetUp() override
    {
        LuaMotionTest::SetUp();
        s_planResult = 0;
        s_planCalls = 0;
        luaSimPlanSetCheck(scriptedPlan);
    }
    void TearDown() override
    {
        // The hook is global and outlives the fixture object. Left in place, it would also answer
        // for the stepped cases below, which need the real check.
        luaSimPlanSetCheck(nullptr);
        LuaMotionTest::TearDown();
    }
};

TEST_F(SimMoves, FormsCarrySimFlagToTheBuilderAndOnlyThreeChecksThePlan)
{
    // The first row leaves simFlag out after the 30 numbers and expects 0. In the other rows it is
    // the last argument, whatever the form.
    const struct {
        std::string chunk;
        char builder;
        int simFlag;
    } cases[] = {
        {"SimMoveJ(" + jFlat() + ")", 'J', 0},
        {"SimMoveJ(" + jFlat() + ",1)", 'J', 1},
        {"SimMoveJ('P1', 2)", 'J', 2},
        {"SimMoveL(" + lFlat() + ",1)", 'L', 1},
        {"SimMoveL('P2', 2)", 'L', 2},
        {"SimMoveL('cvrCatchPoint', 0, 0, 30, 40, 50, 0, 0, 0, 2)", 'L', 2},
        {"SimMoveC(" + cFlat() + ",3)", 'C', 3},
        {"SimMoveC('P1', 'P2', 3)", 'C', 3},
    };
    for (const auto &c : cases) {
        recorder().calls = 0;
        // The count runs on through the loop, so each row compares against its own starting value:
        // a simFlag of 3 must add exactly 1, the others 0.
        const int planCalls = s_planCalls;
        EXPECT_EQ(1, result("return " + c.chunk)) << c.chunk;
        EXPECT_EQ(1, recorder().calls) << c.chunk;
        EXPECT_EQ(c.builder, last().builder) << c.chunk;
        EXPECT_EQ(c.simFlag, last().simFlag) << c.chunk;
        EXPECT_EQ(c.simFlag == 3 ? 1 : 0, s_planCalls - planCalls) << c.chunk;
    }
    // The joint form keeps the twin's speed fields and oacc.
    run("SimMoveJ(" + jFlat() + ",1)");
    EXPECT_FLOAT_EQ(30, last().dyn.velJoint);
    EXPECT_FLOAT_EQ(40, last().dyn.accJoints);
    EXPECT_FLOAT_EQ(60, last().ova.oacc);
}

TEST_F(SimMoves, PackedJointSpeedsGoIntoTheJointFieldsAndTheOverride)
{
    // The table packs 17 values: six joints, six pose numbers, two zeros, then 30, 40 and 70. The
    // single 70 must arrive both as ovl and as oacc.
    EXPECT_EQ(1, result("return SimMoveJ(29, {1,2,3,4,5,6,400,0,300,180,0,0,0,0,30,40,70}, 1)"));
    EXPECT_FLOAT_EQ(30, last().dyn.velJoint);
    EXPECT_FLOAT_EQ(40, last().dyn.accJoints);
    EXPECT_FLOAT_EQ(70, last().ova.ovl);
    EXPECT_FLOAT_EQ(70, last().ova.oacc);
}

TEST_F(SimMoves, PlanResultsMapToTheirCodes)
{
    // Indexed by the negated plan result less one: -1 gives codes[0], 32, and -7 gives codes[6],
    // 153.
    const int codes[] = {32, 151, 112, 65, 152, 4, 153};
    for (int r = 1; r <= 7; r++) {
        s_planResult = -r;
        EXPECT_EQ(codes[r - 1], code("SimMoveL('P1', 3)")) << "result " << -r;
    }
    // A check that ran now would raise 32, so the 1 returned for simFlag 2 shows that it was not
    // asked.
    s_planResult = -1;
    EXPECT_EQ(1, result("return SimMoveL('P1', 2)"));  // no check before the last move
}

TEST_F(SimMoves, CountsAndMissingSimFlag)
{
    // A wrong argument count gives 3, whereas a full form that merely lacks its simFlag, such as
    // the 30 numbers of lFlat, ends in Lua's argument error. Empty packed tables and an unknown
    // point name give 4.
    const struct {
        std::string chunk;
        int code;  // -2000: Lua's own argument error
    } cases[] = {
        {"SimMoveJ(1, 2, 3, 4)", 3},
        {"SimMoveL(1, 2, 3, 4)", 3},
        {"SimMoveC(1)", 3},
        {"SimMoveJ({1,2,3,4,5,6}, {400,0,300,180,0,0}, 0, 0, 30, 40, 50, {0,0,0,0}, 0, 0, {0,0,0,0,0,0})", -2000},
        {"SimMoveL(" + lFlat() + ")", -2000},
        {"SimMoveC(19, {}, 20, {}, 1)", 4},
        {"SimMoveL(29, {}, 1)", 4},
        {"SimMoveL('elsewhere', 0, 0, 30, 40, 50, 0, 0, 0, 1)", 4},
    };
    for (const auto &c : cases) EXPECT_EQ(c.code, code(c.chunk)) << c.chunk;
    // One check after the loop covers all rows: none of the refused calls may have reached a
    // builder.
    EXPECT_EQ(0, recorder().calls);
}

TEST_F(SimMoves, BlockFlagRaises14BeforeQueuingAndARealMovePassesTheGates)
{
    SetLuaState(1);
    for (const char *chunk : {"SimMoveJ('P1', 1)", "SimMoveL('P1', 2)", "SimMoveC('P1', 'P2', 3)"})
        EXPECT_EQ(14, code(chunk)) << chunk;
    EXPECT_EQ(0, recorder().calls);
    // Cleared again, or the moves below would meet this 14 first and never get to the gates under
    // test.
    SetLuaState(0);

    // A simulated move needs neither enabled drives nor a clear safety stop...
    mcb.enabled = 0;
    EXPECT_EQ(1, result("return SimMoveL('P1', 1)"));
    // ...but a real one through the same function does.
    recorder().calls = 0;
    // With no simFlag given it counts as 0, a real move, just like the explicit 0 on the next
    // line.
    EXPECT_EQ(101, code("SimMoveJ(" + jFlat() + ")"));
    EXPECT_EQ(101, code("SimMoveL('P1', 0)"));
    // With the drives enabled again, the 101 refusal no longer applies and the 14 below comes from
    // ioError alone.
    mcb.enabled = 1;
    mcb.ioError = kxCtlIOVALUEError;
    EXPECT_EQ(14, code("SimMoveC('P1', 'P2', 0)"));
    EXPECT_EQ(0, recorder().calls);
}

TEST_F(SimMoves, JogCycleModeRefusesWith14)
{
    recorder().jogCycle = 1;
    EXPECT_EQ(14, code("SimMoveL('P1', 1)"));
    EXPECT_EQ(0, recorder().calls);
}

// On the stepped arm with the real builders and plan check.
class SteppedSimMoves : public SteppedCommandLineTest {};

TEST_F(SteppedSimMoves, ASimulatedSequenceLeavesTheArmStandingAndTheQueueEmpty)
{
    EnableDrives();
    const JNTS start = Measured();
    // Builds a line to start shifted by the given joint degrees. The offsets are absolute from
    // start, not from the previous step, so the second target moves joint 1 no further than the
    // first. Twelve coordinates and 18 fixed numbers precede simFlag, argument 31.
    auto lineTo = [&](const double (&by)[6], int simFlag) {
        const ROBPOS p = RobPosAt(Shifted(start, by));
        char text[512];
        snprintf(text, sizeof text,
                 "return SimMoveL(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,50,50,100,0,0,0,0,0,0,0,0,0,0,0,0,0,%d)",
                 p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6, simFlag);
        return std::string(text);
    };
    const std::string steps[] = {lineTo({10, 0, 0, 0, 0, 0}, 1), lineTo({10, 5, -5, 0, 0, 0}, 2),
                                 lineTo({20, 5, -5, 0, 0, 5}, 3)};
    for (const auto &s : steps) {
        // A failed step ends the test here, since the later flags only make sense after the
        // earlier moves of the sequence.
        ASSERT_EQ("", Run(s)) << s;
        EXPECT_EQ(1, lua_tonumber(L, -1));
    }
    // The step with simFlag 3 must have used up the simulated queue, and none of the three may
    // have slipped into the queue of real moves.
    EXPECT_EQ(1, jmcSimqIsEmpty());
    EXPECT_EQ(1, jmcMqIsEmpty());
    // Steps the arm for 200 ms, so that a move started by mistake would show as a joint distance
    // from start.
    for (int i = 0; i < 200; ++i) Millisecond();
    EXPECT_LT(Off(start), 0.001);
}

}  // namespace
