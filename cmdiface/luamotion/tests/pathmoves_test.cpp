// The spiral, jog, flat, Cartesian, DMP, circle, spline, horizontal-spiral
// and external-axis instructions against recording builders: their forms,
// the values they hand on, the mapping of builder results and their waits.

#include "luamotion_fixture.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Each test runs short Lua chunks through the fixture and compares what reached the recording
// builders: which builder answered, the values of its latest call, how often the joint solver ran
// and how often the code slept. functionForms() supplies one valid call per argument form, and the
// tests on counts, the jog cycle and the gates loop over it. The other tests number or choose
// their arguments so that an expected value points back to its place in the call. State set
// through recorder(), mpb, mcb and the sleep hook carries on within a test until restart() or a
// plain assignment resets it.
const char *const kJ = "{1,2,3,4,5,6}";
const char *const kP = "{400,0,300,180,0,0}";
const char *const kAx = "{1,2,3,4}";

// One valid call of each function and the counts that are no form.
struct FunctionForms {
    // The first word is the Lua function; a second word only labels the form in failure messages
    // and is cut off by baseName().
    const char *name;
    std::string call;  // a valid call, without "return"
    // Counts that must raise 3. They belong to the function, not the form, so a second form of the
    // same function leaves the list empty.
    std::vector<int> wrongCounts;
    // Letter the recording builder stores in BuilderCall::builder. Functions that share a builder
    // share a letter, as MoveDirect, MoveAxes and MoveCart do with J.
    char builder;      // what the call reaches
};

// A new function needs a row here to be covered by the count, jog-cycle and gate tests. The calls
// must succeed from a freshly restarted state, because those tests take a refusal as the effect of
// the one condition they set.
std::vector<FunctionForms> functionForms()
{
    const std::string j = kJ, p = kP, ax = kAx;
    return {
        {"Spiral", "Spiral(" + numbers(74, 1) + ")", {73, 76, 0}, 'S'},
        {"Spiral 75", "Spiral(" + numbers(75, 1) + ")", {}, 'S'},
        {"NewSpiral flat", "NewSpiral(" + numbers(34, 1) + ")", {15, 17, 33, 35}, 'N'},
        {"NewSpiral table", "NewSpiral(" + j + "," + p + ",0,0,30,40," + ax + ",50,0,{0,0,0,0,0,0},2,30,5,1,1,0)", {},
         'N'},
        {"StartJOG", "StartJOG(0,1,1,10,10,30)", {5, 7}, 'G'},
        {"MoveLinear", "MoveLinear(" + numbers(11, 1) + ",0," + numbers(11, 1) + ")", {22, 24}, 'L'},
        {"MoveDirect", "MoveDirect(" + numbers(11, 1) + ",0," + numbers(11, 1) + ")", {22, 24}, 'J'},
        {"MoveAxes", "MoveAxes(" + numbers(10, 1) + ",0,0,0)", {12, 14}, 'J'},
        {"MoveCart", "MoveCart(" + p + ",0,0,30,40,50,0)", {1, 6}, 'J'},
        {"dmpMotion", "dmpMotion(" + j + "," + p + ",0,0,30,40,50," + ax + ")", {7, 10}, 'D'},
        {"unifCircle", "unifCircle(" + j + "," + p + ",0,0,20,1)", {5, 7}, 'U'},
        {"SplineStart", "SplineStart()", {}, 'B'},
        {"SplineEnd", "SplineEnd()", {}, 'B'},
        {"SplinePTP", "SplinePTP(" + numbers(17, 1) + ")", {16, 19, 9, 2}, 'P'},
        {"SplinePTP table", "SplinePTP(" + j + "," + p + ",0,0,30,40,50)", {}, 'P'},
        {"SplineLINE", "SplineLINE(" + numbers(17, 1) + ")", {16, 19}, 'l'},
        {"SplineCIRC", "SplineCIRC(" + numbers(33, 1) + ")", {32, 35}, 'A'},
        {"NewSplineStart", "NewSplineStart(1,10)", {1, 3}, 'b'},
        {"NewSplineEnd", "NewSplineEnd()", {}, 'b'},
        {"NewSplinePoint flat", "NewSplinePoint(" + numbers(19, 1) + ")", {8, 10, 18, 20}, 'Q'},
        {"NewSplinePoint table", "NewSplinePoint(" + j + "," + p + ",0,0,30,40,50,5,0)", {}, 'Q'},
        {"HorizonSpiralMotionStart", "HorizonSpiralMotionStart(5,1,0,0)", {3, 5}, 'H'},
        {"HorizonSpiralMotionEnd", "HorizonSpiralMotionEnd()", {}, 'H'},
        {"ExtAxisMoveJ", "ExtAxisMoveJ(0,1,2,3,4,50)", {2, 4, 5, 7}, 'X'},
        {"ExtAxisMoveJ seam", "ExtAxisMoveJ(0,'seamPos',50)", {}, 'X'},
    };
}

