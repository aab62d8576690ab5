// Momentum observer: thresholds by level, group, mode and speed override;
// the decision band; the reactions by strategy; the estimate's course, its
// restarts and the joint it judges; calls that judge no joint; non-finite
// residuals and estimates.

#include <gtest/gtest.h>

#include <math.h>

#include <limits>
#include <string>

#include "ecathal_types.h"
#include "forcectl/closedform/jmcforceblock.h"
#include "forcectl/closedform/jmcforceblock_testhooks.h"
#include "forcectl/forcesensor/tests/logged_root.h"
#include "forcectl/torque/tests/rated_torques.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const char *kLostLine = "momentum observer: estimate not finite";

class ObserverTest : public LoggedRootTest {
protected:
    double M[36], C[36], G[6], rr[6];

    void SetUp() override
    {
        LoggedRootTest::SetUp();
        memset(&mpb, 0, sizeof mpb);
        memset(&mcb, 0, sizeof mcb);
        memset(&how, 0, sizeof how);
        mpb.sysJntsNo = 6;
        mpb.state = TGEN_SERVICE;
        InstallDefaultRatedTorques();
        for (int i = 0; i < 6; ++i) {
            mpb.collisionLevel[i] = 5;
            mpb.defaultJointVel.v[i] = 180;
        }
        mcb.mode = 0;
        mcb.speedScaleAuto = 1.0f;
        mcb.speedScaleManual = 1.0f;
        mcb.collisionError = kxCtlCollisionOK;
        mcb.collisionPauseFlag = 1;
        memset(M, 0, sizeof M);
        memset(C, 0, sizeof C);
        memset(G, 0, sizeof G);
        for (double &x : rr) x = -777;
        kxmcMomentumObserverResetForTest();
    }
    void TearDown() override
    {
        kxmcMomentumObserverResetForTest();
        LoggedRootTest::TearDown();
    }
    int call(int joint) { return kxmcMomentumObserver(joint, nullptr, M, C, G, nullptr, rr); }
    // From a zero estimate at rest, the first residual of joint j is
    // -0.01 * G[j]: a residual of r.
    void residual(int j, double r) { G[j] = -100.0 * r; }
    int lostLines()
    {
        const std::string log = logText();
        int n = 0;
        for (size_t at = log.find(kLostLine); at != std::string::npos; at = log.find(kLostLine, at + 1)) {
            const size_t start = log.rfind('\n', at);
            EXPECT_NE(std::string::npos, log.substr(start == std::string::npos ? 0 : start, at).find("ERROR"));
            ++n;
        }
        return n;
    }
};

TEST_F(ObserverTest, Thresholds)
{
    const double scale03 = (double)(float)((0.3f * 10.0f) / 5.0f);
    const struct {
        int joint;
        float level;
        unsigned mode;
        float autoScale, manualScale;
        double limit;
        uint8_t changeAsked = 0;  // both modes' change flags
    } cases[] = {
        {0, 5, 0, 1.0f, 1.0f, 130.0},
        {1, 5, 0, 1.0f, 1.0f, 130.0},
        {2, 5, 0, 1.0f, 1.0f, 130.0},
        {3, 5, 0, 1.0f, 1.0f, 36.79999923706055},
        {5, 5, 0, 1.0f, 1.0f, 36.79999923706055},
        {4, 5, 0, 1.0f, 1.0f, 65.30000305175781},
        {0, 5, 0, 0.3f, 1.0f, 78.00000309944153},
        {0, 5, 1, 1.0f, 0.3f, 78.00000309944153},
        {4, 5, 0, 0.3f, 1.0f, (double)65.3f * scale03},
        // A tenth of the level exactly: the quotient, which is 1.
        {0, 5, 0, 0.5f, 1.0f, 130.0},
        {0, 1, 0, 1.0f, 1.0f, 25.0},
        {0, 1.9f, 0, 1.0f, 1.0f, 25.0},
        {0, 10, 0, 1.0f, 1.0f, 310.0},
        {0, 10.9f, 0, 1.0f, 1.0f, 310.0 * (double)(float)(10.0f / 10.9f)},
        {3, 0.5f, 0, 0.03f, 1.0f, 9.5 * (double)(float)((0.03f * 10.0f) / 0.5f)},
        // Outside the tables: 0 or less counts as 1, 11 or more as 10, for
        // the entry and the quotient; a level that is not a number as 1.
        {0, 0, 0, 1.0f, 1.0f, 25.0},
        {0, -3, 0, 0.05f, 1.0f, 25.0 * (double)(float)(0.05f * 10.0f)},
        {4, 11, 0, 1.0f, 1.0f, 152.5},
        {4, 100, 0, 0.3f, 1.0f, 152.5 * (double)(float)((0.3f * 10.0f) / 10.0f)},
        {1, (float)kNaN, 0, 1.0f, 1.0f, 25.0},
        // Neither automatic nor manual: no threshold.
        {0, 5, 2, 1.0f, 1.0f, 0.0},
        {4, 5, 7, 1.0f, 1.0f, 0.0},
        {0, 5, 2, 1.0f, 1.0f, 0.0, 1},
        // A change still being taken on the motion: the override asked.
        {0, 5, 0, 0.3f, 1.0f, 78.00000309944153, 1},
        {0, 5, 1, 1.0f, 0.3f, 78.00000309944153, 1},
        // An override above full speed (a hand-edited file) scales as full.
        {0, 5, 0, 1.5f, 0.3f, 130.0},
    };
    for (const auto &c : cases) {
        SetUp();
        mpb.collisionLevel[c.joint] = c.level;
        mcb.mode = c.mode;
        mcb.speedScaleAuto = c.autoScale;
        mcb.speedScaleManual = c.manualScale;
        mcb.speedAutoChangeFlag = mcb.speedManualChangeFlag = c.changeAsked;
        EXPECT_EQ(0, call(c.joint));
        EXPECT_EQ(c.limit, rr[c.joint]) << "joint " << c.joint << " level " << c.level << " mode " << c.mode
                                      << " change asked " << (int)c.changeAsked;
        EXPECT_EQ(c.limit, mpb.dualEncCollisionValue[c.joint]);
        EXPECT_EQ(1, mpb.jointCollisionMode[c.joint]);
        for (int j = 0; j < 6; ++j)
            if (j != c.joint) {
                EXPECT_EQ(-777, rr[j]);
                EXPECT_EQ(0, mpb.jointCollisionMode[j]);
            }
    }
}

