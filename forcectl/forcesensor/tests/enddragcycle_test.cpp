// The end-force drag cycle one motion cycle at a time: when it runs and
// what it resets, the wrench conditioning, the damping rules, the speed
// stop, the frames of the displacement and the hand-overs to joint-space
// drag and back.

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <vector>
#include <string>

#include "enddrag_fixture.h"
#include "forcectl/forcesensor/kxmcadmittance.h"

namespace {

double Distance(const VECT &a, const VECT &b)
{
    return sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(EndDragCycleTest, RunsOnlyWhenEveryConditionHolds)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"all hold", [] {}},
        {"automatic mode", [] { mcb.mode = 0; }},
        {"jogging", [] { mcb.jogControl.jogCycleFlag = 1; }},
        {"planner busy", [] { mpb.state = TGEN_DRAG; }},
        {"sensor off", [] { mcb.forceControl.forceSensorAct = 0; }},
        {"status 2", [] { mcb.forceControl.endforcedrag.flag = 2; }},
        {"command error", [] { mcb.cmdPointError = kxCtlCmdPointOK + 1; }},
        {"collision", [] { mcb.collisionError = kxCtlCollisionOK + 1; }},
        {"io error", [] { mcb.ioError = kxCtlIOOK + 2; }},
        {"alarm", [] { mcb.alarm = kxCtlNoAlarm + 1; }},
        {"in a zone", [] { mcb.interfereAlarm = kxCtlEnterInterfereAlarm; }},
    };
    for (const Case &c : cases) {
        Reset();
        const VECT start = mpb.tC.p;
        c.spoil();
        Wrench(30, 0, 0);
        Cycles(100);
        if (&c == &cases[0]) {
            EXPECT_GT(mpb.tC.p.x - start.x, 0.5) << c.name;
            EXPECT_EQ(mcb.forceSensorDragFlagLast, 1);
            continue;
        }
        EXPECT_TRUE(AtStart()) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(cur_pos[i], 0) << c.name;
        EXPECT_EQ(cur_vel[0], 0) << c.name;
        // The start pose follows the command while there is no drag.
        mpb.jC.v[0] += 1;
        Cycles(1);
        EXPECT_EQ(jCRecord[0], kintest::kStart[0] + 1) << c.name;
    }
}

TEST_F(EndDragCycleTest, DeadBandIsStrictAndTheClampActsBeforeIt)
{
    const VECT start = mpb.tC.p;
    Wrench(2, 0, 0);  // exactly the band
    Cycles(200);
    EXPECT_LT(Distance(mpb.tC.p, start), 1e-3);
    Wrench(2.05, 0, 0);
    Cycles(200);
    EXPECT_GT(mpb.tC.p.x - start.x, 1e-3);

    // 500 N drags as 100 N would: compare with the same run at 100 N.
    double at[2][6];
    for (int run = 0; run < 2; ++run) {
        Reset();
        mcb.forceControl.endforcedrag.B[0] = 4000;
        Wrench(run == 0 ? 100 : 500, 0, 0);
        Cycles(150);
        memcpy(at[run], mpb.jC.v, sizeof at[run]);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(at[0][i], at[1][i]) << i;
    EXPECT_NE(at[0][0], kintest::kStart[0]);
}

TEST_F(EndDragCycleTest, FirstStepRunsUndampedAndAForceJumpHoldsItsDamping)
{
    Wrench(10, 0, 0);
    Cycles(1);
    // The first filtered sample is 0.0022 of the input; no damping acts.
    EXPECT_DOUBLE_EQ(cur_vel[0], 0.0022 * 10 * 0.001 / 5);
    EXPECT_EQ(Bnum[0], -1);

    Reset();
    mcb.forceControl.endforcedrag.adaptive_sign = 1;
    Wrench(0, 0, 0);
    Cycles(5);
    Wrench(100, 0, 0);
    int trigger = -1;
    std::vector<double> counts;
    for (int k = 0; k < 40; ++k) {
        Cycles(1);
        counts.push_back(Bnum[0]);
        if (Bnum[0] == 2) trigger = k;
    }
    ASSERT_GE(trigger, 0);
    ASSERT_LT(trigger + 3, (int)counts.size());
    EXPECT_EQ(counts[trigger + 1], 1);
    EXPECT_EQ(counts[trigger + 2], 0);
    EXPECT_EQ(counts[trigger + 3], -1);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(isfinite(cur_vel[i])) << i;
}

TEST_F(EndDragCycleTest, ANewDragStartsFromAQuietWrenchHistory)
{
    Wrench(50, 0, 0);
    Cycles(50);
    IdleCycle();
    Wrench(0, 0, 0);
    const VECT start = mpb.tC.p;
    Cycles(50);
    EXPECT_LT(Distance(mpb.tC.p, start), 1e-3);
}

// The estimate can come out negative; its damping must not turn into NaN.
TEST_F(EndDragCycleTest, AdaptiveDampingIgnoresANegativeStiffnessEstimate)
{
    mcb.forceControl.endforcedrag.adaptive_sign = 1;
    xn_pre[1] = -5000;
    Wrench(10, 0, 0);
    Cycles(20);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(isfinite(cur_vel[i])) << i;
        EXPECT_TRUE(isfinite(mpb.jC.v[i])) << i;
    }
    EXPECT_GT(cur_vel[0], 0);
}

