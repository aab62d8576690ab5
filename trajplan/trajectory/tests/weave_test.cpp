// Weave frame, weave plans and the linear weave over whole motions.

#include <cmath>
#include <vector>

#include "traj_test_util.h"

#include "test_root.h"

namespace {

// Sets the common range and both side ranges to the same value, so a test does not depend on which
// of them a pattern reads. Yaw, middle stay and circle ratio stay zero until a test sets them.
WEAVE_PARA weave(int type, float freq, float range, int left = 0, int right = 0, int inc = 0,
                 int stationary = 0)
{
    WEAVE_PARA p = {};
    p.weaveType = static_cast<uint8_t>(type);
    p.weaveFrequency = freq;
    p.weaveRange = range;
    p.weaveLeftRange = range;
    p.weaveRightRange = range;
    p.weaveLeftStayTime = left;
    p.weaveRightStayTime = right;
    p.weaveIncStayTime = static_cast<uint8_t>(inc);
    p.weaveStationary = static_cast<uint8_t>(stationary);
    return p;
}

// Inside LinearRun the member of the same name hides this function, so run() has to build its
// JMC_TIMES itself.
JMC_TIMES seconds(double t) { return JMC_TIMES{0.0, t, 0.0}; }

// One weaving line in the weave frame: from the origin along +x at constant
// speed, cycles 0 to the end of the motion plus the two the solver adds.
struct LinearRun {
    explicit LinearRun(const WEAVE_PARA &p) : para(p) {}
    WEAVE_PARA para;
    double seconds = 2.0;
    // With the default 2 s the line advances 0.1 per cycle, or 100 per period at 1 Hz; several
    // expected values below build on this.
    double length = 200.0;
    WEAVE_PARA next = {};       // set to shift to, with shift on
    uint8_t isShift = 0;
    int changeAt = -1;          // cycle from which changed is passed
    WEAVE_PARA changed = {};
    // Supplies the rotation of the nominal pose; run() overwrites its position in each cycle.
    TRSF nominalRotation = identityPose();

    std::vector<TRSF> out;
    std::vector<TRSF> nominal;
    std::vector<WEAVE_STATUS> status;
    // Stays -1 when no cycle returned an error. Otherwise run() ended at this cycle, and the
    // vectors hold failedAt + 1 entries.
    int failedAt = -1;
    int failure = 0;

    void run()
    {
        const TRSF start = identityPose(), end = identityPose(length);
        const int cycles = static_cast<int>(std::lround(seconds * 1000)) + 3;
        // Carried from cycle to cycle without a reset, so the cycles must run in ascending order
        // from 0.
        WEAVE_STATUS st = {};
        for (int n = 0; n < cycles; ++n) {
            TRSF cur = nominalRotation;
            cur.p = {length * std::fmin(n / (seconds * 1000), 1.0), 0, 0};
            TRSF c;
            const WEAVE_PARA &p = (changeAt >= 0 && n >= changeAt) ? changed : para;
            const int r = kxmcitWeaveSineComputeAccVelPosLIN(p, next, isShift, start, end, cur,
                                                             JMC_TIMES{0, seconds, 0},
                                                             static_cast<unsigned long>(n), &c, &st);
            // The output of a refused cycle is kept as well; the test of a stationary change reads
            // it.
            out.push_back(c);
            nominal.push_back(cur);
            status.push_back(st);
            if (r != 0) {
                failedAt = n;
                failure = r;
                return;
            }
        }
    }
    double lateral(int n) const { return out[n].p.y - nominal[n].p.y; }
};

class Weave : public ::testing::Test {
protected:
    TestRoot root;
};

}  // namespace

