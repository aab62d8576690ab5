// Torque recording, learned-correction reset, FIR planning, natural frequency
// and input shaping built-ins: over the stepped arm, and the input shaping
// down to the drives' objects on the simulated bus.

#include <math.h>

#include <string>
#include <vector>

#include "cmdiface/luaapp/tests/builtin_cases.h"
#include "ecathal/tests/bus_fixture.h"
#include "forcectl/torque/kxmcnaturalfreq.h"

namespace {

using LuaTuningTest = LuaAppCaseTest;

// All eighteen values differ, so a swapped table or a shifted index shows up in the record. The
// negative thresholds must come before the positive ones, or the start is refused with 4.
const char kTables[] =
    "ng = {-1, -2, -3, -4, -5, -6}\nps = {11, 12, 13, 14, 15, 16}\nct = {21, 22, 23, 24, 25, 26}\n";

// Braces around the calls gather their answers into one table r, so a case can check several
// built-ins in a row. An expected line of 0 means that the call reports no script line, as most of
// these do not.
TEST_F(LuaTuningTest, EdgeCasesOfTheTuningBuiltins)
{
    // Builds the setup step for a case in which only the load's weight varies. The weight is
    // captured by value because the step runs after this call has returned.
    auto payload = [](double kg) {
        return [kg] {
            mcb.robotType = 50;
            mpb.loadWeight = kg;
            mpb.loadCoord.z = 80;
        };
    };
    const BuiltinCase cases[] = {
        // The recording hands its line on: a refusal before the call reports none.
        {"recording with its tables in order", "\n\nr = {TorqueRecordStart(1, ng, ps, ct)}", busy, idleAt(20), "", 3,
         20,
         [](const std::vector<double> &r) {
             EXPECT_EQ(std::vector<double>{1}, r);
             const TORQUE_RECORD &t = mcb.torqueRecordCtl;
             EXPECT_EQ(1, t.torqueRecordStatus);
             EXPECT_EQ(1, t.torqueSmoothFlag);
             for (int k = 0; k < 6; k++) {
                 // Element k of each Lua table must land at index k: for k = 2 the three values
                 // are -3, 13 and 23.
                 EXPECT_EQ(-1 - k, t.torqueNegativeValue[k]);
                 EXPECT_EQ(11 + k, t.torquePositiveValue[k]);
                 EXPECT_EQ(21 + k, t.torqueCollisionTime[k]);
             }
         }},
        {"five collision times", "\nr = {TorqueRecordStart(0, ng, ps, {1, 2, 3, 4, 5})}", nullptr, nullptr,
         "number expected, got nil)", 0, 0, nullptr},
        {"three arguments", "r = {TorqueRecordStart(0, ng, ps)}", nullptr, nullptr, "robot errcode:3", 0, 0, nullptr},
        {"thresholds swapped: refused", "r = {TorqueRecordStart(0, ps, ng, ct)}", nullptr, nullptr, "robot errcode:4",
         0, 0, nullptr},
        {"end and reset", "\nr = {TorqueRecordEnd(), TorqueRecordReset()}", nullptr, nullptr, "", 2, 0,
         gives({1, 1})},
        {"learned corrections reset after the wait", "r = {ILCReset()}", busy, idleAt(12), "", 0, 12, gives({1})},
        // Point-to-point FIR answers 0, linear and circular 1.
        {"FIR switches", "r = {PtpFIRPlanningStart(500), PtpFIRPlanningEnd(), LinArcFIRPlanningStart(1, 2, 3, 4),"
                         " LinArcFIRPlanningEnd()}",
         nullptr, nullptr, "", 0, 0, gives({0, 0, 1, 1})},
        {"FIR read strictly", "r = {PtpFIRPlanningStart('fast')}", nullptr, nullptr, "number expected, got string)",
         0, 0, nullptr},
        {"linear FIR end takes no argument", "r = {LinArcFIRPlanningEnd(1)}", nullptr, nullptr, "robot errcode:3", 0,
         0, nullptr},
        {"error in the FIR wait", "r = {PtpFIRPlanningEnd()}", busy, errorAt(8), "robot errcode:14", 0, 8, nullptr},
        {"natural frequency with five joints", "r = {GetCalculateNaturalFreq(30, -40, 50, -60, 70)}", payload(2.5),
         nullptr, "robot errcode:3", 0, 0, nullptr},
        {"natural frequency refused", "r = {GetCalculateNaturalFreq(30, -40, 50, -60, 70, 80)}", payload(NAN),
         nullptr, "robot errcode:25", 0, 0, nullptr},
        {"natural frequency at a pose", "r = {GetCalculateNaturalFreq(30, -40, 50, -60, 70, 80)}", payload(2.5),
         nullptr, "", 0, 0,
         [](const std::vector<double> &r) {
             // The same joints as in the script, all different and with mixed signs, so that a
             // swapped or negated joint changes the answer.
             const double q[6] = {30, -40, 50, -60, 70, 80};
             double f = 0;
             // The expected value comes from the same calculation with the load still set by
             // payload(2.5). This checks that the built-in passes the joints on and returns the
             // answer unaltered, not the formula itself, so exact equality is right.
             ASSERT_EQ(0, kxmcCalculateNaturalFreq(q, &f));
             EXPECT_EQ(std::vector<double>{f}, r);
             char text[64];
             snprintf(text, sizeof text, "%lf", f);
             EXPECT_STREQ(text, resultRecord().msgcontent);
         }},
    };
    // The three tables are shared by the recording cases; the fourth argument of the short one is
    // written out in its chunk.
    runCases(cases, sizeof cases / sizeof cases[0], kTables);
}

// A Lua state over the simulated bus with its master active.
class LuaShapingTest : public BusTest {
protected:
    // The master is activated before any script runs, since the shaping built-in writes to the
    // drives over the bus. The error left by an earlier test is cleared as well.
    void SetUp() override
    {
        BusTest::SetUp();
        ASSERT_EQ(0, jecatActiveMaster());
        LuaCAPIErrorClear();
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        // Closed before the bus is taken down, the reverse of the order in SetUp.
        LuaClose(L);
        BusTest::TearDown();
    }
    // Answers the empty string on success and the Lua message when the chunk fails to load or to
    // run; a chunk that does not load is not called.
    std::string run(const char *chunk)
    {
        if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            // Copied before the stack is cleared, because Lua owns the text and may free it once
            // the value is popped.
            std::string message = lua_tostring(L, -1);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }
    // Reads the drive's object directly from the simulator, not through a built-in. The value
    // starts at 0, which no check below expects, so an object that was not read cannot pass.
    static int32_t object(int drive, uint8_t sub)
    {
        int32_t v = 0;
        size_t size = 4;
        ecrtSimGetObject(drive, 0x2025, sub, reinterpret_cast<uint8_t *>(&v), &size);
        return v;
    }
    lua_State *L = nullptr;
};

TEST_F(LuaShapingTest, InputShapingReachesEveryDriveInItsUnits)
{
    // The frequency is scaled by 628.3185, so 10 gives 6283.185, stored as 6283. The damping is
    // scaled by 10000, so 0.05 gives 500. The third argument arrives unchanged as 2.
    ASSERT_EQ("", run("r = SetInputShapingParam(10, 0.05, 2, 1)"));
    for (int drive = 1; drive <= 6; drive++) {
        SCOPED_TRACE(drive);
        EXPECT_EQ(2, object(drive, 17));
        EXPECT_EQ(6283, object(drive, 18));
        EXPECT_EQ(500, object(drive, 19));
    }
    // Rounded to the nearest: 628.3185 x 0.5 = 314.159 and x 0.501 = 314.788.
    ASSERT_EQ("", run("SetInputShapingParam(0.5, 0.00019, 1, 1)"));
    EXPECT_EQ(314, object(3, 18));
    EXPECT_EQ(1, object(3, 19));  // 1.9 cut to 1
    ASSERT_EQ("", run("SetInputShapingParam(0.501, 0, 1, 1)"));
    // Cutting 314.788 would give 314 again, so 315 shows both the rounding and that the second
    // write arrived.
    EXPECT_EQ(315, object(3, 18));

    EXPECT_TRUE(endsWith(run("SetInputShapingParam(10, 0.05, 2)"), "robot errcode:3"));
    // Drive 2 now fails its transfers for this object, until the same call with a last argument of
    // 0 lifts it.
    ecrtSimFailSdo(2, 0x2025, -1, 1);
    EXPECT_TRUE(endsWith(run("SetInputShapingParam(20, 0.05, 2, 1)"), "robot errcode:4"));
    ecrtSimFailSdo(2, 0x2025, -1, 0);
    // The frequency 20 would have given 12566. Drive 3 still holds the earlier value, so the call
    // that failed at drive 2 did not change it.
    EXPECT_EQ(315, object(3, 18));
}

}  // namespace