std::string baseName(const char *name)
{
    const std::string s = name;
    // Without a space find() gives npos and substr() returns the whole string: "NewSpiral flat"
    // becomes "NewSpiral", while "StartJOG" stays as it is.
    return s.substr(0, s.find(' '));
}

TEST_F(LuaMotionTest, EveryFormIssuesAndOtherCountsRaise3)
{
    for (const FunctionForms &f : functionForms()) {
        restart();
        // dmpMotion leaves nothing on the Lua stack, so there is no 1 to read; an empty error text
        // is its sign of success.
        if (f.builder == 'D') {
            EXPECT_EQ("", run(f.call)) << f.name;
        } else {
            EXPECT_EQ(1, result("return " + f.call)) << f.name;
        }
        EXPECT_EQ(f.builder, last().builder) << f.name;
        if (f.builder != 'G') { EXPECT_EQ(1, last().line) << f.name; }
        // A successful StartJOG switches the jog cycle on, and a running cycle makes gated
        // functions raise 14, which could hide the 3 expected below.
        recorder().jogCycle = 0;
        for (int n : f.wrongCounts) {
            EXPECT_EQ(3, code(baseName(f.name) + "(" + numbers(n, 1) + ")")) << f.name << " with " << n;
        }
    }
    // dmpMotion returns no value.
    ASSERT_EQ("", run(std::string("return dmpMotion(") + kJ + "," + kP + ",0,0,30,40,50," + kAx + ")"));
    // The chunk says "return", so a value from dmpMotion would show as a stack top above 0.
    EXPECT_EQ(0, lua_gettop(L));
}

// These calls have an accepted number of arguments, so it is the type or value of one argument
// that decides, and the code is 4 where a wrong count would give 3.
TEST_F(LuaMotionTest, PositionsThatMustHoldTablesRaise4)
{
    const std::string j = kJ, p = kP, ax = kAx;
    const struct {
        const char *what;
        std::string chunk;
    } cases[] = {
        {"NewSpiral axes as a number", "NewSpiral(" + j + "," + p + ",0,0,30,40,0,50,0,{0,0,0,0,0,0},2,30,5,1,1,0)"},
        {"NewSpiral offset as a number", "NewSpiral(" + j + "," + p + ",0,0,30,40," + ax + ",50,0,0,2,30,5,1,1,0)"},
        {"dmpMotion axes as a number", "dmpMotion(" + j + "," + p + ",0,0,30,40,50,0)"},
        {"dmpMotion joints as a number", "dmpMotion(0," + p + ",0,0,30,40,50," + ax + ")"},
        {"SplinePTP pose as a number", "SplinePTP(" + j + ",0,0,0,30,40,50)"},
        {"NewSplinePoint joints as a number", "NewSplinePoint(0," + p + ",0,0,30,40,50,5,0)"},
        {"SplinePTP name as a number", "SplinePTP(5)"},
        {"SplinePTP unknown point", "SplinePTP('nowhere')"},
        {"ExtAxisMoveJ table as the name", "ExtAxisMoveJ(0,{},50)"},
        {"ExtAxisMoveJ other name", "ExtAxisMoveJ(0,'seam',50)"},
        {"MoveLinear blending mode 2", "MoveLinear(" + numbers(11, 1) + ",2," + numbers(11, 1) + ")"},
        {"MoveAxes blending mode 1", "MoveAxes(" + numbers(10, 1) + ",1,0,0)"},
        {"MoveCart blend -3", "MoveCart(" + p + ",0,0,30,40,50,-3)"},
    };
    for (const auto &c : cases) EXPECT_EQ(4, code(c.chunk)) << c.what;
    // There is no restart between the cases, so a single total of 0 proves that none of them got
    // as far as a builder.
    EXPECT_EQ(0, recorder().calls);
}

