// The motion core end to end: the default configuration, the simulated bus
// and the motion thread's start-up stepped one millisecond at a time; the
// drives are enabled, then a joint, a linear and an arc move are queued one
// after the other. The drives' measured positions must reach each goal, the
// flange must keep to the straight line of the linear move, the joints must
// stay under their speed limits and no error word may be set.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <filesystem>
#include <string>

#include "ecathal/tests/bus_fixture.h"
#include "fresh_arm_records.h"
#include "motioncycle_fixture.h"
#include "robpos_at.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class MilestoneTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        FreshArmRecords();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        Millisecond();
        // Speeds count from the first measured position on.
        for (int j = 0; j < 6; ++j) {
            lastAng[j] = how.ang[j];
            maxSpeed[j] = 0;
        }
    }

    // One millisecond: the bus cycle, then the motion cycle; the measured
    // joint speeds are tracked by finite differences.
    void Millisecond()
    {
        Step();
        jmctimeout();
        for (int j = 0; j < 6; ++j) {
            const double speed = fabs(how.ang[j] - lastAng[j]) / 0.001;
            maxSpeed[j] = std::max(maxSpeed[j], speed);
            lastAng[j] = how.ang[j];
        }
        if (line != nullptr) maxOffLine = std::max(maxOffLine, OffLine(MeasuredFlange().p, line[0].p, line[1].p));
    }

    static TRSF FlangeAt(const double *joints)
    {
        TRSF t;
        unitTrsf(&t);
        unsigned long config = 0;
        newFwdKinematics(&t, &config, joints);
        return t;
    }
    static TRSF MeasuredFlange() { return FlangeAt(how.ang); }

    // Distance of p from the straight line through a and b.
    static double OffLine(const VECT &p, const VECT &a, const VECT &b)
    {
        const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
        const double c[3] = {d[1] * w[2] - d[2] * w[1], d[2] * w[0] - d[0] * w[2], d[0] * w[1] - d[1] * w[0]};
        return sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }

    // Runs until the planner is idle again and the drives have settled.
    int RunToIdle()
    {
        int n = 0;
        while (n < 10000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0)) {
            Millisecond();
            ++n;
        }
        for (int i = 0; i < 50; ++i) Millisecond();
        return n;
    }

    static JNTS Joints(const double (&v)[6])
    {
        JNTS j;
        memset(&j, 0, sizeof j);
        for (int i = 0; i < 6; ++i) j.v[i] = v[i];
        return j;
    }

    static double MeasuredOff(const JNTS &goal)
    {
        double d = 0;
        for (int j = 0; j < 6; ++j) d = std::max(d, fabs(how.ang[j] - goal.v[j]));
        return d;
    }

    void ExpectNoErrorWord(const char *after)
    {
        const struct {
            const char *name;
            uint32_t word;
        } words[] = {
            {"servoError", mcb.servoError},         {"servoAlarm", mcb.servoAlarm},
            {"softLimitError", mcb.softLimitError}, {"collisionError", mcb.collisionError},
            {"cmdPointError", mcb.cmdPointError},   {"slaveNumError", mcb.slaveNumError},
            {"ioError", mcb.ioError},               {"gripperError", mcb.gripperError},
            {"fileError", mcb.fileError},           {"paraError", mcb.paraError},
            {"exAxisSoftLimitError", mcb.exAxisSoftLimitError},
            {"alarm", mcb.alarm},                   {"motionAlarm", mcb.motionAlarm},
        };
        // The top byte names the word's class; any code below it is a fault.
        for (const auto &w : words) EXPECT_EQ(0u, w.word & 0x00FFFFFFu) << w.name << " after " << after;
        for (int s = 0; s < 8; ++s) EXPECT_EQ(0u, mcb.slaveError[s] & 0x00FFFFFFu) << "slave " << s << " after " << after;
    }

    double lastAng[6] = {};
    double maxSpeed[6] = {};
    const TRSF *line = nullptr;  // start and end of the line the flange must keep to
    double maxOffLine = 0;

    // The drives on and the controller started; the spiral of one turn
    // around where the arm stands, queued.
    void QueueSpiralHere(JNTS *start)
    {
        jmcEnable();
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        *start = Joints({how.ang[0], how.ang[1], how.ang[2], how.ang[3], how.ang[4], how.ang[5]});
        const DYNAMIC dyn = {30, 30, 30, 30, 30, 30};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        const NEWSPIRAL_PARA para = {1, 0, 5, 10, 10, 1};
        ASSERT_EQ(0, jmcNewSpiral(RobPosAt(*start), noAxes, dyn, ova, para, 1));
    }
};

