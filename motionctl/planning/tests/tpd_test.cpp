// Recorded-trajectory playback: the request builder's speeds, buffers and
// refusals, and the per-cycle samples with their checks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

using kintest::kStart;

// Plays one ten-sample recording, in which joint 1 alone moves, through the request builder and
// the per-cycle samplers. The builder gets rec itself, while the samplers read the copy that
// play() puts in mpb.TPDPos and advance tpdControl.cmdPointNum as they take samples. The queue,
// mcb, mpb and tpdControl are globals that outlive a test, so SetUp must bring them to a known
// state first. Expected joint values follow from the spacing of 0.5 between samples.
class PlaybackTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        jmcMqInit();
        mcb.mode = 0;
        mcb.speedScaleAuto = 1.0f;
        mpb.defaultVelRatio = 20;
        mpb.minVelRatio = 0;
        mpb.sampleTime = 0.001f;
        std::memset(&tpdControl, 0, sizeof tpdControl);
        rec.reset(new TPD());
        rec->num = 10;
        // With sampleTime 0.001 an interval of 4 is four cycles per sample at the recorded pace.
        rec->timeInterval = 4;
        rec->ptype = 1;
        for (int s = 0; s < rec->num; s++) rec->tpdpos[s] = sampleAt(s * 0.5);
    }

    // A sample whose pose agrees with its joints: joint 1 at kStart + d.
    static TPDPOS sampleAt(double d) {
        // The pose comes from forward kinematics of the same joints because the sampler compares
        // the two and refuses a sample that disagrees.
        double j[6];
        for (int i = 0; i < 6; i++) j[i] = kStart[i];
        j[0] += d;
        ROBCARTPOS c = {};
        jointTrsfToToolCartTCF_RT(0, j, &c);
        TPDPOS s = {};
        s.j1 = j[0], s.j2 = j[1], s.j3 = j[2], s.j4 = j[3], s.j5 = j[4], s.j6 = j[5];
        s.x = c.x, s.y = c.y, s.z = c.z, s.a = c.a, s.b = c.b, s.c = c.c;
        return s;
    }

    // The recording becomes the running playback.
    void play(float ovl, int blend = 0) {
        // Here ovl is the finished factor, 0.5 for half speed, not the percentage that jmcMoveTPD
        // takes.
        rec->ovl = ovl;
        rec->blend = blend;
        tpdCopyRecording(&mpb.TPDPos, rec.get());
        tpdControl.cmdPointNum = 0;
    }

    std::unique_ptr<TPD> rec;
};

TEST_F(PlaybackTest, SpeedFactorCapsAtTwiceAndBuffersAlternate) {
    // A request for 250 expects 1.0, not 2.0: above 200 the recording plays at its own pace.
    const struct {
        float ovl;
        float played;
    } cases[] = {{50, 0.5f}, {100, 1.0f}, {150, 1.5f}, {200, 2.0f}, {250, 1.0f}};
    for (const auto &c : cases) {
        jmcMqInit();
        ASSERT_EQ(jmcMoveTPD(rec.get(), c.ovl, 3), 0) << c.ovl;
        EXPECT_FLOAT_EQ(rec->ovl, c.played) << c.ovl;
    }
    jmcMqInit();
    // The five requests above were counted too. The count restarts here but the buffer toggle does
    // not, so the buffers are compared with one another and no particular one is expected first.
    tpdControl.TPDMRNum = 0;
    TPD *used[3];
    for (TPD *&u : used) {
        ASSERT_EQ(jmcMoveTPD(rec.get(), 100, 3), 0);
        MOTION_REQUEST mr;
        jmcMqGetAtHead(&mr);
        EXPECT_EQ(mr.mrType, TPDCmd);
        EXPECT_EQ(mr.interMode, JOINT);
        u = mr.nextTPD;
    }
    // The toggle carried on from the five requests above: buffers alternate.
    EXPECT_NE(used[0], used[1]);
    EXPECT_EQ(used[0], used[2]);
    EXPECT_TRUE(used[0] == &tpdControl.TPDTarget || used[0] == &tpdControl.TPDTargetNext);
    int n = 0;
    jmcGetTPDCmdNum(&n);
    EXPECT_EQ(n, 3);
    jmcSetTPDCmdNum(0);
    jmcGetTPDCmdNum(&n);
    EXPECT_EQ(n, 0);
}

TEST_F(PlaybackTest, UnplayableRecordingsAreRefusedBeforeAnythingIsWritten) {
    const struct {
        int interval;
        float ovl;
        float minRatio;
    } cases[] = {{0, 100, 0}, {-3, 100, 0}, {4, 0, 0}, {4, -20, 0}};
    for (const auto &c : cases) {
        // A default ratio of 0 leaves the negative override no usable speed to fall back on.
        mpb.defaultVelRatio = c.ovl < 0 ? 0 : 20;
        rec->timeInterval = c.interval;
        // The 7 is a marker: it survives only if the refusal comes before the factor is stored.
        rec->ovl = 7;
        tpdControl.TPDMRNum = 0;
        EXPECT_EQ(jmcMoveTPD(rec.get(), c.ovl, 1), -1);
        EXPECT_EQ(rec->ovl, 7);
        EXPECT_EQ(tpdControl.TPDMRNum, 0);
        EXPECT_EQ(jmcMqLength(), 0);
    }
}

