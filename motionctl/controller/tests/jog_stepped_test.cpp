// Jogging, streamed set-points and discrete points on the simulated bus and
// the motion thread, stepped one millisecond at a time: what the drives
// measure must follow the jog's trapezoid, stay on the jogged coordinate,
// reach each streamed target and keep a constant TCP speed; a paused MoveL
// must brake along its line without a jump and resume to its goal, a paused
// arc stay on its circle, and a line follow a joint move at once.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "basetools/myqueue_command.h"
#include "ecathal/tests/bus_fixture.h"
#include "fresh_arm_records.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motioncycle_fixture.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcplanstate.h"
#include "robotctl/taskmanager.h"

namespace {

class SteppedArmTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        FreshArmRecords();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        StartTick();
        jmcEnable();
        for (int n = 0; n < 2000 && mcb.enabled != 1; ++n) StartTick();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        for (int n = 0; n < 20; ++n) StartTick();
    }

    // A start-up cycle, noting whether the door alarm stood in it.
    void StartTick()
    {
        Tick();
        if (mcb.safetyDoorAlarm == kxSafetyDoorAlarm) doorAlarmAtStart = true;
    }

    // The bus cycle, two IO buffer cycles (which carry the cabinet's
    // safety-stop inputs to the motion cycle), then the motion cycle; the
    // measured speed of each joint.
    void Tick()
    {
        double before[6];
        memcpy(before, how.ang, sizeof before);
        Step();
        haldata_cycle();
        haldata_cycle();
        jmctimeout();
        for (int j = 0; j < 6; ++j) speed[j] = (how.ang[j] - before[j]) * 1000.0;
    }

    static TRSF Measured()
    {
        TRSF t;
        unitTrsf(&t);
        unsigned long config = 0;
        newFwdKinematics(&t, &config, how.ang);
        return t;
    }

    static double AngleBetween(const TRSF &a, const TRSF &b)
    {
        double sita = 0;
        VECT axis;
        calRotAxisSita(a, b, &sita, &axis);
        return sita;
    }

    static JOG_CMD Jog(uint8_t code, uint8_t joint, uint8_t dir, float vel, float dist)
    {
        return JOG_CMD{code, joint, dir, vel, 100, dist};
    }

    void StartJog(const JOG_CMD &cmd)
    {
        ASSERT_EQ(0, jmcStartJOG(cmd));
        jmcJogCycleStartStop(1);
    }

    // Runs while the jog cycles; calls each(cycle) after every millisecond.
    template <typename F>
    int RunJog(F each, int limit = 20000)
    {
        int n = 0;
        for (; n < limit && mcb.jogControl.jogCycleFlag == 1; ++n) {
            Tick();
            each(n);
        }
        for (int i = 0; i < 20; ++i) Tick();
        return n;
    }

    void ExpectNoFault()
    {
        EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
        EXPECT_EQ(0u, mcb.motionAlarm & 0xFFFFFF);
    }

    double speed[6] = {};
    bool doorAlarmAtStart = false;
};

// The default configuration on a healthy cell (both safety-stop inputs
// closed): no safety stop, not even for the first cycles, and a jog runs.
TEST_F(SteppedArmTest, DefaultStartOnAHealthyCellHasNoDoorAlarmAndJogs)
{
    EXPECT_EQ(0, mcb.safetyStopCloseFlag) << "not the default configuration";
    EXPECT_FALSE(doorAlarmAtStart);
    const double start = how.ang[0];
    StartJog(Jog(0, 1, 1, 50, 5));
    const int cycles = RunJog([](int) {});
    EXPECT_GT(cycles, 100);
    EXPECT_NEAR(5, how.ang[0] - start, 0.05);
    EXPECT_NE(kxSafetyDoorAlarm, mcb.safetyDoorAlarm);
    ExpectNoFault();
}

TEST_F(SteppedArmTest, JointJogCruisesAndStopsWithinItsBrakingDistance)
{
    StartJog(Jog(0, 1, 1, 50, 1000));
    const double V = mcb.jogControl.velMax, A = mcb.jogControl.accMax;
    const double start = how.ang[0];
    int cycles = 0;
    double cruise = 0;
    RunJog([&](int n) {
        cycles = n;
        if (n == 1000) cruise = speed[0];
        if (n == 1000) jmcStopJOG(Jog(1, 0, 0, 0, 0));
    });
    EXPECT_NEAR(V, cruise, V * 0.01) << "measured cruise speed";
    // Braking from V at A lasts V / A and covers V^2 / 2A.
    const double travelled = how.ang[0] - start;
    const double atStop = V * V / (2 * A) + V * (1.0 - V / A);
    EXPECT_NEAR(atStop + V * V / (2 * A), travelled, V * 0.005);
    EXPECT_NEAR(1000 + V / A * 1000, cycles, 10);
    EXPECT_EQ(1, jmcJogCycleStatus());
    ExpectNoFault();
}

