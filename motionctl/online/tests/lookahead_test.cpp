// Joint over-speed and singularity look-ahead on the stepped arm: the real
// control phase and set-point solver, ideal drives.

#include <algorithm>
#include <type_traits>
#include <vector>

#include "motionctl/online/jmconlinelookahead.h"
#include "online_fixture.h"

namespace {

// The caller's cycle count and sample index are both ints.
static_assert(std::is_same<decltype(&jmcStrangeProtectSimProcess), int (*)(int, TRSF, TRSF, TRSF, int *, int *)>::value,
              "jmcStrangeProtectSimProcess(interMode, preEnd, middle, end, num, blendtime)");

class LookAheadTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        memset(how.angSet, 0, sizeof how.angSet);
        mcb.mode = 0;
    }

    static void cycle() { solverCycle(); }

    // The singularity model knows the geometry of the arm codes of its own
    // table only: the blocks restarted for arm 1 at the same joints.
    static void useArmOfTheSingularityModel() {
        mcb.robotType = 1;
        jmcMpbInitAfterLoad(kStart, &mpb, &mcb);
        mpb.finishCode = -1;
    }

    struct Run {
        int heldCycles = 0;    // running the line with the arm still at its start
        int movingCycles = 0;  // running with the arm moving
        double peak[6] = {0, 0, 0, 0, 0, 0};  // deg/s
        uint32_t lastAlarm = 0;
    };

    // Steps a queued line to its end (or a stop): how long the arm waits at
    // its start and the joint speeds it then runs with.
    static Run runLine(int maxCycles = 20000) {
        Run run;
        const JNTS start = mpb.jC;
        JNTS last = mpb.jC;
        bool moved = false;
        for (int n = 0; n < maxCycles; n++) {
            cycle();
            if (mpb.interMode == CARTESIANLIN && mpb.cycle == 1) {
                if (!moved && maxJointDiff(start, mpb.jC) < 1e-9) run.heldCycles++;
                else {
                    moved = true;
                    run.movingCycles++;
                }
            }
            for (int j = 0; j < 6; j++)
                run.peak[j] = std::max(run.peak[j], std::fabs(mpb.jC.v[j] - last.v[j]) * 1000.0);
            last = mpb.jC;
            if (mcb.motionAlarm != kxCtlMotionNoAlarm) run.lastAlarm = mcb.motionAlarm;
            if (n > 5 && mpb.state == TGEN_IDLE) break;
        }
        return run;
    }

    static double lineCycles(const MOTION_REQUEST &r) {
        JMC_TIMES t;
        JMC_ACC_CART acc;
        JMC_LIMITS_CART l = mpb.limitsGoto;
        l.maxVel = r.transVel;
        l.maxAcc = r.transAccel;
        l.maxVelRot = r.rotVel;
        l.maxAccRot = r.rotAccel;
        kxmcComputeCartLinMotion(&t, &acc, mpb.goalPos, r.goalPos, l);
        return (t.tPs + t.tCrs + t.tNgt) * 1000.0;
    }

    // A line as the move builders give it: with its goal joints.
    static MOTION_REQUEST lineBy(double dx, double dy, double dz) {
        MOTION_REQUEST r = linearRequest(dx, dy, dz);
        unsigned long config = 0;
        double ref[6];
        for (int i = 0; i < 6; i++) ref[i] = mpb.jC.v[i];
        EXPECT_EQ(0, newInvKinematics(1, ref, r.jointPos.v, r.goalPos, &config));
        return r;
    }

    // Joint limits that make the wrist the joints to slow: each wrist joint
    // runs its unprotected peak times over (1 + over).
    void wristLimitsFor(const MOTION_REQUEST &line, double over) {
        queue(line);
        const Run free = runLine();
        SetUp();
        for (int j = 0; j < 6; j++)
            mpb.defaultJointVel.v[j] = j < 3 || free.peak[j] < 1.0 ? 1000.0 : free.peak[j] / (1.0 + over);
        ASSERT_GT(free.peak[3], 5.0);
    }
};

