// Re-weld start point on a line or an arc stopped part-way.

#include <math.h>
#include <string.h>

#include "jubosmoothtrajectory.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/online/jmconlinereweld.h"
#include "online_fixture.h"

namespace {

// Sets up a plan by hand instead of running it. line or arc writes the plan into mpb, stopAt
// places the arm on one of its cycles, and jmcGetReWeldStartPoint is then compared with sample,
// which evaluates the same plan directly. line or arc must come first, as the other helpers read
// p1, p2 and the plan times.
class ReWeldTest : public OnlineTest {
protected:
    // These must match the plan in mpb; a test that changes p2 has to write the goals and plan
    // again.
    TRSF p1{}, p2{}, via{};

    void line()
    {
        p1 = mpb.goalPos;
        p2 = at(p1.p.x + 100, p1.p.y, p1.p.z);
        runningLine(p1, p2, 0);
        mpb.originGoalPos = p2;
    }
    void arc()
    {
        // Start, via and goal lie at (0, 0), (50, 50) and (100, 0) relative to the start: a half
        // circle of radius 50 mm, about 157 mm long. The start is copied first because goalPos is
        // overwritten below.
        p1 = mpb.goalPos;
        via = at(p1.p.x + 50, p1.p.y + 50, p1.p.z);
        p2 = at(p1.p.x + 100, p1.p.y, p1.p.z);
        mpb.interMode = CARTESIANARC;
        mpb.lastInterMode = JOINT;
        mpb.preGoalPos = p1;
        mpb.middlePos = via;
        mpb.goalPos = mpb.originGoalPos = p2;
        memset(&mpb.arcOpt, 0, sizeof mpb.arcOpt);
        kxmcComputeCartArcMotion(&mpb.trjTime, &mpb.trjAcc, p1, via, p2, mpb.arcOpt, mpb.limitsGoto);
        // sample reads the final times and accelerations, so they must be the plan just computed.
        mpb.finalTrjTime = mpb.trjTime;
        mpb.finalTrjAcc = mpb.trjAcc;
        // Cleared before the length is set, so no counter of an earlier motion remains.
        memset(&mpb.ci, 0, sizeof mpb.ci);
        mpb.ci.count[0] = mpb.ci.sigma = cyclesOf(mpb.trjTime);
    }
    TRSF sample(int n)
    {
        // Begins as the start pose, so anything the library call does not write keeps the start's
        // value.
        TRSF t = p1;
        if (mpb.interMode == CARTESIANARC)
            kxmcComputeCartArcAccVelPos(&t, p1, via, p2, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, n);
        else
            kxmcComputeCartLinAccVelPos(&t, p1, p2, mpb.finalTrjTime, mpb.finalTrjAcc, n);
        return t;
    }
    // The arm stopped where the plan commanded cycle n.
    void stopAt(int n)
    {
        const TRSF t = sample(n);
        double rz, ry, rx;
        trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
        ROBPOS solved{};
        // The angles come out as rz, ry, rx but go in as rx, ry, rz. A failed assertion leaves
        // only this helper: the joints stay as they were and the test goes on.
        ASSERT_EQ(0, jmcGetInverseKinematicNoLine(0, ROBCARTPOS{(float)t.p.x, (float)t.p.y, (float)t.p.z,
                                                                 (float)rx, (float)ry, (float)rz, -1},
                                                  &solved));
        const float j[6] = {solved.j1, solved.j2, solved.j3, solved.j4, solved.j5, solved.j6};
        for (int k = 0; k < 6; k++) mpb.jC.v[k] = j[k];
    }
    // Checks position only, not orientation. The joints are checked through the forward kinematics
    // with a fixed 0.01 mm, whatever tol is.
    static void expectAt(const ROBPOS &p, const TRSF &t, double tol)
    {
        EXPECT_NEAR(t.p.x, p.a1, tol);
        EXPECT_NEAR(t.p.y, p.a2, tol);
        EXPECT_NEAR(t.p.z, p.a3, tol);
        // The joints reach the same point.
        JNTS j = mpb.jC;
        const float v[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        for (int k = 0; k < 6; k++) j.v[k] = v[k];
        const TRSF f = fk(j);
        EXPECT_NEAR(t.p.x, f.p.x, 0.01);
        EXPECT_NEAR(t.p.y, f.p.y, 0.01);
        EXPECT_NEAR(t.p.z, f.p.z, 0.01);
    }
};

TEST_F(ReWeldTest, LengthRangeAndZeroLengthOnALine)
{
    line();
    const int c = mpb.ci.sigma / 2;
    stopAt(c);
    // The 9 and the 5 below are markers: a refused length must leave both outputs as they were,
    // while an accepted one overwrites them.
    uint8_t type = 9;
    ROBPOS start{}, middle{};
    middle.a1 = 5;
    EXPECT_EQ(-2, jmcGetReWeldStartPoint(50.01f, &type, &start, &middle));
    EXPECT_EQ(9, type);
    EXPECT_EQ(5, middle.a1);
    // 50 is the longest length accepted. From the middle of the 100 mm line it reaches back to
    // about the start, which still counts as success.
    EXPECT_EQ(0, jmcGetReWeldStartPoint(50, &type, &start, &middle));
    EXPECT_EQ(1, type);
    EXPECT_EQ(0, middle.a1);
    // A tiny negative length is taken as zero, and the result is the point where the arm stopped.
    for (float zero : {0.0f, -0.0000005f}) {
        EXPECT_EQ(0, jmcGetReWeldStartPoint(zero, &type, &start, &middle));
        expectAt(start, sample(c), 1e-3);
        EXPECT_EQ(0, middle.j1);
    }
}

TEST_F(ReWeldTest, WalkBackAlongALine)
{
    line();
    const int c = mpb.ci.sigma / 2;
    stopAt(c);
    uint8_t type = 0;
    ROBPOS start{}, middle{};
    EXPECT_EQ(0, jmcGetReWeldStartPoint(20, &type, &start, &middle));
    const double here = sample(c).p.x;
    // The point found is a sample of the plan, so it falls short of 20 mm by up to a cycle's
    // travel but does not exceed it.
    EXPECT_LT(here - start.a1, 20);
    EXPECT_GT(here - start.a1, 19.5);
    // The expected pose takes its x from the result, so this checks that the point lies on the
    // line and that the joints agree with it.
    expectAt(start, TRSF{p1.n, p1.o, p1.a, {start.a1, p1.p.y, p1.p.z}}, 1e-3);

    // Closer to the start than the back length: the segment's start.
    stopAt(mpb.ci.sigma / 10);
    // The return of -1 still comes with a usable start.
    EXPECT_EQ(-1, jmcGetReWeldStartPoint(50, &type, &start, &middle));
    expectAt(start, p1, 1e-3);
}

TEST_F(ReWeldTest, ArcMiddlePointHalfWayToTheEnd)
{
    arc();
    const int sigma = mpb.ci.sigma;
    const int k = sigma / 3;
    stopAt(k);
    uint8_t type = 0;
    ROBPOS start{}, middle{};
    EXPECT_EQ(0, jmcGetReWeldStartPoint(0, &type, &start, &middle));
    EXPECT_EQ(2, type);
    expectAt(start, sample(k), 1e-3);
    // The mean of the stop cycle and sigma - 3, in whole cycles: with sigma 900 and k 300 it is
    // (897 + 300) / 2 = 598.
    expectAt(middle, sample((sigma - 3 + k) / 2), 1e-3);

    EXPECT_EQ(0, jmcGetReWeldStartPoint(10, &type, &start, &middle));
    const TRSF here = sample(k);
    // The straight distance is a little less than the way along the arc: 10 mm on a radius of 50
    // gives 2 * 50 * sin(0.1) = 9.98 mm.
    const double chord = hypot(here.p.x - start.a1, here.p.y - start.a2);
    EXPECT_LT(chord, 10);
    EXPECT_GT(chord, 9.5);
}

TEST_F(ReWeldTest, ArcPostureStrategyGivesTheOrientation)
{
    arc();
    // A goal turned 15 degrees about z, with the posture plan of the arc.
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &p2, &mpb.rpyRef);
    rpyToTrsf(&p2, rz + 15, ry, rx);
    mpb.goalPos = mpb.originGoalPos = p2;
    // The goal has changed, so the arc is planned again before the posture plan, which takes its
    // times as input.
    kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, p1, via, p2, mpb.arcOpt, mpb.limitsGoto);
    const JMC_LIMITS_CART &l = mpb.limitsGoto;
    // Linear limits come first, then the rotational ones, each acceleration given twice.
    PVTinputParam pvt = {0, l.maxVel, 0, l.maxAcc, l.maxAcc, 0, l.maxVelRot, 0, l.maxAccRot, l.maxAccRot};
    kxmcArcCirclePosePlanning(p1, via, p2, 0, mpb.finalTrjTime, pvt, 1, mpb.cubicCoeff, &mpb.calcPVT);
    mcb.arccirclePostureStrategy = 1;
    // The length must follow the new plan, as k is taken from it.
    mpb.ci.count[0] = mpb.ci.sigma = cyclesOf(mpb.finalTrjTime);
    const int k = mpb.ci.sigma / 2;
    // The arm is placed with the plain plan's orientation, so the posture expected below cannot
    // come from the stopped joints.
    stopAt(k);
    uint8_t type = 0;
    ROBPOS start{}, middle{};
    EXPECT_EQ(0, jmcGetReWeldStartPoint(0, &type, &start, &middle));
    TRSF posture = sample(k);
    // Starts from the plain sample for its position; the posture plan supplies the orientation.
    kxmcArcCirclePoseInterpolation(mpb.cubicCoeff, mpb.calcPVT, 1, k, &posture);
    trsfToRpyRt(&rz, &ry, &rx, &posture, &mpb.rpyRef);
    expectAt(start, sample(k), 1e-3);
    EXPECT_NEAR(rx, start.a4, 1e-3);
    EXPECT_NEAR(ry, start.a5, 1e-3);
    EXPECT_NEAR(rz, start.a6, 1e-3);
    TRSF plain = sample(k);
    double prz, pry, prx;
    trsfToRpyRt(&prz, &pry, &prx, &plain, &mpb.rpyRef);
    // Guards the test itself: if both plans gave the same angles, the checks above would prove
    // nothing.
    EXPECT_GT(fabs(prz - rz) + fabs(pry - ry) + fabs(prx - rx), 0.1);  // the two plans differ there
}