TEST_F(SteppedArmTest, BaseFrameJogKeepsTheOtherCoordinates)
{
    const TRSF start = Measured();
    double worst[4] = {0, 0, 0, 0};  // y, z, orientation, x beyond the distance
    StartJog(Jog(2, 1, 1, 30, 40));
    RunJog([&](int) {
        const TRSF t = Measured();
        worst[0] = std::max(worst[0], fabs(t.p.y - start.p.y));
        worst[1] = std::max(worst[1], fabs(t.p.z - start.p.z));
        worst[2] = std::max(worst[2], AngleBetween(start, t));
    });
    EXPECT_LT(worst[0], 0.01);
    EXPECT_LT(worst[1], 0.01);
    EXPECT_LT(worst[2], 0.01);
    EXPECT_NEAR(40, Measured().p.x - start.p.x, 0.2);
    ExpectNoFault();
}

TEST_F(SteppedArmTest, ToolFrameJogWithAToolMovesAlongTheToolAxis)
{
    mpb.toolNum = 1;
    mpb.TOOL = TRSF{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 50, 120}};
    TRSF tcp0;
    const TRSF f0 = Measured();
    multTrsf(&tcp0, &f0, &mpb.TOOL);
    double off = 0, turn = 0;
    StartJog(Jog(4, 3, 1, 30, 25));
    RunJog([&](int) {
        TRSF tcp;
        const TRSF f = Measured();
        multTrsf(&tcp, &f, &mpb.TOOL);
        const VECT d = {tcp.p.x - tcp0.p.x, tcp.p.y - tcp0.p.y, tcp.p.z - tcp0.p.z};
        const double along = d.x * tcp0.a.x + d.y * tcp0.a.y + d.z * tcp0.a.z;
        const VECT across = {d.x - along * tcp0.a.x, d.y - along * tcp0.a.y, d.z - along * tcp0.a.z};
        off = std::max(off, sqrt(across.x * across.x + across.y * across.y + across.z * across.z));
        turn = std::max(turn, AngleBetween(tcp0, tcp));
    });
    TRSF tcp;
    const TRSF f = Measured();
    multTrsf(&tcp, &f, &mpb.TOOL);
    const double along = (tcp.p.x - tcp0.p.x) * tcp0.a.x + (tcp.p.y - tcp0.p.y) * tcp0.a.y +
                         (tcp.p.z - tcp0.p.z) * tcp0.a.z;
    EXPECT_NEAR(25, along, 0.2);
    EXPECT_LT(off, 0.01);
    EXPECT_LT(turn, 0.01);
    ExpectNoFault();
}

TEST_F(SteppedArmTest, ImmediateJogStopCommandEndsARunningJog)
{
    StartJog(Jog(0, 2, 0, 50, 1000));
    for (int n = 0; n < 300; ++n) Tick();
    ASSERT_EQ(1, mcb.jogControl.jogCycleFlag);
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = 1;
    cmd.nType = INST_CMD_IMMSTOPJOG;
    HandleImdiCmd(cmd);
    const double commanded = mpb.jC.v[1];
    Tick();
    EXPECT_EQ(0, mcb.jogControl.jogCycleFlag);
    EXPECT_EQ(commanded, mpb.jC.v[1]) << "no set-point in the ending cycle";
    EXPECT_EQ(1, jmcJogCycleStatus());
}

