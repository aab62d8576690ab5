// Spline builders and setters: targets and refusals of the spline points,
// the new-spline path switch, the joint-spline set with its speed change and
// force set-points, the nearest-point search and the spiral overlay switch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

using kintest::kStart;

const DYNAMIC kFull = {100, 100, 100, 100, 100, 100};
const SPEED_ACC_SCALE kNoOverride = {100, 100};

// Shared base of the spline tests. One test calls SetUp again between its cases, so everything a
// case may disturb in the globals or the queue has to be restored there.
class SplineBuilderTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        jmcMqInit();
        mcb.mode = 0;
        mcb.speedScaleAuto = 1.0f;
        mpb.defaultVelRatio = 20;
        mpb.minVelRatio = 1;
        mpb.defaultAccRatio = 20;
        mpb.minAccRatio = 1;
        mpb.defaultTransVel = 1000;
        mpb.defaultRotVel = 180;
        mpb.defaultTransAccel = 10000;
        mpb.defaultRotAccel = 1800;
        mpb.sampleTime = 0.001f;
        for (int i = 0; i < 6; i++) mpb.defaultJointAccel.v[i] = 720;
    }

    // Builds a target whose Cartesian pose is computed from its own joints, with tool 0 and work
    // piece 0, so it passes the agreement check of the builders. The offsets are degrees added to
    // joints 1 and 2 of kStart.
    static ROBPOS pointAt(double dj1, double dj2 = 0) {
        double j[6];
        for (int i = 0; i < 6; i++) j[i] = kStart[i];
        j[0] += dj1;
        j[1] += dj2;
        ROBPOS p = {};
        p.j1 = j[0], p.j2 = j[1], p.j3 = j[2], p.j4 = j[3], p.j5 = j[4], p.j6 = j[5];
        ROBCARTPOS c = {};
        jointTrsfToToolCartTCF_ToolWorkPiece(0, j, 0, 0, mpb.rpyRef, &c);
        p.a1 = c.x, p.a2 = c.y, p.a3 = c.z, p.a4 = c.a, p.a5 = c.b, p.a6 = c.c;
        return p;
    }

    // Takes the request off the queue, so each build in a test is followed by its own call.
    static MOTION_REQUEST taken() {
        MOTION_REQUEST mr;
        std::memset(&mr, 0, sizeof mr);
        jmcMqGetAtHead(&mr);
        return mr;
    }
};

TEST_F(SplineBuilderTest, PointsQueueSplineRequestsWithTheirModes) {
    ASSERT_EQ(jmcSPtp(pointAt(5), kFull, kNoOverride, 11, 4), 0);
    MOTION_REQUEST mr = taken();
    EXPECT_EQ(mr.mrType, SplineCmd);
    EXPECT_EQ(mr.interMode, SPTP);
    EXPECT_EQ(mr.discretePNum, 4);
    EXPECT_NEAR(mr.jointPos.v[0], kStart[0] + 5, 1e-4);
    EXPECT_NEAR(mr.jointVel.v[0], 180, 1e-4);

    ASSERT_EQ(jmcSLin(pointAt(6), kFull, kNoOverride, 12), 0);
    mr = taken();
    EXPECT_EQ(mr.interMode, SLIN);
    EXPECT_NEAR(mr.transVel, 1000, 1e-3);

    ASSERT_EQ(jmcNewSplinePoint(pointAt(7), kFull, kNoOverride, 15, 1, 13), 0);
    mr = taken();
    EXPECT_EQ(mr.interMode, NEWSPLINE);
    EXPECT_EQ(mr.blendR, 15);
    EXPECT_EQ(mr.nSplineLastFlag, 1);

    ASSERT_EQ(jmcSArc(pointAt(8, 3), pointAt(10), kFull, kNoOverride, 14), 0);
    mr = taken();
    EXPECT_EQ(mr.interMode, SARC);
    // The arc takes a middle point and an end point; the request's joint target is the end point,
    // 10 degrees from the start and not 8.
    EXPECT_NEAR(mr.jointPos.v[0], kStart[0] + 10, 1e-4);
}