// Drag switched on over the shipped settings, which hold no inertia and no
// damping: the arm holds still, with no alarm and nothing undefined.
TEST_F(EndDragCycleTest, HoldsWithoutInertiaOrDamping)
{
    for (int which = 0; which < 2; ++which) {
        Reset();
        EndForceDrag &d = mcb.forceControl.endforcedrag;
        (which == 0 ? d.M : d.B)[1] = 0;
        const VECT start = mpb.tC.p;
        Wrench(30, 10, 0);
        Cycles(50);
        EXPECT_LT(Distance(mpb.tC.p, start), 1e-3) << which;
        EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlMotionNoAlarm) << which;
        EXPECT_EQ(d.flag, 1);
        for (double p : cur_pos) EXPECT_EQ(p, 0) << which;
    }
}

TEST_F(EndDragCycleTest, WristLimitsRaiseTheDamping)
{
    struct Case {
        double j6, vel;
        bool raised;
    } cases[] = {{170, 1, true}, {-170, -1, true}, {170, -1, false}, {160, 1, false}};
    for (const Case &c : cases) {
        Reset();
        mcb.forceControl.endforcedrag.singularityConstraintsFlag = 0;
        double j[6];
        memcpy(j, kintest::kStart, sizeof j);
        j[5] = c.j6;
        ArmAt(j);
        mpb.jCvel.v[5] = c.vel;
        Wrench(5, 0, 0);
        Cycles(1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(weakB[i], c.raised ? (i < 3 ? 5000 : 150) : 0) << c.j6 << " " << i;
    }
}

TEST_F(EndDragCycleTest, AJointTooFastStopsTheDragAndHoldsTheSetPoint)
{
    Wrench(5, 0, 0);
    Cycles(2);
    // The command has run 0.5 degrees from where the drag is heading.
    mpb.jC.v[1] += 0.5;
    double held[6];
    memcpy(held, mpb.jC.v, sizeof held);
    Cycles(1);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)0x22000005);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mpb.jC.v[i], held[i]) << i;
    EXPECT_NE(logText().find("dv[1] = :0.5"), std::string::npos);
}

// A force along x of the drag frame moves the flange along that frame's x
// axis, whatever the tool.
TEST_F(EndDragCycleTest, TheDisplacementActsInTheChosenFrame)
{
    for (int frame : {0, 1, 2}) {
        Reset();
        mpb.toolNum = 1;
        mpb.TOOL = mpb.TOOLList[1] = kintest::poseTrsf(10, 20, 100, 30, 20, 10);
        IdleCycle();
        const TRSF flange = mpb.tC;
        mcb.forceControl.forceSensorRcs = frame;
        Wrench(20, 0, 0);
        Cycles(300);
        VECT axis = {1, 0, 0};
        if (frame == 0) axis = flange.n;
        if (frame == 2) {
            const TRSF tool = kintest::mult(flange, mpb.TOOL);
            axis = tool.n;
        }
        // A pure force: the flange moves as the TCP does.
        VECT moved;
        subtractVect(&moved, &mpb.tC.p, &flange.p);
        const double along = moved.x * axis.x + moved.y * axis.y + moved.z * axis.z;
        const double across = sqrt(fabs(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z - along * along));
        EXPECT_GT(along, 2) << frame;
        EXPECT_LT(across, 0.01 * along) << frame;
        EXPECT_TRUE(kintest::sameTrsf(TRSF{mpb.tC.n, mpb.tC.o, mpb.tC.a, flange.p},
                                      TRSF{flange.n, flange.o, flange.a, flange.p}, 1e-4))
            << frame;
    }
}