TEST_F(Weave, PlansCheckStaysPeriodsAndShifts)
{
    WEAVE_PARA yawed = weave(0, 1, 2);
    yawed.weaveYawAngle = 10;
    // Stays of 150 + 100 ms within the 500 ms period give the ratio 500 / 250 = 2.0, which is
    // still accepted. The middle stay of 1 ms makes it 500 / 251, just below 2, and the plan is
    // refused.
    WEAVE_PARA pattern6 = weave(6, 2, 2, 150, 100, 1);
    pattern6.weaveAdditionalStayTime = 1;
    // The same stays with pattern 0, where the middle stay must not count towards the ratio.
    WEAVE_PARA middleStayIgnored = weave(0, 2, 2, 150, 100, 1);
    middleStayIgnored.weaveAdditionalStayTime = 1;
    struct Case {
        const char *name;
        bool arc;
        WEAVE_PARA p;
        double seconds;
        uint8_t isShift;
        WEAVE_PARA next;
        int result;
        // Share of the period in which the weld advances. Two stays of 100 ms added to 500 ms give
        // 500 / 700, or 1 - 200 / 700; without stationary weaving it is 1.
        double coefficient;
    };
    // Lines and arcs differ on purpose in two pairs: a ratio of exactly 2.0 and a motion shorter
    // than a period are accepted on a line and refused on an arc. A shift may change the range but
    // not the yaw angle.
    const Case cases[] = {
        {"stays added, stationary", false, weave(0, 2, 2, 100, 100, 0, 1), 2, 0, {}, 0, 1 - 200.0 / 700},
        {"stays added, stationary arc", true, weave(0, 2, 2, 100, 100, 0, 1), 2, 0, {}, 0, 1 - 200.0 / 700},
        {"stays added, moving", false, weave(0, 2, 2, 100, 100), 2, 0, {}, 0, 1.0},
        {"included ratio 2.0", false, weave(0, 2, 2, 150, 100, 1), 2, 0, {}, 0, 1.0},
        {"included ratio 2.0, middle stay of pattern 0", false, middleStayIgnored, 2, 0, {}, 0, 1.0},
        {"included, pattern 6 middle stay 1 ms", false, pattern6, 2, 0, {}, -1, 0},
        {"included ratio 2.0 on an arc", true, weave(0, 2, 2, 150, 100, 1), 2, 0, {}, -1, 0},
        {"0.4 s at 2 Hz", false, weave(0, 2, 2), 0.4, 0, {}, 0, 1.0},
        {"0.4 s at 2 Hz on an arc", true, weave(0, 2, 2), 0.4, 0, {}, -1, 0},
        {"shift of the range only", false, weave(0, 1, 2), 2, 1, weave(0, 1, 4), 0, 1.0},
        {"shift with a yaw change", false, weave(0, 1, 2), 2, 1, yawed, -2, 0},
    };
    for (const Case &c : cases) {
        // No case expects a negative coefficient, so a plan that returns 0 without writing k fails
        // the check.
        double k = -1;
        const int r = c.arc ? kxmcitWeaveSineMotionARC(c.p, seconds(c.seconds), &k)
                            : kxmcitWeaveSineMotionLIN(c.p, c.next, c.isShift, seconds(c.seconds), &k);
        EXPECT_EQ(r, c.result) << c.name;
        if (r == 0) {
            EXPECT_NEAR(k, c.coefficient, 1e-9) << c.name;
        }
    }
    // The effective frequency behind the first case: 1 / (0.5 + 0.2) Hz.
    LinearRun run{weave(0, 2, 2, 100, 100)};
    // 7 s hold exactly ten periods of 700 ms, so fitting the periods to the motion leaves the
    // frequency unchanged.
    run.seconds = 7.0;
    run.run();
    EXPECT_EQ(run.status[0].TotalPeriods, 10);
    EXPECT_NEAR(1000.0 / run.status[0].AdjustedPeriodTime, 1.4286, 1e-4);
}

