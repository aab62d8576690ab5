// Through-arc seam tracking on synthetic welding-current traces.

#include <cmath>
#include <functional>

#include "traj_test_util.h"

#include "test_root.h"
#include "trajplan/trajectory/kxmcarctrace.h"

namespace {

// Common starting point with tracking switched on but neither direction enabled: a test sets
// isleftright or isuplow itself. The step limits bound the change per period, the sum limits the
// accumulated total.
ArcWeldTraceParam tracking()
{
    ArcWeldTraceParam p = {};
    p.flag = 1;
    p.klr = 0.1;
    p.tstartlr = 3;
    p.stepmaxlr = 1;
    p.summaxlr = 0.5;
    p.kud = 0.05;
    p.stepmaxud = 1;
    p.summaxud = 1.2;
    p.referSampleStartud = 3;
    p.referSampleCountud = 1;
    return p;
}

// Runs cycles 0..last of one tracked motion; returns the correction of
// cycle `at` (weave frame, nominal pose at the origin).
struct Track {
    // Weave period in cycles. It also sets the phase handed to current, which runs from 0 up to
    // just below P.
    double P = 100;
    int iswave = 1;
    TRSF weaveToBase = identityPose();
    std::function<double(int n, double phase)> current = [](int, double) { return 200.0; };

    std::vector<VECT> corrections;
    void run(int last)
    {
        // Starting empty keeps the index into corrections equal to the cycle number, also when run
        // is called again.
        corrections.clear();
        // Every cycle from 0 on is fed in order, because the corrections build up from the
        // currents of earlier periods. Going back to cycle 0 begins a new motion.
        for (int n = 0; n <= last; ++n) {
            TRSF c;
            EXPECT_EQ(kxmcArcWeldTraceCom(n, current(n, std::fmod(n, P)), P, iswave, weaveToBase,
                                          identityPose(), &c),
                      0);
            corrections.push_back(c.p);
        }
    }
};

class ArcTrace : public ::testing::Test {
protected:
    TestRoot root;
    // Tracking parameters and the recorded correction are globals, so they are reset before each
    // test.
    void SetUp() override { kxmcInitForceParamBlock(); }
};

}  // namespace

TEST_F(ArcTrace, LeftRightCorrections)
{
    struct Case {
        const char *name;
        int offsetType;
        int offsetPcnt;
        double leftExtra;  // A more in the first half of every period
        double klr, stepmax, summax;
        double y599, y699, y799;  // totals reached at the end of periods 5, 6, 7
    };
    // In the first case 2 A times klr 0.1 gives a step of 0.2 per period: -0.2 at cycle 499, -0.4
    // at 599, then -0.6 is cut to the sum limit of 0.5. In the second the step is cut to 0.15
    // first, so the total goes -0.15, -0.3, -0.45, -0.6 and stays under its limit of 1. More
    // current on the left moves y negative, and a negative percentage moves it positive.
    const Case cases[] = {
        {"2 A left", 0, 0, 2, 0.1, 1, 0.5, -0.4, -0.5, -0.5},
        {"2 A left, step limit", 0, 0, 2, 0.1, 0.15, 1, -0.3, -0.45, -0.6},
        {"+10 % on the left sum", 2, 10, 0, 0.01, 1, 1, -0.2, -0.3, -0.4},
        {"-10 % on the right sum", 2, -10, 0, 0.01, 1, 1, 0.2, 0.3, 0.4},
        {"imbalance as sampled", 1, 0, 2, 0.1, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ArcWeldTraceParam p = tracking();
        p.isleftright = 1;
        p.offsetType = c.offsetType;
        p.offsetPcnt = c.offsetPcnt;
        p.offsetSampleCount = 3;
        p.klr = c.klr;
        p.stepmaxlr = c.stepmax;
        p.summaxlr = c.summax;
        ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0);
        Track t;
        const double extra = c.leftExtra;
        t.current = [extra](int, double phase) { return phase < 50 ? 200 + extra : 200.0; };
        t.run(899);
        SCOPED_TRACE(c.name);
        if (c.offsetType != 1) {
            EXPECT_EQ(t.corrections[399].y, 0.0);  // nothing before tstartlr
            EXPECT_NEAR(t.corrections[499].y, c.y599 / 2, 1e-9);
            // half of the first step is in halfway through the next period
            EXPECT_NEAR(t.corrections[450].y, c.y599 / 4, 2e-3);
        }
        EXPECT_NEAR(t.corrections[599].y, c.y599, 1e-9);
        EXPECT_NEAR(t.corrections[699].y, c.y699, 1e-9);
        EXPECT_NEAR(t.corrections[799].y, c.y799, 1e-9);
        // Up-down tracking is off here, so only y may move, and the other two axes stay exactly
        // zero.
        EXPECT_EQ(t.corrections[799].z, 0.0);
        EXPECT_EQ(t.corrections[799].x, 0.0);
    }
}

