// The controller blocks of constant-force control and the fixed-coefficient
// filters, against the hand-worked values and an independent design.

#include <gtest/gtest.h>
#include <math.h>

#include <complex>
#include <limits>

#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "fresh_force_blocks.h"
#include "forcectl/forcesensor/kxmcforceblocks_testhooks.h"

namespace {

// Stands for unusable input in the settings and guard tables. NaN fails ordinary range comparisons
// without looking out of range, so it needs cases of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The motion blocks at zero and the blocks' statics fresh, before and after.
class ForceBlocks : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Fresh(); }
    static void Fresh()
    {
        // Every test here works on the global mpb and mcb, so both are wiped as a whole. The wipe
        // has to come before jmcmcbinit, because the other order would erase whatever the init
        // sets.
        memset(&mpb, 0, sizeof mpb);
        memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        FreshForceBlocks();
    }
};
using SignalFilters = ForceBlocks;

// With P = 1 and no other gain the output equals the error until the clamp at 0.05 takes over, in
// both directions. 0.03 passes unchanged, 0.2 comes out as 0.05, and 0.05 sits exactly on the
// edge.
TEST_F(ForceBlocks, PidStepClampsAndIntegratesWithoutWindupLimit)
{
    PID pid;
    double out = 0;
    PIDInit(&pid, 1, 0, 0);
    const struct {
        double error, out;
    } proportional[] = {{0.2, 0.05}, {-0.2, -0.05}, {0.03, 0.03}, {0.05, 0.05}};
    for (const auto &c : proportional) {
        PIDCalc(&pid, c.error, &out);
        EXPECT_EQ(out, c.out) << c.error;
    }
    // The second init also has to clear the integral: the four proportional calls summed errors of
    // 0.08, yet sumError ends at exactly 10.0 below.
    PIDInit(&pid, 0, 1, 0);
    for (int i = 0; i < 10; ++i) {
        PIDCalc(&pid, 1.0, &out);
        EXPECT_EQ(out, 0.05);
    }
    // Ten errors of 1.0 add up in full although the output was held at 0.05 throughout. The clamp
    // acts on the output only and does not stop the summing.
    EXPECT_EQ(pid.sumError, 10.0);
    EXPECT_EQ(pid.lastError, 1.0);
}

// Follows the adapting gain through the statics behind kxmcPIDAdjust, which the test hook reads
// out: the gain ceiling pmax, the running error sum sumFe and the sample count findex.
TEST_F(ForceBlocks, GainAdaptationCodesCeilingAndFloor)
{
    double pmax, sumFe;
    int findex;
    PID pid;
    // Measured -30 against a target of -20 gives a magnitude error of 30 - 20 = 10. That is the
    // value sumFe must hold after one adapting call.
    mpb.forceRCS.fz = -30;
    mcb.forceControl.constForceValue.fz = -20;
    // Codes outside 21..29 adapt nothing, but a reseed still happens.
    for (int code : {0, 1, 10, 19, 20, 30}) {
        PIDInit(&pid, 0.007, 0, 0);
        kxmcPIDAdjust((uint8_t)code, 1.0, &pid);
        kxmcPIDAdjustStateForTest(&pmax, &sumFe, &findex);
        EXPECT_EQ(pid.P, 0.007) << code;
        EXPECT_EQ(pmax, 0.007) << code;
        EXPECT_EQ(findex, 0) << code;
        EXPECT_EQ(sumFe, 0.0) << code;
    }
    // The ceiling is seeded from the gain that PIDInit has just set, but not below 0.005: 0.002 is
    // raised to 0.005, while 0.01 is taken as it is.
    const struct {
        double P, pmax;
    } reseeds[] = {{0.002, 0.005}, {0.01, 0.01}};
    for (const auto &r : reseeds) {
        PIDInit(&pid, r.P, 0, 0);
        kxmcPIDAdjust(20, 1.0, &pid);
        kxmcPIDAdjustStateForTest(&pmax, &sumFe, &findex);
        EXPECT_EQ(pmax, r.pmax) << r.P;
    }
    // Code 21 adapts: the window counts and sums the magnitude error.
    PIDInit(&pid, 0.002, 0, 0);
    kxmcPIDAdjust(21, 1.0, &pid);
    kxmcPIDAdjustStateForTest(&pmax, &sumFe, &findex);
    EXPECT_EQ(findex, 1);
    EXPECT_EQ(sumFe, 10.0);
    // A step that flips between the clamps lowers the ceiling by a third a
    // call until the floor holds the gain.
    for (int i = 0; i < 40; ++i) {
        mpb.forceRCS.fz = i % 2 ? 1000 : -1000;
        kxmcPIDAdjust(21, 0.0, &pid);
    }
    // Ceiling and gain part here. pmax keeps shrinking past 0.0001, while the gain handed to the
    // controller stops at that floor, so the loop never ends up with a zero gain.
    kxmcPIDAdjustStateForTest(&pmax, &sumFe, &findex);
    EXPECT_LT(pmax, 0.0001);
    EXPECT_EQ(pid.P, 0.0001);
}