TEST_F(SteppedArmTest, StreamedSetPointsReachEachTargetAndAreRecordedInOrder)
{
    jmcServoJParaqClear();
    ASSERT_EQ(0, jmcServoJStartEnd(1, 1));
    double q[6];
    memcpy(q, how.ang, sizeof q);
    std::vector<std::vector<double>> targets;
    double worst = 0;
    for (int k = 0; k < 40; ++k) {
        q[0] += 0.08;  // 10 degrees per second
        q[5] -= 0.08;
        SERVOJ_PARA p = {};
        p.servoJCmd.j1 = q[0], p.servoJCmd.j2 = q[1], p.servoJCmd.j3 = q[2];
        p.servoJCmd.j4 = q[3], p.servoJCmd.j5 = q[4], p.servoJCmd.j6 = q[5];
        p.vel = p.acc = 100;
        p.interval = 0.008f;
        p.servoJCmdNum = k + 1;
        ASSERT_EQ(0, jmcServoJ(p, 2));
        targets.emplace_back(q, q + 6);
        for (int n = 0; n < 8; ++n) Tick();
        // The command reaches the target at the end of its interval; the
        // drives one cycle later.
        if (k > 0) {
            const std::vector<double> &prev = targets[k - 1];
            for (int j = 0; j < 6; ++j) worst = std::max(worst, fabs(how.ang[j] - prev[j]));
        }
    }
    for (int n = 0; n < 40; ++n) Tick();
    EXPECT_LT(worst, 0.081) << "within one step of the previous target";
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(targets.back()[j], how.ang[j], 1e-3) << j;
    // Every executed set-point is recorded, in order.
    SERVOJPARA_REQUEST r;
    uint64_t expect = 1;
    while (jmcServoJParaqGetAtHead(&r) == 0) {
        EXPECT_EQ(expect, r.servoJCmdNum);
        if (expect <= targets.size()) {
            EXPECT_NEAR(targets[expect - 1][0], r.servoJPos[0], 1e-6);
        }
        ++expect;
    }
    EXPECT_GE(expect, 40u);
    ASSERT_EQ(0, jmcServoJStartEnd(0, 3));
    ExpectNoFault();
}

TEST_F(SteppedArmTest, DiscretePointsHoldAConstantTcpSpeedInsideEachPoint)
{
    const TRSF start = Measured();
    ROBCARTPOS c = {};
    jointTrsfToToolCartTCF_RT(0, how.ang, &c);
    const DYNAMIC dyn = {100, 100, 10, 100, 10, 100};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS none = {{0, 0, 0, 0}};
    for (int k = 1; k <= 3; ++k) {
        ROBPOS p = {};
        p.a1 = c.x + 10 * k, p.a2 = c.y + 5 * k, p.a3 = c.z, p.a4 = c.a, p.a5 = c.b, p.a6 = c.c;
        p.config = -1;
        ASSERT_EQ(0, jmcMoveDiscreteP(p, none, dyn, ova, k, k));
    }
    std::vector<double> speeds[4];
    TRSF last = Measured();
    for (int n = 0; n < 5000 && (n < 10 || mpb.state != TGEN_IDLE || jmcMqLength() != 0); ++n) {
        Tick();
        const TRSF t = Measured();
        const double v = sqrt(pow(t.p.x - last.p.x, 2) + pow(t.p.y - last.p.y, 2) + pow(t.p.z - last.p.z, 2)) * 1000;
        last = t;
        int point = 0;
        jmcGetDiscretePNum(&point);
        if (point >= 1 && point <= 3 && v > 1e-3) speeds[point].push_back(v);
    }
    for (int i = 0; i < 20; ++i) Tick();
    for (int k = 1; k <= 3; ++k) {
        ASSERT_GT(speeds[k].size(), 20u) << k;
        std::vector<double> sorted = speeds[k];
        std::sort(sorted.begin(), sorted.end());
        const double expected = sorted[sorted.size() / 2];
        EXPECT_GT(expected, 10.0);
        // Leave out the cycles around the change from one point to the next,
        // which the command smoothing spreads over some 30 cycles.
        for (size_t i = 30; i + 30 < speeds[k].size(); ++i)
            EXPECT_NEAR(expected, speeds[k][i], expected * 0.01) << "point " << k << " cycle " << i;
    }
    EXPECT_NEAR(start.p.x + 30, Measured().p.x, 0.01);
    EXPECT_NEAR(start.p.y + 15, Measured().p.y, 0.01);
    ExpectNoFault();
}