TEST_F(ObserverTest, DecisionBandAndReactions)
{
    // Level 5, threshold 130: only more than 5.0 beyond it, on its own side.
    const struct {
        double r;
        bool declared;
    } band[] = {{135.0, false}, {-135.0, false}, {135.0001, true}, {-135.0001, true}, {0.0, false}};
    for (const auto &b : band) {
        SetUp();
        residual(0, b.r);
        call(0);
        EXPECT_EQ(b.r, mpb.momentumObserverValue[0]);
        EXPECT_EQ(b.declared ? (uint32_t)kxCtlJ1CollisionError : (uint32_t)kxCtlCollisionOK, mcb.collisionError)
            << b.r;
        EXPECT_EQ(130.0, rr[0]);
        EXPECT_EQ(rr[0], mpb.dualEncCollisionValue[0]);
    }
    // Strategy, planner state and jog against word and request.
    const struct {
        uint8_t strategy;
        int state;
        uint8_t jog;
        bool word, pause, stop;
    } reactions[] = {
        {0, TGEN_SERVICE, 0, true, true, false}, {0, TGEN_PAUSE, 0, true, false, false},
        {0, TGEN_SERVICE, 1, true, false, false}, {1, TGEN_SERVICE, 0, true, false, false},
        {2, TGEN_SERVICE, 0, true, false, true}, {2, TGEN_IDLE, 0, true, false, false},
        {2, TGEN_SERVICE, 10, true, false, false}, {3, TGEN_SERVICE, 0, false, false, false},
        {4, TGEN_SERVICE, 0, false, false, false}, {5, TGEN_SERVICE, 0, false, false, false},
    };
    for (const auto &c : reactions) {
        SetUp();
        mcb.collisionPauseFlag = c.strategy;
        mpb.state = c.state;
        mcb.jogControl.modeCTL = c.jog;
        residual(0, 200.0);
        call(0);
        EXPECT_EQ(c.word ? (uint32_t)kxCtlJ1CollisionError : (uint32_t)kxCtlCollisionOK, mcb.collisionError)
            << (int)c.strategy;
        EXPECT_EQ(c.pause ? 1 : 0, mcb.pauseReq) << (int)c.strategy;
        EXPECT_EQ(c.stop ? 1 : 0, mcb.stopReq) << (int)c.strategy;
        // Under every strategy the estimate starts again from zero.
        call(0);
        EXPECT_EQ(200.0, mpb.momentumObserverValue[0]) << (int)c.strategy;
    }
}

