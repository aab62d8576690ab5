// Command-line motion instructions on the simulated arm: the default
// configuration, the bus, the IO buffer and the motion cycle stepped one
// millisecond per millisecond a built-in sleeps. A move with blend -1 must
// return only once the drives stand at its target.

#include <math.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "ecrtsim.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "stepped_lua_arm.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/pick_window.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"

namespace {

class SteppedArmTest : public SteppedCommandLineTest {
protected:
    static std::string MoveJ(const JNTS &goal, int blend = -1)
    {
        return "return MoveJ(" + JointsAndPose(goal) + ",0,0,50,50,100,0,0,0,0," + std::to_string(blend) +
               ",0,0,0,0,0,0,0)";
    }

    // The results of the last command line as integers joined by commas.
    std::string Results()
    {
        std::string joined;
        for (int i = 1; i <= lua_gettop(L); ++i) joined += (i > 1 ? "," : "") + std::to_string(lua_tointeger(L, i));
        return joined;
    }

    static uint8_t RealtimeCollisionState()
    {
        STATUS_FBK status;
        memset(&status, 0, sizeof status);
        jmcReadStatus(&status);
        std::unique_ptr<ROBOT_REALTIME_STATE_PKG> pkg(new ROBOT_REALTIME_STATE_PKG());
        BuildRobotRealtimeState(&status, pkg.get());
        return pkg->collisionState;
    }
};


TEST_F(SteppedArmTest, MovesWithBlendMinusOneReturnAtTheirTargets)
{
    EnableDrives();
    const JNTS start = Measured();

    const JNTS ptpGoal = Shifted(start, {10, -5, 5, 5, -5, 10});
    elapsed = 0;
    ASSERT_EQ("", Run(MoveJ(ptpGoal)));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    EXPECT_GT(elapsed, 100) << "ms: the call waited for the motion";
    EXPECT_LT(Off(ptpGoal), 0.2);
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_LT(Off(ptpGoal), 0.01);
    // The command line reads the target back.
    ASSERT_EQ("", Run("return GetActualJointPosDegree(1)"));
    ASSERT_EQ(6, lua_gettop(L));
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(ptpGoal.v[j], lua_tonumber(L, j + 1), 0.01) << "joint " << j;

    const JNTS linGoal = Shifted(start, {20, 0, 0, 5, -5, 20});
    ASSERT_EQ("", Run("return MoveL(" + JointsAndPose(linGoal) + ",0,0,50,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    EXPECT_LT(Off(linGoal), 0.2);

    const JNTS via = Shifted(start, {25, 5, -5, 5, -5, 20});
    const JNTS arcGoal = Shifted(start, {30, 0, 0, 5, -5, 25});
    ASSERT_EQ("", Run("return MoveC(" + JointsAndPose(via) + ",0,0,50,50,0,0,0,0,0,0,0,0,0,0,0," +
                      JointsAndPose(arcGoal) + ",0,0,50,50,0,0,0,0,0,0,0,0,0,0,0,100,-1)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    EXPECT_LT(Off(arcGoal), 0.2);

    // Blend 0 returns while the arm still moves.
    elapsed = 0;
    ASSERT_EQ("", Run(MoveJ(start, 0)));
    EXPECT_LT(elapsed, 20);
    EXPECT_GT(Off(start), 1.0);
}

// A speed outside 1e-6..100 runs at the full default speed with a warning
// (1e308 reaches the builder as an infinity); a NaN is refused with 4 and
// nothing moves.
TEST_F(SteppedArmTest, SpeedsOutsideTheRangeAreRefusedAndTheArmStays)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS goal = Shifted(start, {60, 0, 0, 0, 0, 0});
    const auto move = [&](const JNTS &to, const std::string &speed, const std::string &acc) {
        return Run("return MoveJ(" + JointsAndPose(to) + ",0,0," + speed + "," + acc +
                   ",100,0,0,0,0,-1,0,0,0,0,0,0,0)");
    };
    elapsed = 0;
    EXPECT_EQ("", move(goal, "100", "100"));
    const long full = elapsed;
    elapsed = 0;
    EXPECT_EQ("", move(start, "10", "100"));
    EXPECT_GT(elapsed, 3 * full) << "a speed inside the range is used as given";
    // Each of these ran at the full default before: a crawl asked, a sprint run.
    for (const char *bad : {"0", "-5", "150", "1e308", "-1e308", "0/0"}) {
        for (const bool isSpeed : {true, false}) {
            const std::string refused = isSpeed ? move(goal, bad, "100") : move(goal, "50", bad);
            EXPECT_NE(std::string::npos, refused.find("robot errcode:4")) << bad << " " << refused;
            EXPECT_EQ(0, jmcMqLength()) << bad;
        }
    }
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_LT(Off(start), 0.01);
}

TEST_F(SteppedArmTest, DisabledDrivesAndASafetyStopRefuseTheMove)
{
    const JNTS goal = Shifted(Measured(), {5, 0, 0, 0, 0, 0});
    // The start's own enable withdrawn: a move would wait for one under way.
    jmcDisable();
    const std::string disabled = Run(MoveJ(goal));
    EXPECT_NE(std::string::npos, disabled.find(":1: robot errcode:101")) << disabled;

    EnableDrives();
    ecrtSimSetInput(0, 0x5012, 0, 0x0002);  // safety-stop input 0 opened
    for (int i = 0; i < 5; ++i) Millisecond();
    const std::string stopped = Run(MoveJ(goal));
    EXPECT_NE(std::string::npos, stopped.find("robot errcode:99")) << stopped;
    EXPECT_EQ(0, jmcMqLength());
}

// A move cut by a stop, braking each joint on its own or all in one time, and
// a jog asked for on a command line while the stop still brakes the arm: the
// braking runs to its end alone, the jog sets off only then, from where the
// arm stands, and brakes on its own stop to the way its speed covers until
// the stop; every cycle each joint's set-point step and change of step
// within its limits, and no error.
TEST_F(SteppedArmTest, AJogStartedWhileAStopBrakesWaitsForItAndEndsWithoutASetPointStep)
{
    struct Row {
        const char *name;
        uint8_t code, axis;  // StartJOG's first two values
        uint8_t mode;        // the stop's: 0 each joint on its own, 1 all in one time
    };
    const Row rows[] = {
        {"joint", 0, 1, 0}, {"base frame x", 2, 1, 0}, {"joint", 0, 1, 1}, {"base frame x", 2, 1, 1}};
    struct StopMode {
        uint8_t saved = mcb.slowDownStopMode;
        ~StopMode() { mcb.slowDownStopMode = saved; }
    } stopMode;
    EnableDrives();
    const JNTS home = Measured();
    const JNTS goal = Shifted(home, {40, -10, 10, 10, -10, 20});
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " jog, stop mode " + std::to_string(row.mode));
        mcb.slowDownStopMode = row.mode;
        ASSERT_EQ("", Run(MoveJ(home)));
        SetpointWatch watch({});
        JNTS lastCmd = mpb.jC, setOffFrom = {};
        double worstSpeed = 0;       // of a joint's speed limit in a cycle
        double lastFastest = 0;      // deg/s, the fastest joint's set-point in the last cycle
        double beforeSetOff = -1;    // the same, in the cycle before the jog's first step
        double brakingAtSetOff = 0;  // deg/s, the fastest joint of the stop's braking then
        long setOffAt = -1;
        everyMillisecond = [&](long ms) {
            watch.Cycle(ms);
            double fastest = 0;
            for (int j = 0; j < 6; ++j) {
                const double v = fabs(mpb.jC.v[j] - lastCmd.v[j]) * 1000;
                worstSpeed = std::max(worstSpeed, v / mpb.defaultJointVel.v[j]);
                fastest = std::max(fastest, v);
            }
            if (setOffAt < 0 && mcb.jogControl.timeCTL > 0) {
                setOffAt = ms;
                setOffFrom = lastCmd;
                beforeSetOff = lastFastest;
                for (int j = 0; j < 6; ++j)
                    brakingAtSetOff = std::max(brakingAtSetOff, fabs(mcb.slowDownStop.stopVel[j]));
            }
            lastCmd = mpb.jC;
            lastFastest = fastest;
        };
        ASSERT_EQ("", Run(MoveJ(goal, 0)));
        for (int i = 0; i < 5000 && Off(home) < 10; ++i) Millisecond();
        ASSERT_GE(Off(home), 10) << "the move runs";
        jmcStop();
        for (int i = 0; i < 30; ++i) Millisecond();
        const long askedAt = elapsed;
        ASSERT_GT(lastFastest, 20) << "deg/s: the stop still brakes";
        char line[128];
        snprintf(line, sizeof line, "return StartJOG(%d,%d,1,50,100,1000)", row.code, row.axis);
        ASSERT_EQ("", Run(line));
        for (int i = 0; i < 2000 && !(setOffAt >= 0 && elapsed >= setOffAt + 300); ++i) Millisecond();
        ASSERT_GE(setOffAt, askedAt) << "the jog set off";
        const double V = mcb.jogControl.velMax, t = mcb.jogControl.timeCTL;
        ASSERT_EQ(0, jmcStopJOG(JOG_CMD{(uint8_t)(row.code + 1), 0, 0, 0, 0, 0}));
        for (int i = 0; i < 2000 && mcb.jogControl.jogCycleFlag == 1; ++i) Millisecond();
        for (int i = 0; i < 50; ++i) Millisecond();
        everyMillisecond = nullptr;

        printf("%-12s jog, stop mode %d: asked 30 ms into the braking, set off %ld ms later from %.2f deg/s "
               "(braking %.2f); %.2f of a joint's acceleration limit (joint %d at %ld ms), %.2f of its speed limit\n",
               row.name, row.mode, setOffAt - askedAt, beforeSetOff, brakingAtSetOff, watch.worst, watch.worstJoint,
               watch.worstAt, worstSpeed);
        EXPECT_EQ(0, brakingAtSetOff) << "deg/s: the jog set off while the stop still braked";
        EXPECT_LT(beforeSetOff, 1.0) << "deg/s of the fastest joint in the cycle before the jog set off";
        EXPECT_LE(watch.worst, 1.0) << "of joint " << watch.worstJoint << "'s acceleration limit at " << watch.worstAt;
        EXPECT_LE(worstSpeed, 1.0) << "of a joint's speed limit in a cycle";
        EXPECT_EQ(0, mcb.jogControl.jogCycleFlag);
        EXPECT_EQ(1, jmcJogCycleStatus()) << "the jog ended on its stop";
        EXPECT_NEAR(V * (t - 0.001), JogCoordinate(row.code, setOffFrom, mpb.jC), V * 0.0015)
            << "the jog's way from where the braking left the arm";
        EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
        EXPECT_EQ(0u, mcb.motionAlarm & 0xFFFFFF);
    }
}

// A stop of a move under way, each joint on its own or all in one time,
// with the standing band (the done range, POSCMD_DONERANGE) and the braking
// (SLOWDOWNSTOP_DCC) shipped and as a user may set them: the joints cruise at
// the speeds below as the stop comes, the first one fast, the last one
// standing. Every cycle each joint's change of step within its acceleration
// limit, the arm at a stand once braked, the standing joint never moved.
TEST_F(SteppedArmTest, AStopBrakesEachJointWithinItsLimitWhateverTheStandingBand)
{
    struct Row {
        uint8_t mode;  // 0 each joint on its own, 1 all in one time
        double range;  // the done range, degrees (the loader takes 0.000001 to 0.5)
        double dcc;    // percent of the default acceleration (1 to 300)
    };
    const Row rows[] = {{0, 0.01, 100}, {0, 0.3, 100}, {0, 0.5, 100}, {0, 0.01, 10},
                        {1, 0.01, 100}, {1, 0.3, 100}, {1, 0.5, 100}, {1, 0.01, 10}};
    // deg/s at the stop. The fast joint lands at 0.26 deg/s as a synchronous
    // stop brakes it by its full deceleration: inside the wider bands.
    const double speeds[6] = {18.258, 1.0, 0.45, 0.3, 0.15, 0};
    const double kLeadDistance = 39, kLeadSpeed = 18.258428;  // at 20.3 %
    struct Kept {
        uint8_t mode = mcb.slowDownStopMode;
        double range = mpb.posCmdDoneRange, dcc = mcb.slowDownStopDcc;
        ~Kept() { mcb.slowDownStopMode = mode, mpb.posCmdDoneRange = range, mcb.slowDownStopDcc = dcc; }
    } kept;
    EnableDrives();
    const JNTS home = Measured();
    double by[6];
    for (int j = 0; j < 6; ++j) by[j] = kLeadDistance * speeds[j] / kLeadSpeed;
    const JNTS goal = Shifted(home, by);
    for (const Row &row : rows) {
        char name[96];
        snprintf(name, sizeof name, "stop mode %d, done range %g, braking %g %%", row.mode, row.range, row.dcc);
        SCOPED_TRACE(name);
        ASSERT_EQ("", Run(MoveJ(home)));
        for (int i = 0; i < 50; ++i) Millisecond();
        mcb.slowDownStopMode = row.mode;
        mpb.posCmdDoneRange = row.range;
        mcb.slowDownStopDcc = row.dcc;
        ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(goal) + ",0,0,20.3,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"));
        JNTS last = mpb.jC, step = {};
        everyMillisecond = [&](long) {
            for (int j = 0; j < 6; ++j) step.v[j] = mpb.jC.v[j] - last.v[j];
            last = mpb.jC;
        };
        for (int i = 0; i < 1000; ++i) Millisecond();
        for (int j = 0; j < 6; ++j) ASSERT_NEAR(speeds[j], step.v[j] * 1000, 0.001) << "deg/s of joint " << j + 1;
        SetpointWatch watch({});
        watch.step = step;  // the cruise goes on into the stop
        double lastMove = 0;  // ms since the stop of the last cycle any joint moved
        const long stopAt = elapsed;
        everyMillisecond = [&](long ms) {
            watch.Cycle(ms);
            for (int j = 0; j < 6; ++j)
                if (mpb.jC.v[j] != last.v[j]) lastMove = ms - stopAt;
            last = mpb.jC;
        };
        const double standing = mpb.jC.v[5];
        jmcStop();
        for (int i = 0; i < 1500; ++i) Millisecond();
        everyMillisecond = nullptr;
        printf("%s: %.4f of a joint's acceleration limit (joint %d, %ld ms into the stop), last step %.0f ms in\n",
               name, watch.worst, watch.worstJoint, watch.worstAt - stopAt, lastMove);
        EXPECT_LE(watch.worst, 1.0001) << "of joint " << watch.worstJoint << "'s limit, " << watch.worstAt - stopAt
                                       << " ms into the stop";
        EXPECT_LT(lastMove, 1000) << "ms into the stop: the arm still moved";
        EXPECT_EQ(standing, mpb.jC.v[5]) << "the standing joint moved";
        EXPECT_GT(Off(home), 1.0) << "the stop cut the move short";
        EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
        EXPECT_EQ(0u, mcb.motionAlarm & 0xFFFFFF);
    }
}