TEST_F(MilestoneTest, JointLinearAndArcMovesReachTheirGoalsOnTheDrives)
{
    jmcEnable();
    for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
    ASSERT_EQ(1, mcb.enabled);
    jmcStart();
    ExpectNoErrorWord("enable");

    const double s[6] = {how.ang[0], how.ang[1], how.ang[2], how.ang[3], how.ang[4], how.ang[5]};
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};

    const JNTS ptpGoal = Joints({s[0] + 10, s[1] - 5, s[2] + 5, s[3] + 5, s[4] - 5, s[5] + 10});
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(ptpGoal), noAxes, dyn, ova, 0, 1));
    EXPECT_GT(RunToIdle(), 100);
    EXPECT_LT(MeasuredOff(ptpGoal), 0.01);
    ExpectNoErrorWord("MoveJ");

    const JNTS linGoal = Joints({s[0] + 20, s[1], s[2], s[3] + 5, s[4] - 5, s[5] + 20});
    ASSERT_EQ(0, jmcLin(0, 1, RobPosAt(linGoal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 2));
    const TRSF ends[2] = {MeasuredFlange(), FlangeAt(linGoal.v)};
    line = ends;
    EXPECT_GT(RunToIdle(), 100);
    line = nullptr;
    EXPECT_LT(maxOffLine, 0.05) << "mm off the straight line";
    EXPECT_LT(MeasuredOff(linGoal), 0.01);
    ExpectNoErrorWord("MoveL");

    const JNTS via = Joints({s[0] + 25, s[1] + 5, s[2] - 5, s[3] + 5, s[4] - 5, s[5] + 20});
    const JNTS arcGoal = Joints({s[0] + 30, s[1], s[2], s[3] + 5, s[4] - 5, s[5] + 25});
    ASSERT_EQ(0, jmcArc(0, RobPosAt(via), noAxes, RobPosAt(arcGoal), noAxes, dyn, ova, 0, 3));
    EXPECT_GT(RunToIdle(), 100);
    EXPECT_LT(MeasuredOff(arcGoal), 0.01);
    ExpectNoErrorWord("MoveC");

    for (int j = 0; j < 6; ++j) EXPECT_LE(maxSpeed[j], mpb.defaultJointVel.v[j]) << "joint " << j;
}

// A recording of the measured joints every interval cycles while a joint move runs.
void RecordSample(TPD *rec, int interval, int cycle)
{
    if (cycle % interval != 0 || rec->num >= MAXPNUM) return;
    TPDPOS &p = rec->tpdpos[rec->num++];
    ROBCARTPOS c = {};
    jointTrsfToToolCartTCF_RT(0, how.ang, &c);
    p.j1 = how.ang[0], p.j2 = how.ang[1], p.j3 = how.ang[2], p.j4 = how.ang[3], p.j5 = how.ang[4], p.j6 = how.ang[5];
    p.x = c.x, p.y = c.y, p.z = c.z, p.a = c.a, p.b = c.b, p.c = c.c;
}