TEST_F(LuaMotionTest, SpiralReadsLenientlyAndIgnoresTheGlobalOffset)
{
    // Shifts x by 10 for instructions that honour the global offset. Here argument 7 must still
    // arrive as 7; NewSpiral below turns the same 7 into 17.
    ASSERT_EQ(0, result("return PointsOffsetEnable(0, 10, 0, 0, 0, 0, 0)"));
    std::string args;
    // Argument i has the value i, so an expected number names its argument. The poses of the three
    // points start at 7, 27 and 47, which makes argument 30 the fourth pose value of point 2.
    for (int i = 1; i <= 74; i++) args += (i > 1 ? "," : "") + (i == 30 ? std::string("'x'") : std::to_string(i));
    ASSERT_EQ(1, result("return Spiral(" + args + ")"));
    const BuilderCall &c = last();
    EXPECT_EQ(0.0f, c.pos[1].a4) << "argument 30, a string, counts as 0";
    EXPECT_EQ(7.0f, c.pos[0].a1) << "no global offset";
    EXPECT_EQ(47.0f, c.pos[2].a1);
    EXPECT_EQ(0, recorder().solverCalls);
    // Each point takes 20 arguments, and the speed and acceleration of the middle one (35 and 36)
    // are those that reach the builder.
    EXPECT_EQ(35.0f, c.dyn.velOri) << "speeds of point 2";
    EXPECT_EQ(36.0f, c.dyn.accOri);
    EXPECT_EQ(61.0f, c.ova.ovl);
    // With 74 arguments the acceleration scale copies the speed scale, argument 61. A 75th
    // argument replaces it, as the call with 80 at the end shows.
    EXPECT_EQ(61.0f, c.ova.oacc);
    EXPECT_EQ(69.0, c.spiral.circleNum);
    EXPECT_EQ(74.0, c.spiral.rotAxisAdd);
    // The external axes of point 3 start at argument 57, 16 places after its first joint at 41.
    EXPECT_EQ(57.0, c.exAxis[2].exAxisPos[0]);

    // The per-call offset shifts all three points and refreshes their joints.
    std::string shifted = numbers(61, 1) + ",1,5,0,0,0,0,0," + numbers(6, 0);
    ASSERT_EQ(1, result("return Spiral(" + shifted + ",80)"));
    // One solve per shifted point. The earlier call made none, so the total of 3 belongs to this
    // call alone.
    EXPECT_EQ(3, recorder().solverCalls);
    // 77 is the first joint value that the recording solver answers with, so it proves that the
    // joints given in the call were replaced.
    EXPECT_EQ(77.0f, last().pos[2].j1);
    EXPECT_EQ(80.0f, last().ova.oacc);
}

TEST_F(LuaMotionTest, NewSpiralOverridesAndTableAxes)
{
    std::string args;
    // Arguments count up again, with two exceptions: 21 is the override, set to 40, and 22 at 0
    // keeps the per-call offset in 23 to 28 from being applied.
    for (int i = 1; i <= 34; i++) args += (i > 1 ? "," : "") + std::to_string(i == 21 ? 40 : i == 22 ? 0 : i);
    ASSERT_EQ(1, result("return NewSpiral(" + args + ")"));
    EXPECT_EQ(40.0f, last().ova.ovl);
    // NewSpiral has one override for both scales, so oacc follows ovl.
    EXPECT_EQ(40.0f, last().ova.oacc);
    EXPECT_EQ(15.0f, last().dyn.velOri);
    EXPECT_EQ(29.0, last().newSpiral.circleNum);
    EXPECT_EQ(34, last().newSpiral.rotDirection);

    ASSERT_EQ(1, result(std::string("return NewSpiral(") + kJ + "," + kP +
                        ",0,0,30,40,{5,6,7,8},60,0,{0,0,0,0,0,0},2,30,5,1,1,1)"));
    // The axis table {5,6,7,8} must arrive in order: 5.0 + i is the entry at index i.
    for (int i = 0; i < 4; i++) EXPECT_EQ(5.0 + i, last().exAxis[0].exAxisPos[i]);
    EXPECT_EQ(60.0f, last().ova.oacc);
    // Still no solve after both forms, so the single solve counted at the end comes from the
    // global offset alone.
    EXPECT_EQ(0, recorder().solverCalls);
    // The global offset applies to NewSpiral.
    ASSERT_EQ(0, result("return PointsOffsetEnable(0, 10, 0, 0, 0, 0, 0)"));
    ASSERT_EQ(1, result("return NewSpiral(" + args + ")"));
    // Argument 7 is the x of the pose: 7 plus the offset of 10 gives 17.
    EXPECT_EQ(17.0f, last().pos[0].a1);
    EXPECT_EQ(1, recorder().solverCalls);
}