// A jog left to run to its maximum distance brakes to rest there: every
// cycle each joint's set-point step and change of step within its limits, no
// error, and the jog coordinate at the distance.
TEST_F(SteppedArmTest, AJogRunToItsDistanceBrakesToRestThereWithinTheLimits)
{
    struct Row {
        const char *name;
        uint8_t code, axis;  // StartJOG's first two values
        double distance;     // degrees or mm
    };
    const Row rows[] = {{"joint 5 deg", 0, 1, 5}, {"joint 30 deg", 0, 1, 30}, {"base frame x 20 mm", 2, 1, 20}};
    EnableDrives();
    const JNTS home = Measured();
    for (const Row &row : rows) {
        for (const int speed : {20, 100}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(speed) + " %");
            ASSERT_EQ("", Run(MoveJ(home)));
            for (int i = 0; i < 50; ++i) Millisecond();
            const JNTS from = mpb.jC;
            SetpointWatch watch({});
            JNTS lastCmd = mpb.jC;
            double worstSpeed = 0;  // of a joint's speed limit in a cycle
            everyMillisecond = [&](long ms) {
                watch.Cycle(ms);
                for (int j = 0; j < 6; ++j)
                    worstSpeed = std::max(worstSpeed, fabs(mpb.jC.v[j] - lastCmd.v[j]) * 1000 / mpb.defaultJointVel.v[j]);
                lastCmd = mpb.jC;
            };
            char line[128];
            snprintf(line, sizeof line, "return StartJOG(%d,%d,1,%d,100,%g)", row.code, row.axis, speed, row.distance);
            ASSERT_EQ("", Run(line));
            for (int i = 0; i < 20000 && jmcJogCycleRuns(); ++i) Millisecond();
            for (int i = 0; i < 50; ++i) Millisecond();
            everyMillisecond = nullptr;

            const double way = JogCoordinate(row.code, from, mpb.jC);
            printf("%-20s at %3d %%: %.2f of a joint's acceleration limit (joint %d at %ld ms), %.2f of its speed "
                   "limit, ended %.6f from its distance\n",
                   row.name, speed, watch.worst, watch.worstJoint, watch.worstAt, worstSpeed, way - row.distance);
            EXPECT_LE(watch.worst, 1.0) << "of joint " << watch.worstJoint << "'s acceleration limit at " << watch.worstAt;
            EXPECT_LE(worstSpeed, 1.0) << "of a joint's speed limit in a cycle";
            EXPECT_NEAR(row.distance, way, 1e-3);
            EXPECT_FALSE(jmcJogCycleRuns());
            EXPECT_EQ(1, jmcJogCycleStatus()) << "the jog ended at its distance";
            EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
            EXPECT_EQ(0u, mcb.motionAlarm & 0xFFFFFF);
        }
    }
}