TEST_F(ReWeldTest, JointMoveAndPlanWithoutCycles)
{
    mpb.interMode = JOINT;
    mpb.jC.v[0] = 10;
    uint8_t type = 9;
    ROBPOS start{}, middle{};
    middle.a1 = 5;
    // A joint move has no segment to walk back on: the type is 0, the start is the present
    // position and the middle point is cleared.
    EXPECT_EQ(0, jmcGetReWeldStartPoint(10, &type, &start, &middle));
    EXPECT_EQ(0, type);
    EXPECT_EQ(10, start.j1);
    EXPECT_EQ(0, middle.a1);
    const TRSF f = fk(mpb.jC);
    EXPECT_NEAR(f.p.x, start.a1, 1e-3);

    line();
    // A plan of no cycles has no samples. The type is still set, and the start falls back to the
    // present position, hence the same f as above.
    mpb.ci.sigma = 0;
    EXPECT_EQ(-1, jmcGetReWeldStartPoint(10, &type, &start, &middle));
    EXPECT_EQ(1, type);
    EXPECT_EQ(10, start.j1);
    EXPECT_NEAR(f.p.x, start.a1, 1e-3);
}

}  // namespace

namespace {

// A line and an arc run on the stepped arm and paused part-way, as an arc
// break pauses the weld.
class SteppedReWeldTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        memset(how.angSet, 0, sizeof how.angSet);
        mcb.mode = 0;
    }
    // Works on its own copy of the request and fills its joint goal from its Cartesian goal, with
    // the present joints as reference. The arm must therefore already stand where the move will
    // begin.
    static MOTION_REQUEST withGoalJoints(MOTION_REQUEST r)
    {
        unsigned long config = 0;
        double ref[6];
        for (int i = 0; i < 6; i++) ref[i] = mpb.jC.v[i];
        EXPECT_EQ(0, newInvKinematics(1, ref, r.jointPos.v, r.goalPos, &config));
        return r;
    }
    // Runs the queued move for `cycles`, then pauses it and waits for rest.
    static void pauseAfter(int cycles)
    {
        for (int n = 0; n < cycles; n++) solverCycle();
        mcb.pauseReq = 1;
        JNTS last = mpb.jC;
        for (int n = 0; n < 3000; n++) {
            solverCycle();
            // Rest means that no joint changes by 1e-9 or more in a cycle. The first eleven cycles
            // are not taken for rest, and after 3000 the helper returns in any case.
            if (n > 10 && maxJointDiff(last, mpb.jC) < 1e-9) break;
            last = mpb.jC;
        }
    }
    static double distance(const ROBPOS &p, const TRSF &t)
    {
        return sqrt(pow(p.a1 - t.p.x, 2) + pow(p.a2 - t.p.y, 2) + pow(p.a3 - t.p.z, 2));
    }
};