TEST_F(LuaMotionTest, FlatMovesBlendingModesAndTheirSolve)
{
    // x..rz, tool 1, work piece 2, ovl 30, oacc 40, aborting, mode, params, configuration, turns, robot config.
    auto flat = [](int mode) {
        // 23 arguments in all: the blending mode is number 12, its parameter 15 is number 13, and
        // the configuration bytes 3,4,3,1,2 are numbers 15 to 19.
        return "10,20,30,180,0,0,1,2,30,40,0," + std::to_string(mode) + ",15,0,3,4,3,1,2,0,0,0,0";
    };
    ASSERT_EQ(1, result("return MoveLinear(" + flat(3) + ")"));
    EXPECT_EQ('L', last().builder);
    EXPECT_EQ(0, last().mode) << "linear mode 0: the builder solves";
    EXPECT_EQ(15.0f, last().blend);
    const uint8_t config[5] = {3, 4, 3, 1, 2};
    EXPECT_EQ(0, memcmp(config, last().config, 5));
    EXPECT_EQ(2, last().pos[0].workPieceNum);
    // Mode 2 is refused for a linear move, although MoveDirect takes it in the next call.
    EXPECT_EQ(4, code("MoveLinear(" + flat(2) + ")"));

    // The counter also holds the sleeps of the calls before; the check for exactly one needs it at
    // zero.
    sleeps() = 0;
    ASSERT_EQ(1, result("return MoveDirect(" + flat(2) + ")"));
    EXPECT_EQ('J', last().builder);
    EXPECT_EQ(0, last().mode);
    EXPECT_EQ(15.0f, last().blend);
    EXPECT_EQ(77.0f, last().pos[0].j1) << "joints solved here";
    EXPECT_EQ(1, sleeps()) << "no position wait";

    // No solution: 38 before the blending mode is looked at; a refused one 112.
    const int calls = recorder().calls;
    recorder().solverResult = -2;
    // Mode 7 is invalid as well, yet the answer is 38 and not 4: the solve comes before the look
    // at the blending mode. The last of the three calls gets 4 for the same mode once the solver
    // succeeds.
    EXPECT_EQ(38, code("MoveDirect(" + flat(7) + ")"));
    recorder().solverResult = -1;
    EXPECT_EQ(112, code("MoveDirect(" + flat(0) + ")"));
    recorder().solverResult = 0;
    EXPECT_EQ(4, code("MoveDirect(" + flat(7) + ")"));
    EXPECT_EQ(calls, recorder().calls);

    ASSERT_EQ(1, result("return MoveAxes(1,2,3,4,5,6,7,30,40,0,3,25,0)"));
    // This form has no work piece argument; the seventh value is the tool, and the work piece is
    // handed on as 0.
    EXPECT_EQ(0, last().pos[0].workPieceNum);
    EXPECT_EQ(7, last().pos[0].toolNum);
    EXPECT_EQ(6.0f, last().pos[0].j6);
    EXPECT_EQ(25.0f, last().blend);
    EXPECT_EQ(40.0f, last().ova.oacc);
}