TEST_F(MilestoneTest, SplineBlockAndRecordedPlaybackEndOnTheirTargetsWithinJointSpeeds)
{
    jmcEnable();
    for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
    ASSERT_EQ(1, mcb.enabled);
    jmcStart();
    const double s[6] = {how.ang[0], how.ang[1], how.ang[2], how.ang[3], how.ang[4], how.ang[5]};
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    const JNTS home = Joints({s[0], s[1], s[2], s[3], s[4], s[5]});
    const JNTS ptpGoal = Joints({s[0] + 10, s[1] - 5, s[2] + 5, s[3] + 5, s[4] - 5, s[5] + 10});
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(ptpGoal), noAxes, dyn, ova, 0, 1));
    RunToIdle();

    // Three spline joint points pass their joints and end on the last.
    const JNTS pts[3] = {Joints({s[0] + 15, s[1] - 5, s[2] + 5, s[3] + 5, s[4] - 5, s[5] + 10}),
                         Joints({s[0] + 20, s[1], s[2] + 5, s[3] + 5, s[4] - 5, s[5] + 15}),
                         Joints({s[0] + 25, s[1], s[2], s[3] + 5, s[4] - 5, s[5] + 20})};
    ASSERT_EQ(0, jmcSplineStartEnd(1, 2));
    for (int k = 0; k < 3; ++k) ASSERT_EQ(0, jmcSPtp(RobPosAt(pts[k]), dyn, ova, 3 + k, k));
    ASSERT_EQ(0, jmcSplineStartEnd(0, 6));
    double nearest[3] = {1e9, 1e9, 1e9};
    for (int n = 0; n < 10000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10); ++n) {
        Millisecond();
        for (int k = 0; k < 3; ++k) nearest[k] = std::min(nearest[k], MeasuredOff(pts[k]));
    }
    for (int i = 0; i < 50; ++i) Millisecond();
    for (int k = 0; k < 3; ++k) EXPECT_LT(nearest[k], 0.5) << "point " << k;
    EXPECT_LT(MeasuredOff(pts[2]), mpb.posCmdDoneRange);
    ExpectNoErrorWord("spline block");

    // A joint move recorded every 4 cycles, replayed sample by sample and
    // smoothed, at full and half speed, ends on the same joints.
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(home), noAxes, dyn, ova, 0, 7));
    RunToIdle();
    std::unique_ptr<TPD> rec(new TPD());
    rec->ptype = 1;
    rec->timeInterval = 4;
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(ptpGoal), noAxes, dyn, ova, 0, 8));
    for (int n = 0; n < 10000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10); ++n) {
        Millisecond();
        RecordSample(rec.get(), 4, n);
    }
    for (int i = 0; i < 50; ++i) Millisecond();
    RecordSample(rec.get(), 1, 0);
    // The smoothed curve runs through every fiftieth sample: end on one.
    rec->num = (rec->num - 1) / POINTINTERVAL * POINTINTERVAL + 1;
    const TPDPOS &last = rec->tpdpos[rec->num - 1];
    const JNTS recordedEnd = Joints({last.j1, last.j2, last.j3, last.j4, last.j5, last.j6});
    const struct {
        int blend;
        float ovl;
    } plays[] = {{0, 100}, {1, 100}, {1, 50}};
    for (const auto &p : plays) {
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(home), noAxes, dyn, ova, 0, 9));
        RunToIdle();
        rec->blend = p.blend;
        for (int j = 0; j < 6; ++j) maxSpeed[j] = 0;
        ASSERT_EQ(0, jmcMoveTPD(rec.get(), p.ovl, 10));
        const int cycles = RunToIdle();
        const int expected = (int)(rec->num * rec->timeInterval / rec->ovl);
        EXPECT_NEAR(cycles, expected, expected * 0.05 + 40) << p.blend << " " << p.ovl;
        EXPECT_LT(MeasuredOff(recordedEnd), 0.05) << p.blend << " " << p.ovl;
        ExpectNoErrorWord("playback");
        for (int j = 0; j < 6; ++j) EXPECT_LE(maxSpeed[j], mpb.defaultJointVel.v[j]) << "joint " << j;
    }
}