// A state query that waits for the arm answers once a paused arm has braked
// to a stand, with the joints it stands at; the move then resumes to its end.
TEST_F(SteppedArmTest, AJointQueryThatWaitsAnswersWhileTheArmStandsPaused)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS goal = Shifted(start, {30, 0, 0, 0, 0, 0});
    ASSERT_EQ("", Run(MoveJ(goal, 0)));  // queued, answered at once
    long pausedAt = -1, stoodAt = -1;
    JNTS last = Measured();
    everyMillisecond = [&](long ms) {
        if (pausedAt < 0 && Off(start) > 5) {
            pausedAt = ms;
            jmcPause();
        }
        const JNTS now = Measured();
        bool moved = false;
        for (int j = 0; j < 6; ++j) moved = moved || now.v[j] != last.v[j];
        if (pausedAt >= 0 && stoodAt < 0 && !moved) stoodAt = ms;
        if (moved) stoodAt = -1;
        last = now;
        if (ms == 20000) jmcStop();  // bounds a wait that nothing answers
    };
    elapsed = 0;
    ASSERT_EQ("", Run("return GetActualJointPosDegree(0)"));
    const long answeredAt = elapsed;
    everyMillisecond = nullptr;
    EXPECT_EQ(1, jmcPauseState()) << "answered " << answeredAt << " ms in, not while paused";
    ASSERT_GT(pausedAt, 0);
    ASSERT_GT(stoodAt, pausedAt) << "the arm never stood";
    EXPECT_LT(answeredAt - stoodAt, 100) << "ms from the stand to the answer";
    ASSERT_EQ(6, lua_gettop(L));
    const JNTS stands = Measured();
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(stands.v[j], lua_tonumber(L, j + 1), 1e-3) << "joint " << j + 1;
    EXPECT_GT(Off(goal), 5) << "the arm went on to the goal";

    jmcResume();
    ASSERT_EQ("", Run("return GetActualJointPosDegree(0)"));
    EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "the resumed move did not reach its goal";
}

