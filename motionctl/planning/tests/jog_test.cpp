// Jogging: the trapezoid of the jog coordinate against its closed form, the
// ways a jog ends, and the checks of each jog mode.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "planning_fixture.h"

namespace {

using kintest::kStart;

class JogTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        jmcMqInit();
        mcb.enabled = 1;
        mcb.fileError = kxCtlFileOK;
        mcb.collisionError = kxCtlCollisionOK;
        mpb.state = TGEN_IDLE;
        for (int &g : mpb.gripperState) g = GRIPPER_IDLE;
        mpb.sampleTime = 0.001f;
        plantest::setDefaultSpeeds();
        mpb.tC = kintest::flangeOf(mpb.jC.v);
    }

    static JOG_CMD cmd(uint8_t code, uint8_t joint, uint8_t dir = 1, float vel = 100, float acc = 100,
                       float dist = 1000) {
        return JOG_CMD{code, joint, dir, vel, acc, dist};
    }

    // Starts a joint jog whose profile has exactly V, A and D (the jog uses
    // 30 % of the defaults).
    static void startProfile(double V, double A, double D, uint8_t dir = 1) {
        mpb.defaultJointVel.v[0] = V / 0.3;
        mpb.defaultJointAccel.v[0] = A / 0.3;
        jlc.jmin[0] = -3600;
        jlc.jmax[0] = 3600;
        ASSERT_EQ(0, jmcStartJOG(cmd(0, 1, dir, 100, 100, (float)D)));
        jmcJogCycleStartStop(1);
    }

    // Runs jog cycles until the jog ends; the last result.
    static int runToEnd(int maxCycles, int *cycles = nullptr) {
        int rc = 0, n = 0;
        while (n < maxCycles && mcb.jogControl.jogCycleFlag == 1) {
            rc = jmcJogCycle();
            ++n;
        }
        if (cycles) *cycles = n;
        return rc;
    }
};

// Position of the closed-form trapezoid (or triangle) at time t, for the
// braking point the jog uses: accelerate at A to V, cruise, brake at A from
// the speed reached at the braking point.
double closedForm(double V, double A, double D, double t) {
    const double Da = V * V / (2 * A);
    if (2 * Da <= D) {
        const double ta = V / A, tc = (D - 2 * Da) / V;
        if (t < ta) return A * t * t / 2;
        if (t < ta + tc) return Da + V * (t - ta);
        const double tb = std::fmin(t - ta - tc, ta);
        return D - Da + V * tb - A * tb * tb / 2;
    }
    const double th = std::sqrt(D / A);
    if (t < th) return A * t * t / 2;
    const double vp = A * th, tb = std::fmin(t - th, th);
    return D / 2 + vp * tb - A * tb * tb / 2;
}

TEST_F(JogTest, ProfileFollowsTheClosedFormTrapezoidAndTriangle) {
    const struct {
        double V, A, D;
        bool cruises;
    } cases[] = {{100, 500, 1000, true}, {100, 100, 60, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.D);
        mpb.jC.v[0] = 0;
        startProfile(c.V, c.A, c.D);
        double maxSpeed = 0, maxErr = 0, start = mpb.jC.v[0];
        int n = 0;
        for (; n < 20000 && mcb.jogControl.jogCycleFlag == 1; ++n) {
            const double t = mcb.jogControl.timeCTL;
            const int rc = jmcJogCycle();
            if (rc != 0) break;
            if (n == 0) { EXPECT_EQ(0.0f, mcb.jogControl.positionCTL) << "the first cycle moves nothing"; }
            maxErr = std::fmax(maxErr, std::fabs(mcb.jogControl.positionCTL - closedForm(c.V, c.A, c.D, t)));
            maxSpeed = std::fmax(maxSpeed, std::fabs(mcb.jogControl.velocityCTL));
        }
        // One cycle's travel at full speed is the discretisation of the profile.
        EXPECT_LT(maxErr, c.V * 0.0011 + 1e-3);
        if (c.cruises)
            EXPECT_FLOAT_EQ(c.V, maxSpeed);
        else
            EXPECT_LT(maxSpeed, c.V * 0.8);
        // Braking starts in the cycle whose step would pass S and takes
        // exactly the way left, so the coordinate comes to rest at D up to
        // two cycles after the closed form; the first sample, the last
        // step and the filter's four take six cycles more.
        const double T = c.cruises ? c.D / c.V + c.V / c.A : 2 * std::sqrt(c.D / c.A);
        EXPECT_LE(n * 0.001, T + 0.008);
        EXPECT_GE(n * 0.001, T + 0.005);
        // The filtered increments all arrive at the joint.
        EXPECT_NEAR(c.D, mpb.jC.v[0] - start, 1e-3);
        EXPECT_EQ(0, mcb.jogControl.jogCycleFlag);
        EXPECT_EQ(0, mpb.mpbType);
    }
}