TEST_F(Weave, FrameOfALinearWeld)
{
    struct Case {
        VECT toolZ;
        VECT end;
        int result;
    };
    // The ends are given relative to the start at (5, 6, 7), so a frame that took the end for a
    // direction would fail.
    const Case cases[] = {
        {{0, 0, -1}, {100, 0, 0}, 0},
        {{0.3, -0.2, -0.9}, {30, 40, 10}, 0},        // tool not perpendicular to the weld
        {{0, 0, -1}, {0.9, 0, 0}, -1},                // weld shorter than 1 mm
        {{1, 0, 0}, {100, 0, 0}, 0},                  // tool along the weld
    };
    for (const Case &c : cases) {
        const TRSF start = identityPose(5, 6, 7);
        const TRSF end = identityPose(5 + c.end.x, 6 + c.end.y, 7 + c.end.z);
        // The position of -1 serves as a marker: a refused call must leave it as it is.
        TRSF f = identityPose(-1, -1, -1);
        ASSERT_EQ(kxmcitSolveWeaveTcfAuto(&f, c.toolZ, start, end), c.result);
        if (c.result != 0) {
            expectVectNear(f.p, VECT{-1, -1, -1}, 0);  // untouched
            continue;
        }
        expectVectNear(f.p, start.p, 1e-12);
        const double len = std::sqrt(c.end.x * c.end.x + c.end.y * c.end.y + c.end.z * c.end.z);
        // For the end (30, 40, 10) the length is sqrt 2600, about 51, and n is about (0.59, 0.78,
        // 0.20).
        expectVectNear(f.n, VECT{c.end.x / len, c.end.y / len, c.end.z / len}, 1e-6);
        // The cross product of parallel axes vanishes, yet the result is still 0. A caller can
        // therefore get a frame without a lateral axis, and the checks for a right-handed frame
        // below do not apply.
        if (c.toolZ.x == 1) {  // o = a x n is zero and stays so
            expectVectNear(f.o, VECT{0, 0, 0}, 1e-12);
            continue;
        }
        VECT nxo;
        crossVect(&nxo, &f.n, &f.o);
        // Together with the unit length of o and the right angle between n and o, this fixes all
        // three axes.
        expectVectNear(nxo, f.a, 1e-6);  // right-handed
        EXPECT_NEAR(normVect(&f.o), 1.0, 1e-6);
        EXPECT_NEAR(dotVect(&f.n, &f.o), 0.0, 1e-6);
        // a points against the tool axis as far as it is off the weld
        EXPECT_LT(dotVect(&f.a, &c.toolZ), 0.0f);
    }
    // Circular weld: a the normal of the plane, n towards the end.
    TRSF f;
    ASSERT_EQ(kxmcitSolveWeaveTcfAutoARC(&f, identityPose(100, 0, 0), identityPose(0, 100, 0),
                                         identityPose(-100, 0, 0)),
              0);
    // This is the chord from start to end. The tangent at the start would be (0, 1, 0).
    expectVectNear(f.n, VECT{-1, 0, 0}, 1e-6);
    expectVectNear(f.a, VECT{0, 0, 1}, 1e-6);
    expectVectNear(f.o, VECT{0, -1, 0}, 1e-6);
    // Three points on one line span no plane, so there is no normal to build the frame from.
    EXPECT_EQ(kxmcitSolveWeaveTcfAutoARC(&f, identityPose(0, 0, 0), identityPose(1, 1, 1),
                                         identityPose(2, 2, 2)),
              -1);
}

TEST_F(Weave, TriangularOffsetsWithAndWithoutStays)
{
    LinearRun plain{weave(0, 1, 2)};
    plain.run();
    ASSERT_EQ(plain.failedAt, -1);
    EXPECT_EQ(plain.status[0].TotalPeriods, 2);
    EXPECT_DOUBLE_EQ(plain.status[0].AdjustedPeriodTime, 1000);
    for (int period = 0; period < 2; ++period) {
        // A quarter period is the left extreme, the half is the crossing and three quarters the
        // right extreme; the second period repeats them.
        EXPECT_NEAR(plain.lateral(period * 1000 + 250), 2.0, 1e-9);
        EXPECT_NEAR(plain.lateral(period * 1000 + 500), 0.0, 1e-9);
        EXPECT_NEAR(plain.lateral(period * 1000 + 750), -2.0, 1e-9);
    }
    // 250 of 1000 ms is 25 percent, and the period running then is number 1, as the count starts
    // at 0.
    EXPECT_NEAR(plain.status[1250].RateOfPeriod, 25.0, 1e-4);
    EXPECT_EQ(plain.status[1250].CurrentPeriod, 1);

    for (int stationary = 0; stationary < 2; ++stationary) {
        LinearRun stays{weave(0, 1, 2, 100, 100, 0, stationary)};
        // 1 Hz plus 200 ms of stays makes 1200 ms, which fits twice into 2.5 s; the periods are
        // then stretched to 1250 ms.
        stays.seconds = 2.5;
        stays.run();
        ASSERT_EQ(stays.failedAt, -1);
        EXPECT_EQ(stays.status[0].TotalPeriods, 2);
        EXPECT_DOUBLE_EQ(stays.status[0].AdjustedPeriodTime, 1250);
        for (int n = 0; n < 2500; ++n) {
            const double t = std::fmod(n, 1250.0);
            // The stretching goes into the moving part while the stays keep their 100 ms. T0 is
            // (1250 - 200) / 4 = 262.5, so the left stay ends at 362.5, and the right one starts 2
            // T0 later, at 887.5.
            const bool left = t > 262.5 && t <= 362.5, right = t > 887.5 && t <= 987.5;
            if (!left && !right) continue;
            EXPECT_NEAR(stays.lateral(n), left ? 2.0 : -2.0, 1e-9) << n;
            if (stationary) {
                // With stationary weaving the advance along the weld rests during a stay;
                // otherwise x runs on and nothing is checked here.
                EXPECT_EQ(stays.out[n].p.x, stays.out[n - 1].p.x) << n;
            }
        }
    }
}