// The command line asks for the pose of six joints, then for the joints of
// that pose in the same configuration, and gets the six joints back.
TEST_F(SteppedArmTest, InverseOfTheForwardPoseGivesTheJointsBack)
{
    const double cases[][6] = {
        {10, -80, 90, -100, -70, 30},
        {-30, -100, -60, -40, 60, -20},
        {120, -60, 45, -150, -100, 170},
    };
    for (const auto &q : cases) {
        TRSF flange;
        unsigned long config = 99;
        newFwdKinematics(&flange, &config, q);
        char joints[160];
        snprintf(joints, sizeof joints, "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f", q[0], q[1], q[2], q[3], q[4], q[5]);
        const std::string line = std::string("local x, y, z, a, b, c = GetForwardKin(") + joints +
                                 ") return GetInverseKin(0, x, y, z, a, b, c, " + std::to_string(config) + ")";
        ASSERT_EQ("", Run(line)) << line;
        ASSERT_EQ(6, lua_gettop(L)) << line;
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(q[j], lua_tonumber(L, j + 1), 1e-3) << line << " joint " << j;
    }
}

// The collision supervision of the default configuration: a plain full-speed
// joint move ends without an error code; a load on joint 2 halfway through
// pauses the arm, the error code names the joint and the real-time state
// packet reports the collision.
TEST_F(SteppedArmTest, CollisionOnJointTwoPausesTheMoveAndIsReported)
{
    EnableDrives();
    const JNTS start = Measured(), goal = Shifted(start, {30, -15, 20, 10, -10, 20});
    const std::string fullSpeed = "0,0,100,100,100,0,0,0,0,";
    ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(goal) + "," + fullSpeed + "-1,0,0,0,0,0,0,0)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ("0,0", Results());
    EXPECT_EQ(0, RealtimeCollisionState());

    ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(start) + "," + fullSpeed + "0,0,0,0,0,0,0,0)"));
    for (int n = 0; n < 10000 && !(mpb.state == TGEN_SERVICE && mpb.ci.c > mpb.ci.sigma / 2); ++n) Millisecond();
    ASSERT_EQ(TGEN_SERVICE, mpb.state);
    ecrtSimSetExternalTorque(2, 1000);
    for (int n = 0; n < 1000; ++n) Millisecond();
    EXPECT_EQ(TGEN_PAUSE, mpb.state);
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ("4,2", Results());
    EXPECT_EQ(1, RealtimeCollisionState());
}