TEST_F(JogTest, SpeedPercentagesAndTheReducedSpeedCap) {
    const struct {
        uint8_t code, joint;
        float vel;
        bool reduced;
        double expected;
    } cases[] = {
        {0, 1, 0, false, 180 * 0.3},      {0, 1, 150, false, 180 * 0.3}, {0, 1, 50, false, 180 * 0.15},
        {2, 1, 100, false, 1000 * 0.3},   {2, 4, 100, false, 180 * 0.3}, {2, 1, 100, true, 0.25 * 180},
        {4, 2, 100, true, 0.25 * 180},    {0, 1, 100, true, 180 * 0.25},
    };
    for (const auto &c : cases) {
        mcb.safetyPara.velReduceEnable = c.reduced ? 1 : 0;
        mcb.safetyPara.velReduceStrategy = c.reduced ? 1 : 0;
        ASSERT_EQ(0, jmcStartJOG(cmd(c.code, c.joint, 1, c.vel)));
        EXPECT_FLOAT_EQ((float)c.expected, mcb.jogControl.velMax) << int(c.code) << " " << c.vel;
    }
}

// The cycle whose step would pass the braking point S = D - V^2 / 2A brakes
// instead, at the rate that takes exactly the way left to D: a sample on S
// brakes at A, one short of it a little softer.
TEST_F(JogTest, TheCycleWhoseStepWouldPassTheBrakingPointBrakes) {
    for (const double D : {1000.0, 1000.05}) {
        SCOPED_TRACE(D);
        SetUp();
        startProfile(100, 500, D);
        const double S = D - 100.0 * 100 / (2 * 500);
        float driven = 0;
        int rc = 0;
        while (rc == 0 && mcb.jogControl.velocityCTL < 100.0f) rc = jmcJogCycle();
        while (rc == 0 && mcb.jogControl.velocityCTL == 100.0f) {
            driven = mcb.jogControl.positionCTL;
            rc = jmcJogCycle();
        }
        ASSERT_EQ(0, rc);
        EXPECT_LE(driven, S + 1e-4) << "the last sample driven";
        EXPECT_GT(driven + 100 * 0.001, S) << "the last sample driven";
        const double a = 100.0 * 100 / (2 * (D - driven));
        EXPECT_LE(a, 500 + 0.1);
        EXPECT_NEAR(100 - a * 0.001, mcb.jogControl.velocityCTL, 1e-3) << "the first braking cycle";
        while (rc == 0 && mcb.jogControl.motionDone == 0) rc = jmcJogCycle();
        EXPECT_NEAR(D, mcb.jogControl.positionCTL, 1e-4) << "at rest on the distance";
    }
}

TEST_F(JogTest, StartCodesAndArguments) {
    EXPECT_EQ(-1, jmcStartJOG(cmd(1, 1)));
    EXPECT_EQ(-1, jmcStartJOG(cmd(10, 1)));
    EXPECT_EQ(-1, jmcStartJOG(cmd(0, 0)));
    EXPECT_EQ(-1, jmcStartJOG(cmd(0, 7)));
    EXPECT_EQ(-1, jmcStartJOG(cmd(6, 3)));
    EXPECT_EQ(kxCtlExAxisNumError, mcb.paraError);
    EXPECT_EQ(-2, jmcStartJOG(cmd(6, 4))) << "axis 3 not ready";
    mpb.externalAxisStatus[2].exAxisRDY = 1;
    ASSERT_EQ(0, jmcStartJOG(cmd(6, 4)));
    EXPECT_EQ(2, mcb.jogControl.jointNumCTL);
    EXPECT_EQ(5, mcb.jogControl.modeCTL);
    EXPECT_EQ(JOGCmd, mpb.mpbType);
    ASSERT_EQ(0, jmcStartJOG(cmd(8, 6, 0)));
    EXPECT_EQ(10, mcb.jogControl.modeCTL);
    EXPECT_EQ(5, mcb.jogControl.jointNumCTL);
    EXPECT_EQ(-1, jmcStopJOG(cmd(0, 1)));
    EXPECT_EQ(-1, jmcImmStopJOG(cmd(9, 1)));
    uint8_t flag = 9;
    jmcJogCycleStartStop(1);
    jmcGetJogCycleFlag(&flag);
    EXPECT_EQ(1, flag);
    mcb.jogCycleStatus = 0;
    jmcJogCycleStartStop(0);
    EXPECT_EQ(1, jmcJogCycleStatus());
}

