// Constant-force control on the stepped simulated arm, the simulated
// sensor's contact plane closing the loop through the drives' lag.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <string>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "forcectl/forcesensor/kxmcconstforce.h"
#include "forcectl/forcesensor/kxmcconstforcecycle.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "stepped_sensor_arm.h"

namespace {

// Every pose the set-point solver hands to the cycle, compared with what a
// cycle that only copies it would give.
struct GateWatch {
    bool on = false;
    long calls = 0, changed = 0;
} gateWatch;

}  // namespace

// The library's cycle, reached through this program's symbol while the
// watch is on (a shared library's callers bind to the program's definition
// first); the forcesensor tests all go through it, unchanged.
int constForceControl(TRSF posBefore, TRSF *posAfter)
{
    using Cycle = int (*)(TRSF, TRSF *);
    static const Cycle library = (Cycle)dlsym(RTLD_NEXT, "_Z17constForceControl4TRSFPS_");
    const int result = library(posBefore, posAfter);
    if (gateWatch.on) {
        ++gateWatch.calls;
        if (memcmp(posAfter, &posBefore, sizeof posBefore) != 0) ++gateWatch.changed;
    }
    return result;
}

namespace {

class SteppedConstForceTest : public SteppedSensorArmTest {
protected:
    static TRSF Flange() { return SimForceSensor::MeasuredFlange(); }

    // Runs one line of Lua; "" or the error.
    std::string Lua(const std::string &line)
    {
        lua_State *L = InitLuaEnv(nullptr);
        std::string error = RunChunk(L, line);
        LuaClose(L);
        return error;
    }

    std::string MoveJ(const JNTS &goal)
    {
        const ROBPOS p = RobPosAt(goal);
        char args[512];
        snprintf(args, sizeof args, "return MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,50,50,100,0,0,0,0,-1,0,0,0,0,0,0,0)",
                 p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
        return Lua(args);
    }

    std::string MoveL(const JNTS &goal, double speed)
    {
        const ROBPOS p = RobPosAt(goal);
        char args[512];
        snprintf(args, sizeof args,
                 "return MoveL(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,%f,50,100,0,0,0,0,0,0,0,0,0,0,0,0,0)", p.j1,
                 p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6, speed);
        return Lua(args);
    }

    // The joints of the flange pose of goal shifted by (dx, dy, dz) mm in
    // base axes.
    JNTS GoalShiftedBy(const JNTS &goal, double dx, double dy, double dz)
    {
        TRSF g;
        unsigned long config = 0;
        jmcFwdKinematics(&g, &config, goal.v, mcb.robotType, nullptr);
        g.p.x += dx, g.p.y += dy, g.p.z += dz;
        JNTS j = goal;
        EXPECT_EQ(newInvKinematics(1, goal.v, j.v, g, &config), 0);
        return j;
    }

    // A plane of 2 N/mm 3 mm below the flange at start, the sensor on and
    // reading in its own frame.
    void PlaneBelow(const TRSF &start)
    {
        sensor.contact = true;
        sensor.stiffness = 2.0;
        sensor.planePoint = VECT{start.p.x, start.p.y, start.p.z - 3};
        ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
        const float none[6] = {0, 0, 0, 0, 0, 0};
        ASSERT_EQ(jmcSetForceSensorRcs(0, none, 0), 0);
        Ms(50);
    }

    static JNTS Joints(double j1, double j2, double j3, double j4, double j5, double j6)
    {
        JNTS j = {};
        const double v[6] = {j1, j2, j3, j4, j5, j6};
        for (int i = 0; i < 6; ++i) j.v[i] = v[i];
        return j;
    }
};

TEST_F(SteppedConstForceTest, InactiveLoopLeavesTheSetPointsBitIdentical)
{
    EnableDrives();
    ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
    mcb.forceControl.constForceFlag = 0;
    gateWatch.on = true;
    const JNTS above = Joints(0, -70, 90, -110, -90, 0);
    ASSERT_EQ(MoveJ(above), "");
    for (int i = 0; i < 8000 && (Off(above) > 1e-3 || mpb.state != TGEN_IDLE); ++i) Ms();
    // The joint road calls the cycle only while the control is on.
    const long jointRoad = gateWatch.calls;
    ASSERT_EQ(MoveL(GoalShiftedBy(above, 0, 40, -30), 50), "");
    for (int i = 0; i < 8000 && mpb.state != TGEN_IDLE; ++i) Ms();
    gateWatch.on = false;
    EXPECT_GT(gateWatch.calls - jointRoad, 100);
    EXPECT_EQ(gateWatch.changed, 0);
    const FORCE_CONTROL &fc = mcb.forceControl;
    const double sums[6] = {fc.dxSum, fc.dySum, fc.dzSum, fc.daSum, fc.dbSum, fc.dcSum};
    for (double v : sums) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(adjinitflag, 1.0);
}

// Pressing 20 N on a plane of 2 N/mm along a 100 mm line: the force holds
// within 1.5 N; the plane taken away mid-line lets the z offset run to its
// limit, the trip stops the arm without a jump and the next line starts
// from where the arm is commanded.
TEST_F(SteppedConstForceTest, HoldsTheContactAlongALineAndTripsWhenThePlaneGoes)
{
    EnableDrives();
    const JNTS above = Joints(0, -70, 90, -110, -90, 0);
    ASSERT_EQ(MoveJ(above), "");
    for (int i = 0; i < 8000 && (Off(above) > 1e-3 || mpb.state != TGEN_IDLE); ++i) Ms();
    ASSERT_LT(Off(above), 1e-3);
    const TRSF start = Flange();
    ASSERT_LT(start.a.z, -0.999);  // the sensor's z towards the plane below
    ASSERT_NO_FATAL_FAILURE(PlaneBelow(start));
    const uint8_t zOnly[6] = {0, 0, 1, 0, 0, 0};
    const double maxDis = 30;
    ASSERT_EQ(jmcConstForceStartStop(1, 0, zOnly, FORCESENSOR_DATA{0, 0, -20, 0, 0, 0}, 0.005, 0, 0, 0, 0, 0, 0, 0,
                                     maxDis, 5, 0, 0, 0, 1),
              0);

    ASSERT_EQ(MoveL(GoalShiftedBy(above, 100, 0, 0), 10), "");
    long settled = -1, ms = 0;
    double worstHeld = 0, lastDz = 0, largestStep = 0;
    JNTS last = mpb.jC;
    auto step = [&] {
        Ms();
        ++ms;
        double d = 0;
        for (int k = 0; k < 6; ++k) d = std::max(d, fabs(mpb.jC.v[k] - last.v[k]));
        largestStep = std::max(largestStep, d);
        last = mpb.jC;
    };
    for (; ms < 6000 && Flange().p.x < start.p.x + 70;) {
        step();
        const double error = fabs(mpb.forceRCS.fz + 20);
        if (error > 1.5) settled = -1;
        if (error <= 1.5 && settled < 0) settled = ms;
        if (ms >= 1000) worstHeld = std::max(worstHeld, error);
        ASSERT_EQ(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK) << ms;
    }
    ASSERT_GT(ms, 1200) << "the line is slow enough to hold past the first second";
    EXPECT_GE(settled, 0);
    EXPECT_LE(settled, 1000);
    EXPECT_LE(worstHeld, 1.5);

    sensor.contact = false;
    for (int i = 0; i < 2000 && mcb.cmdPointError == (uint32_t)kxCtlCmdPointOK; ++i) {
        lastDz = mcb.forceControl.dzSum;
        step();
    }
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlConstForceZOver);
    EXPECT_GT(lastDz, maxDis - 0.05);
    EXPECT_EQ(mcb.forceControl.constForceFlag, 0);
    EXPECT_LT(Flange().p.x, start.p.x + 100 - 1) << "stopped before the end of the line";
    for (int i = 0; i < 500; ++i) step();
    EXPECT_EQ(mpb.state, TGEN_IDLE);
    const JNTS rest = mpb.jC;
    step();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(mpb.jC.v[k], rest.v[k]);