// The rigid-body model with the dual-encoder detector: a plain move ends
// without an error code; a sudden peak between joint 2's two encoders in
// mid-move pauses the arm and the error code names the joint.
TEST_F(SteppedArmTest, DualEncoderCollisionOnJointTwoInTheDynamicsMode)
{
    ASSERT_EQ(0, jmcgravityTeachVersionOnOff(2));
    ASSERT_EQ(0, jmcSetCollisionMode(1, 0));
    mcb.collisionPauseFlag = 0;
    EnableDrives();
    const JNTS start = Measured(), goal = Shifted(start, {60, -30, 40, 40, -40, 60});
    ASSERT_EQ("", Run(MoveJ(goal)));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ("0,0", Results());

    ASSERT_EQ("", Run(MoveJ(start, 0)));
    const double countsPerDegree = 16384.0 * 101.0 / 360.0;  // as the detector converts
    for (int n = 0; n < 400; ++n) {
        ecrtSimSetSecondEncoderOffset(2, (int32_t)lround(0.01 * sin(2 * M_PI * n / 30.0) * countsPerDegree));
        Millisecond();
    }
    ASSERT_EQ(TGEN_SERVICE, mpb.state) << "the move still runs";
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ("0,0", Results()) << "a small steady oscillation";
    ecrtSimSetSecondEncoderOffset(2, (int32_t)lround(countsPerDegree));
    for (int n = 0; n < 8; ++n) Millisecond();
    ecrtSimSetSecondEncoderOffset(2, 0);
    for (int n = 0; n < 1000; ++n) Millisecond();
    EXPECT_EQ(TGEN_PAUSE, mpb.state);
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ("4,2", Results());
}

}  // namespace