// Slower than recorded the set-point goes straight from each sample to the
// next between their cycles; at the recorded pace or faster it holds each.
TEST_F(PlaybackTest, SamplesAreTakenEveryIntervalOverSpeed) {
    const struct {
        float ovl;
        int every;
        bool straight;
    } cases[] = {{0.5f, 8, true}, {1.0f, 4, false}, {2.0f, 2, false}};
    for (const auto &c : cases) {
        play(c.ovl);
        int taken = 0;
        // Interval over factor gives the cycles per sample: 4 / 0.5 = 8, 4 / 2 = 2. Ten samples
        // therefore fill 10 * every cycles.
        for (int num = 0; num < 10 * c.every; num++) {
            const int before = tpdControl.cmdPointNum;
            ASSERT_EQ(tpdComputePos_joint(num), 0);
            if (tpdControl.cmdPointNum != before) {
                EXPECT_EQ(num % c.every, 0);
                EXPECT_NEAR(mpb.jC.v[0], kStart[0] + before * 0.5, 1e-4);
                taken++;
            } else {
                const int sent = before - 1;
                // At factor 0.5 and cycle 10, sample 1 was taken last, share is 2 / 8 and joint 1
                // is due at kStart + 1.25 * 0.5 = kStart + 0.625. The last sample has no successor
                // and is held.
                const double share = sent + 1 < rec->num && c.straight ? (double)(num % c.every) / c.every : 0;
                EXPECT_NEAR(mpb.jC.v[0], kStart[0] + (sent + share) * 0.5, 1e-4) << c.ovl << " at " << num;
            }
        }
        EXPECT_EQ(taken, 10) << c.ovl;
    }
}

TEST_F(PlaybackTest, SampleChecksTheAngleWrapAndTheJointLimits) {
    play(1.0f);
    const TPDPOS good = rec->tpdpos[0];
    const struct {
        float da;  // change of the sample's a
        bool wrapTo179;  // the sample's a set to +-179.5 against the computed one
        int result;
    } cases[] = {{0.9f, false, 0}, {2.0f, false, -1}, {0, true, 0}};
    for (const auto &c : cases) {
        TPDPOS s = good;
        s.a += c.da;
        // The angle is moved across the +-180 seam: 179.9 against -179.5 differs by 0.6 around the
        // circle, though plain subtraction gives 359.4.
        if (c.wrapTo179) s.a = s.a > 0 ? -179.5f : 179.5f;
        mpb.TPDPos.tpdpos[0] = s;
        tpdControl.cmdPointNum = 0;
        mcb.cmdPointError = kxCtlCmdPointOK;
        mpb.jCLast.v[0] = -1;
        EXPECT_EQ(tpdComputePos_joint(0), c.result) << c.da;
        if (c.result == -1) {
            EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlTPDCmdPointError);
            EXPECT_EQ(mpb.jC.v[0], -1);  // rolled back to the last command
        }
    }
    // A joint exactly on its limit is allowed; one 0.001 beyond it is refused.
    for (double limit : {kStart[0], kStart[0] - 0.001}) {
        // The loop above replaced sample 0 in the running copy, so it is copied afresh from rec.
        play(1.0f);
        jlc.jmax[0] = limit;
        mcb.cmdPointError = kxCtlCmdPointOK;
        const int r = tpdComputePos_joint(0);
        EXPECT_EQ(r, limit == kStart[0] ? 0 : -1) << limit;
        if (r == -1) { EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlTpdCmdOver); }
    }
}

TEST_F(PlaybackTest, CartesianPlaybackSendsTheRecordedPoseAsFlange) {
    play(1.0f);
    rec->ptype = 0;
    ASSERT_EQ(tpdComputePos_cart(0), 0);
    const TRSF f = kintest::flangeOf(mpb.jC.v);
    EXPECT_TRUE(kintest::sameTrsf(mpb.tC, f, 1e-3));
    // Between samples the pose holds.
    const TRSF held = mpb.tC;
    ASSERT_EQ(tpdComputePos_cart(1), 0);
    EXPECT_TRUE(kintest::sameTrsf(mpb.tC, held, 0));
}

TEST_F(PlaybackTest, SmoothedPlaybackFollowsTheCurveToTheLastFittedSample) {
    play(1.0f, 1);
    for (int i = 0; i < 6; i++) {
        double pts[1] = {mpb.TPDPos.tpdpos[0].j1};
        const float j[6] = {rec->tpdpos[0].j1, rec->tpdpos[0].j2, rec->tpdpos[0].j3,
                            rec->tpdpos[0].j4, rec->tpdpos[0].j5, rec->tpdpos[0].j6};
        pts[0] = j[i];
        bSplineCurve[i].m = 1;
        // A fit through one point gives a constant curve, so cycles 0, 20 and 40 must all yield
        // sample 0.
        bSplineFitting(pts, 1, bSplineCurve[i].u, bSplineCurve[i].controlPoint);
    }
    mpb.ci.sigma = 40;
    for (int num : {0, 20, 40}) {
        ASSERT_EQ(tpdComputePos_joint(num), 0);
        EXPECT_NEAR(mpb.jC.v[0], rec->tpdpos[0].j1, 1e-6);
    }
}

}  // namespace