TEST_F(ArcTrace, UpDownCorrectionsAgainstTheSampledReference)
{
    struct Case {
        const char *name;
        int iswave;
        double stepmax, summax;
        double z1, z2, z3;  // at the end of periods 6, 7 and 8
    };
    // 10 A above the reference times kud 0.05 gives 0.5 per period, downwards. The total runs
    // -0.5, -1.0, and then -1.5 is cut to 1.2. With a step limit of 0.3 it runs -0.3, -0.6, -0.9,
    // below its sum limit of 2.
    const Case cases[] = {
        {"10 A above the reference", 1, 1, 1.2, -0.5, -1.0, -1.2},
        {"step limit", 1, 0.3, 2, -0.3, -0.6, -0.9},
        {"without weaving, once per second", 0, 1, 1.2, -0.5, -1.0, -1.2},
    };
    for (const Case &c : cases) {
        ArcWeldTraceParam p = tracking();
        p.isuplow = 1;
        p.isleftright = c.iswave == 0;  // without weaving it has no halves to compare
        p.stepmaxud = c.stepmax;
        p.summaxud = c.summax;
        ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0);
        Track t;
        t.iswave = c.iswave;
        // Without weaving the tracker works in periods of 1000 cycles, although Track still passes
        // its own P of 100. The trace and the checked cycles therefore scale with this local P.
        const double P = c.iswave ? 100 : 1000;
        // 200 A through the reference periods 3 (and the start period 4), 210 A after.
        t.current = [P](int n, double) { return n < 4 * P ? 200.0 : 210.0; };
        t.run(static_cast<int>(8 * P));
        SCOPED_TRACE(c.name);
        // The current rose at cycle 4 * P, yet nothing has moved one full period later. The first
        // step is complete only at the end of the period after that.
        EXPECT_EQ(t.corrections[static_cast<int>(5 * P - 1)].z, 0.0);
        EXPECT_NEAR(t.corrections[static_cast<int>(6 * P - 1)].z, c.z1, 1e-9);
        EXPECT_NEAR(t.corrections[static_cast<int>(7 * P - 1)].z, c.z2, 1e-9);
        EXPECT_NEAR(t.corrections[static_cast<int>(8 * P - 1)].z, c.z3, 1e-9);
        EXPECT_EQ(t.corrections[static_cast<int>(8 * P - 1)].y, 0.0);
        float diag[10];
        jmcGetITmsBack(diag);
        EXPECT_FLOAT_EQ(diag[7], 200.0f);  // the sampled reference
    }
}

TEST_F(ArcTrace, StartStepRaisesParametersToTheirMinimums)
{
    struct Case {
        const char *name;
        std::function<void(ArcWeldTraceParam &)> set;
        std::function<void(const ArcWeldTraceParam &)> check;
    };
    // Up-down tracking may start no earlier than the reference start plus its count: 3 + 1 = 4, or
    // 3 + 2 = 5. Left-right tracking starts at 3 or later, and with a sampled imbalance at least
    // one period after the sampling: 5 gives 6, and 1 is first raised to 3 and so gives 4. A given
    // reference keeps its count of 0 and its 50 A, while a sampled one discards the preset
    // current.
    const Case cases[] = {
        {"reference start 1", [](ArcWeldTraceParam &p) { p.referSampleStartud = 1; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.referSampleStartud, 3); EXPECT_EQ(p.tstartud, 4); }},
        {"up-down start before the reference", [](ArcWeldTraceParam &p) { p.referSampleCountud = 2; p.tstartud = 2; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.tstartud, 5); }},
        {"sampled imbalance in period 5", [](ArcWeldTraceParam &p) { p.offsetType = 1; p.offsetSampleCount = 5; p.tstartlr = 4; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.tstartlr, 6); }},
        {"sampled imbalance in period 1", [](ArcWeldTraceParam &p) { p.offsetType = 1; p.offsetSampleCount = 1; p.tstartlr = 1; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.offsetSampleCount, 3); EXPECT_EQ(p.tstartlr, 4); }},
        {"left-right start 1", [](ArcWeldTraceParam &p) { p.tstartlr = 1; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.tstartlr, 3); }},
        {"sampled reference of 0 periods", [](ArcWeldTraceParam &p) { p.referSampleCountud = 0; p.reference_current = 50; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.referSampleCountud, 1); EXPECT_EQ(p.reference_current, 0); }},
        {"given reference", [](ArcWeldTraceParam &p) { p.reference_type = 1; p.referSampleCountud = 0; p.reference_current = 50; },
         [](const ArcWeldTraceParam &p) { EXPECT_EQ(p.referSampleCountud, 0); EXPECT_EQ(p.reference_current, 50); }},
    };
    for (const Case &c : cases) {
        ArcWeldTraceParam p = tracking();
        c.set(p);
        ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0) << c.name;
        SCOPED_TRACE(c.name);
        // The raised values are looked up in the stored block, not in the local p.
        c.check(fpb.arctrace);
    }
    // A negative flag is refused and changes nothing.
    const ArcWeldTraceParam before = fpb.arctrace;
    ArcWeldTraceParam refused = tracking();
    refused.flag = -1;
    refused.klr = 9;
    EXPECT_EQ(kxmcArcWeldTraceStartStop(refused), -1);
    EXPECT_EQ(fpb.arctrace.klr, before.klr);
}