// A catch line paused until the belt has carried its object out of reach:
// the resume abandons the catch where the arm stands, the line fails with
// 14 and the next line of the program is refused until the errors are reset.
TEST_F(SteppedArmTest, ACatchAbandonedAfterAPauseFailsItsLine)
{
    EnableDrives();
    const JNTS start = Measured();
    ecrtSimSetBeltSpeed(0, 20);  // 200 mm/s
    mcb.mode = 0;
    mcb.speedScaleAuto = 1.0f;
    ASSERT_EQ(0, jmcSetConveyorPara(0, 10000, 100, 1, 0, 50, 0, 0, 1000));
    mcb.diConfig[0] = 3;  // DI 8 is the object sensor
    for (int i = 0; i < 120; ++i) Millisecond();
    CONVEYOR_PARA &cv = mcb.conveyorPara;
    TRSF home;
    unsigned long config = 0;
    newFwdKinematics(&home, &config, start.v);
    SetPickWindow(home, cv.encoderPos);
    ASSERT_EQ(0, jmcConveyorTrackStartStop(1, 1));
    ASSERT_EQ(0, jmcIODetect(10000, 2));
    for (int i = 0; i < 5; ++i) Millisecond();
    ecrtSimSetInput(0, 0x5F00, 0, 0x0100);  // the object passes the sensor
    for (int i = 0; i < 50; ++i) Millisecond();
    ecrtSimSetInput(0, 0x5F00, 0, 0);
    Millisecond();
    while (conveyorCountDiff(cv.encoderPos, cv.pointIOEncoder) < 7000) Millisecond();
    ASSERT_EQ("", Run("ConveyorGetTrackData(1)"));

    const long at = elapsed;
    everyMillisecond = [at](long now) {
        if (now == at + 100) jmcPause();
        if (now == at + 250) jmcResume();
    };
    const std::string error = Run("return MoveL('cvrCatchPoint', 0, 0, 100, 100, 100, -1, 0, 0)");
    everyMillisecond = nullptr;
    EXPECT_GT(elapsed, at + 250) << "the line ended before the resume";
    EXPECT_EQ("robot errcode:14", error.substr(error.size() - std::min<size_t>(error.size(), 16))) << error;
    const std::string next = Run(MoveJ(start));
    EXPECT_EQ("robot errcode:14", next.substr(next.size() - std::min<size_t>(next.size(), 16))) << next;

    jmcConveyorTrackStartStop(0, 7);
    ecrtSimSetBeltSpeed(0, 0);
    mcb.diConfig[0] = 0;
    uint8_t flag = 0;
    jmcResetAllError(&flag);
}