TEST_F(JogTest, WaysAJogEnds) {
    const struct {
        const char *name;
        void (*apply)();
        int result;
    } cases[] = {
        {"e-stop", [] { mcb.emergencyStopFlag = 1; }, -1},
        {"disabled", [] { mcb.enabled = 0; }, -1},
        {"door alarm outside remote mode", [] { mcb.safetyDoorAlarm = kxSafetyDoorAlarm; }, -1},
        {"queue not empty", [] { jmcMqAddToTail(&mpb.nextMotionRequest); }, -1},
        {"file error", [] { mcb.fileError = kxCtlFileOK + 1; }, -1},
        {"collision error", [] { mcb.collisionError = kxCtlCollisionOK + 1; }, -1},
        {"planner busy", [] { mpb.state = TGEN_SERVICE; }, -1},
        {"immediate stop", [] { jmcImmStopJOG(JOG_CMD{10, 0, 0, 0, 0, 0}); }, 1},
        {"stop code of another mode", [] { jmcStopJOG(JOG_CMD{9, 0, 0, 0, 0, 0}); }, 1},
    };
    for (const auto &c : cases) {
        SetUp();
        startProfile(100, 500, 1000);
        for (int i = 0; i < 50; i++) ASSERT_EQ(0, jmcJogCycle());
        const double before = mpb.jC.v[0];
        c.apply();
        int rc = jmcJogCycle(), cycles = 1;
        if (std::strcmp(c.name, "stop code of another mode") == 0) {
            // Braking from the speed reached, then the end.
            EXPECT_EQ(0, rc);
            rc = runToEnd(1000, &cycles);
            EXPECT_NEAR(mcb.jogControl.velocityCTL, 0, 1e-6);
            EXPECT_GT(cycles, 5);
        } else {
            EXPECT_EQ(before, mpb.jC.v[0]) << c.name << ": no set-point in the ending cycle";
        }
        EXPECT_EQ(c.result, rc) << c.name;
        EXPECT_EQ(0, mcb.jogControl.jogCycleFlag) << c.name;
        EXPECT_EQ(0, mcb.jogControl.motionCTL) << c.name;
    }
    // In remote mode the door alarm does not stop it.
    SetUp();
    startProfile(100, 500, 1000);
    mcb.safetyDoorAlarm = kxSafetyDoorAlarm;
    mcb.remoteMode = 1;
    EXPECT_EQ(0, jmcJogCycle());
}

TEST_F(JogTest, JointLimitStopsTheJog) {
    startProfile(100, 500, 1000);
    jlc.jmax[0] = (float)(mpb.jC.v[0] + 0.5);
    int rc = 0;
    for (int i = 0; i < 1000 && rc == 0; i++) rc = jmcJogCycle();
    EXPECT_EQ(-3, rc);
    EXPECT_EQ(kxCtlJogCmdOver, mcb.cmdPointError);
    EXPECT_LE(mpb.jC.v[0], jlc.jmax[0]);
    EXPECT_EQ(0, mcb.jogControl.jogCycleFlag);
}

TEST_F(JogTest, BaseJogMovesOnlyTheJoggedCoordinate) {
    ASSERT_EQ(0, jmcStartJOG(cmd(2, 1, 1, 100, 100, 50)));
    jmcJogCycleStartStop(1);
    const TRSF start = mpb.tC;
    ASSERT_EQ(1, runToEnd(5000));
    EXPECT_NEAR(50, mpb.tC.p.x - start.p.x, 1e-3);
    EXPECT_NEAR(start.p.y, mpb.tC.p.y, 1e-6);
    EXPECT_NEAR(start.p.z, mpb.tC.p.z, 1e-6);
    // The commanded joints (filtered) reach the final pose.
    EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(mpb.jC.v), mpb.tC, 0.05));
}

TEST_F(JogTest, ToolJogWithAToolMovesAlongTheToolAxis) {
    mpb.toolNum = 1;
    mpb.TOOL = kintest::poseTrsf(0, 0, 100, 0, 0, 0);
    ASSERT_EQ(0, jmcStartJOG(cmd(4, 3, 0, 100, 100, 20)));
    jmcJogCycleStartStop(1);
    const TRSF tcp0 = kintest::mult(mpb.tC, mpb.TOOL);
    ASSERT_EQ(1, runToEnd(5000));
    const TRSF tcp1 = kintest::mult(mpb.tC, mpb.TOOL);
    // 20 mm backwards along the tool's z axis, orientation kept.
    const double d = (tcp0.p.x - tcp1.p.x) * tcp0.a.x + (tcp0.p.y - tcp1.p.y) * tcp0.a.y +
                     (tcp0.p.z - tcp1.p.z) * tcp0.a.z;
    EXPECT_NEAR(20, d, 1e-3);
    EXPECT_NEAR(tcp0.p.x - d * tcp0.a.x, tcp1.p.x, 1e-6);
    EXPECT_NEAR(tcp0.p.y - d * tcp0.a.y, tcp1.p.y, 1e-6);
    EXPECT_NEAR(tcp0.p.z - d * tcp0.a.z, tcp1.p.z, 1e-6);
    EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(mpb.jC.v), mpb.tC, 0.05));
}