TEST_F(Weave, YawMovesTheLateralOffsetOntoTheWeldForPatterns0And4Only)
{
    for (int type : {0, 1}) {
        WEAVE_PARA p = weave(type, 1, 2);
        p.weaveYawAngle = 30;
        LinearRun run{p};
        run.run();
        const int n = 250;  // pattern 0 at its left extreme
        // Pattern 1 has its first half period upwards, so at cycle 250 there is no lateral offset
        // to turn and both x and y must stay nominal.
        const double offset = type == 0 ? 2.0 : 0.0;
        // The yaw of 30 degrees splits the offset of 2 into sin 30 * 2 = 1 along the weld and cos
        // 30 * 2, about 1.73, across it.
        EXPECT_NEAR(run.out[n].p.x - run.nominal[n].p.x, 0.5 * offset, 1e-9) << type;
        EXPECT_NEAR(run.lateral(n), std::cos(M_PI / 6) * offset, 1e-9) << type;
    }
}

// Every pattern over whole motions: no jump between consecutive set-points,
// and patterns whose advance the weave makes itself end on the weld end.
TEST_F(Weave, WholeMotionsOfEveryPatternStayContinuous)
{
    for (int type = 0; type <= 6; ++type) {
        for (int withStays = 0; withStays < 2; ++withStays) {
            for (int stationary = 0; stationary < 2; ++stationary) {
                WEAVE_PARA p = weave(type, 1, 2, withStays * 100, withStays * 100, 0, stationary);
                // Pattern 6 has a third stay, so its total is 250 ms instead of 200 ms.
                if (type == 6 && withStays) p.weaveAdditionalStayTime = 50;
                if (type == 0 || type == 4) p.weaveYawAngle = 20;
                LinearRun run{p};
                run.seconds = 2.5;
                run.run();
                // Names the combination in any failure below, which the cycle number alone would
                // not identify.
                SCOPED_TRACE(::testing::Message() << "pattern " << type << " stays " << withStays
                                                  << " stationary " << stationary);
                ASSERT_EQ(run.failedAt, -1);
                const double P = run.status[0].AdjustedPeriodTime;
                const double S = 200.0 * withStays + (type == 6 && withStays ? 50 : 0);
                const double T0 = (P - 200.0 * withStays) / 4;
                // Largest step of the offset per cycle: the steepest slope of a sine of amplitude
                // 2 and period 4 T0. With T0 = 312.5 that is about 0.0101, while the triangle
                // moves 2 / 312.5 = 0.0064.
                double peak = 2 * M_PI * 2 / (4 * T0);               // sine patterns bound the others
                // Pattern 6 runs round a triangle with sides 2, 2 and sqrt 8, spread evenly over
                // the time without stays.
                if (type == 6) peak = (2 + 2 + std::sqrt(8.0)) / (P - S);
                const double xPeriod = 200.0 / run.status[0].TotalPeriods;
                if (type == 2 || type == 3) {
                    const double T2 = (P - 200.0 * withStays) / 8;
                    // The first term is the speed on the circle, the second the run along the
                    // weld, which reduces to xPeriod / T2. Without stays that is 100 / 156.25 =
                    // 0.64 per cycle, far above the mean advance of 0.08, because these patterns
                    // run forwards and back.
                    peak = 2 * M_PI * 2 / P + (2.0 * xPeriod / 2) / (T2 * T2 * T2) * T2 * T2;
                }
                const bool advances = stationary || type == 2 || type == 3;
                // With stationary weaving the advance of a period has to fit into its moving time:
                // 100 / 1050 instead of 200 / 2500 per cycle.
                const double travel = stationary ? xPeriod / (P - S) : 200.0 / 2500;
                for (size_t n = 1; n < run.out.size(); ++n) {
                    VECT d;
                    subtractVect(&d, &run.out[n].p, &run.out[n - 1].p);
                    // The step can't be longer than the sum of its two parts, so the bound holds
                    // whatever their directions. The loop includes the added cycles, which also
                    // covers the passage to the end point.
                    ASSERT_LE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), peak + travel + 1e-6)
                        << "cycle " << n;
                }
                const TRSF &last = run.out.back();
                // Stationary patterns other than 2 and 3 add up their own advance and may end up
                // to two cycles of travel off the weld end; the rest must meet it.
                const double tol = advances && type != 2 && type != 3 ? 2 * travel : 1e-6;
                EXPECT_NEAR(last.p.x, 200.0, tol);
                EXPECT_NEAR(last.p.y, 0.0, 1e-6);
                EXPECT_NEAR(last.p.z, 0.0, 1e-6);
            }
        }
    }
}