    // The operator clears the error; the next line back to the start has
    // no jump at its first cycles.
    uint8_t faultFound = 0;
    ASSERT_EQ(jmcResetAllError(&faultFound), 0);
    ASSERT_EQ(MoveL(above, 10), "");
    for (int i = 0; i < 8000 && (Off(above) > 1e-3 || mpb.state != TGEN_IDLE); ++i) step();
    EXPECT_LT(Off(above), 1e-3);
    // A line at this speed moves the joints by about 0.02 degrees a cycle.
    EXPECT_LT(largestStep, 0.03);
}

// A program that stops the control after a pressed line moves on from
// where the arm is commanded, the offset the loop left included: the stop
// asks the motion thread for the goal, which takes it up before the next
// move is planned.
TEST_F(SteppedConstForceTest, ThePlannedMoveAfterAStopStartsFromTheCorrectedCommand)
{
    EnableDrives();
    const JNTS above = Joints(0, -70, 90, -110, -90, 0);
    ASSERT_EQ(MoveJ(above), "");
    for (int i = 0; i < 8000 && (Off(above) > 1e-3 || mpb.state != TGEN_IDLE); ++i) Ms();
    ASSERT_NO_FATAL_FAILURE(PlaneBelow(Flange()));
    const char *zOnly = "0, 0, 0, 1, 0, 0, 0, 0, 0, -20, 0, 0, 0, 0.005, 0, 0, 0, 0, 0, 0, 0, 30, 5)";
    ASSERT_EQ(Lua(std::string("FT_Control(1, ") + zOnly), "");
    ASSERT_EQ(MoveL(GoalShiftedBy(above, 20, 0, 0), 20), "");
    for (int i = 0; i < 4000 && mpb.state != TGEN_IDLE; ++i) Ms();
    ASSERT_EQ(mpb.state, TGEN_IDLE);
    ASSERT_GT(fabs(mcb.forceControl.dzSum), 1.0) << "the loop pressed the tool down";

    ASSERT_EQ(Lua(std::string("FT_Control(0, ") + zOnly), "");
    EXPECT_EQ(mcb.forceControl.constForceFlag, 0);
    ASSERT_EQ(MoveL(above, 10), "");
    JNTS last = mpb.jC;
    double largestStep = 0;
    for (int i = 0; i < 8000 && (Off(above) > 1e-3 || mpb.state != TGEN_IDLE); ++i) {
        Ms();
        for (int k = 0; k < 6; ++k) largestStep = std::max(largestStep, fabs(mpb.jC.v[k] - last.v[k]));
        last = mpb.jC;
    }
    EXPECT_LT(Off(above), 1e-3);
    EXPECT_LT(largestStep, 0.03);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK);
}

}  // namespace