// A recorded joint-spline set slowed to half its speed mid-way: the 0.3 s
// transition joins the re-planned rest without a jump, the rest runs at half
// the speed and the set ends on its last point.
TEST_F(MilestoneTest, JointSplineSetSlowedToHalfMidWayHasNoPositionJump)
{
    jmcEnable();
    for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
    ASSERT_EQ(1, mcb.enabled);
    jmcStart();
    const double s[6] = {how.ang[0], how.ang[1], how.ang[2], how.ang[3], how.ang[4], how.ang[5]};
    std::vector<NSPLINEPOS> set(MAXJSPLINEPOINT);
    const int n = 2000;
    for (int i = 0; i < MAXJSPLINEPOINT; ++i) {
        const double f = std::min(i, n - 1) / double(n - 1);
        NSPLINEPOS &p = set[i];
        p.j1 = (float)(s[0] + 30 * f), p.j2 = (float)(s[1] + 5 * sin(M_PI * f)), p.j3 = (float)s[2];
        p.j4 = (float)s[3], p.j5 = (float)s[4], p.j6 = (float)(s[5] + 20 * f);
        // A recorded point carries its pose too: the segments are timed
        // from the distances between the positions.
        const double j[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        ROBCARTPOS c = {};
        jointTrsfToToolCartTCF_RT(0, j, &c);
        p.a1 = (float)c.x, p.a2 = (float)c.y, p.a3 = (float)c.z;
        p.a4 = (float)c.a, p.a5 = (float)c.b, p.a6 = (float)c.c;
    }
    // The re-plan sets the speed from the default joint speeds, the mode's
    // override and the new percentage alone: the set runs at the full
    // percentage, and a low override makes each segment last many cycles, so
    // that the whole milliseconds of the timing barely change the ratio.
    ASSERT_EQ(0, jmcSetOvl(10, 0));
    for (int i = 0; i < 10; ++i) Millisecond();
    const DYNAMIC dyn = {100, 100, 100, 100, 100, 100};
    const SPEED_ACC_SCALE ova = {100, 100};
    ASSERT_EQ(0, jmcLoadJSplinePoint(set.data(), dyn, ova, n, 0, 1));
    ASSERT_EQ(0, jmcMoveJSplinePoint(2));
    double step = 0, maxStep = 0;
    double lastJ1 = how.ang[0];
    bool changed = false;
    std::vector<double> speedAt;
    for (int c = 0; c < 60000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || c < 10); ++c) {
        Millisecond();
        step = fabs(how.ang[0] - lastJ1);
        lastJ1 = how.ang[0];
        if (!changed && mpb.curDiscretePNum > n / 2) {
            speedAt.push_back(step);
            ASSERT_EQ(0, jmcSetJSplinePointSpeed(50));
            changed = true;
        } else if (changed && speedAt.size() == 1 && mpb.ci.c == 600) {
            speedAt.push_back(step);
        }
        maxStep = std::max(maxStep, step);
    }
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_EQ(mcb.cmdPointError & 0xFFFFFF, 0u) << mpb.ci.sigma << " " << mpb.curDiscretePNum;
    ASSERT_TRUE(changed) << mpb.ci.sigma << " " << mpb.curDiscretePNum << " " << how.ang[0] - s[0] << " " << (int)mpb.interMode << " " << mpb.jSplinePPara.pointNum;
    ASSERT_EQ(2u, speedAt.size());
    EXPECT_LT(maxStep, 2 * speedAt[0]) << "no position jump";
    EXPECT_NEAR(speedAt[1] / speedAt[0], 0.5, 0.15);
    EXPECT_LT(MeasuredOff(Joints({s[0] + 30, s[1], s[2], s[3], s[4], s[5] + 20})), 0.05);
    ExpectNoErrorWord("joint spline");
}

TEST_F(MilestoneTest, NewSpiralEndsAtItsPlannedEndPose)
{
    JNTS start;
    ASSERT_NO_FATAL_FAILURE(QueueSpiralHere(&start));
    TRSF planned = mpb.goalPos;
    for (int c = 0; c < 30000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || c < 10); ++c) {
        Millisecond();
        if (mpb.mpbType == MotionCmd && mpb.interMode == CARTESIANSPIRAL) planned = mpb.goalPos;
    }
    for (int i = 0; i < 50; ++i) Millisecond();
    const TRSF f = MeasuredFlange();
    EXPECT_LT(fabs(f.p.x - planned.p.x) + fabs(f.p.y - planned.p.y) + fabs(f.p.z - planned.p.z), 0.1);
    EXPECT_NEAR(f.p.z - FlangeAt(start.v).p.z, 10, 0.1);
    ExpectNoErrorWord("new spiral");
}

// A spiral request whose turns give no path (a negative count once made NaN
// times) ends at once where it starts: the planner comes back to rest and
// later moves run.
TEST_F(MilestoneTest, ASpiralRequestWithoutTurnsEndsAtOnce)
{
    for (double turns : {-1.0, -0.5}) {
        JNTS start;
        ASSERT_NO_FATAL_FAILURE(QueueSpiralHere(&start));
        // The request as another producer might queue it: the builder refuses these turns.
        MOTION_REQUEST mr;
        ASSERT_EQ(0, jmcMqGetAtHead(&mr));
        mr.newSpiralOpt.circleNum = turns;
        ASSERT_EQ(0, jmcMqAddToTail(&mr));
        int c = 0;
        for (; c < 5000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || c < 10); ++c) Millisecond();
        EXPECT_LT(c, 5000) << turns << " turns: the planner stayed busy";
        for (int i = 0; i < 20; ++i) Millisecond();
        EXPECT_LT(MeasuredOff(start), 0.01) << turns;
    }
}

}  // namespace