// A joint goal turned on joint 1, a pause while the line accelerates and the
// override is still being phased in, and the same pause in the cases that
// have no override change running.
TEST_F(SteppedArmTest, PausedMoveLBrakesFromTheCommandedPoseAndResumeFinishesTheLine)
{
    struct Case {
        float vel;
        unsigned ovl;
        int pauseAfter;
    };
    const Case cases[] = {{100, 10, 300}, {10, 50, 300}, {100, 10, 1500}};
    double oriStep = 0, jointSpeed = 0;  // degrees, and degrees/s of the fastest joint, in the last cycle
    auto step = [&]() {
        const TRSF before = mpb.tC;
        const JNTS jBefore = mpb.jC;
        Tick();
        oriStep = fabs(AngleBetween(before, mpb.tC));
        jointSpeed = 0;
        for (int j = 0; j < 6; ++j) jointSpeed = fmax(jointSpeed, fabs(mpb.jC.v[j] - jBefore.v[j]) * 1000.0);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "vel " << c.vel << " ovl " << c.ovl << " pause " << c.pauseAfter);
        jmcSetRobotMode(1);
        jmcSetOvl(c.ovl, 1);
        for (int n = 0; n < 5; ++n) step();
        JNTS here;
        memset(&here, 0, sizeof here);
        for (int j = 0; j < 6; ++j) here.v[j] = how.ang[j];
        JNTS goal = here;
        goal.v[0] += 20;
        const DYNAMIC dyn = {50, 50, c.vel, 50, 50, 50};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        uint8_t turns[4] = {0, 0, 0, 0};
        ASSERT_EQ(0, jmcLin(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 1));

        double oriBefore = 0, jointBefore = 0;
        for (int n = 0; n < c.pauseAfter; ++n) {
            step();
            if (n < c.pauseAfter - 20) continue;
            oriBefore = fmax(oriBefore, oriStep);
            jointBefore = fmax(jointBefore, jointSpeed);
        }
        ASSERT_NE(TGEN_IDLE, mpb.state);
        ASSERT_EQ((unsigned)kxCtlCmdPointOK, (unsigned)mcb.cmdPointError);
        jmcPause();
        double oriAtPause = 0, jointAtPause = 0, resting = 0;
        for (int n = 0; n < 20; ++n) {
            step();
            oriAtPause = fmax(oriAtPause, oriStep);
            jointAtPause = fmax(jointAtPause, jointSpeed);
        }
        for (int n = 0; n < 2000; ++n) {
            step();
            if (n >= 1950) resting = fmax(resting, jointSpeed);
        }
        EXPECT_EQ((unsigned)kxCtlCmdPointOK, (unsigned)mcb.cmdPointError);
        // No step beyond the cruise rate while the braking takes over.
        EXPECT_LT(oriAtPause, 2 * oriBefore + 0.002);
        EXPECT_LT(jointAtPause, 2 * jointBefore + 1);
        EXPECT_LT(resting, 1e-6) << "the arm must be at rest";

        jmcResume();
        int n = 0;
        for (int k = 0; k < 20 && mpb.state == TGEN_IDLE; ++k, ++n) step();
        for (; n < 60000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0); ++n) step();
        for (int k = 0; k < 20; ++k) step();
        EXPECT_EQ((unsigned)kxCtlCmdPointOK, (unsigned)mcb.cmdPointError);
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(goal.v[j], mpb.jC.v[j], 0.01) << "joint " << j + 1;
    }
}


// A target shifted from the flange pose p by (dx, dy, dz) mm, same
// orientation, with the joints the inverse kinematics give near ref.
ROBPOS ShiftedTarget(const ROBPOS &p, float dx, float dy, float dz, const JNTS &ref)
{
    ROBCARTPOS cart = {p.a1 + dx, p.a2 + dy, p.a3 + dz, p.a4, p.a5, p.a6, -1};
    ROBPOS solved = p;
    EXPECT_EQ(0, jmcGetInverseKinematic_ref(0, ref.v, cart, &solved, 1));
    solved.a1 = cart.x, solved.a2 = cart.y, solved.a3 = cart.z;
    solved.a4 = cart.a, solved.a5 = cart.b, solved.a6 = cart.c;
    return solved;
}