TEST_F(LookAheadTest, SettersRefuseValuesOutOfRange) {
    struct OverSpeed {
        int status, percent, result;
    };
    const OverSpeed overSpeed[] = {{4, 0, -1}, {2, 101, -1}, {3, -1, -1}, {3, 0, 0}, {3, 100, 0}, {1, 50, 0}};
    for (const OverSpeed &c : overSpeed) {
        mcb.jointOverSpeedStrategy = 9;
        EXPECT_EQ(c.result, jmcJointOverSpeedProtectStartEnd(c.status, c.percent, 12)) << c.status << " " << c.percent;
        EXPECT_EQ(c.result == 0 ? c.status : 9, mcb.jointOverSpeedStrategy);
    }
    struct Singular {
        int status, mode;
        float margin;
        int result;
    };
    const Singular singular[] = {{2, 0, 1, -1}, {1, 3, 1, -1}, {1, 0, -0.1f, -1}, {1, 2, 0, 0}, {0, 1, 10, 0}};
    for (const Singular &c : singular) {
        mcb.strangeProtectFlag = 7;
        EXPECT_EQ(c.result, jmcStrangeProtectStartEnd(c.status, c.mode, c.margin, c.margin, c.margin, 13))
            << c.status << " " << c.mode << " " << c.margin;
        EXPECT_EQ(c.result == 0 ? c.status : 7, mcb.strangeProtectFlag);
    }
    EXPECT_EQ(-1, jmcStrangeProtectStartEnd(1, 0, 0, -0.1f, 0, 13));
    EXPECT_EQ(-1, jmcStrangeProtectStartEnd(1, 0, 0, 0, -0.1f, 13));
}

TEST_F(LookAheadTest, SwitchingOverSpeedOffClearsOnlyItsOwnAlarm) {
    const uint32_t alarms[] = {kxCtlLinJointSpeedChangeAlarm, kxCtlStrangPosAlarm, kxCtlMotionNoAlarm};
    for (uint32_t alarm : alarms) {
        mcb.motionAlarm = (decltype(mcb.motionAlarm))alarm;
        ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(0, 0, 3));
        EXPECT_EQ(alarm == kxCtlLinJointSpeedChangeAlarm ? (uint32_t)kxCtlMotionNoAlarm : alarm,
                  (uint32_t)mcb.motionAlarm);
    }
}

// A line across the front of the arm: the last wrist joint, turning against
// the base, is fastest in the middle, where the line cruises.
TEST_F(LookAheadTest, OverSpeedingWristLineWaitsAtItsStartThenRunsSlowedWithinTheLimits) {
    queue(lineBy(0, -250, 0));
    runLine();
    const MOTION_REQUEST line = lineBy(0, 500, 0);
    queue(line);
    const Run free = runLine();
    ASSERT_GT(free.peak[5], 5.0);
    SetUp();
    queue(lineBy(0, -250, 0));
    runLine();
    for (int j = 0; j < 6; j++) mpb.defaultJointVel.v[j] = j < 5 ? 1000.0 : free.peak[j] / 1.2;
    ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(3, 30, 1));
    const double planned = lineCycles(line);
    queue(line);
    const Run run = runLine();

    EXPECT_NEAR(planned / JOINTOVERSPEEDPERIOD, run.heldCycles, 3);
    EXPECT_EQ(kxCtlLinJointSpeedChangeAlarm, run.lastAlarm);
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_GT(run.movingCycles, planned * 1.1);  // slowed
    for (int j = 0; j < 6; j++) EXPECT_LE(run.peak[j], mpb.defaultJointVel.v[j]) << j;
    EXPECT_LT(maxJointDiff(mpb.jC, mpb.jointPos), 1e-3);
}

// Strategy 3 accepts a reduction up to its percentage; beyond it, and with
// strategy 2 for any over-speed, the line is refused before it moves.
TEST_F(LookAheadTest, OverSpeedStrategiesRefuseOrSlowTheLine) {
    const MOTION_REQUEST line = lineBy(0, 0, -400);
    struct Case {
        int strategy, percent;
        uint32_t error;
        bool held;
    };
    const Case cases[] = {
        {0, 0, kxCtlCmdPointOK, false},
        {1, 50, kxCtlCmdPointOK, false},
        {2, 50, kxCtlLinJointSpeedOverError, true},
        {3, 25, kxCtlCmdPointOK, true},
        {3, 24, kxCtlLinJointSpeedChangeError, true},
    };
    for (const Case &c : cases) {
        SetUp();
        wristLimitsFor(line, 0.245);  // a needed reduction of 24.5 %
        if (HasFatalFailure()) return;
        ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(c.strategy, c.percent, 1));
        queue(line);
        const Run run = runLine();
        EXPECT_EQ(c.error, (uint32_t)mcb.cmdPointError) << c.strategy << " " << c.percent;
        EXPECT_EQ(c.held, run.heldCycles > 10) << c.strategy << " " << c.percent;
        if (c.error != kxCtlCmdPointOK) { EXPECT_EQ(0, run.movingCycles) << c.strategy << " " << c.percent; }
    }
}

TEST_F(LookAheadTest, JointAtItsSpeedLimitNeedsNoReduction) {
    const MOTION_REQUEST line = lineBy(0, 0, -400);
    wristLimitsFor(line, 0.0);
    if (HasFatalFailure()) return;
    // The look-ahead sees the same samples the arm later runs: raise the
    // limits by a hair so rounding cannot tip a sample over.
    for (int j = 0; j < 6; j++) mpb.defaultJointVel.v[j] *= 1.0 + 1e-9;
    ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(2, 0, 1));
    queue(line);
    runLine();
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
}