// Takes one memory through the three values of the last init argument: 1 learns a correction and
// advances, 2 plays stored corrections back, and 3 gives 0 and leaves the index where it is.
TEST_F(ForceBlocks, LearningMemory)
{
    static ILC ilc;  // 96 kB
    double c = -7;
    mcb.ioError = 0;
    kxmcILCinit(&ilc, 1, 1, 1);
    EXPECT_EQ(ilc.p, 5e-6);
    EXPECT_EQ(kxmcILCcontrol(&ilc, 10.0, &c), 0);
    EXPECT_NEAR(c, 0.045045, 1e-15);
    // The correction handed out is also stored in the slot it came from, and the error is kept in
    // e_1 for the next call. Both belong to the state that the following steps build on.
    EXPECT_EQ(ilc.u[0], c);
    EXPECT_EQ(ilc.index, 1);
    EXPECT_EQ(ilc.e_1, 10.0);

    // The memory is filled before the init on purpose. Playback then returns i * 0.5 for each
    // slot, which shows that the init rewinds the index but leaves the learned values alone.
    for (int i = 0; i < 12000; ++i) ilc.u[i] = i * 0.5;
    kxmcILCinit(&ilc, 0, 0, 2);
    for (int i = 0; i < 12000; ++i) {
        // ASSERT ends the test at the first bad slot, where EXPECT could print up to 12000
        // failures.
        ASSERT_EQ(kxmcILCcontrol(&ilc, 3.0, &c), 0);
        ASSERT_EQ(c, i * 0.5);
    }
    c = -7;
    // All 12000 slots are used up. The call must fail without touching the output or the index and
    // must raise the I/O value error, so c keeps its marker -7.
    EXPECT_EQ(kxmcILCcontrol(&ilc, 3.0, &c), -1);
    EXPECT_EQ(c, -7);
    EXPECT_EQ(ilc.index, 12000);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);

    kxmcILCinit(&ilc, 0, 0, 3);
    EXPECT_EQ(kxmcILCcontrol(&ilc, 3.0, &c), 0);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(ilc.index, 0);

    // A value other than 0 is planted first, because the fixture has already zeroed mcb and a
    // reset that did nothing would pass too.
    mcb.forceControl.ilcconstForceMy.index = 77;
    kxmcILCreset();
    EXPECT_EQ(mcb.forceControl.ilcconstForceMy.index, 0);
}