// A half arc and then a full circle of 50 mm radius at 4 %, the override
// raised to 30 % 150 ms before a pause a third of the way along: the
// set-point stays on the circle, the braking continues the last step, no
// step after the pause is more than twice the largest before it, and the
// resumed rest ends on the goal. Both follow the change.
TEST_F(SteppedArmTest, PausedArcAfterAnOverrideChangeStaysOnItsCircleAndEndsOnItsGoal)
{
    for (const bool circle : {false, true}) {
        SCOPED_TRACE(circle ? "circle" : "arc");
        jmcSetRobotMode(1);
        ASSERT_EQ(0, jmcSetOvl(4, 1));
        for (int n = 0; n < 5; ++n) Tick();
        JNTS here;
        memset(&here, 0, sizeof here);
        for (int j = 0; j < 6; ++j) here.v[j] = how.ang[j];
        const ROBPOS start = RobPosAt(here);
        const ROBPOS via = ShiftedTarget(start, 50, 50, 0, here);
        const ROBPOS far = ShiftedTarget(start, 100, 0, 0, here);
        const VECT centre = {start.a1 + 50.0, start.a2 + 0.0, start.a3 + 0.0};
        const VECT goal = circle ? VECT{start.a1, start.a2, start.a3} : VECT{far.a1, far.a2, far.a3};
        const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        if (circle)
            ASSERT_EQ(0, jmcCircle(via, noAxes, far, noAxes, far, noAxes, dyn, ova, 1));
        else
            ASSERT_EQ(0, jmcArc(0, via, noAxes, far, noAxes, dyn, ova, 0, 1));

        double offCircle = 0, stepBefore = 0, lastStep = 0, stepAfter = 0;
        VECT last = mpb.tC.p;
        auto step = [&]() {
            Tick();
            const VECT p = mpb.tC.p;
            const double r = sqrt(pow(p.x - centre.x, 2) + pow(p.y - centre.y, 2));
            offCircle = fmax(offCircle, fmax(fabs(r - 50), fabs(p.z - centre.z)));
            const double s = sqrt(pow(p.x - last.x, 2) + pow(p.y - last.y, 2) + pow(p.z - last.z, 2));
            last = p;
            return s;
        };
        for (int n = 0; n < 60000 && !(mpb.state == TGEN_SERVICE && mpb.ci.c > 0.3 * mpb.ci.sigma); ++n)
            stepBefore = fmax(stepBefore, step());
        ASSERT_EQ(0, jmcSetOvl(30, 1)) << "the running move takes the change";
        for (int n = 0; n < 150; ++n) stepBefore = fmax(stepBefore, lastStep = step());
        ASSERT_EQ(TGEN_SERVICE, mpb.state);
        jmcPause();
        // Braking from the planned pose at the pause count, which lags the
        // pose sent while the override change runs, came up 18 % short.
        const double firstBraking = step();
        EXPECT_NEAR(lastStep, firstBraking, 0.1 * lastStep) << "the braking must start where the arm was sent";
        stepAfter = firstBraking;
        for (int n = 0; n < 2000; ++n) stepAfter = fmax(stepAfter, step());
        EXPECT_LT(step(), 1e-9) << "the arm must be at rest";

        jmcResume();
        int n = 0;
        for (int k = 0; k < 20 && mpb.state == TGEN_IDLE; ++k, ++n) stepAfter = fmax(stepAfter, step());
        for (; n < 60000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0); ++n) stepAfter = fmax(stepAfter, step());
        for (int k = 0; k < 20; ++k) step();
        EXPECT_EQ((unsigned)kxCtlCmdPointOK, (unsigned)mcb.cmdPointError);
        EXPECT_LT(offCircle, 0.1) << "mm off the circle";
        EXPECT_LT(stepAfter, 2 * stepBefore);
        const VECT p = mpb.tC.p;
        EXPECT_NEAR(goal.x, p.x, 0.01);
        EXPECT_NEAR(goal.y, p.y, 0.01);
        EXPECT_NEAR(goal.z, p.z, 0.01);
    }
}

// A blocking wait (a blocking move's answer, a wait for the motion's end, a
// program's end) runs beside the motion cycle and asks for an empty queue and
// then for the idle planner. The cycle is stopped right after it has taken a
// queued MoveJ from the queue, before planning it: the wait must see the move
// from there on, and see it done only once the command is at its goal.
TEST_F(SteppedArmTest, WaitSeesAMoveFromItsHandOverToThePlannerUntilItsEnd)
{
    auto finished = [] { return jmcCmdQueueIsFree() == 1 && jmcIdelState() == 1; };
    JNTS goal;
    memset(&goal, 0, sizeof goal);
    for (int j = 0; j < 6; ++j) goal.v[j] = how.ang[j];
    goal.v[0] += 5;
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    ASSERT_TRUE(finished());
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    EXPECT_FALSE(finished()) << "queued";

    ASSERT_EQ(0, jmcHandOverNextMotion());
    ASSERT_EQ(1, jmcCmdQueueIsFree()) << "the request must have left the queue";
    EXPECT_FALSE(finished()) << "taken from the queue, not yet planned";
    setupPendingMotion(&mpb);
    EXPECT_FALSE(finished()) << "planned, not yet started";

    int n = 0;
    for (; n < 20000 && !finished(); ++n) Tick();
    ASSERT_TRUE(finished());
    EXPECT_GT(n, 100) << "the move takes its time";
    // The goal travels as single-precision joints.
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(goal.v[j], mpb.jC.v[j], 1e-4) << "joint " << j + 1;
    ExpectNoFault();
}

