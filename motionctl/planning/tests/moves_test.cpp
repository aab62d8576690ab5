/*
 * Drives the move builders for joint, linear, arc, circle and spiral moves, and checks for each
 * call the return code, the error word in `mcb.cmdPointError` and what landed in the motion queue.
 * The builders read and write the globals `mcb` and `mpb`, so the fixture refills their speeds and
 * empties both queues before each test. Targets come from `pointAt`, which computes the pose from
 * the joints so that the two agree; tests then spoil one value to provoke one refusal. Within a
 * test the queue and the error word carry over from call to call, which is why loops clear them by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

using kintest::kStart;

// 100 percent everywhere, so requests built with these carry the defaults of `mpb` unscaled, such
// as a joint acceleration of 720.
const DYNAMIC kFull = {100, 100, 100, 100, 100, 100};
const SPEED_ACC_SCALE kNoOverride = {100, 100};
const EXAXIS_POS kNoAxes = {{0, 0, 0, 0}};

// Fixture of the builder tests. The base `SetUp` runs first, and the values set here are laid over
// what it leaves in the globals.
class MoveBuilderTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        jmcMqInit();
        jmcSimqInit();
        mcb.mode = 0;
        mcb.speedScaleAuto = 1.0f;
        mcb.speedScaleManual = 1.0f;
        mpb.state = TGEN_IDLE;
        mpb.minVelRatio = 1;
        mpb.defaultVelRatio = 20;
        mpb.minAccRatio = 1;
        mpb.defaultAccRatio = 20;
        mpb.defaultTransVel = 1000;
        mpb.defaultRotVel = 180;
        mpb.defaultTransAccel = 10000;
        mpb.defaultRotAccel = 1800;
        for (int i = 0; i < 6; i++) mpb.defaultJointAccel.v[i] = 720;
    }

    // A target whose joints and pose agree.
    static ROBPOS pointAt(const double *j) {
        ROBPOS p = {};
        p.j1 = j[0];
        p.j2 = j[1];
        p.j3 = j[2];
        p.j4 = j[3];
        p.j5 = j[4];
        p.j6 = j[5];
        ROBCARTPOS c = {};
        // The pose is computed from the joints with `mpb.rpyRef` as angle reference. The builders
        // refuse a linear target whose joints and pose differ, so a hand-written pose would not do
        // here.
        jointTrsfToToolCartTCF_ToolWorkPiece(0, j, 0, 0, mpb.rpyRef, &c);
        p.a1 = c.x;
        p.a2 = c.y;
        p.a3 = c.z;
        p.a4 = c.a;
        p.a5 = c.b;
        p.a6 = c.c;
        return p;
    }

    // Turns only joint 1 away from `kStart`. Elbow and wrist keep their angles, so points made
    // with different offsets share one arm configuration, which the arc builder requires of its
    // points.
    static ROBPOS nearStart(double dj1) {
        double j[6];
        for (int i = 0; i < 6; i++) j[i] = kStart[i];
        j[0] += dj1;
        return pointAt(j);
    }

    static int lin(ROBPOS p, uint8_t simFlag = 0, DYNAMIC dyn = kFull, uint8_t searchFlag = 0) {
        uint8_t turns[4] = {0, 0, 0, 0};
        return jmcLin(simFlag, 1, p, kNoAxes, dyn, kNoOverride, 0, searchFlag, 0, 0, 0, 0, turns, 12);
    }

    // Takes the oldest queued request off the queue.
    static MOTION_REQUEST takeQueued() {
        MOTION_REQUEST mr;
        // Starts the request from zeros. The result of the read is not checked here, so callers
        // first assert that the builder returned 0.
        std::memset(&mr, 0, sizeof mr);
        jmcMqGetAtHead(&mr);
        return mr;
    }
};

TEST_F(MoveBuilderTest, PtpFromJointsQueuesTheJointMoveWithDerivedGoal) {
    ROBPOS p = {};
    p.j1 = 20, p.j2 = -80, p.j3 = 90, p.j4 = -100, p.j5 = -70, p.j6 = 30;  // pose left at zero
    ASSERT_EQ(jmcPtp(0, 0, p, kNoAxes, kFull, kNoOverride, 0, 7), 0);
    ASSERT_EQ(jmcMqLength(), 1);
    const MOTION_REQUEST mr = takeQueued();
    EXPECT_EQ(mr.interMode, JOINT);
    EXPECT_EQ(mr.targetType, TARGET_KNOWN);
    EXPECT_EQ(mr.targetFixed, 1);
    EXPECT_EQ(mr.curLine, 7);
    EXPECT_EQ(mr.motionCmdNum, 1);
    EXPECT_DOUBLE_EQ(mr.jointPos.v[0], 20);
    const double j[6] = {20, -80, 90, -100, -70, 30};
    // The pose passed in was all zero, so a goal equal to the flange pose of these joints can only
    // have been computed from the joints.
    EXPECT_TRUE(kintest::sameTrsf(mr.goalPos, kintest::flangeOf(j), 1e-6));
    EXPECT_DOUBLE_EQ(mr.jointVel.v[2], 180);
    EXPECT_DOUBLE_EQ(mr.jointAccel.v[2], 720);
}

TEST_F(MoveBuilderTest, SpeedPercentagesOutsideTheirRangeSelectTheDefault) {
    // Zero, negative, above 100, not a number and 1e-7 all give the full default, not a stop or a
    // clamp. 50 gives 180 x 0.5 = 90 and 720 x 0.5 = 360, while 1e-6 is still accepted as a real,
    // tiny percentage.
    const struct {
        float percent;
        double factor;
    } cases[] = {{0, 1}, {-5, 1}, {150, 1}, {1e-7f, 1}, {NAN, 1}, {100, 1}, {50, 0.5}, {1e-6f, 1e-8}};
    for (const auto &c : cases) {
        // The bindings' check refuses exactly the values that fall back to the default.
        EXPECT_EQ(c.factor != 1 || c.percent == 100, jmcMovePercentAccepted(c.percent)) << c.percent;
        jmcMqClear();
        DYNAMIC dyn = kFull;
        dyn.velJoint = c.percent;
        dyn.accJoints = c.percent;
        ASSERT_EQ(jmcPtp(0, 1, nearStart(5), kNoAxes, dyn, kNoOverride, 0, 0), 0) << c.percent;
        const MOTION_REQUEST mr = takeQueued();
        EXPECT_NEAR(mr.jointVel.v[0], 180 * c.factor, 1e-4) << c.percent;
        EXPECT_NEAR(mr.jointAccel.v[0], 720 * c.factor, 1e-4) << c.percent;
    }
}

TEST_F(MoveBuilderTest, PtpRefusesAJointOnItsLimitAndWhileWelding) {
    ROBPOS p = nearStart(0);
    // Exactly on the limit already counts as outside, so the permitted range excludes its end
    // points.
    p.j2 = jlc.jmin[1];
    EXPECT_EQ(jmcPtp(0, 0, p, kNoAxes, kFull, kNoOverride, 0, 33), -2);
    EXPECT_EQ(mcb.cmdPointError, kxCtlPtpCmdOver);
    EXPECT_EQ(mpb.currentLine, 33);

    // The target is valid again, so the weave state alone causes the -4. The line number of a
    // refused command is kept too, as the check of 33 above shows.
    mcb.weldControl.weaveStart = 2;
    EXPECT_EQ(jmcPtp(0, 0, nearStart(0), kNoAxes, kFull, kNoOverride, 0, 34), -4);
    EXPECT_EQ(mcb.cmdPointError, kxCtlWeaveCmdError);
    EXPECT_EQ(jmcMqLength(), 0);
}

TEST_F(MoveBuilderTest, PtpBlendIsCappedAtHalf) {
    // The cap does not depend on the speed: 100 gives 0.5 at both 100 and 40 percent. The call
    // after the loop passes 1 as second argument and there 250 gives 0.25, so the two forms scale
    // the blend differently.
    for (float vel : {100.0f, 40.0f}) {
        jmcMqClear();
        DYNAMIC dyn = kFull;
        dyn.velJoint = vel;
        ASSERT_EQ(jmcPtp(0, 0, nearStart(5), kNoAxes, dyn, kNoOverride, 100, 0), 0);
        EXPECT_DOUBLE_EQ(takeQueued().ptpBlend, 0.5) << vel;
    }
    jmcMqClear();
    ASSERT_EQ(jmcPtp(0, 1, nearStart(5), kNoAxes, kFull, kNoOverride, 250, 0), 0);
    EXPECT_DOUBLE_EQ(takeQueued().ptpBlend, 0.25);
}

TEST_F(MoveBuilderTest, AgreementOfJointsAndPose) {
    // The cases bracket a tolerance of 1 mm and 1 degree. With the angle a at 180 the angles are
    // skipped, yet the position is still compared: 5 mm off gives -3.
    const struct {
        const char *name;
        float dx, da;
        float aGiven;  // 0 keeps the computed angle
        int result;
    } cases[] = {
        {"agrees", 0, 0, 0, 0},
        {"x within 1 mm", 0.999f, 0, 0, 0},
        {"x off by 1.01 mm", 1.01f, 0, 0, -3},
        {"a off by 1.01 degrees", 0, 1.01f, 0, -3},
        {"a at 180, angles not compared", 0, 0, 180, 0},
        {"a at 180 does not excuse the position", 5, 0, 180, -3},
    };
    for (const auto &c : cases) {
        jmcMqClear();
        // Refused cases precede accepted ones, and a leftover error word would make the accepted
        // ones fail.
        mcb.cmdPointError = kxCtlCmdPointOK;
        ROBPOS p = nearStart(5);
        p.a1 += c.dx;
        p.a4 += c.da;
        if (c.aGiven != 0) p.a4 = c.aGiven;
        EXPECT_EQ(lin(p), c.result) << c.name;
        EXPECT_EQ(mcb.cmdPointError, c.result == 0 ? kxCtlCmdPointOK : kxCtlLinCmdPointError) << c.name;
        EXPECT_EQ(jmcMqLength(), c.result == 0 ? 1 : 0) << c.name;
    }
}

TEST_F(MoveBuilderTest, RealAndSimulatedMovesShareTheSimulationQueue) {
    // The first argument of `jmcLin` selects the queue: 1 empties the simulation queue and adds
    // the move, 2 appends to it, 0 queues a real move. The lengths therefore go 1, 2, 1, 2 and
    // then 0.
    ASSERT_EQ(lin(nearStart(1), 1), 0);
    ASSERT_EQ(lin(nearStart(2), 2), 0);
    EXPECT_EQ(jmcSimqLength(), 2);
    EXPECT_EQ(jmcMqLength(), 0);
    ASSERT_EQ(lin(nearStart(3), 1), 0);  // a new simulation starts afresh
    EXPECT_EQ(jmcSimqLength(), 1);

    // An error word left from an earlier command neither blocks an appended simulation move nor
    // survives it.
    mcb.cmdPointError = kxCtlLinCmdPointError;
    ASSERT_EQ(lin(nearStart(4), 2), 0);
    EXPECT_EQ(mcb.cmdPointError, kxCtlCmdPointOK);
    EXPECT_EQ(jmcSimqLength(), 2);

    ASSERT_EQ(lin(nearStart(5), 0), 0);  // a real move discards the simulation
    EXPECT_EQ(jmcSimqLength(), 0);
    EXPECT_EQ(jmcMqLength(), 1);
}

TEST_F(MoveBuilderTest, ManualCartesianMoveRefusedFromAWristSingularity) {
    mcb.mode = 1;
    // The check looks at the present joint 5 in `mpb.j6`, not at the target, whose wrist is that
    // of `kStart`. The refusal shows in `strangePos` and leaves the error word alone; a joint move
    // to the same target is accepted.
    mpb.j6.v[4] = 0.005;
    const ROBPOS target = nearStart(5);
    EXPECT_EQ(lin(target), -2);
    EXPECT_EQ(mpb.strangePos, 1);
    EXPECT_EQ(jmcArc(0, nearStart(2), kNoAxes, target, kNoAxes, kFull, kNoOverride, 0, 0), -2);
    EXPECT_EQ(mcb.cmdPointError, kxCtlCmdPointOK);
    EXPECT_EQ(jmcPtp(0, 1, target, kNoAxes, kFull, kNoOverride, 0, 0), 0);
}

TEST_F(MoveBuilderTest, ArcChecksItsPointsWorkPiecesAndConfigurations) {
    const ROBPOS middle = nearStart(5);
    const ROBPOS target = nearStart(10);
    ASSERT_EQ(jmcArc(0, middle, kNoAxes, target, kNoAxes, kFull, kNoOverride, 3, 0), 0);
    const MOTION_REQUEST mr = takeQueued();
    EXPECT_EQ(mr.interMode, CARTESIANARC);
    EXPECT_DOUBLE_EQ(mr.arcOpt.nbCircle, 0);
    EXPECT_DOUBLE_EQ(mr.blendR, 3);
    EXPECT_NEAR(mr.middlePos.p.x, middle.a1, 1e-4);
    EXPECT_NEAR(mr.goalPos.p.x, target.a1, 1e-4);

    ROBPOS otherWp = target;
    // Joints and pose stay those of the accepted target, so the differing work piece number is the
    // only reason for the refusal.
    otherWp.workPieceNum = 1;
    EXPECT_EQ(jmcArc(0, middle, kNoAxes, otherWp, kNoAxes, kFull, kNoOverride, 0, 0), -3);
    EXPECT_EQ(mcb.cmdPointError, kxCtlArcMiddlePointError);

    // Wrist flipped: same pose, another configuration.
    double flip[6];
    for (int i = 0; i < 6; i++) flip[i] = kStart[i];
    flip[0] += 10;
    flip[3] += 180;
    flip[4] = -flip[4];
    flip[5] += 180;
    const ROBPOS flipped = pointAt(flip);
    // The previous refusal left the very word expected next, so without this reset the check below
    // could pass on the old value.
    mcb.cmdPointError = kxCtlCmdPointOK;
    EXPECT_EQ(jmcArc(0, middle, kNoAxes, flipped, kNoAxes, kFull, kNoOverride, 0, 0), -3);
    EXPECT_EQ(mcb.cmdPointError, kxCtlArcMiddlePointError);

    ROBPOS wrong = target;
    // Shifting the pose by 20 makes the target contradict its own joints. That yields -4 and its
    // own error word, unlike the mismatches between the points above.
    wrong.a2 += 20;
    mcb.cmdPointError = kxCtlCmdPointOK;
    EXPECT_EQ(jmcArc(0, middle, kNoAxes, wrong, kNoAxes, kFull, kNoOverride, 0, 0), -4);
    EXPECT_EQ(mcb.cmdPointError, kxCtlArcCmdPointError);
}

TEST_F(MoveBuilderTest, NewSpiralWithoutAPathIsRefusedBeforeAnythingIsQueued) {
    jmcMqClear();
    // IO commands are stamped with this counter and wait for the motion of that number. A refused
    // spiral that advanced it would leave later outputs waiting for a move that was never queued.
    const int counted = mcb.softPLCIOControl.motionCmdNum;
    // Not a number is in the list because it fails every ordered comparison, so a plain test for
    // `turns <= 0` would let it through.
    for (double turns : {-1.0, -0.5, 0.0, (double)NAN}) {
        const NEWSPIRAL_PARA para = {turns, 0, 10, 20, 30, 1};
        EXPECT_EQ(-4, jmcNewSpiral(nearStart(0), kNoAxes, kFull, kNoOverride, para, 3)) << turns;
    }
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_EQ(counted, mcb.softPLCIOControl.motionCmdNum);
    const NEWSPIRAL_PARA para = {2, 0, 10, 20, 30, 1};
    EXPECT_EQ(0, jmcNewSpiral(nearStart(0), kNoAxes, kFull, kNoOverride, para, 3));
    EXPECT_EQ(1, jmcMqLength());
}

TEST_F(MoveBuilderTest, CircleIgnoresItsThirdPoseSpiralChecksIt) {
    ROBPOS nonsense = {};
    // The joints are all zero and the pose is far away, so any check of this point must fail. The
    // circle accepts it, and the spiral answers -5.
    nonsense.a1 = 1e6;
    ASSERT_EQ(jmcCircle(nearStart(5), kNoAxes, nearStart(10), kNoAxes, nonsense, kNoAxes, kFull, kNoOverride, 0),
              0);
    const MOTION_REQUEST mr = takeQueued();
    EXPECT_EQ(mr.interMode, CARTESIANCIRCLE);
    EXPECT_DOUBLE_EQ(mr.arcOpt.nbCircle, 1);

    const SPIRAL_PARA spiral = {3, 1, 2, 4, 10, 20};
    EXPECT_EQ(jmcSpiral(nearStart(5), kNoAxes, nearStart(10), kNoAxes, nonsense, kNoAxes, kFull, kNoOverride,
                        spiral, 0),
              -5);
    EXPECT_EQ(mcb.cmdPointError, kxCtlCircleMiddleP3Error);
    jmcMqClear();
    ASSERT_EQ(jmcSpiral(nearStart(5), kNoAxes, nearStart(10), kNoAxes, nearStart(15), kNoAxes, kFull,
                        kNoOverride, spiral, 0),
              0);
    const MOTION_REQUEST sp = takeQueued();
    EXPECT_EQ(sp.interMode, CARTESIANSPIRAL);
    EXPECT_DOUBLE_EQ(sp.arcOpt.nbCircle, 3);
    EXPECT_EQ(sp.arcOpt.fTilt, 1);
    EXPECT_DOUBLE_EQ(sp.arcOpt.rz, 4);
    EXPECT_DOUBLE_EQ(sp.arcOpt.helixAddon, 20);
}

TEST_F(MoveBuilderTest, ReducedSpeedCapsTheLinearSpeed) {
    // The cap of 250 on a default of 1000 scales the rotation by the same ratio, while the
    // acceleration keeps its default.
    mcb.safetyPara.velReduceEnable = 1;
    mcb.safetyPara.velReduceStrategy = 1;
    mcb.safetyPara.velReduceValue = 250;
    ASSERT_EQ(lin(nearStart(5)), 0);
    const MOTION_REQUEST mr = takeQueued();
    EXPECT_FLOAT_EQ(mr.transVel, 250);
    EXPECT_FLOAT_EQ(mr.rotVel, 45);  // 180 x 250 / 1000
    EXPECT_FLOAT_EQ(mr.transAccel, 10000);
}

TEST_F(MoveBuilderTest, WireSearchPointsAreRecordedWithinTheTable) {
    WIRESEARCH_CONTROL &search = mcb.weldControl.wireSearchControl;
    search.wireSearchStart = 1;
    search.searchPointNum = 5;
    const ROBPOS p = nearStart(5);
    ASSERT_EQ(lin(p, 0, kFull, 1), 0);
    EXPECT_FLOAT_EQ(search.startPos[5].x, p.a1);
    EXPECT_EQ(takeQueued().wireSearchFlag, 1);

    // `searchPointNum` is the index written in `startPos`, so this value lies one past the last
    // entry. The comparison of the whole structure shows that the refused call wrote nothing, and
    // the refusal comes even with the search flag at 0.
    search.searchPointNum = MAXSEARCHPOINT;
    const WIRESEARCH_CONTROL before = search;
    EXPECT_EQ(lin(p, 0, kFull, 0), -5);
    EXPECT_EQ(std::memcmp(&before, &search, sizeof before), 0);
    EXPECT_EQ(jmcMqLength(), 0);  // nothing queued after the refusal
}

TEST_F(MoveBuilderTest, PostureCodesToConfiguration) {
    // Code 4 sets a bit and 3 leaves it clear: shoulder counts 1, elbow 2, wrist 4, so {4, 3, 4}
    // gives 1 + 4 = 5. Three codes of 2 give -1, and sets containing 0 or 1 fall back to this
    // current configuration, 6.
    mpb.configStatus = 6;
    const struct {
        uint8_t s, e, w;
        int config;
    } cases[] = {{3, 3, 3, 0}, {4, 3, 3, 1}, {4, 4, 3, 3}, {4, 3, 4, 5},
                 {4, 4, 4, 7}, {2, 2, 2, -1}, {0, 0, 0, 6}, {1, 3, 3, 6}};
    for (const auto &c : cases) {
        int config = 99;
        EXPECT_EQ(jmcShoulderElbowWristToConfig(c.s, c.e, c.w, &config), 0);
        EXPECT_EQ(config, c.config) << int(c.s) << int(c.e) << int(c.w);
    }
    // The way back splits 6 into its bits, 0 + 2 + 4. The 9s make an output that was not written
    // visible.
    uint8_t config = 0, s = 9, e = 9, w = 9;
    jmcGetRobotConfig_Siemens(&config, &s, &e, &w);
    EXPECT_EQ(config, 6);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(w, 1);
}

}  // namespace