TEST_F(LuaMotionTest, CartAndSplinePointOverrides)
{
    const std::string p = kP;
    // Seven arguments name no configuration, so the solver is asked with -1. The eighth gives the
    // configuration and the ninth the acceleration scale.
    ASSERT_EQ(1, result("return MoveCart(" + p + ",1,2,30,40,50,20)"));
    EXPECT_EQ(-1, recorder().solverIn[0].config);
    EXPECT_EQ(50.0f, last().ova.oacc);
    EXPECT_EQ(20.0f, last().blend);
    // MoveCart solves the pose itself and hands the builder a joint target.
    EXPECT_EQ(1u, last().pos[0].isAxisPos);
    EXPECT_EQ(30.0f, last().dyn.velJoint);
    ASSERT_EQ(1, result("return MoveCart(" + p + ",1,2,30,40,50,0,3,60)"));
    // Index 1 is the second solve of this test; recorded solver inputs accumulate over the calls.
    EXPECT_EQ(3, recorder().solverIn[1].config);
    EXPECT_EQ(3, last().pos[0].config);
    EXPECT_EQ(60.0f, last().ova.oacc);
    ASSERT_EQ(1, result("return MoveCart(" + p + ",1,2,30,40,50,0,3,60,70)"));
    EXPECT_EQ(-1, last().pos[0].config) << "10 arguments: configuration -1";
    // With ten arguments the 60 in ninth place is not taken as acceleration scale either; 50
    // arrives, as with seven.
    EXPECT_EQ(50.0f, last().ova.oacc);
    recorder().solverResult = -1;
    EXPECT_EQ(112, code("MoveCart(" + p + ",1,2,30,40,50,0)"));
    recorder().solverResult = 0;

    ASSERT_EQ("", run("dmpMotion(" + std::string(kJ) + "," + p + ",0,0,30,40,60," + kAx + ")"));
    // The acceleration scale does not follow the override here: the call passes 60 and 50 arrives.
    EXPECT_EQ(50.0f, last().ova.oacc);
    EXPECT_EQ(30.0f, last().dyn.vel);

    // With 17 arguments the last is the speed scale and the acceleration scale stays at 50; an
    // 18th argument sets it.
    ASSERT_EQ(1, result("return SplinePTP(" + numbers(16, 1) + ",70)"));
    EXPECT_EQ(70.0f, last().ova.ovl);
    EXPECT_EQ(50.0f, last().ova.oacc);
    EXPECT_EQ(1u, last().pos[0].isAxisPos);
    ASSERT_EQ(1, result("return SplinePTP(" + numbers(16, 1) + ",70,80)"));
    EXPECT_EQ(80.0f, last().ova.oacc);
    // A taught point given by name alone runs with both scales at 100.
    ASSERT_EQ(1, result("return SplinePTP('P2')"));
    EXPECT_EQ(100.0f, last().ova.ovl);
    EXPECT_EQ(100.0f, last().ova.oacc);
    EXPECT_EQ(100.0f, last().pos[0].a2);
    EXPECT_EQ(25.0f, last().dyn.velJoint);

    // The text stands in the tool's place, argument 13, and is read as 0 instead of being refused.
    ASSERT_EQ(1, result("return SplineLINE(" + numbers(12, 1) + ",'abc',0,30,40,50)"));
    EXPECT_EQ(0, last().pos[0].toolNum);
    EXPECT_EQ(50.0f, last().ova.oacc);

    // The middle point's speed and acceleration have no effect.
    ASSERT_EQ(1, result("return SplineCIRC(" + numbers(14, 1) + ",11,12," + numbers(14, 1) + ",21,22,60)"));
    // A copy, because last() refers to the newest call and the next chunk replaces it.
    const BuilderCall first = last();
    // Only arguments 15 and 16 differ from the first call, 91 and 92 for 11 and 12; the dynamics
    // must stay the same and come from the end point, 21 and 22.
    ASSERT_EQ(1, result("return SplineCIRC(" + numbers(14, 1) + ",91,92," + numbers(14, 1) + ",21,22,60)"));
    EXPECT_EQ(0, memcmp(&first.dyn, &last().dyn, sizeof first.dyn));
    EXPECT_EQ(21.0f, last().dyn.velOri);
    EXPECT_EQ(60.0f, last().ova.oacc);

    ASSERT_EQ(1, result("return NewSplinePoint(" + numbers(16, 1) + ",70,8,257)"));
    EXPECT_EQ(50.0f, last().ova.oacc);
    EXPECT_EQ(8.0f, last().blend);
    // 257 is 256 + 1, so the low 8 bits are 1.
    EXPECT_EQ(1, last().lastFlag) << "cut to 8 bits";

    ASSERT_EQ(1, result("return NewSplineStart(258, 10)"));
    // The control point is cut in the same way: 258 - 256 = 2.
    EXPECT_EQ(2, last().ctlPoint);
    EXPECT_EQ(10, last().averageTime);
    ASSERT_EQ(1, result("return unifCircle(" + std::string(kJ) + "," + p + ",0,0,20,1.5)"));
    EXPECT_EQ(1.5, last().angvel);
    ASSERT_EQ(1, result("return HorizonSpiralMotionStart(5,1,2,3)"));
    EXPECT_EQ(3.0, last().trochoid.dipAngle);
    // Surplus arguments are accepted and not handed on: mode and radius arrive as 0.
    ASSERT_EQ(1, result("return HorizonSpiralMotionEnd(1,2)"));
    EXPECT_EQ(0, last().mode);
    EXPECT_EQ(0.0, last().trochoid.radius);

    ASSERT_EQ(1, result("return ExtAxisMoveJ(1,10,'abc',30,40,60)"));
    EXPECT_EQ(1, last().mode);
    // The text counts as 0 and the values after it keep their places, so the fourth axis still
    // gets 40.
    EXPECT_EQ(0.0, last().exAxis[0].exAxisPos[1]);
    EXPECT_EQ(40.0, last().exAxis[0].exAxisPos[3]);
    EXPECT_EQ(60.0f, last().blend);
    // No weld search enabled: "seamPos" moves all four axes to 0.
    ASSERT_EQ(1, result("return ExtAxisMoveJ(0,'seamPos',50)"));
    for (int i = 0; i < 4; i++) EXPECT_EQ(0.0, last().exAxis[0].exAxisPos[i]);
}