TEST_F(ForceBlocks, ComplianceSetterAndStep)
{
    COMPLIANCE &c = mcb.forceControl.compliance;
    // The first five rows are refused: negative p, NaN p, NaN Fd, infinite Fd, and a negative
    // flag. The last two show that zeros are valid and that p may exceed 1.
    const struct {
        double p, Fd;
        int flag;
        int result;
    } settings[] = {{-0.1, 5, 1, -1}, {kNaN, 5, 1, -1}, {0.1, kNaN, 1, -1}, {0.1, INFINITY, 1, -1},
                    {0.1, 5, -1, -1}, {0, 0, 0, 0},     {1.5, 5, 1, 0}};
    for (const auto &s : settings) {
        // The nines are markers that no row uses. After a refusal they must still be there, so a
        // setter that stores some values before checking the rest is caught.
        c = COMPLIANCE{9, 9, 9};
        mcb.ioError = 0;
        mpb.currentLine = 0;
        EXPECT_EQ(kxmcCompliancestartstop(s.p, s.Fd, s.flag, 42), s.result) << s.p << " " << s.Fd;
        if (s.result == -1) {
            EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
            EXPECT_EQ(mpb.currentLine, 42);
            EXPECT_EQ(c.p, 9.0);
            EXPECT_EQ(c.flag, 9);
        } else {
            EXPECT_EQ(c.p, s.p);
            EXPECT_EQ(c.Fd, s.Fd);
            EXPECT_EQ(c.flag, s.flag);
        }
    }
    // With p = 0.1 and a limit of 5, a force of 3 in either direction turns 10 into 9. A force
    // equal to the limit, or flag 0, writes nothing, and out keeps its marker -1.
    const struct {
        double F;
        int flag;
        double out;
    } steps[] = {{3, 1, 9}, {-3, 1, 9}, {5, 1, -1}, {3, 0, -1}};
    for (const auto &s : steps) {
        double out = -1;
        Compliancecontrol(0.1, 5, s.F, s.flag, 10, &out);
        EXPECT_EQ(out, s.out) << s.F;
    }
}

TEST_F(ForceBlocks, AdmittanceTwoStepsFromRest)
{
    const double m[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, b[6] = {2, 2, 2, 2, 2, 2}, k[6] = {};
    const double f[6] = {1, 0, 0, 0, 0, 0};
    double delta[6] = {};
    // ft_cur_vel is a global that carries the velocity from one call to the next, so the test has
    // to start it from rest itself.
    for (double &v : ft_cur_vel) v = 0;
    // Each step solves 0.5 (v - v0) / 0.001 = 1 - 2 v for the new velocity.
    kxmcFTControl_Admittance(0, m, b, k, f, 0.001, delta);
    // Collecting the new velocity on one side gives (0.5 + 2 * 0.001) v = 0.5 v0 + 0.001, hence
    // the divisor 0.502. From rest v is about 0.001992, and the displacement is that times the
    // 0.001 step.
    const double v1 = 0.001 / 0.502;
    EXPECT_NEAR(delta[0], v1 * 0.001, 1e-18);
    EXPECT_NEAR(ft_cur_vel[0], v1, 1e-15);
    kxmcFTControl_Admittance(0, m, b, k, f, 0.001, delta);
    // The second step starts from v1, so it passes only if the first call left its velocity in
    // ft_cur_vel.
    const double v2 = (0.5 * v1 + 0.001) / 0.502;
    EXPECT_NEAR(ft_cur_vel[0], v2, 1e-15);
    EXPECT_NEAR(delta[0], v2 * 0.001, 1e-18);
    EXPECT_EQ(ft_cur_vel[1], 0.0);
}

TEST_F(ForceBlocks, NormalEstimationAndItsGuards)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    unitTrsf(&mpb.TOOL);
    fc.grindingToolR = 100;
    // The last three values are the moments mx = 1, my = 1 and mz = 2. Equal mx and my give the 45
    // degrees, and mz over the tool radius gives the force.
    fc.forceOriginEnd = FORCESENSOR_DATA{0, 0, 0, 1, 1, 2};
    double theta = -1, Fc = -1;
    kxmcFTNormal_estimation(&theta, &Fc);
    // 45 degrees before the filter, whose first output is b0 times it.
    EXPECT_NEAR(theta, 0.0001551484234756995 * 45, 1e-12);
    // Radius 100 becomes 0.1 in single precision. The force is about 19.9999997 instead of 20, and
    // a tolerance of 1e-12 can tell the two apart, hence the cast.
    EXPECT_NEAR(Fc, 2 / (double)(float)0.1, 1e-12);
    const double good = theta;
    const filter before = *kxmcSignalFilterHistory(8);
    EXPECT_EQ(before.index, 1);

    // Three unusable radii come first, then a wrench without mx and my and so without a direction,
    // then a NaN moment and an infinite one.
    struct {
        double r;
        FORCESENSOR_DATA w;
    } guarded[] = {{0, {0, 0, 0, 1, 1, 2}},    {-5, {0, 0, 0, 1, 1, 2}},   {kNaN, {0, 0, 0, 1, 1, 2}},
                   {100, {0, 0, 0, 0, 0, 2}},  {100, {0, 0, 0, kNaN, 1, 2}}, {100, {0, 0, 0, 1, 1, INFINITY}}};
    for (const auto &g : guarded) {
        fc.grindingToolR = g.r;
        fc.forceOriginEnd = g.w;
        theta = Fc = -1;
        kxmcFTNormal_estimation(&theta, &Fc);
        // A rejected sample repeats the last good angle, reports zero force and leaves the history
        // index at 1. Bad input therefore never enters the filter, where feedback would keep a NaN
        // alive.
        EXPECT_EQ(theta, good) << g.r;
        EXPECT_EQ(Fc, 0.0) << g.r;
        EXPECT_EQ(kxmcSignalFilterHistory(8)->index, 1) << g.r;
    }
}