TEST_F(JogTest, RotationJogTurnsAboutTheBaseAxis) {
    ASSERT_EQ(0, jmcStartJOG(cmd(2, 6, 1, 100, 100, 5)));
    jmcJogCycleStartStop(1);
    const TRSF start = mpb.tC;
    ASSERT_EQ(1, runToEnd(5000));
    // 5 degrees about the base z axis: the x axis of the flange turned.
    const double a0 = std::atan2(start.n.y, start.n.x), a1 = std::atan2(mpb.tC.n.y, mpb.tC.n.x);
    EXPECT_NEAR(5, (a1 - a0) * 180 / M_PI, 1e-3);
    EXPECT_NEAR(start.p.x, mpb.tC.p.x, 1e-6);
    EXPECT_NEAR(start.n.z, mpb.tC.n.z, 1e-9);
}

TEST_F(JogTest, SingularWristAndJointOverSpeed) {
    // q5 near 0: the singular-pose alarm and the robot stopped.
    const double wrist[6] = {0, -80, 90, -100, 0.005, 30};
    for (int i = 0; i < 6; i++) mpb.jC.v[i] = wrist[i];
    mpb.tC = kintest::flangeOf(mpb.jC.v);
    ASSERT_EQ(0, jmcStartJOG(cmd(2, 1)));
    jmcJogCycleStartStop(1);
    int rc = 0;
    for (int i = 0; i < 100 && rc == 0; i++) rc = jmcJogCycle();
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(kxCtlStrangPosAlarm, mcb.motionAlarm);
    EXPECT_EQ(1, mpb.strangePos);
    EXPECT_EQ(0, mcb.jogControl.jogCycleFlag);

    // A Cartesian step that needs joint 2 faster than twice its default speed.
    SetUp();
    mpb.defaultJointVel.v[1] = 0.5;
    ASSERT_EQ(0, jmcStartJOG(cmd(2, 3)));
    jmcJogCycleStartStop(1);
    rc = 0;
    for (int i = 0; i < 1000 && rc == 0; i++) rc = jmcJogCycle();
    EXPECT_EQ(-4, rc);
    EXPECT_EQ(kxCtlJoint1CmdSpeedOver + 1, mcb.cmdPointError);
}

TEST_F(JogTest, ExternalAxisLimitSwitchesOnlyStopTheirDirection) {
    mcb.exAxisControl.exAxisNum = 1;
    mcb.exAxisJlc[0] = EXTERNALAXIS_JLC{};
    mcb.exAxisJlc[0].exAxisMin = -500;
    mcb.exAxisJlc[0].exAxisMax = 500;
    mcb.exAxisJlc[0].exAxisVel = 100;
    mcb.exAxisJlc[0].exAxisAcc = 1000;
    mpb.externalAxisStatus[0].exAxisRDY = 1;
    mpb.externalAxisStatus[0].exAxisPLMT = 1;
    ASSERT_EQ(0, jmcStartJOG(cmd(6, 1, 0, 100, 100, 10)));
    jmcJogCycleStartStop(1);
    ASSERT_EQ(1, runToEnd(5000));
    EXPECT_NEAR(-10, how.auxAngSet[0], 0.05);
    ASSERT_EQ(0, jmcStartJOG(cmd(6, 1, 1, 100, 100, 10)));
    jmcJogCycleStartStop(1);
    EXPECT_EQ(-1, runToEnd(5000));
    EXPECT_EQ(0u, mcb.cmdPointError & 0xFFFFFF);
    // The soft limits apply in either direction.
    mpb.externalAxisStatus[0].exAxisPLMT = 0;
    mcb.exAxisJlc[0].exAxisMin = -10.5f;
    ASSERT_EQ(0, jmcStartJOG(cmd(6, 1, 0, 100, 100, 10)));
    jmcJogCycleStartStop(1);
    EXPECT_EQ(-3, runToEnd(5000));
    EXPECT_EQ(kxCtlJogCmdOver, mcb.cmdPointError);
}

}  // namespace