// Forces each builder result from -1 to -7 on each function. The same result can mean different
// codes: -3 gives 74 for MoveLinear, 14 for MoveDirect and 154 for MoveCart.
TEST_F(LuaMotionTest, BuilderResultsMapToTheCodesOfEachFunction)
{
    const std::string j = kJ, p = kP;
    // What code() answers when the chunk raises no error. Table entries with it are results that
    // the function does not map and lets pass as success.
    const int ok = -1000;
    const struct {
        std::string chunk;
        // Indexed by -result - 1, so result -3 is looked up at codes[2].
        int codes[7];  // for -1 .. -7
    } maps[] = {
        {"Spiral(" + numbers(74, 1) + ")", {64, 38, 66, 67, 68, ok, ok}},
        {"NewSpiral(" + numbers(34, 1) + ")", {64, 38, 108, 4, ok, ok, ok}},
        {"StartJOG(0,1,1,10,10,30)", {4, ok, ok, ok, ok, ok, ok}},
        {"MoveLinear(" + numbers(23, 0) + ")", {64, 38, 74, ok, ok, ok, ok}},
        {"MoveDirect(" + numbers(23, 0) + ")", {64, 14, 14, 14, ok, ok, ok}},
        {"MoveAxes(" + numbers(13, 0) + ")", {64, 14, 14, 14, ok, ok, ok}},
        {"MoveCart(" + p + ",0,0,30,40,50,0)", {64, 32, 154, 14, ok, ok, ok}},
        {"dmpMotion(" + j + "," + p + ",0,0,30,40,50," + kAx + ")", {64, 38, 114, ok, ok, ok, ok}},
        {"unifCircle(" + j + "," + p + ",0,0,20,1)", {64, 38, 115, ok, ok, ok, ok}},
        {"SplineStart()", {4, 4, 4, 4, 4, 4, 4}},
        {"SplineEnd()", {4, 4, 4, 4, 4, 4, 4}},
        {"SplinePTP(" + numbers(17, 1) + ")", {4, 4, 4, 4, 4, 4, 4}},
        {"SplineLINE(" + numbers(17, 1) + ")", {64, 38, 74, ok, ok, ok, ok}},
        {"SplineCIRC(" + numbers(33, 1) + ")", {64, 38, 69, 70, ok, ok, ok}},
        {"NewSplineStart(1,10)", {4, ok, ok, ok, ok, ok, ok}},
        {"NewSplineEnd()", {4, ok, ok, ok, ok, ok, ok}},
        {"NewSplinePoint(" + numbers(19, 1) + ")", {64, 38, 94, ok, ok, ok, ok}},
        {"HorizonSpiralMotionStart(5,1,0,0)", {4, ok, ok, ok, ok, ok, ok}},
        {"HorizonSpiralMotionEnd()", {4, ok, ok, ok, ok, ok, ok}},
        {"ExtAxisMoveJ(0,1,2,3,4,50)", {4, 4, 41, 46, 52, 106, 162}},
    };
    for (const auto &m : maps) {
        for (int r = 1; r <= 7; r++) {
            restart();
            // Set after restart(), so that the forced answer meets a fresh state without the error
            // of the round before.
            recorder().result = -r;
            EXPECT_EQ(m.codes[r - 1], code(m.chunk)) << m.chunk.substr(0, 24) << " result " << -r;
        }
    }
    // A positive answer refuses a spline joint point too.
    recorder().result = 1;
    EXPECT_EQ(4, code("SplinePTP(" + numbers(17, 1) + ")"));
}