// A slow controller: the measured joints reach the motion cycle some cycles
// late, so the measured configuration is counted late. A joint move that
// turns the wrist over (into another configuration) has ended; from the first
// cycle at which a program can see that (the idle state with an empty queue,
// as the blocking waits read it) the configuration the planner holds is the
// move's own, and a line queued at once from the move's goal is planned, not
// refused as a change of configuration. With the long lag the measured pose
// is still in the configuration it left when the idle state shows; with the
// short one the arm has settled, and the measured configuration counts.
TEST_F(SteppedArmTest, LineQueuedAsAJointMoveEndsIsPlannedWhileTheMeasuredPoseLags)
{
    int lag = 0;
    std::vector<std::vector<int64_t>> measured;
    auto slowTick = [&]() {
        Step();
        haldata_cycle();
        haldata_cycle();
        // The motion cycle's phases, with the encoders it reads replaced by
        // those of `lag` cycles before.
        jmcProcessInputs();
        measured.emplace_back(how.enc, how.enc + 6);
        const std::vector<int64_t> &late = measured[measured.size() > (size_t)lag ? measured.size() - 1 - lag : 0];
        for (int j = 0; j < 6; ++j) how.enc[j] = late[j];
        jmcProcessOutput();
        jmcDoForwardKins();
        jmcCheckForFaults();
        jmcSetpointControl();
        jmcSetpointSolve();
    };
    auto endVisible = [] { return jmcMqLength() == 0 && jmcIdelState() == 1; };
    JNTS here;
    memset(&here, 0, sizeof here);
    for (int j = 0; j < 6; ++j) here.v[j] = how.ang[j];
    ASSERT_GT(here.v[4], 1.0) << "the start must have the wrist on its positive side";
    JNTS goal = here, lineGoal = here;
    goal.v[4] = -0.5;
    lineGoal.v[4] = -10;
    TRSF unused;
    unsigned long startConfig = 0, goalConfig = 0;
    newFwdKinematics(&unused, &startConfig, here.v);
    newFwdKinematics(&unused, &goalConfig, goal.v);
    ASSERT_NE(startConfig, goalConfig);

    const DYNAMIC dyn = {20, 50, 20, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    for (int held : {200, 2}) {
        SCOPED_TRACE(held);
        lag = held;
        measured.clear();
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
        int n = 0;
        for (; n < 20 && endVisible(); ++n) slowTick();
        for (; n < 20000 && !endVisible(); ++n) slowTick();
        ASSERT_TRUE(endVisible());
        EXPECT_EQ(goalConfig, mpb.config);
        if (held == 200) {
            ASSERT_EQ((int)startConfig, mpb.configStatus) << "the measured pose must still lag";
        }

        ASSERT_EQ(0, jmcLin(0, 1, RobPosAt(lineGoal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 2));
        for (n = 0; n < 20 && endVisible(); ++n) slowTick();
        for (n = 0; n < 20000 && !endVisible(); ++n) slowTick();
        for (n = 0; n < lag + 50; ++n) slowTick();
        EXPECT_EQ((unsigned)kxCtlCmdPointOK, (unsigned)mcb.cmdPointError);
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(lineGoal.v[j], how.ang[j], 0.01) << "joint " << j + 1;

        // Back to the start for the next lag.
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(here), noAxes, dyn, ova, 0, 3));
        for (n = 0; n < 20 && endVisible(); ++n) slowTick();
        for (n = 0; n < 20000 && !endVisible(); ++n) slowTick();
        for (n = 0; n < lag + 50; ++n) slowTick();
        for (int j = 0; j < 6; ++j) ASSERT_NEAR(here.v[j], how.ang[j], 0.01) << "joint " << j + 1;
    }
}

}  // namespace