// ---- filters ----

// Second-order Butterworth low-pass by the bilinear transform at 1 kHz.
void butterworth2(double cutoff, double b[3], double a[3])
{
    // K is the cutoff prewarped for a 1000 Hz sample rate, and n scales the denominator so that
    // a[0] is 1. The coefficients of b and of a both sum to 4 K² n, so a constant passes with gain
    // 1.
    const double K = tan(M_PI * cutoff / 1000.0), n = 1.0 / (1.0 + sqrt(2.0) * K + K * K);
    b[0] = K * K * n;
    b[1] = 2 * b[0];
    b[2] = b[0];
    a[0] = 1;
    a[1] = 2 * (K * K - 1) * n;
    a[2] = (1 - sqrt(2.0) * K + K * K) * n;
}

// Fourth order as two sections, multiplied out.
void butterworth4(double cutoff, double b[5], double a[5])
{
    const double K = tan(M_PI * cutoff / 1000.0);
    double sb[2][3], sa[2][3];
    for (int s = 0; s < 2; ++s) {
        const double q = 2 * sin(M_PI * (2 * s + 1) / 8);  // 1/Q of each pole pair
        const double n = 1.0 / (1.0 + q * K + K * K);
        sb[s][0] = K * K * n, sb[s][1] = 2 * K * K * n, sb[s][2] = K * K * n;
        sa[s][0] = 1, sa[s][1] = 2 * (K * K - 1) * n, sa[s][2] = (1 - q * K + K * K) * n;
    }
    // The products below are accumulated, so both arrays must start at zero. Multiplying two
    // quadratics puts the term of powers i and j at i + j, which runs from 0 to 4.
    for (int i = 0; i < 5; ++i) b[i] = a[i] = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            b[i + j] += sb[0][i] * sb[1][j];
            a[i + j] += sa[0][i] * sa[1][j];
        }
}

// Four decimals, as in the stored tables. The 4 Hz a[1] of about -1.96446 becomes -1.9645, a small
// change that still moves the gain at rest.
double round4(double v) { return round(v * 1e4) / 1e4; }

// Direct form over any coefficients: the reference response.
struct Reference {
    int order;
    double b[5], a[5];
    double x[5] = {}, y[5] = {};
    double step(double in)
    {
        // Shifts from the oldest entry down so that no value is overwritten before it has been
        // copied. Index 0 is the newest sample, and a[0] is taken to be 1 and never read.
        for (int i = order; i > 0; --i) x[i] = x[i - 1], y[i] = y[i - 1];
        x[0] = in;
        double out = 0;
        for (int i = 0; i <= order; ++i) out += b[i] * x[i];
        for (int i = 1; i <= order; ++i) out -= a[i] * y[i];
        y[0] = out;
        return out;
    }
};

