// Online friction identification: the sampler over scripted cycles, the
// switch, and the result request's fits, pass rule and repeatability.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "forcectl/forcesensor/kxmcfitcurve.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfrictionidentify.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "torquecomp_types.h"

namespace {

// Arrays are indexed with this constant, but the identification switch counts joints from 1 and is
// therefore passed 2.
constexpr int kJ2 = 1;  // joint 2, counted from 0

// A curve that agrees with the built-in one of joint 2 of code 102 under the
// pass rule (motor side), slow set then fast set.
const double kKnown[10] = {0.1, 0.3, 0.05, 200, 0.3, 0.6, 2.5, 2.5, 12.5, 0.3};

// Evaluates one set of five parameters at a speed given in degrees per second; 18 deg/s becomes
// 0.314 rad/s. For the fast set, callers pass the ten-value array advanced by 5.
double curveAt(const double *p, double degPerSecond)
{
    const double w = degPerSecond * 0.017453292519943;
    double t;
    fitCurve_anonFcn1(1, p, &w, &t);
    return t;
}

// Drives the sampler one cycle at a time with chosen speed, acceleration, drive feedback and model
// torque. The members are public because the scripts in the case table call them through a
// reference to this base class, which protected access would not allow.
class FrictionIdentifyTest : public configtest::DefaultConfigTest {
public:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        Fresh();
    }
    // A new run of joint 2 of code 102 while a motion executes.
    void Fresh()
    {
        mcb.robotType = 102;
        mcb.jointStiffnessType = 1;
        for (int i = 0; i < 6; ++i) mpb.defaultJointVel.v[i] = 180;
        // Clearing the record empties the tables but not the sampler's row position and phase. For
        // those, identification is switched on and a result is requested, in that order, because
        // the request restarts them only while identification is on.
        memset(&singleJointIdentify, 0, sizeof singleJointIdentify);
        // A request while on restarts the rows and the slow phase.
        ASSERT_EQ(0, kxmcSingleJointFrictionOnlineOnOff(2, 1));
        uint16_t status;
        float r[10], m[10], e[10];
        kxmcGetJointFrictionStatus(&status, r, m, e);
        mpb.moterRatedTorque_60 = 0.637f;
        mpb.moterRatedTorque_80 = 2.39f;
        kxmcJointDefaultTorque(rated);
        // Samples are taken only while a motion executes, so the state must be set before any
        // cycle that should record.
        mpb.state = TGEN_SERVICE;
        Cycle(0);  // no step of an earlier run pending
    }

    // One cycle of joint 2 at speed (degrees per second), with the drive's
    // word feedback and the model torque theory (joint side).
    void Cycle(double speed, int16_t feedback = 100, double theory = 10, double acc = 0)
    {
        // The command fields are per millisecond: 0.9 deg/s is stored as 0.0009, and an
        // acceleration in deg/s² is divided by a million.
        mpb.jCvel.v[kJ2] = speed / 1000;
        mpb.jCaccRaw.v[kJ2] = acc / 1e6;
        how.currentFeedback[kJ2] = feedback;
        JNTS model;
        memset(&model, 0, sizeof model);
        model.v[kJ2] = theory;
        kxmcSingleJointFrictionSaveData(&model);
    }
    void Cycles(double speed, int n)
    {
        for (int i = 0; i < n; ++i) Cycle(speed);
    }
    // The friction torque the default cycle files (motor side).
    double Friction(int16_t feedback = 100, double theory = 10) const
    {
        // Feedback is in thousandths of the rated torque, and the model torque is divided by 100
        // to bring it to the motor side. The defaults give 0.1 x rated - 10 / 100, so raising
        // theory by 1 lowers the friction by 0.01.
        return feedback * 0.001 * rated[kJ2] - theory / 100;
    }
    // A ladder of steps of n cycles at each speed, one cycle of standstill
    // between the steps.
    void Ladder(const std::vector<double> &speeds, int n)
    {
        // The standstill cycle clears the sample count, so samples of one step never run into the
        // next.
        for (double s : speeds) {
            Cycles(s, n);
            Cycle(0);
        }
    }

    float rated[6];
};

