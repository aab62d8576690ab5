// The motion core end to end: the default configuration, the simulated bus
// and the motion thread's start-up stepped one millisecond at a time; the
// drives are enabled, then a joint, a linear and an arc move are queued one
// after the other. The drives' measured positions must reach each goal, the
// flange must keep to the straight line of the linear move, the joints must
// stay under their speed limits and no error word may be set.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ecathal/tests/bus_fixture.h"
#include "motioncycle_fixture.h"
#include "robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class MilestoneTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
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

}  // namespace