TEST_F(SplineBuilderTest, RefusalsCarryTheirCodesAndLine) {
    // The same return value means different things in different builders: -4 is active welding for
    // SPTP and a bad end point for SARC. Each case therefore states the error code as well.
    struct Case {
        const char *name;
        int (*call)();
        int result;
        uint32_t code;
    };
    // The cases are lambdas without captures, so the points they use must have static storage.
    // Assigning them in separate statements recomputes them whenever the test runs again in the
    // same process.
    static ROBPOS bad;
    bad = pointAt(5);
    bad.a1 += 3;
    static ROBPOS at180;
    at180 = pointAt(5);
    at180.a1 += 3;
    // Carries the same offset of 3 as the refused point, so it passes because of the angle alone.
    at180.a5 = 180;
    static ROBPOS otherWp;
    otherWp = pointAt(8, 3);
    // The pose and joints stay consistent, which leaves the differing work piece as the reason for
    // the refusal of the arc.
    otherWp.workPieceNum = 1;
    const Case cases[] = {
        {"SPTP mismatch", [] { return jmcSPtp(bad, kFull, kNoOverride, 21, 0); }, -3, kxCtlPtpCmdPointError},
        {"SPTP a5 at 180 passes", [] { return jmcSPtp(at180, kFull, kNoOverride, 21, 0); }, 0, kxCtlCmdPointOK},
        {"SPTP joint at its limit",
         [] {
             ROBPOS p = pointAt(0);
             // The limit is set to exactly the target's joint angle, so a joint on its limit
             // already counts as over it.
             jlc.jmax[0] = p.j1;
             return jmcSPtp(p, kFull, kNoOverride, 21, 0);
         },
         -2, kxCtlPtpCmdOver},
        {"SPTP while welding",
         [] {
             // The target is a valid one, so the refusal comes from the active arc.
             mcb.weldControl.arcStart = 1;
             return jmcSPtp(pointAt(1), kFull, kNoOverride, 21, 0);
         },
         -4, kxCtlWeldCmdError},
        {"SLIN mismatch", [] { return jmcSLin(bad, kFull, kNoOverride, 21); }, -3, kxCtlLinCmdPointError},
        {"new-spline mismatch", [] { return jmcNewSplinePoint(bad, kFull, kNoOverride, 0, 0, 21); }, -3,
         kxCtlNSplineCmdPointError},
        {"SARC work pieces differ", [] { return jmcSArc(otherWp, pointAt(10), kFull, kNoOverride, 21); }, -3,
         kxCtlArcMiddlePointError},
        {"SARC end mismatch", [] { return jmcSArc(pointAt(8, 3), bad, kFull, kNoOverride, 21); }, -4,
         kxCtlArcCmdPointError},
    };
    for (const Case &c : cases) {
        // Earlier cases change a joint limit or switch welding on, and accepted ones fill the
        // queue. Without a fresh set-up these would decide the results of the cases after them.
        SetUp();
        mpb.currentLine = 0;
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(mcb.cmdPointError, c.code) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(jmcMqLength(), 0) << c.name;
            // A refused call still records its line, so the error can be traced to the program
            // line that caused it.
            EXPECT_EQ(mpb.currentLine, 21) << c.name;
        }
    }
    // In manual mode a Cartesian spline point is not checked against its joints.
    mcb.mode = 1;
    mcb.speedScaleManual = 1.0f;
    EXPECT_EQ(jmcSLin(bad, kFull, kNoOverride, 21), 0);
}

TEST_F(SplineBuilderTest, NewSplineSwitchChecksItsArguments) {
    const struct {
        uint8_t status, type;
        // Starting needs an average time of at least 10, so 9 is refused, while the end call is
        // accepted with 0. The path types are 0 to 2.
        int averageTime, result;
    } cases[] = {{1, 0, 10, 0}, {1, 1, 10, 0}, {1, 2, 50, 0}, {1, 0, 9, -1}, {0, 0, 0, 0}, {2, 0, 10, -1}, {1, 3, 10, -1}};
    for (const auto &c : cases) {
        // Neither a start nor an end value, so it shows whether a refused call touched the switch.
        mcb.splineControl = 7;
        EXPECT_EQ(jmcNewSplineStartEnd(c.status, c.type, c.averageTime, 5), c.result);
        if (c.result == 0) {
            EXPECT_EQ(mcb.splineControl, c.status);
            EXPECT_EQ(mcb.nsplineType, c.type);
            EXPECT_EQ(mcb.nsplineAverageTime, c.averageTime);
        } else {
            EXPECT_EQ(mcb.splineControl, 7);
        }
    }
}