TEST_F(FrictionIdentifyTest, SwitchRefusesJointsOutsideOneToSix)
{
    // Both refused calls must leave the record as Fresh set it: joint index 1, still on, even
    // though the second call asked for off.
    EXPECT_EQ(-1, kxmcSingleJointFrictionOnlineOnOff(0, 1));
    EXPECT_EQ(-1, kxmcSingleJointFrictionOnlineOnOff(7, 0));
    EXPECT_EQ(kJ2, singleJointIdentify.jointNum);
    EXPECT_EQ(1, singleJointIdentify.jointFrictionOnlineFlag);
    // Joint 6 is accepted and stored as index 5.
    EXPECT_EQ(0, kxmcSingleJointFrictionOnlineOnOff(6, 0));
    EXPECT_EQ(5, singleJointIdentify.jointNum);
    EXPECT_EQ(0, singleJointIdentify.jointFrictionOnlineFlag);
}

// Each script runs from a fresh run; the check reads the tables after it.
TEST_F(FrictionIdentifyTest, SamplerOverScriptedCycles)
{
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    const double f = Friction();
    // Scripts and checks are plain function pointers, so the lambdas cannot capture; the fixture,
    // the record and the expected friction f come in as arguments.
    const struct {
        const char *name;
        void (*script)(FrictionIdentifyTest &);
        void (*check)(const SINGLEJOINTIDENTIFY &, double f);
    } cases[] = {
        {"0.9 deg/s: ten samples, rows 0 and 1, then the reset",
         [](FrictionIdentifyTest &t) { t.Cycles(0.9, 10); },
         [](const SINGLEJOINTIDENTIFY &s, double) {
             // Ten samples are collected, but the row is still empty: filing waits for the
             // eleventh cycle.
             EXPECT_EQ(10, s.count);
             EXPECT_EQ(0, s.slowJointVel[0]);
         }},
        {"0.9 deg/s, eleven cycles", [](FrictionIdentifyTest &t) { t.Cycles(0.9, 11); },
         [](const SINGLEJOINTIDENTIFY &s, double f) {
             // The eleventh cycle files the average in row 0. Row 1 is not filled in the same
             // cycle.
             EXPECT_NEAR(0.9, s.slowJointVel[0], 1e-6);
             EXPECT_NEAR(f, s.slowJointTorque[0], 1e-6);
             EXPECT_EQ(0, s.slowJointVel[1]);
         }},
        {"0.9 deg/s, thirteen cycles", [](FrictionIdentifyTest &t) { t.Cycles(0.9, 13); },
         [](const SINGLEJOINTIDENTIFY &s, double f) {
             // The same step also fills row 1, whose window includes 0.9 deg/s. Row 2 expects
             // about 1.8, so the thirteenth cycle drops the samples instead of filing them again.
             EXPECT_NEAR(0.9, s.slowJointVel[1], 1e-6);
             EXPECT_NEAR(f, s.slowJointTorque[1], 1e-6);
             EXPECT_EQ(0, s.slowJointVel[2]);
             EXPECT_EQ(0, s.count);  // outside row 2's window
         }},
        {"the average of the first ten steady cycles",
         [](FrictionIdentifyTest &t) {
             // Model torques 10 to 19 average 14.5, which is 4.5 above the default and lowers the
             // friction by 4.5 / 100 = 0.045. If the eleventh cycle were sampled too, its 1000
             // would shift the average far beyond the tolerance.
             for (int i = 0; i < 10; ++i) t.Cycle(0.9, 100, 10 + i);
             t.Cycle(0.9, 100, 1000);  // files, does not sample
         },
         [](const SINGLEJOINTIDENTIFY &s, double f) { EXPECT_NEAR(f - 0.045, s.slowJointTorque[0], 1e-6); }},
        {"a changing speed restarts the step",
         [](FrictionIdentifyTest &t) {
             // Five steady samples, one cycle with acceleration, then ten more. The count of 10
             // shows that the first five were dropped; otherwise row 0 would have been filed
             // during the last run.
             t.Cycles(0.9, 5);
             t.Cycle(0.9, 100, 10, 0.01);
             t.Cycles(0.9, 10);
         },
         [](const SINGLEJOINTIDENTIFY &s, double) {
             EXPECT_EQ(10, s.count);
             EXPECT_EQ(0, s.slowJointVel[0]);
         }},
        {"0.005 deg/s and standstill record nothing and reset",
         [](FrictionIdentifyTest &t) {
             // Neither group of five samples may survive the slow or standing cycles after it.
             t.Cycles(0.9, 5);
             t.Cycles(0.005, 20);
             t.Cycles(0.9, 5);
             t.Cycles(0, 20);
         },
         [](const SINGLEJOINTIDENTIFY &s, double) {
             EXPECT_EQ(0, s.count);
             EXPECT_EQ(0, s.slowJointVel[0]);
         }},
        {"-2.7 deg/s in rows 20 up", [](FrictionIdentifyTest &t) { t.Ladder({-0.9, -1.8, -2.7}, 12); },
         [](const SINGLEJOINTIDENTIFY &s, double f) {
             // Reverse steps mirror the forward rows from row 20 on: -0.9 fills 20 and 21, -1.8
             // fills 22 and -2.7 fills 23.
             const double rows[] = {-0.9, -0.9, -1.8, -2.7, 0};
             for (int k = 0; k < 5; ++k) EXPECT_NEAR(rows[k], s.slowJointVel[20 + k], 1e-6) << k;
             // The friction keeps the sign of f, because the script leaves feedback and model
             // torque unchanged in reverse.
             EXPECT_NEAR(f, s.slowJointTorque[23], 1e-6);
             EXPECT_EQ(0, s.slowJointVel[0]);
         }},
        {"not executing a motion records nothing",
         [](FrictionIdentifyTest &t) {
             // The paused cycles cover slow and fast speeds, so neither phase may collect
             // anything.
             mpb.state = TGEN_PAUSE;
             t.Cycles(0.9, 20);
             t.Cycles(18, 2);
             t.Cycles(0.9, 20);
         },
         [](const SINGLEJOINTIDENTIFY &s, double) {
             EXPECT_EQ(0, s.slowJointVel[0]);
             EXPECT_EQ(0, s.count);
         }},
        {"18 deg/s ends the slow phase",
         [](FrictionIdentifyTest &t) {
             // A single cycle at 18 deg/s is enough to end the slow phase, so the slow ladder
             // after it leaves row 0 empty. The four cycles at the end then file the first fast
             // row.
             t.Cycles(18, 1);
             t.Ladder({0.9, 1.8}, 12);
             t.Cycles(18, 4);
         },
         [](const SINGLEJOINTIDENTIFY &s, double f) {
             EXPECT_EQ(0, s.slowJointVel[0]);
             EXPECT_NEAR(18, s.highJointVel[0], 1e-5);
             EXPECT_NEAR(f, s.highJointTorque[0], 1e-6);
         }},
        {"126.1 deg/s ignored",
         [](FrictionIdentifyTest &t) {
             // The first cycle enters the fast phase. The cycles at 126.1 deg/s add nothing and
             // drop what was pending, so the count of 3 comes from the last three cycles alone.
             // Three samples are not yet filed; a fourth cycle does that.
             t.Cycles(18, 1);
             t.Cycles(126.1, 10);
             t.Cycles(18, 3);
         },
         [](const SINGLEJOINTIDENTIFY &s, double) {
             EXPECT_EQ(3, s.count);
             EXPECT_EQ(0, s.highJointVel[0]);
         }},
        {"after 30 fast steps row 29 is overwritten",
         [](FrictionIdentifyTest &t) {
             // Thirty reverse steps from -18 to -122.4 deg/s fill rows 30 to 59. The extra step at
             // -124 has no row left and replaces the last one, while row 58 keeps its -118.8.
             std::vector<double> ladder;
             for (int k = 0; k < 30; ++k) ladder.push_back(-(18 + 3.6 * k));
             ladder.push_back(-124);
             t.Ladder(ladder, 5);
         },
         [](const SINGLEJOINTIDENTIFY &s, double) {
             EXPECT_NEAR(-18, s.highJointVel[30], 1e-5);
             EXPECT_NEAR(-(18 + 3.6 * 28), s.highJointVel[58], 1e-4);
             EXPECT_NEAR(-124, s.highJointVel[59], 1e-4);
             EXPECT_EQ(0, s.highJointVel[0]);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every script needs its own fresh start, since row position and phase carry over from the
        // script before.
        Fresh();
        c.script(*this);
        c.check(s, f);
    }
}

TEST_F(FrictionIdentifyTest, FullLaddersFillBothTables)
{
    std::vector<double> slow, fast;
    // Nineteen speeds fill twenty rows in each direction because 0.9 deg/s takes the first two.
    // Twelve cycles are the least that does it: ten samples, one cycle to file row 0 and one for
    // row 1.
    for (int k = 1; k < 20; ++k) slow.push_back(0.9 * k);
    for (int k = 1; k < 20; ++k) slow.push_back(-0.9 * k);
    for (int k = 0; k < 30; ++k) fast.push_back(18 + 3.6 * k);
    for (int k = 0; k < 30; ++k) fast.push_back(-(18 + 3.6 * k));
    Ladder(slow, 12);
    // The slow ladder must run first, since the first fast step ends the slow phase for good. Four
    // cycles are enough for each fast step, including that first one.
    Ladder(fast, 4);
    const SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    EXPECT_NEAR(0.9, s.slowJointVel[0], 1e-6);
    // Starts at 1 because row 0 holds 0.9 and not 0.9 x 0.
    for (int k = 1; k < 20; ++k) {
        EXPECT_NEAR(0.9 * k, s.slowJointVel[k], 1e-5) << k;
        EXPECT_NEAR(-0.9 * k, s.slowJointVel[20 + k], 1e-5) << k;
    }
    for (int k = 0; k < 30; ++k) {
        EXPECT_NEAR(18 + 3.6 * k, s.highJointVel[k], 1e-4) << k;
        EXPECT_NEAR(-(18 + 3.6 * k), s.highJointVel[30 + k], 1e-4) << k;
    }
}

// Skips the sampler and writes the tables directly, so that the fit can be tested against a curve
// known exactly.
class FrictionResultTest : public FrictionIdentifyTest {
protected:
    // Tables of the known curve at the ladder's speeds; identification off.
    void FillTables(const double *curve)
    {
        SINGLEJOINTIDENTIFY &s = singleJointIdentify;
        for (int k = 0; k < 20; ++k) {
            // Row 0 repeats 0.9 deg/s, just as the sampler would fill it.
            const double v = k == 0 ? 0.9 : 0.9 * k;
            s.slowJointVel[k] = v;
            s.slowJointVel[20 + k] = -v;
        }
        for (int k = 0; k < 30; ++k) {
            s.highJointVel[k] = 18 + 3.6 * k;
            s.highJointVel[30 + k] = -(18 + 3.6 * k);
        }
        for (int i = 0; i < 40; ++i) s.slowJointTorque[i] = curveAt(curve, s.slowJointVel[i]);
        for (int i = 0; i < 60; ++i) s.highJointTorque[i] = curveAt(curve + 5, s.highJointVel[i]);
        // Identification must be off before a result is requested, because a request while it is
        // on returns zeros and no fit.
        ASSERT_EQ(0, kxmcSingleJointFrictionOnlineOnOff(2, 0));
    }
    int Result()
    {
        return kxmcGetJointFrictionStatus(&status, real, meo, err);
    }
    // Starts at 9, neither pass (0) nor fail (1), so a request that does not write the status is
    // noticed.
    uint16_t status = 9;
    float real[10], meo[10], err[10];
};

TEST_F(FrictionResultTest, RecoversTheCurveAndTwoRequestsGiveOneFit)
{
    FillTables(kKnown);
    const SINGLEJOINTIDENTIFY before = singleJointIdentify;
    ASSERT_EQ(0, Result());
    EXPECT_EQ(0, status);
    // The tolerance is relative to each parameter, since they range from 0.05 to 200.
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(kKnown[k], real[k], 1e-4 * fabs(kKnown[k])) << k;
    // The reference: the stiffness-type-1 set of module 25.
    const float reference[10] = {10.024f,   41.523f,  0.0033f,  329.9324f, 28.289f,
                                 -71.7434f, 11.3021f, 4.42725f, 23.9343f,  17.9582f};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(reference[k], meo[k]) << k;
        // The error is the reference minus the fitted value, not the other way round.
        EXPECT_EQ(meo[k] - real[k], err[k]) << k;
    }
    // The tables keep their degrees per second: the second request fits the
    // same samples to the same curve.
    EXPECT_EQ(0, memcmp(&before, &singleJointIdentify, sizeof before));
    float first[10];
    memcpy(first, real, sizeof first);
    status = 9;
    ASSERT_EQ(0, Result());
    EXPECT_EQ(0, status);
    // Equal samples must give exactly equal parameters, so no tolerance is allowed.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(first[k], real[k]) << k;
}

TEST_F(FrictionResultTest, PassRuleAndReferenceSets)
{
    // A tenth of the known friction: the torques fall below half the
    // reference.
    double weak[10];
    memcpy(weak, kKnown, sizeof weak);
    // These are fc, fs and sita of both sets, which scale the torque. qs and yita only shape the
    // curve and stay, so every torque becomes exactly a tenth.
    for (int k : {0, 1, 4, 5, 6, 9}) weak[k] /= 10;
    FillTables(weak);
    Result();
    EXPECT_EQ(1, status);

    // Codes 1 to 100: module 17 for joint 2, module 14 for the wrist.
    mcb.robotType = 50;
    // Only the reference set is of interest from here on; the tables still hold the weak curve.
    Result();
    EXPECT_FLOAT_EQ(2.1779f, meo[0]);
    EXPECT_FLOAT_EQ(-19.6854f, meo[8]);
    // Even with identification off, the switch selects the joint whose reference the next request
    // uses.
    ASSERT_EQ(0, kxmcSingleJointFrictionOnlineOnOff(5, 0));
    Result();
    EXPECT_FLOAT_EQ(1.2523f, meo[0]);
    EXPECT_FLOAT_EQ(1.5311f, meo[9]);
}

TEST_F(FrictionResultTest, RequestWhileOnGivesZerosAndRestartsTheRows)
{
    Ladder({0.9, 1.8, 2.7}, 12);
    ASSERT_NEAR(2.7, singleJointIdentify.slowJointVel[3], 1e-6);
    // Moves the sampler into the fast phase, so the request has both a phase and a row position to
    // restart.
    Cycles(18, 1);  // slow phase over
    // Filled with ones so that the zeros must be written by the request.
    for (int k = 0; k < 10; ++k) real[k] = meo[k] = err[k] = 1;
    ASSERT_EQ(0, Result());
    EXPECT_EQ(0, status);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(0, real[k]);
        EXPECT_EQ(0, meo[k]);
        EXPECT_EQ(0, err[k]);
    }
    // The next run files its first step in row 0 of the slow table again.
    Cycle(0);
    // A slow step is filed only if the slow phase has started again, and it lands in row 0 only if
    // the row position was restarted too.
    Cycles(0.5, 12);
    EXPECT_NEAR(0.5, singleJointIdentify.slowJointVel[0], 1e-6);
    EXPECT_NEAR(2.7, singleJointIdentify.slowJointVel[3], 1e-6);  // tables stay
}

TEST(FrictionCalculate, SlowSetBelowEighteenDegreesPerSecond)
{
    const float p[10] = {0.1f, 0.3f, 0.05f, 200, 0.3f, 0.4f, 0.8f, 2.0f, 15, 0.1f};
    // The double copies are taken from the float parameters, so both sides of the comparison start
    // from the same rounded values.
    const double slow[5] = {p[0], p[1], p[2], p[3], p[4]}, fast[5] = {p[5], p[6], p[7], p[8], p[9]};
    EXPECT_FLOAT_EQ((float)curveAt(slow, 17.9), frictionCalculate(p, 0.0179f));
    // The function takes degrees per millisecond. 18 deg/s already uses the fast set, and the
    // choice goes by magnitude, so -18 does too.
    EXPECT_FLOAT_EQ((float)curveAt(fast, 18), frictionCalculate(p, 0.018f));
    EXPECT_FLOAT_EQ((float)curveAt(fast, -18), frictionCalculate(p, -0.018f));
    EXPECT_EQ(0, frictionCalculate(p, 0));
}

}  // namespace