TEST_F(LookAheadTest, FullReductionIsRefusedRatherThanPlannedWithZeroSpeed) {
    const MOTION_REQUEST line = lineBy(0, 0, -400);
    wristLimitsFor(line, 1.5);  // needs 150 %
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(3, 100, 1));
    queue(line);
    const Run run = runLine();
    EXPECT_EQ(kxCtlLinJointSpeedChangeError, mcb.cmdPointError);
    EXPECT_EQ(0, run.movingCycles);
}

TEST_F(LookAheadTest, TwoSecondLineIsHeldForAFifthOfItsCycles) {
    MOTION_REQUEST line = lineBy(0, 0, -300);
    line.transVel = 160;  // 1.875 s cruising plus the ramps
    const double planned = lineCycles(line);
    ASSERT_NEAR(2000, planned, 100);
    ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(3, 10, 1));
    queue(line);
    const Run run = runLine();
    EXPECT_NEAR(planned / 5, run.heldCycles, 3);
    EXPECT_EQ(0u, run.lastAlarm);
}

// While a look-ahead protection is on, no blend leads into a line: the line
// before it ends at its goal and the look-ahead starts at rest.
TEST_F(LookAheadTest, NoBlendIntoALineWhileAProtectionIsOn) {
    struct Case {
        int overSpeed, singular;
        bool blend;
    };
    const Case cases[] = {{0, 0, true}, {3, 0, false}, {0, 1, false}, {1, 0, true}};
    for (const Case &c : cases) {
        SetUp();
        useArmOfTheSingularityModel();
        ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(c.overSpeed, 30, 1));
        ASSERT_EQ(0, jmcStrangeProtectStartEnd(c.singular, 0, 0, 0, 0, 1));
        MOTION_REQUEST first = lineBy(0, 0, -100);
        first.blendR = 20;
        queue(first);
        queue(lineBy(0, 100, -100));
        bool blended = false;
        for (int n = 0; n < 6000; n++) {
            cycle();
            blended = blended || mpb.ci.blend_0[0] > 0;
            if (n > 5 && mpb.state == TGEN_IDLE) break;
        }
        EXPECT_EQ(c.blend, blended) << c.overSpeed << " " << c.singular;
        EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
        EXPECT_EQ(kxCtlMotionNoAlarm, mcb.motionAlarm);
    }
}

TEST_F(LookAheadTest, StartInsideTheWristMarginRaisesTheAlarmAndStopsBeforeMoving) {
    // The start pose has joint 5 at 45 degrees.
    const float margins[] = {50, 40};
    for (float margin : margins) {
        SetUp();
        useArmOfTheSingularityModel();
        ASSERT_EQ(0, jmcStrangeProtectStartEnd(1, 0, 0, 0, margin, 1));
        const JNTS start = mpb.jC;
        queue(lineBy(0, 0, -100));
        const Run run = runLine();
        const bool inside = margin > 45;
        EXPECT_EQ(inside ? (uint32_t)kxCtlStrangPosAlarm : 0u, run.lastAlarm) << margin;
        EXPECT_EQ(inside, maxJointDiff(start, mpb.jC) < 1e-9) << margin;
        // A stop switches the protection off.
        EXPECT_EQ(inside ? 0 : 1, mcb.strangeProtectFlag) << margin;
    }
}

TEST_F(LookAheadTest, StopSwitchesBothProtectionsOff) {
    ASSERT_EQ(0, jmcJointOverSpeedProtectStartEnd(3, 30, 1));
    ASSERT_EQ(0, jmcStrangeProtectStartEnd(1, 2, 5, 5, 5, 1));
    queue(lineBy(0, 0, -100));
    for (int n = 0; n < 20; n++) cycle();
    jmcStop();
    for (int n = 0; n < 20; n++) cycle();
    EXPECT_EQ(0, mcb.jointOverSpeedStrategy);
    EXPECT_EQ(0, mcb.strangeProtectFlag);
    EXPECT_EQ(0, mpb.strangeProtectPara.strangeProtectCtl);
}

// Switching singularity protection "off" from a program leaves it on with
// zero margins: lines and arcs still wait while their path is recorded.
TEST_F(LookAheadTest, ZeroMarginSingularityProtectionStillSamplesAhead) {
    useArmOfTheSingularityModel();
    ASSERT_EQ(0, jmcStrangeProtectStartEnd(1, 0, 0, 0, 0, 1));
    const MOTION_REQUEST line = lineBy(0, 0, -200);
    const double planned = lineCycles(line);
    queue(line);
    const Run run = runLine();
    EXPECT_NEAR(planned / STRANGEPROTECTPERIOD, run.heldCycles, 3);
    EXPECT_EQ(0u, run.lastAlarm);
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_LT(maxJointDiff(mpb.jC, mpb.jointPos), 1e-3);
}

}  // namespace