TEST_F(ObserverTest, WordOfEachJointAndOnlyTheJudgedOne)
{
    mcb.mode = 2;  // threshold 0: any residual beyond 5.0 declares
    for (int j = 0; j < 6; ++j) {
        SetUp();
        mcb.mode = 2;
        residual(j, -10.0);
        call(j);
        EXPECT_EQ((uint32_t)0x13000001 + (uint32_t)j, mcb.collisionError);
        EXPECT_EQ(0.0, rr[j]);
    }
    // A large residual on joint 3 while joint 1 is judged.
    SetUp();
    residual(2, 1.0e6);
    call(0);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_EQ(1.0e6, mpb.momentumObserverValue[2]);
    // A later collision overwrites the word; the modes stay marked.
    residual(2, 0);
    residual(4, 1.0e6);
    call(4);
    EXPECT_EQ((uint32_t)kxCtlJ5CollisionError, mcb.collisionError);
    EXPECT_EQ(1, mpb.jointCollisionMode[0]);
    EXPECT_EQ(1, mpb.jointCollisionMode[4]);
}

TEST_F(ObserverTest, CourseOfTheEstimate)
{
    // Zero torque balance and a constant momentum of 100 (M[0][0] 100, 1
    // degree per second): -0.01 * p * 0.99^n, one step per call whatever
    // joint is judged. A zero default speed makes the friction service see
    // an implausible speed and give zero friction.
    for (int i = 0; i < 6; ++i) mpb.defaultJointVel.v[i] = 0;
    M[0] = 100.0;
    mpb.j6vel.v[0] = 0.001;
    const double expected[3] = {-0.99, -0.9801, -0.970299};
    const int judged[3] = {0, 3, 5};
    for (int n = 0; n < 3; ++n) {
        call(judged[n]);
        EXPECT_NEAR(expected[n], mpb.momentumObserverValue[0], 1e-15) << n;
        for (int j = 1; j < 6; ++j) EXPECT_EQ(0.0, mpb.momentumObserverValue[j]);
    }
    // A call that judges no joint reads and writes nothing, and does not step.
    for (double &x : mpb.momentumObserverValue) x = 42.0;
    for (int bad : {-1, 6, 1000}) {
        EXPECT_EQ(0, kxmcMomentumObserver(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    for (double x : mpb.momentumObserverValue) EXPECT_EQ(42.0, x);
    call(0);
    EXPECT_NEAR(-0.99 * 0.99 * 0.99 * 0.99, mpb.momentumObserverValue[0], 1e-15);
}

TEST_F(ObserverTest, DriveTorqueAndCoriolisTerms)
{
    // Joint 1 of the default family has the 80 size: per mille of its
    // rated torque times 100 (single precision), times 1.6.
    how.currentFeedback[0] = 1000;
    how.currentFeedback[3] = -500;
    C[6 * 1 + 0] = 2.0;  // C * velocity in degrees per second
    mpb.j6vel.v[0] = 0.002;
    for (int i = 0; i < 6; ++i) mpb.defaultJointVel.v[i] = 0;
    call(0);
    const double t0 = (1000 * 0.001) * (double)(2.39f * 100.0f) * 1.6;
    const double t3 = (-500 * 0.001) * (double)(0.637f * 100.0f) * 1.6;
    EXPECT_DOUBLE_EQ(-0.01 * (0.0 - t0), mpb.momentumObserverValue[0]);
    EXPECT_DOUBLE_EQ(-0.01 * (0.0 - 4.0), mpb.momentumObserverValue[1]);
    EXPECT_DOUBLE_EQ(-0.01 * (0.0 - t3), mpb.momentumObserverValue[3]);
}

TEST_F(ObserverTest, NonFiniteResidualsAndEstimates)
{
    mcb.mode = 2;  // threshold 0, so that any finite residual beyond 5 would declare
    // Not a number: published, declares nothing; the estimate restarts,
    // with one ERROR line for the whole episode.
    G[0] = kNaN;
    call(0);
    call(0);
    EXPECT_TRUE(isnan(mpb.momentumObserverValue[0]));
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_EQ(0.0, rr[0]);
    EXPECT_EQ(1, lostLines());
    // The other joints restarted too: joint 2's residual is a first step.
    residual(1, 1.0);
    G[0] = 0;
    call(0);
    EXPECT_EQ(1.0, mpb.momentumObserverValue[1]);
    EXPECT_EQ(0.0, mpb.momentumObserverValue[0]);
    // An infinite estimate: published, no collision that call, a new episode.
    residual(1, 0);
    G[0] = -kInf;
    call(0);
    EXPECT_EQ(kInf, mpb.momentumObserverValue[0]);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_EQ(2, lostLines());
    // Back to finite inputs: the estimate starts from zero and works again.
    residual(0, 10.0);
    call(0);
    EXPECT_EQ(10.0, mpb.momentumObserverValue[0]);
    EXPECT_EQ((uint32_t)kxCtlJ1CollisionError, mcb.collisionError);
    EXPECT_EQ(2, lostLines());
}

}  // namespace