// Elbow at 25 degrees, outside the comfortable region: with no hand on the
// tool the constraint force alone moves the arm towards better dexterity;
// with the hand-over strategy it stays.
TEST_F(EndDragCycleTest, ConstraintForceSteersAwayFromTheElbowSingularity)
{
    const float geometry[6] = {152, -425, -395, 102, 102, 100};
    auto dexterity = [&] {
        float q[6], J[36];
        for (int i = 0; i < 6; ++i) q[i] = (float)(mpb.jC.v[i] * M_PI / 180);
        velocityJacob(geometry, q, J);
        return testOutTrans(J);
    };
    for (int strategy : {0, 1}) {
        Reset();
        EndForceDrag &d = mcb.forceControl.endforcedrag;
        d.singularityConstraintsFlag = strategy;
        mcb.forceControl.forceSensorRcs = 0;
        mpb.tcpvel = 30;
        double j[6];
        memcpy(j, kintest::kStart, sizeof j);
        j[2] = 25;
        ArmAt(j);
        const VECT start = mpb.tC.p;
        const float before = dexterity();
        Cycles(200);
        if (strategy == 0) {
            EXPECT_GT(Distance(mpb.tC.p, start), 1.0);
            EXPECT_GT(dexterity(), before);
        } else {
            EXPECT_LT(Distance(mpb.tC.p, start), 1e-3);
        }
        EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlMotionNoAlarm) << strategy;
    }
}

TEST_F(EndDragCycleTest, SingularPoseHandsOverAndBack)
{
    double j[6];
    memcpy(j, kintest::kStart, sizeof j);
    j[4] = 15;
    mpb.tcpvel = 30;
    ArmAt(j);
    Wrench(5, 0, 0);
    Cycles(1);
    EXPECT_EQ(dragModelflag, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(weakB[i], 5000);
    EXPECT_EQ(mcb.dragControl, 0);
    mpb.tcpvel = 10;
    Cycles(1);
    EXPECT_EQ(dragModelflag, 2);
    EXPECT_EQ(weakB[0], 0);
    EXPECT_EQ(mcb.dragControl, 1);

    // In joint-space drag only the hand-back runs.
    mpb.state = TGEN_DRAG;
    mpb.tcpvel = 40;
    j[4] = 25;
    ArmAt(j);
    Cycles(1);
    EXPECT_EQ(dragModelflag, 2);
    mpb.tcpvel = 60;
    Cycles(1);
    EXPECT_EQ(dragModelflag, 0);
    EXPECT_EQ(mcb.dragControl, 0);
    const std::string log = logText();
    EXPECT_EQ(Count(log, "mcb.collisionPauseFlag = : 9"), 1u) << log;
    EXPECT_EQ(Count(log, "mcb.collisionPauseFlag = : 7"), 1u) << log;
}

TEST_F(EndDragCycleTest, JointZoneHandsOverUntilTheJointHasLeftIt)
{
    struct Case {
        double j3, tcpvel;
        bool released;
    } cases[] = {{11.5, 0, true}, {10.5, 50, false}, {10.5, 150, true}, {-11.5, 0, true}, {5, 150, false}};
    for (const Case &c : cases) {
        Reset();
        const size_t over = Count(logText(), ": 8"), back = Count(logText(), ": 6");
        mcb.forceControl.endforcedrag.interfere_drag_sign = 1;
        mcb.interfereDrag = 1;
        INTERFERE_JOINT &z = mcb.interfereJoint;
        z.setFlag_joint = 1;
        z.mode_joint = 0;
        z.enable_joint[2] = 1;
        z.min_joint[2] = -10;
        z.max_joint[2] = 10;
        mpb.j6.v[2] = 5;
        Wrench(5, 0, 0);
        Cycles(3);
        EXPECT_EQ(jointInterFlag[2], 1);
        EXPECT_EQ(jointModeChangeFlag, 1);
        EXPECT_EQ(mcb.dragControl, 1);
        // Repeated in every drag step while the planner stays idle.
        EXPECT_EQ(Count(logText(), ": 8"), over + 3);

        mpb.state = TGEN_DRAG;
        mpb.j6.v[2] = c.j3;
        mpb.tcpvel = c.tcpvel;
        Cycles(1);
        EXPECT_EQ(jointInterFlag[2], c.released ? 0 : 1) << c.j3 << " " << c.tcpvel;
        EXPECT_EQ(mcb.dragControl, c.released ? 0 : 1) << c.j3;
        EXPECT_EQ(Count(logText(), ": 6"), back + (c.released ? 1 : 0)) << c.j3;
        EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 1);
    }
}

}  // namespace