// One sample through a step with the history protocol on channel c.
double feed(int number, int (*step)(int, int, double *), int c, double in, bool fourth = false)
{
    filter &f = *kxmcSignalFilterHistory(number);
    double(*out)[6] = fourth ? f.afterj_pos : f.prej_pos;
    // The history has six rows. Once they are full, the rows move up by one and the new sample
    // goes into row 5. Only channel c is shifted although the index serves all channels, so a
    // history must be fed on one channel only.
    if (f.index > 5) {
        for (int r = 0; r < 5; ++r) {
            f.j_pos[r][c] = f.j_pos[r + 1][c];
            out[r][c] = out[r + 1][c];
        }
        f.index = 5;
    }
    // The input must be in its row before the step reads it, and the output must be stored before
    // the next call, which uses it as feedback.
    f.j_pos[f.index][c] = in;
    double y = 0;
    step(c, f.index, &y);
    out[f.index][c] = y;
    ++f.index;
    return y;
}

TEST_F(SignalFilters, LowPassStepsAgainstAnIndependentDesign)
{
    Reference ftControl{2, {}, {}}, thetaf{2, {}, {}}, sensorDrag{4, {}, {}};
    butterworth2(100, ftControl.b, ftControl.a);
    butterworth2(4, thetaf.b, thetaf.a);
    // Rounding explains the 1.0343 below: the b sum is about 0.00062059 and the rounded a sum is 1
    // - 1.9645 + 0.9651 = 0.0006. The unrounded design would give 1.
    thetaf.a[1] = round4(thetaf.a[1]), thetaf.a[2] = round4(thetaf.a[2]);
    // The fourth-order set as stored is the design to about four decimals
    // (its a4 is 0.0001 above the rounded design): the response follows
    // the design closely, the table exactly.
    butterworth4(80, sensorDrag.b, sensorDrag.a);
    Reference sensorDragTable{4, {0.0022, 0.0089, 0.0134, 0.0089, 0.0022}, {1, -2.6926, 2.8674, -1.4035, 0.2646}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(sensorDrag.b[i], sensorDragTable.b[i], 2e-4) << i;
        EXPECT_NEAR(sensorDrag.a[i], sensorDragTable.a[i], 2e-4) << i;
    }

    // ref is what the filter must match almost exactly, design is the ideal it only has to follow.
    // The fourth-order table has sums 0.0356 and 0.0359, hence its gain of 0.99164.
    const struct {
        int number;
        int (*step)(int, int, double *);
        Reference *ref;
        Reference *design;
        bool fourth;
        double dcGain, dcTolerance;
    } filters[] = {{7, buttordFTControl, &ftControl, &ftControl, false, 1.0, 1e-12},
                   {8, buttordFTControlThetaf, &thetaf, &thetaf, false, 1.0343, 5e-5},
                   {5, SensorDragbuttord, &sensorDragTable, &sensorDrag, true, 0.99164, 5e-6}};
    for (const auto &f : filters) {
        // An impulse on channel 3, then a constant: the same response as the
        // design, its first output b0 v, and the gain at rest.
        for (int n = 0; n < 20000; ++n) {
            const double in = n == 0 ? 2.5 : (n < 300 ? 0.0 : 4.0);
            const double out = feed(f.number, f.step, 3, in, f.fourth);
            const double expected = f.ref->step(in);
            // For the first two filters both pointers name the same object. Stepping it a second
            // time would push each sample in twice and spoil the reference.
            if (f.design != f.ref) {
                const double designed = f.design->step(in);
                ASSERT_NEAR(out, designed, 0.01 * (1 + fabs(designed))) << "sample " << n;
            }
            if (n == 0) {
                EXPECT_NEAR(out, f.ref->b[0] * 2.5, 1e-15) << f.number;
            }
            ASSERT_NEAR(out, expected, 1e-9 * (1 + fabs(expected))) << f.number << " sample " << n;
            if (n == 19999) {
                EXPECT_NEAR(out / 4.0, f.dcGain, f.dcTolerance) << f.number;
            }
        }
    }
    // Row 5 holds the newest output once the history is full, and filter 7 has gain 1 at rest, so
    // the constant 4.0 must be there.
    EXPECT_NEAR(kxmcSignalFilterHistory(7)->prej_pos[5][3], 4.0, 1e-12);
}