TEST_F(LuaMotionTest, JogCycleModeRefusesWith14WithoutIssuing)
{
    for (const FunctionForms &f : functionForms()) {
        const std::string name = baseName(f.name);
        // rfind() with position 0 matches at the start only. The prefix covers MoveLinear,
        // MoveDirect and MoveAxes; MoveCart shares it but has the gate.
        if (name.rfind("Move", 0) == 0 && name != "MoveCart") continue;  // no jog-cycle gate
        if (name.rfind("Horizon", 0) == 0) continue;
        restart();
        recorder().jogCycle = 1;
        EXPECT_EQ(14, code(f.call)) << f.name;
        EXPECT_EQ(0, recorder().calls) << f.name;
        EXPECT_NE(std::string::npos, loggedText().find(name + " refused: a jog cycle runs")) << f.name;
    }
    // HorizonSpiralMotionStart has no jog check; MoveLinear is not held back.
    restart();
    recorder().jogCycle = 1;
    EXPECT_EQ(1, result("return HorizonSpiralMotionStart(5,1,0,0)"));
    EXPECT_EQ(1, result("return MoveLinear(" + numbers(23, 0) + ")"));
}

TEST_F(LuaMotionTest, StartJogWaitsForIdleThenSwitchesTheJogCycleOn)
{
    MOTION_REQUEST mr;
    memset(&mr, 0, sizeof mr);
    mr.mrType = MotionCmd;
    // A queued request keeps the controller from counting as idle until the hook clears the queue
    // at the sixth sleep.
    ASSERT_EQ(0, jmcMqAddToTail(&mr));
    onSleep() = [](long n) {
        if (n == 6) jmcMqClear();
    };
    ASSERT_EQ(1, result("return StartJOG(0,2,1,10.5,20,30)"));
    EXPECT_EQ(6, sleeps());
    // The wait polls every 10 ms, so the six sleeps stand for 60 ms.
    EXPECT_EQ(10000u, lastSleepUs());
    EXPECT_EQ(2, last().jog.jointNum);
    EXPECT_EQ(10.5f, last().jog.vel);
    EXPECT_EQ(1, recorder().jogCycle);
    // The flag set by StartJOG now holds back MoveJ, while MoveLinear still goes through.
    EXPECT_EQ(14, code("MoveJ(1,2,3)"));
    EXPECT_EQ(1, result("return MoveLinear(" + numbers(23, 0) + ")"));

    // -2 (external axis not configured) still switches the cycle on.
    restart();
    recorder().result = -2;
    // The script sees success although the builder answered -2; only -1 becomes an error.
    ASSERT_EQ(1, result("return StartJOG(6,1,1,10,10,30)"));
    EXPECT_EQ(1, recorder().jogCycle);
    // -1 leaves it off.
    restart();
    recorder().result = -1;
    EXPECT_EQ(4, code("StartJOG(1,1,1,10,10,30)"));
    EXPECT_EQ(0, recorder().jogCycle);
}