TEST_F(Weave, CircleRatioSetsTheBackwardRun)
{
    struct Case {
        int ratio;
        double forward;  // peak of the run in net advances per period
    };
    // Ratio 50 runs forwards by 1.5 advances and back by 0.5, ratio 100 by 2 and back by 1. The
    // values 0 and 150 must act like 100.
    const Case cases[] = {{50, 1.5}, {0, 2.0}, {100, 2.0}, {150, 2.0}};
    for (const Case &c : cases) {
        WEAVE_PARA p = weave(2, 1, 2);
        p.weaveCircleRatio = c.ratio;
        LinearRun run{p};
        run.run();
        const double xPeriod = 100.0;
        // With T2 = 125 the forward peak falls on cycle 500; ratio 50 puts it at x = 150.
        EXPECT_NEAR(run.out[500].p.x, c.forward * xPeriod, 1e-6) << c.ratio;      // t = 4 T2
        EXPECT_NEAR(run.out[1500].p.x, (1 + c.forward) * xPeriod, 1e-6) << c.ratio;
        // Whatever the ratio, the net advance of a period stays 100, so the next one starts where
        // the nominal pose is.
        EXPECT_NEAR(run.out[1000].p.x, xPeriod, 1e-6) << c.ratio;
    }
    // Pattern 3 turns the other way.
    LinearRun two{weave(2, 1, 2)}, three{weave(3, 1, 2)};
    two.run();
    three.run();
    EXPECT_NEAR(two.out[250].p.y, 2.0, 1e-9);
    EXPECT_NEAR(three.out[250].p.y, -2.0, 1e-9);
}

TEST_F(Weave, PeriodsFitTheMotionAndShiftsSpreadTheRange)
{
    LinearRun odd{weave(0, 1, 2)};
    odd.seconds = 3.3;
    odd.run();
    // 3.3 s hold three whole periods of 1000 ms; the remaining 300 ms are shared out, which makes
    // 1100 ms each.
    EXPECT_EQ(odd.status[0].TotalPeriods, 3);
    EXPECT_NEAR(odd.status[0].AdjustedPeriodTime, 1100, 1e-9);

    LinearRun shift{weave(0, 1, 2)};
    shift.seconds = 5;
    shift.length = 100;
    shift.isShift = 1;
    shift.next = weave(0, 1, 4);
    shift.run();
    ASSERT_EQ(shift.failedAt, -1);
    // Five periods leave four steps between the ranges: (4 - 2) / 4 = 0.5. The first period still
    // has the old range and the last one has the new range in full.
    const double ranges[] = {2, 2.5, 3, 3.5, 4};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(shift.lateral(k * 1000 + 250), ranges[k], 1e-6) << k;

    // Without a whole period no shift can be spread.
    LinearRun shortShift{weave(0, 2, 2)};
    // 400 ms are less than the period of 500 ms, so the shift is refused in cycle 0, although the
    // same motion without a shift is accepted.
    shortShift.seconds = 0.4;
    shortShift.isShift = 1;
    shortShift.next = weave(0, 2, 4);
    shortShift.run();
    EXPECT_EQ(shortShift.failedAt, 0);
    EXPECT_EQ(shortShift.failure, -1);
}