TEST_F(SignalFilters, RowsBeforeRowZeroCountAsZero)
{
    filter &f = *kxmcSignalFilterHistory(5);
    // Rows beyond the one asked for hold nonzero values as well, so a step that read later rows in
    // place of missing earlier ones would give a different sum.
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            f.j_pos[r][c] = 1.0 + r;
            f.afterj_pos[r][c] = 0.5 * r;
        }
    }
    double y = 0;
    SensorDragbuttord(0, 2, &y);
    // At row 2 the inputs 3, 2, 1 and the earlier outputs 0.5 and 0 exist. The terms for two and
    // one more rows back drop out, and the stored output of row 2 itself is not used.
    EXPECT_NEAR(y, 0.0022 * 3 + 0.0089 * 2 + 0.0134 * 1 - (-2.6926 * 0.5 + 2.8674 * 0.0), 1e-15);
    SensorDragbuttord(0, 0, &y);
    EXPECT_NEAR(y, 0.0022, 1e-15);
}

TEST_F(SignalFilters, MovingAverage)
{
    MOVINGAVERAGEFILTER m;
    init_filter(&m);
    // The mean is taken over the samples seen so far, not over the full window: 3 alone gives 3,
    // then (3 + 5) / 2 = 4.
    EXPECT_EQ(update_filter(&m, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(update_filter(&m, 5.0f), 4.0f);
    init_filter(&m);
    for (int i = 0; i < 100; ++i) update_filter(&m, 2.0f);
    // Sample 101 replaces the oldest one, so the mean is (198 + 102) / 100 = 3. It lands in slot 0
    // after the wrap, which leaves index at 1 and count at 100.
    EXPECT_FLOAT_EQ(update_filter(&m, 102.0f), (99 * 2.0f + 102.0f) / 100);
    EXPECT_EQ(m.count, 100);
    EXPECT_EQ(m.index, 1);
}

TEST_F(SignalFilters, NotchDesignAndResponse)
{
    BIQUAD q;
    init_notch(&q, 10, 5);
    // a0 is kept as computed, while the other coefficients are already divided by it: b0 is 1 /
    // 1.1722575 = 0.8530549.
    EXPECT_NEAR(q.a0, 1.1722575, 1e-7);
    EXPECT_NEAR(q.b0, 0.8530549, 1e-7);
    EXPECT_EQ(q.b2, q.b0);
    EXPECT_NEAR(q.b1, -1.7027432, 1e-7);
    EXPECT_EQ(q.a1, q.b1);
    EXPECT_NEAR(q.a2, 0.7061098, 1e-7);
    // Evaluates the transfer function on the unit circle at a 1 kHz sample rate. The denominator
    // starts with 1.0 instead of a0 because the stored coefficients are normalised.
    auto gain = [&](double hz) {
        const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / 1000), z2 = z1 * z1;
        return std::abs((q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2));
    };
    EXPECT_NEAR(gain(0), 1.0, 1e-12);
    EXPECT_NEAR(gain(10), 0.0, 1e-12);
    // 5 Hz and 20 Hz lie one octave either side of the notch and must be damped about equally.
    EXPECT_NEAR(gain(5), 0.264, 0.005);
    EXPECT_NEAR(gain(20), 0.264, 0.005);
    // A 10 Hz sine dies out; a constant passes.
    double last = 0;
    for (int n = 0; n < 3000; ++n) last = notch_process(&q, sin(2 * M_PI * 10 * n / 1000.0) + 1.0);
    EXPECT_NEAR(last, 1.0, 1e-3);
}

}  // namespace