TEST_F(LuaMotionTest, BlockSwitchesWaitForStandstill)
{
    // SplineStart keeps waiting in drag mode, until the drag ends.
    mpb.state = TGEN_DRAG;
    // Ends the drag at the 40th sleep. Without the hook the state would not change and the wait
    // would not end.
    onSleep() = [](long n) {
        if (n == 40) mpb.state = TGEN_IDLE;
    };
    ASSERT_EQ(1, result("return SplineStart()"));
    EXPECT_EQ(40, sleeps());
    EXPECT_EQ(1, last().mode);

    // The horizontal spiral end is content with drag mode and an empty queue.
    restart();
    mpb.state = TGEN_DRAG;
    ASSERT_EQ(1, result("return HorizonSpiralMotionEnd()"));
    EXPECT_EQ(0, sleeps());
    // ExtAxisMoveJ refuses drag mode at once.
    EXPECT_EQ(14, code("ExtAxisMoveJ(0,1,2,3,4,50)"));
    mpb.state = TGEN_IDLE;

    // A fault while NewSplineEnd waits raises 14.
    restart();
    // The planner stays busy here, so the fault raised at the third sleep is what ends the wait.
    mpb.state = TGEN_SERVICE;
    onSleep() = [](long n) {
        if (n == 3) mcb.ioError = kxCtlIOVALUEError;
    };
    EXPECT_EQ(14, code("NewSplineEnd()"));
    EXPECT_EQ(0, recorder().calls);
}

TEST_F(LuaMotionTest, MoveCartBlendDecidesTheWait)
{
    // The builder leaves the planner busy for 5 sleeps.
    SetLogLevel(LOG_DEBUG);
    // The planner turns busy only when the builder is called. Busy any earlier, it would hold up
    // the wait before the issue instead of the one under test.
    recorder().onIssue = [] { mpb.state = TGEN_SERVICE; };
    onSleep() = [](long n) {
        if (n == 5) mpb.state = TGEN_IDLE;
    };
    ASSERT_EQ(1, result(std::string("return MoveCart(") + kP + ",0,0,30,40,50,-1)"));
    // A lower bound, since the pause after the issue is counted as well.
    EXPECT_GE(sleeps(), 5);
    // -1 asks for a wait until the move is done and reaches the builder as blend 0.
    EXPECT_EQ(0.0f, last().blend);
    const std::string log = loggedText();
    EXPECT_NE(std::string::npos, log.find("DEBUG movecart cart:400.000000,0.000000,300.000000")) << log;
    EXPECT_NE(std::string::npos, log.find("DEBUG movecart joint:77.000000")) << log;

    sleeps() = 0;
    // With no hook the planner stays busy, so a call that waited for its end would hang; returning
    // after one sleep shows that it did not wait.
    onSleep() = nullptr;
    ASSERT_EQ(1, result(std::string("return MoveCart(") + kP + ",0,0,30,40,50,20)"));
    EXPECT_EQ(1, sleeps()) << "the pause after the issue only";
    const std::string after = loggedText();
    // First and last occurrence coincide, so the text stands in the log once over both calls.
    EXPECT_EQ(after.find("movecart cart"), after.rfind("movecart cart")) << "logged for blend -1 only";
    // Planner state and log level are global and would carry over into the tests that follow.
    mpb.state = TGEN_IDLE;
    SetLogLevel(LOG_INFO);
}

TEST_F(LuaMotionTest, GatesOfTheNewFunctions)
{
    for (const FunctionForms &f : functionForms()) {
        const std::string name = baseName(f.name);
        restart();
        howInputBuf.toolBoxInput[0] = 0x2;
        // The three calls that end a block are taken even with the stop input set; all others
        // raise 99.
        const bool noStopCheck = name == "SplineEnd" || name == "NewSplineEnd" || name == "HorizonSpiralMotionEnd";
        if (noStopCheck)
            EXPECT_EQ(1, result("return " + f.call)) << f.name;
        else
            EXPECT_EQ(99, code(f.call)) << f.name;
        restart();
        mcb.enabled = 0;
        // SplineStart and NewSplineStart also run with the drives disabled.
        // HorizonSpiralMotionStart is not among them and raises 101.
        const bool noEnableCheck = noStopCheck || name == "SplineStart" || name == "NewSplineStart";
        if (noEnableCheck)
            EXPECT_EQ(1, result("return " + f.call)) << f.name;
        else
            EXPECT_EQ(101, code(f.call)) << f.name;
    }
    restart();
    mcb.ioError = kxCtlIOVALUEError;
    // Both calls also have too few arguments, yet 14 is raised and not 3: the fault check comes
    // before the count.
    EXPECT_EQ(14, code("unifCircle(1)"));
    EXPECT_EQ(14, code("ExtAxisMoveJ()"));
    const std::string log = loggedText();
    EXPECT_EQ(std::string::npos, log.find("unifCircle")) << "no log line";
    EXPECT_NE(std::string::npos, log.find("ExtAxisMoveJ Check All Error Failed"));
}

}  // namespace