TEST_F(Weave, ChangesDuringTheMotion)
{
    // 0 to 4 at a period start re-plans the rest as one sine period.
    LinearRun toSine{weave(0, 1, 2)};
    toSine.changeAt = 1000;
    toSine.changed = weave(4, 1, 2);
    toSine.run();
    ASSERT_EQ(toSine.failedAt, -1);
    // Only the second half of the motion is left, one period of 1000 ms, so the count of periods
    // falls from 2 to 1 and the current period starts again at 0.
    EXPECT_EQ(toSine.status[1000].TotalPeriods, 1);
    EXPECT_EQ(toSine.status[1125].CurrentPeriod, 0);
    // 125 ms into the new period the sine stands at about 1.41, where the triangle would be at
    // 1.0; this tells the two patterns apart.
    EXPECT_NEAR(toSine.lateral(1125), 2 * std::sin(M_PI / 4), 1e-9);

    // 0 to 2 is refused with a warning: the triangle goes on.
    LinearRun toCircle{weave(0, 1, 2)};
    toCircle.changeAt = 1000;
    toCircle.changed = weave(2, 1, 2);
    toCircle.run();
    ASSERT_EQ(toCircle.failedAt, -1);
    // Half of T0 at range 2 gives the triangle's 1.0. The x check below would catch the run along
    // the weld that a circle pattern adds.
    EXPECT_NEAR(toCircle.lateral(1125), 1.0, 1e-9);
    EXPECT_NEAR(toCircle.out[1125].p.x, toCircle.nominal[1125].p.x, 1e-9);

    // A change of stationary weaving stops the motion on the previous set-point.
    LinearRun toStationary{weave(0, 1, 2)};
    toStationary.changeAt = 1000;
    toStationary.changed = weave(0, 1, 2, 0, 0, 0, 1);
    toStationary.run();
    EXPECT_EQ(toStationary.failedAt, 1000);
    EXPECT_EQ(toStationary.failure, -1);
    // The refused cycle repeats the last good set-point exactly, so the output makes no jump when
    // the motion stops.
    expectVectNear(toStationary.out[1000].p, toStationary.out[999].p, 0);
}

TEST_F(Weave, UnknownPatternAndMotionsShorterThanAPeriod)
{
    LinearRun none{weave(9, 1, 2)};
    // A rotation other than identity shows that the nominal rotation is passed on rather than a
    // default one.
    none.nominalRotation = rpyPose(30, 0, 0);
    none.run();
    ASSERT_EQ(none.failedAt, -1);
    // At cycle 700 the nominal pose is at x = 70. An unknown pattern returns 0 but keeps the
    // position at the origin of the weave frame.
    expectVectNear(none.out[700].p, VECT{0, 0, 0}, 0);
    expectRotationNear(none.out[700], none.nominalRotation, 1e-12);

    // 0.4 s at 2 Hz: no whole period; the weave follows the nominal pose
    // with the offsets of a 500 ms period.
    for (int type : {0, 2, 6}) {
        for (int stationary = 0; stationary < 2; ++stationary) {
            LinearRun shortRun{weave(type, 2, 2, 0, 0, 0, stationary)};
            shortRun.seconds = 0.4;
            // Keeps the default speed of 0.1 per cycle over the shorter motion.
            shortRun.length = 40;
            shortRun.run();
            ASSERT_EQ(shortRun.failedAt, -1);
            EXPECT_EQ(shortRun.status[0].TotalPeriods, 0);
            // With no whole period there is nothing to stretch, so the period keeps the 500 ms of
            // its frequency.
            EXPECT_DOUBLE_EQ(shortRun.status[0].AdjustedPeriodTime, 500);
            for (size_t n = 0; n < shortRun.out.size(); ++n) {
                // Holds for stationary weaving and pattern 2 as well, although both make their own
                // advance in longer motions.
                ASSERT_NEAR(shortRun.out[n].p.x, shortRun.nominal[n].p.x, 1e-9) << type << " " << n;
                // A count of 0 periods must not reach the offsets as a division by zero.
                ASSERT_TRUE(std::isfinite(shortRun.out[n].p.y) && std::isfinite(shortRun.out[n].p.z));
            }
            if (type != 6) {
                EXPECT_NEAR(shortRun.lateral(125), 2.0, 1e-9);  // t = T0, or a quarter of the sine
            }
        }
    }
}