TEST_F(ArcTrace, StoppedTrackingLeavesPoseAndDiagnostics)
{
    ArcWeldTraceParam p = tracking();
    ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0);
    TRSF c;
    // One tracked cycle puts 123 A into the diagnostics. The 77 A fed after the stop must not
    // replace it.
    kxmcArcWeldTraceCom(0, 123, 100, 1, identityPose(), identityPose(), &c);
    p.flag = 0;
    ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0);
    const TRSF nominal = rpyPose(10, 20, 30, 1, 2, 3);
    for (int n = 0; n < 300; ++n) {
        kxmcArcWeldTraceCom(n, 77, 100, 1, identityPose(), nominal, &c);
        // Zero tolerance: with tracking off the nominal pose has to come through unchanged.
        expectVectNear(c.p, nominal.p, 0);
        expectRotationNear(c, nominal, 0);
    }
    float diag[10];
    jmcGetITmsBack(diag);
    EXPECT_FLOAT_EQ(diag[1], 123.0f);
}

TEST_F(ArcTrace, EachTrackedMotionSamplesItsOwnReference)
{
    ArcWeldTraceParam p = tracking();
    p.isuplow = 1;
    p.referSampleCountud = 0;  // raised to one period
    ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0);
    Track first;
    first.run(900);
    // No new start call comes in between; the run simply begins again at cycle 0. Against the
    // first motion's 200 A, the extra 100 A times 0.05 would ask for 5 and be cut to a step of 1
    // per period, so a reference left over would show up in z.
    Track second;  // a hotter weld: its own reference, so no correction
    second.current = [](int, double) { return 300.0; };
    second.run(900);
    for (const VECT &v : second.corrections) {
        ASSERT_TRUE(std::isfinite(v.z));
        ASSERT_EQ(v.z, 0.0);
    }
    float diag[10];
    jmcGetITmsBack(diag);
    EXPECT_FLOAT_EQ(diag[7], 300.0f);
}

TEST_F(ArcTrace, CorrectionIsKeptInBaseCoordinatesAndReplayed)
{
    ArcWeldTraceParam p = tracking();
    p.isleftright = 1;
    ASSERT_EQ(kxmcArcWeldTraceStartStop(p), 0);
    Track t;
    // Keeping the weave frame turned against the base tells the two apart: the correction is
    // returned as weave y = -0.5 but recorded as base x = +0.5.
    t.weaveToBase = rpyPose(90, 0, 0);  // weave y is base -x
    t.current = [](int, double phase) { return phase < 50 ? 202.0 : 200.0; };
    t.run(999);
    EXPECT_NEAR(t.corrections.back().y, -0.5, 1e-9);
    EXPECT_NEAR(AWTRecord.sumX, 0.5, 1e-9);
    EXPECT_NEAR(AWTRecord.sumY, 0.0, 1e-9);
    EXPECT_NEAR(AWTRecord.avgdX, 0.5 / 900, 1e-9);  // taken at the period start of cycle 900

    const TRSF nominal = rpyPose(0, 0, 0, 10, 20, 30);
    TRSF c;
    // The replay uses the total left in the record by the run above. The phases last 2 s, so cycle
    // 1000 is halfway and adds half of 0.5, moving x from 10 to 10.25. Cycle 2000 adds all of it.
    kxmcArcWeldCmpstReplay(1000, JMC_TIMES{0.5, 1.0, 0.5}, nominal, &c);
    expectVectNear(c.p, VECT{10.25, 20, 30}, 1e-9);
    float diag[10];
    jmcGetITmsBack(diag);
    EXPECT_FLOAT_EQ(diag[1], 0.25f);
    kxmcArcWeldCmpstReplay(2000, JMC_TIMES{0.5, 1.0, 0.5}, nominal, &c);
    expectVectNear(c.p, VECT{10.5, 20, 30}, 1e-9);

    // The reset wipes the recorded correction as well as the tracking flag, so it has to come
    // after the replay.
    kxmcInitForceParamBlock();
    EXPECT_EQ(AWTRecord.sumX, 0.0);
    EXPECT_EQ(fpb.arctrace.flag, 0);
}