// Adds a recorded joint set to the spline fixture. The tests load it with jmcLoadJSplinePoint
// first, since playback, speed change and nearest-point search all work on the loaded set in
// mpb.jSplinePPara.
class JointSplineSetTest : public SplineBuilderTest {
protected:
    void SetUp() override {
        SplineBuilderTest::SetUp();
        buffer.assign(MAXJSPLINEPOINT, NSPLINEPOS{});
        for (int i = 0; i < MAXJSPLINEPOINT; i++) {
            NSPLINEPOS &p = buffer[i];
            // A steady rise of 0.01 degrees per point with a zigzag of 0.05 on top. A mean over
            // nine points cuts the zigzag to 0.05 / 9, about 0.006, so smoothed and raw points
            // differ far beyond the tolerance of 1e-4.
            p.j1 = (float)(kStart[0] + 0.01 * i + (i % 2 ? 0.05 : -0.05));
            p.j2 = (float)kStart[1], p.j3 = (float)kStart[2], p.j4 = (float)kStart[3];
            p.j5 = (float)kStart[4], p.j6 = (float)kStart[5];
            p.toolNum = 0;
            // The recorded pose of the joints: the fit times the set by it.
            const double j[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
            ROBCARTPOS c = {};
            jointTrsfToToolCartTCF_RT(0, j, &c);
            p.a1 = (float)c.x, p.a2 = (float)c.y, p.a3 = (float)c.z;
            p.a4 = (float)c.a, p.a5 = (float)c.b, p.a6 = (float)c.c;
        }
    }
    std::vector<NSPLINEPOS> buffer;
};

TEST_F(JointSplineSetTest, LoadSmoothsInnerPointsAndChecksItsArguments) {
    const struct {
        int num, blend, result;
    } cases[] = {{0, 0, -1}, {50001, 0, -1}, {100, 2, -1}, {8, 0, 0}, {100, 1, 0}};
    for (const auto &c : cases) {
        // An impossible count, so that a load refused for its arguments can be seen to leave the
        // stored set's count alone.
        mpb.jSplinePPara.pointNum = -5;
        EXPECT_EQ(jmcLoadJSplinePoint(buffer.data(), kFull, kNoOverride, c.num, c.blend, 3), c.result) << c.num;
        if (c.result != 0) {
            EXPECT_EQ(mpb.jSplinePPara.pointNum, -5);
            continue;
        }
        EXPECT_EQ(mpb.jSplinePPara.pointNum, c.num);
        const NSPLINEPOS *p = mpb.jSplinePPara.pointOrigin;
        for (int i = 0; i < c.num; i++) {
            // The mean needs four neighbours on both sides, so the first and last four points stay
            // as recorded. With 100 points indices 4 to 95 are smoothed; with 8 points none are.
            const bool smoothed = i > 3 && i < c.num - 4;
            double mean = 0;
            // Testing smoothed in the loop condition keeps the sum from reading outside the buffer
            // at the ends, where k would start below 0.
            for (int k = i - 4; smoothed && k <= i + 4; k++) mean += buffer[k].j1 / 9.0;
            EXPECT_NEAR(p[i].j1, smoothed ? mean : buffer[i].j1, 1e-4) << "point " << i << " of " << c.num;
        }
        EXPECT_NEAR(mpb.jSplinePPara.curNSP[0].vmax, 180, 1e-4);
    }
}

// A recorded set whose first points repeat (the arm at rest before it
// moves) gives zero-length segments, which the fit of blend mode 0 refuses:
// the load must say so and leave nothing to play.
TEST_F(JointSplineSetTest, RefusedFitFailsTheLoadAndThePlayback) {
    // restPoints copies of the start, then a steady joint-1 motion.
    auto recorded = [](int restPoints) {
        std::vector<NSPLINEPOS> set(MAXJSPLINEPOINT, NSPLINEPOS{});
        for (int i = 0; i < 200; i++) {
            // With 20 rest points, indices 0 to 19 are identical and index 20 is the first to
            // move, by 0.05 degrees. With 1 rest point index 1 already moves, so no two neighbours
            // coincide.
            const ROBPOS p = pointAt(i < restPoints ? 0 : 0.05 * (i - restPoints + 1));
            NSPLINEPOS &s = set[i];
            s.j1 = p.j1, s.j2 = p.j2, s.j3 = p.j3, s.j4 = p.j4, s.j5 = p.j5, s.j6 = p.j6;
            s.a1 = p.a1, s.a2 = p.a2, s.a3 = p.a3, s.a4 = p.a4, s.a5 = p.a5, s.a6 = p.a6;
        }
        return set;
    };
    std::vector<NSPLINEPOS> atRest = recorded(20);
    EXPECT_EQ(jmcLoadJSplinePoint(atRest.data(), kFull, kNoOverride, 200, 0, 7), -1);
    EXPECT_EQ(mpb.currentLine, 7);
    // Unlike a load refused for its arguments, one whose fit fails must not leave a playable set,
    // so the playback answers -2 as it does for an empty set.
    EXPECT_EQ(jmcMoveJSplinePoint(8), -2);
    EXPECT_EQ(jmcMqIsEmpty(), 1) << "a playback was queued";
    // The same motion without the rest at its start loads and plays.
    std::vector<NSPLINEPOS> moving = recorded(1);
    ASSERT_EQ(jmcLoadJSplinePoint(moving.data(), kFull, kNoOverride, 200, 0, 9), 0);
    EXPECT_EQ(mpb.jSplinePPara.pointNum, 200);
    EXPECT_EQ(jmcMoveJSplinePoint(10), 0);
    EXPECT_EQ(jmcMqIsEmpty(), 0);
}

TEST_F(JointSplineSetTest, SpeedChangeStatesFollowThePointsLeft) {
    ASSERT_EQ(jmcLoadJSplinePoint(buffer.data(), kFull, kNoOverride, 100, 0, 3), 0);
    // The new speed takes over at the point three ahead. From 96 that is index 99, the last of 100
    // points, and the flag becomes 1; from 97 it would be 100, past the end, so the flag becomes
    // 2. An override of 300 is still accepted, 0 is not.
    const struct {
        int cur;
        float ovl;
        int result;
        uint8_t flag;
    } cases[] = {{10, 50, 0, 1}, {96, 50, 0, 1}, {97, 50, 0, 2}, {98, 50, 0, 2},
                 {10, 300, 0, 1}, {10, 300.1f, -1, 0}, {10, 0, -1, 0}};
    for (const auto &c : cases) {
        // Cleared for each case so that a refused override shows as a flag still at 0.
        mpb.jSplinePSpeed.speedFlag = 0;
        mpb.curDiscretePNum = c.cur;
        EXPECT_EQ(jmcSetJSplinePointSpeed(c.ovl), c.result) << c.cur << " " << c.ovl;
        EXPECT_EQ(mpb.jSplinePSpeed.speedFlag, c.flag) << c.cur << " " << c.ovl;
        if (c.flag == 1) { EXPECT_NEAR(mpb.jSplinePSpeed.jointPosAfter[0], mpb.jSplinePPara.pointOrigin[c.cur + 3].j1, 1e-6); }
    }
    // A second request during the 0.3 s transition is ignored.
    mpb.jSplinePSpeed.speedFlag = 3;
    mpb.jSplinePSpeed.speedChangeTime = 0.3;
    mpb.jSplinePSpeed.ovlRecord = 50;
    // At 1 ms per cycle, count 299 is 0.299 s and still inside the transition, while 300 reaches
    // its end. The ignored request also returns 0, so the recorded override is what tells the two
    // apart.
    mpb.ci.c = 299;
    EXPECT_EQ(jmcSetJSplinePointSpeed(80), 0);
    EXPECT_EQ(mpb.jSplinePSpeed.ovlRecord, 50);
    mpb.ci.c = 300;
    EXPECT_EQ(jmcSetJSplinePointSpeed(80), 0);
    EXPECT_EQ(mpb.jSplinePSpeed.ovlRecord, 80);
    // A late change applies at the next load and is then cleared.
    mpb.jSplinePSpeed.speedFlag = 2;
    mpb.jSplinePSpeed.ovlRecord = 50;
    ASSERT_EQ(jmcLoadJSplinePoint(buffer.data(), kFull, kNoOverride, 100, 0, 3), 0);
    EXPECT_EQ(mpb.jSplinePSpeed.speedFlag, 0);
    // The override of 50 percent recorded above halves the full joint speed of 180.
    EXPECT_NEAR(mpb.jSplinePPara.jointVel.v[0], 90, 1e-3);
    EXPECT_EQ(jmcResetJSplinePSpeedFlag(), 0);
}

TEST_F(JointSplineSetTest, PlaybackRequestAimsAtTheLastPoint) {
    // A set without points must be refused, so the count is cleared before the first playback
    // request.
    mpb.jSplinePPara.pointNum = 0;
    EXPECT_EQ(jmcMoveJSplinePoint(3), -2);
    ASSERT_EQ(jmcLoadJSplinePoint(buffer.data(), kFull, kNoOverride, 100, 0, 3), 0);
    ASSERT_EQ(jmcMoveJSplinePoint(4), 0);
    // The playback request also publishes the size of the set in this global.
    EXPECT_EQ(jSplinePointNum, 100);
    const MOTION_REQUEST mr = taken();
    EXPECT_EQ(mr.mrType, SplineCmd);
    EXPECT_EQ(mr.interMode, JSPLINEPOINT);
    EXPECT_NEAR(mr.jointPos.v[0], mpb.jSplinePPara.pointOrigin[99].j1, 1e-6);
}

TEST_F(JointSplineSetTest, NearestPointSearchLooksFiftyPointsAhead) {
    ASSERT_EQ(jmcLoadJSplinePoint(buffer.data(), kFull, kNoOverride, 100, 0, 3), 0);
    // From 10 the target at 80 is out of reach, so the search settles for 59, the closest point it
    // looks at. From 95 the look-ahead would pass the end of the set, and the last point, 99, must
    // still be found.
    const struct {
        int cur, target, expected;
    } cases[] = {{0, 20, 20}, {10, 40, 40}, {10, 80, 59}, {95, 99, 99}};
    for (const auto &c : cases) {
        mpb.curDiscretePNum = c.cur;
        const NSPLINEPOS &p = mpb.jSplinePPara.pointOrigin[c.target];
        double j[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        int found = -1;
        jSplinePointCurNumJudge(j, &found);
        EXPECT_EQ(found, c.expected) << c.cur << " " << c.target;
    }
}

TEST_F(SplineBuilderTest, ForceSetPointsStayWithinTheirRange) {
    FORCESENSOR_DATA &f = mcb.forceControl.constForceValue;
    EXPECT_EQ(jmcSetJSplinePointForceAll(1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(jmcSetJSplinePointForceAll(1, 2, 1000.001, 4, 5, 6), -1);
    EXPECT_EQ(f.fz, 3);
    EXPECT_EQ(f.mz, 6);
    // Setters and fields are listed in the same order, so index i pairs a setter with the
    // component it must write.
    int (*const one[6])(double) = {jmcSetJSplinePointForceFx, jmcSetJSplinePointForceFy,
                                    jmcSetJSplinePointForceFz, jmcSetJSplinePointForceMx,
                                    jmcSetJSplinePointForceMy, jmcSetJSplinePointForceMz};
    double *field[6] = {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz};
    for (int i = 0; i < 6; i++) {
        // The limit itself is accepted. The value stays at -1000 after the refused 1000.5, which
        // shows that a refusal writes nothing.
        EXPECT_EQ(one[i](-1000), 0);
        EXPECT_EQ(*field[i], -1000);
        EXPECT_EQ(one[i](1000.5), -1);
        EXPECT_EQ(*field[i], -1000);
    }
}

TEST_F(SplineBuilderTest, SpiralOverlaySwitchClearsParametersAndStopOnStart) {
    const TrochoidParam para = {5, 2, 0, 10};
    // A pending stop that the start call has to clear.
    mcb.stopReq = 1;
    EXPECT_EQ(jmcHorizonSpiralStartEnd(1, para, 8), 0);
    EXPECT_EQ(mcb.stopReq, 0);
    EXPECT_EQ(mcb.horizonSpiralPara.radius, 5);
    // The end call is handed the same radius of 5, yet the stored parameters must become zero:
    // ending clears them and does not copy what it is given.
    EXPECT_EQ(jmcHorizonSpiralStartEnd(0, para, 9), 0);
    EXPECT_EQ(mcb.horizonSpiralCtl, 0);
    EXPECT_EQ(mcb.horizonSpiralPara.radius, 0);
    EXPECT_EQ(mcb.horizonSpiralPara.revPerSec, 0);
    EXPECT_EQ(jmcHorizonSpiralStartEnd(2, para, 9), -1);
}

}  // namespace