TEST_F(SteppedReWeldTest, PausedLineAndArcGiveTheirBackUpPoints)
{
    struct Case {
        bool arc;
        uint8_t type;
    };
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        // Runs again for each case, so the arc does not start from the paused line.
        SetUp();
        const TRSF p1 = mpb.goalPos;
        MOTION_REQUEST r = withGoalJoints(linearRequest(0, 200, 0));
        if (c.arc) {
            r.interMode = CARTESIANARC;
            r.middlePos = p1;
            // The via point is moved 60 mm aside, since three points on one straight line define
            // no circle.
            r.middlePos.p.x -= 60;
            r.middlePos.p.y += 100;
            r.configTargetMiddle = r.configTarget;
        }
        queue(r);
        pauseAfter(900);
        ASSERT_EQ(c.arc ? CARTESIANARC : CARTESIANLIN, mpb.interMode);
        const TRSF here = fk(mpb.jC);
        // At least 80 mm of path lie behind the arm, so 50 mm back stays inside the segment and 0
        // is expected rather than -1.
        ASSERT_GT(hypot(here.p.x - p1.p.x, here.p.y - p1.p.y), 80);  // well inside the move

        uint8_t type = 9;
        ROBPOS start{}, middle{};
        EXPECT_EQ(-2, jmcGetReWeldStartPoint(50.01f, &type, &start, &middle)) << c.arc;
        EXPECT_EQ(9, type);
        for (float zero : {0.0f, -0.0000005f}) {
            EXPECT_EQ(0, jmcGetReWeldStartPoint(zero, &type, &start, &middle)) << c.arc;
            EXPECT_EQ(c.type, type);
            EXPECT_LT(distance(start, here), 0.25) << c.arc;  // the nearest sample, one cycle's travel
        }
        EXPECT_EQ(0, jmcGetReWeldStartPoint(50, &type, &start, &middle)) << c.arc;
        const double back = distance(start, here);
        EXPECT_LT(back, 50.0) << c.arc;
        EXPECT_GT(back, c.arc ? 45.0 : 49.5) << c.arc;  // a chord on the arc
        if (c.arc) {
            // Half-way from the back-up point to the goal, on the arc.
            EXPECT_GT(distance(middle, here), 1.0);
            // Together with the check above, this rules out a middle point that is merely a copy
            // of the stop or the goal.
            EXPECT_GT(distance(middle, r.goalPos), 1.0);
        } else {
            EXPECT_EQ(0, middle.a1);
        }
    }
}

}  // namespace