// The road of a weaving line: the set-up builds the weave frame and plans the
// weave, the solver converts the nominal pose into the weave frame in every
// cycle, weaves it and converts it back.
TEST_F(Weave, WeavingLineThroughTheSetUpAndSolverOrder)
{
    const TRSF start = rpyPose(0, 180, 0, 400, -100, 200);  // torch pointing down
    TRSF end = start;
    // A weld of length 200 at 45 degrees in the base x-y plane, so the weave frame differs from
    // the base and a skipped conversion would show.
    end.p = {400 + 200 / std::sqrt(2.0), -100 + 200 / std::sqrt(2.0), 200};
    const WEAVE_PARA p = weave(0, 1, 2);
    const JMC_TIMES times = seconds(2.0);

    TRSF frame;
    // The tool axis of the start pose is (0, 0, -1), which makes the frame's a point up and its o
    // point to the left of the weld.
    ASSERT_EQ(kxmcitSolveWeaveTcfAuto(&frame, start.a, start, end), 0);
    double coefficient = 0;
    ASSERT_EQ(kxmcitWeaveSineMotionLIN(p, p, 0, times, &coefficient), 0);
    EXPECT_EQ(coefficient, 1.0);

    TRSF toWeave;
    // The frame takes weave coordinates to the base, so its inverse takes base poses into the
    // weave frame. There the start lies at the origin and the end at about (200, 0, 0).
    invertTrsf(&toWeave, &frame);
    TRSF startW, endW;
    multTrsf(&startW, &toWeave, &start);
    multTrsf(&endW, &toWeave, &end);
    WEAVE_STATUS status = {};
    TRSF last = start;
    for (int n = 0; n < 2003; ++n) {
        TRSF cur = start;
        const double s = std::fmin(n / 2000.0, 1.0);
        cur.p = {start.p.x + s * (end.p.x - start.p.x), start.p.y + s * (end.p.y - start.p.y), 200};
        TRSF curW, outW;
        multTrsf(&curW, &toWeave, &cur);
        // The parameters are those given to the plan above, and the same status goes in each time;
        // p also stands in for the next weave, which goes with a shift flag of 0.
        ASSERT_EQ(kxmcitWeaveSineComputeAccVelPosLIN(p, p, 0, startW, endW, curW, times,
                                                     static_cast<unsigned long>(n), &outW, &status),
                  0);
        // Declared outside the loop so that the last set-point can be compared with the weld end
        // afterwards.
        multTrsf(&last, &frame, &outW);
        // Left of the weld direction (+45 degrees in the base x-y plane) is (-1, 1) / sqrt 2.
        const double lateral = ((last.p.y - cur.p.y) - (last.p.x - cur.p.x)) / std::sqrt(2.0);
        const double t = n % 1000;
        // Cycles from 2000 on are left out, as the nominal pose then rests on the end.
        if (n < 2000 && (t == 250 || t == 500 || t == 750)) {
            const double expected = t == 250 ? 2.0 : (t == 500 ? 0.0 : -2.0);
            EXPECT_NEAR(lateral, expected, 1e-9) << n;
        }
        // Pattern 0 weaves in the plane of n and o, which is level here, so the height must not
        // change.
        EXPECT_NEAR(last.p.z, 200, 1e-9);
        // The way into the weave frame and back must cancel out and leave the torch's rotation as
        // it was.
        expectRotationNear(last, start, 1e-9);
    }
    expectVectNear(last.p, end.p, 1e-9);
}
