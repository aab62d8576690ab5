// One cycle of constant-force control at a time: the gate, the z bands, the
// limits and their trip, the pose in each frame against hand-built
// transforms, the contact re-targeting and the guards against non-numbers.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>

#include "forcectl/forcesensor/kxmcconstforce.h"
#include "forcectl/forcesensor/kxmcconstforcecycle.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcesensor_fixture.h"

namespace {

// Each test runs constForceControl one call at a time: start() switches the control on through
// jmcConstForceStartStop, the test writes a wrench to mpb.forceRCS or offsets straight into
// mcb.forceControl, and cycle() produces the pose in after. Results are read from that pose, the
// offset sums, adjinitflag and mcb.cmdPointError. Expected poses come from the small matrix
// helpers, so an error in the maths library cannot cancel itself out. The controller state is
// global and survives a cycle, so cases that loop start the control again or rewrite the sums
// first.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Homogeneous transforms built here, independent of the maths library.
struct M4 {
    double m[4][4];
};

M4 mul(const M4 &a, const M4 &b)
{
    // The sum below accumulates into c, so it has to start at zero.
    M4 c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) c.m[i][j] += a.m[i][k] * b.m[k][j];
    return c;
}

// Rz(rz) Ry(ry) Rx(rx), degrees, then the position.
M4 pose(double rz, double ry, double rx, double x, double y, double z)
{
    // Arguments run z, y, x, the reverse of the x, y, z order in mpb.rpyRef and in the offset
    // sums. The orientation VECT{170, -20, 30} is therefore pose(30, -20, 170, ...).
    const double d = M_PI / 180;
    const double cz = cos(rz * d), sz = sin(rz * d), cy = cos(ry * d), sy = sin(ry * d), cx = cos(rx * d),
                 sx = sin(rx * d);
    const M4 Z{{{cz, -sz, 0, 0}, {sz, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const M4 Y{{{cy, 0, sy, 0}, {0, 1, 0, 0}, {-sy, 0, cy, 0}, {0, 0, 0, 1}}};
    const M4 X{{{1, 0, 0, 0}, {0, cx, -sx, 0}, {0, sx, cx, 0}, {0, 0, 0, 1}}};
    M4 r = mul(mul(Z, Y), X);
    // The position is written after the rotations are multiplied, so it stays in base coordinates
    // and is not turned by them.
    r.m[0][3] = x, r.m[1][3] = y, r.m[2][3] = z;
    return r;
}

// Inverse of a rotation plus translation: the transposed rotation R^T, and -R^T p as the position.
// For pose(90, 0, 0, 1, 0, 0) the position of the inverse is (0, 1, 0). It holds only while the
// 3x3 part is a pure rotation.
M4 rigidInverse(const M4 &a)
{
    M4 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    // Reads the transposed rotation, so it must follow the loop that fills it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][3] -= r.m[i][j] * a.m[j][3];
    r.m[3][3] = 1;
    return r;
}

TRSF toTrsf(const M4 &a)
{
    TRSF t;
    // n, o and a are the columns of the rotation, not its rows; p is the fourth column.
    t.n = VECT{a.m[0][0], a.m[1][0], a.m[2][0]};
    t.o = VECT{a.m[0][1], a.m[1][1], a.m[2][1]};
    t.a = VECT{a.m[0][2], a.m[1][2], a.m[2][2]};
    t.p = VECT{a.m[0][3], a.m[1][3], a.m[2][3]};
    return t;
}

void expectPose(const TRSF &t, const M4 &a, const char *what)
{
    const TRSF e = toTrsf(a);
    const double got[12] = {t.n.x, t.n.y, t.n.z, t.o.x, t.o.y, t.o.z, t.a.x, t.a.y, t.a.z, t.p.x, t.p.y, t.p.z};
    const double want[12] = {e.n.x, e.n.y, e.n.z, e.o.x, e.o.y, e.o.z, e.a.x, e.a.y, e.a.z, e.p.x, e.p.y, e.p.z};
    // The first nine elements are direction cosines and the last three are positions in the
    // hundreds, hence the looser bound for those.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], i < 9 ? 1e-12 : 1e-9) << what << " element " << i;
}

// Stricter than a tolerance: it shows that a pose was passed through untouched rather than taken
// apart into angles and rebuilt, which would leave rounding differences.
bool sameBits(const TRSF &a, const TRSF &b) { return memcmp(&a, &b, sizeof a) == 0; }

class ConstForceCycleTest : public ForceSensorTest {
protected:
    void SetUp() override
    {
        ForceSensorTest::SetUp();
        mcb.forceControl.forceSensorRcs = 1;
        // The planned pose and rpyRef must describe the same orientation, because the base-frame
        // expectations add the offsets to exactly these angles.
        planned = toTrsf(pose(30, -20, 170, 400, -50, 300));
        mpb.rpyRef = VECT{170, -20, 30};
        // Deliberately different from planned, so the trip test can tell which of the two poses
        // ends up in mpb.goalPos. The joints 0, 5, ... 25 serve the same purpose for mpb.jointPos.
        mpb.tC = toTrsf(pose(10, 0, 180, 350, 20, 250));
        for (int j = 0; j < 6; ++j) mpb.jC.v[j] = 5.0 * j;
        // A unit mount makes the sensor frame coincide with the flange until a test installs
        // another one.
        unitTrsf(&mpb.posSensorCtlList[0].posSensorInEnd);
    }

    // A start with the force gains P, I, D and the moment gains 0.1 P.
    int start(const uint8_t (&select)[6], FORCESENSOR_DATA target, double P, uint8_t filterSign = 0,
              uint8_t posAdapt = 0, double maxDis = 50, double maxAng = 5, double r = 50, double I = 0)
    {
        return jmcConstForceStartStop(1, 0, select, target, P, I, 0, 0.1 * P, 0, 0, 0, 0, maxDis, maxAng, r,
                                      filterSign, posAdapt, 3);
    }

    // The same planned pose goes in on each call, so whatever changes from one output to the next
    // comes from the stored control state.
    int cycle() { return constForceControl(planned, &after); }

    TRSF planned, after;
};

TEST_F(ConstForceCycleTest, InactiveCyclePassesThePoseAndHoldsTheOffsetsAtZero)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    // First pass: sensor off with the control flag set. Second pass: sensor on with the flag
    // clear. Either one alone must make the cycle idle.
    for (int which = 0; which < 2; ++which) {
        fc.forceSensorAct = which == 0 ? 0 : 1;
        fc.constForceFlag = which == 0 ? 1 : 0;
        fc.dxSum = fc.dySum = fc.dzSum = fc.daSum = fc.dbSum = fc.dcSum = 3;
        adjinitflag = 0;
        // A byte pattern in the output makes a cycle that returns without writing it fail the
        // comparison.
        memset(&after, 0x5A, sizeof after);
        EXPECT_EQ(cycle(), 0);
        EXPECT_TRUE(sameBits(after, planned));
        const double sums[6] = {fc.dxSum, fc.dySum, fc.dzSum, fc.daSum, fc.dbSum, fc.dcSum};
        for (double s : sums) EXPECT_EQ(s, 0.0);
        EXPECT_EQ(adjinitflag, 1.0);
    }
}

TEST_F(ConstForceCycleTest, ZErrorIsBandedKeepingItsSign)
{
    const struct {
        // Upper edges belong to the lower band: 3 still gives 1.5, while 3.5 gives 3. Errors up to
        // 1 count as zero, and above 20 the error is used as it is. With e = 3.5 and sign -1 the
        // force is -23.5 against -20, so the offset becomes 0.001 * -3 = -0.003.
        double e, band;
    } bands[] = {{0.5, 0},     {1, 0},    {1.0001, 1.5}, {3, 1.5},  {3.5, 3},    {5, 3},
                 {5.0001, 5},  {10, 5},   {10.5, 10},    {20, 10},  {20.5, 20.5}};
    const uint8_t zOnly[6] = {0, 0, 1, 0, 0, 0};
    for (const auto &b : bands) {
        for (double sign : {1.0, -1.0}) {
            ASSERT_EQ(start(zOnly, FORCESENSOR_DATA{0, 0, -20, 0, 0, 0}, 0.001), 0);
            mcb.forceControl.dzSum = 0;  // a start keeps the offsets of a running control
            mpb.forceRCS = FORCESENSOR_DATA{0, 0, -20 + sign * b.e, 0, 0, 0};
            ASSERT_EQ(cycle(), 0);
            // The first smoothed sample is the step itself.
            EXPECT_DOUBLE_EQ(mcb.forceControl.dzSum, 0.001 * sign * b.band) << sign * b.e;
            EXPECT_DOUBLE_EQ(after.p.z, planned.p.z + 0.001 * sign * b.band) << sign * b.e;
            EXPECT_EQ(adjinitflag, 0.0);
        }
    }
}

TEST_F(ConstForceCycleTest, OffsetsPastTheirLimitsTripInAxisOrder)
{
    const uint32_t X = kxCtlConstForceXOver, Y = kxCtlConstForceYOver, Z = kxCtlConstForceZOver,
                   RX = kxCtlConstForceRXOver, RY = kxCtlConstForceRYOver, RZ = kxCtlConstForceRZOver;
    // The limits are 50 and 5 from start(), and reaching them exactly is allowed. When several
    // offsets are over, the first in the order x, y, z, rx, ry, rz gives the word: 51 on both x
    // and y reports X. NaN and infinity count as over.
    const struct {
        double sums[6];
        uint32_t word;
    } cases[] = {
        {{50, -50, 50, 5, -5, 5}, 0},     {{50.001, 0, 0, 0, 0, 0}, X},  {{51, 51, 0, 0, 0, 0}, X},
        {{0, -51, 60, 0, 0, 0}, Y},       {{0, 0, -50.5, 9, 0, 0}, Z},   {{0, 0, 0, -5.01, 0, 0}, RX},
        {{0, 0, 0, 0, 6, 7}, RY},         {{0, 0, 0, 0, 0, 5.5}, RZ},    {{0, 0, kNaN, 0, 0, 0}, Z},
        {{0, 0, 0, 0, INFINITY, 0}, RY},
    };
    // With no axis selected the cycle adds nothing of its own, so the sums entered by hand are the
    // ones tested against the limits.
    const uint8_t none[6] = {0, 0, 0, 0, 0, 0};
    FORCE_CONTROL &fc = mcb.forceControl;
    for (const auto &c : cases) {
        ASSERT_EQ(start(none, FORCESENSOR_DATA{}, 0.001), 0);
        fc.forceadjustsign = 1;
        double *sums[6] = {&fc.dxSum, &fc.dySum, &fc.dzSum, &fc.daSum, &fc.dbSum, &fc.dcSum};
        for (int i = 0; i < 6; ++i) *sums[i] = c.sums[i];
        mcb.cmdPointError = 0;
        mpb.goalPos = planned;
        const int result = cycle();
        // Offsets 3 to 5 turn about x, y, z, so they go into pose() in reverse. The first case,
        // {50, -50, 50, 5, -5, 5}, gives pose(35, -25, 175, 450, -100, 350).
        const M4 composed = pose(30 + c.sums[5], -20 + c.sums[4], 170 + c.sums[3], 400 + c.sums[0],
                                 -50 + c.sums[1], 300 + c.sums[2]);
        if (c.word == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(fc.constForceFlag, 1);
            EXPECT_EQ(fc.dxSum, 50.0);
            expectPose(after, composed, "at the limits");
            continue;
        }
        EXPECT_EQ(result, -1) << c.word;
        EXPECT_EQ(mcb.cmdPointError, c.word);
        EXPECT_EQ(fc.constForceFlag, 0);
        EXPECT_EQ(fc.forceadjustsign, 0);
        EXPECT_EQ(adjinitflag, 1.0);
        for (double *s : sums) EXPECT_EQ(*s, 0.0);
        // The goal is the commanded pose (base work piece, no external axis).
        EXPECT_TRUE(sameBits(mpb.goalPos, mpb.tC));
        EXPECT_EQ(mpb.jointPos.v[3], 15.0);
        // Indices 2 and 4 are where the table places its NaN and infinity. A finite offset over
        // the limit is still applied in the cycle that trips.
        if (isfinite(c.sums[2]) && isfinite(c.sums[4])) {
            expectPose(after, composed, "trip cycle");
        } else {
            EXPECT_TRUE(sameBits(after, planned)) << "a non-number offset is not applied";
        }
        // The trip cleared constForceFlag, so the next cycle is an idle one: it succeeds and
        // returns the planned pose.
        EXPECT_EQ(cycle(), 0);
        EXPECT_TRUE(sameBits(after, planned));
    }
}

TEST_F(ConstForceCycleTest, OffsetsActInTheFrameOfTheWrench)
{
    const uint8_t none[6] = {0, 0, 0, 0, 0, 0};
    // Turned and shifted against the flange, so that swapping E with its inverse or changing the
    // order of the product gives a different pose.
    const M4 E = pose(90, 0, 180, 10, -5, 60);
    mpb.posSensorCtlList[0].posSensorInEnd = toTrsf(E);
    const double s[6] = {1.5, -2, 3, 0.7, -1.1, 2.3};
    FORCE_CONTROL &fc = mcb.forceControl;
    auto setSums = [&](const double *v) {
        fc.dxSum = v[0], fc.dySum = v[1], fc.dzSum = v[2], fc.daSum = v[3], fc.dbSum = v[4], fc.dcSum = v[5];
    };
    const M4 before = pose(30, -20, 170, 400, -50, 300);

    fc.forceSensorRcs = 0;
    ASSERT_EQ(start(none, FORCESENSOR_DATA{}, 0.001), 0);
    setSums(s);
    ASSERT_EQ(cycle(), 0);
    const M4 D = pose(s[5], s[4], s[3], s[0], s[1], s[2]);
    // The offset D is applied in sensor axes: out to the sensor with E, moved by D, and back to
    // the flange with the inverse of E.
    expectPose(after, mul(mul(before, mul(E, D)), rigidInverse(E)), "sensor frame");

    // The frame is switched on a running control without a new start; the next cycle already uses
    // it.
    fc.forceSensorRcs = 1;
    setSums(s);
    ASSERT_EQ(cycle(), 0);
    expectPose(after, pose(30 + s[5], -20 + s[4], 170 + s[3], 400 + s[0], -50 + s[1], 300 + s[2]), "base frame");
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    setSums(zero);
    ASSERT_EQ(cycle(), 0);
    // Adding zero leaves the position exact, whereas the rotation goes through its angles and is
    // compared within a tolerance.
    EXPECT_EQ(after.p.x, planned.p.x);
    EXPECT_EQ(after.p.y, planned.p.y);
    EXPECT_EQ(after.p.z, planned.p.z);
    expectPose(after, before, "rebuilt from its own angles");

    fc.forceSensorRcs = 2;
    setSums(s);
    // The custom frame takes its turn about x and y from these two angles, in degrees. The third
    // value and the offsets daSum to dcSum are set to non-zero values to show that they do not
    // enter the pose.
    ft_cur_pos[3] = 1.2, ft_cur_pos[4] = -0.8, ft_cur_pos[5] = 4;
    ASSERT_EQ(cycle(), 0);
    expectPose(after, mul(before, pose(0, -0.8, 1.2, s[0], s[1], s[2])), "custom frame, rotation offsets unused");
}

TEST_F(ConstForceCycleTest, CustomFrameWithOnlyAMomentAxisLeavesThePose)
{
    const uint8_t rxOnly[6] = {0, 0, 0, 1, 0, 0};
    mcb.forceControl.forceSensorRcs = 2;
    ASSERT_EQ(start(rxOnly, FORCESENSOR_DATA{}, 0.01), 0);
    mpb.forceRCS = FORCESENSOR_DATA{0, 0, 0, 2, 0, 0};
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(cycle(), 0);
        EXPECT_TRUE(sameBits(after, planned));
    }
    // The moment offset did grow, so the unchanged pose is not due to an idle control.
    EXPECT_GT(mcb.forceControl.daSum, 0.0);
}

TEST_F(ConstForceCycleTest, ZStepStaysWithinItsLimitAndTheFirstTiltIsIdentity)
{
    const uint8_t zOnly[6] = {0, 0, 1, 0, 0, 0};
    // A force of 0 against -20 is an error of 20, banded to 10. With gain 1 that is far above the
    // 0.05 step limit, so the limit decides the step. The wide limits 500 and 90 keep the run from
    // tripping.
    ASSERT_EQ(start(zOnly, FORCESENSOR_DATA{0, 0, -20, 0, 0, 0}, 1.0, 1, 1, 500, 90), 0);
    mpb.forceRCS = FORCESENSOR_DATA{0, 0, 0, 0.5, -0.3, 0.2};
    double last = 0;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(cycle(), 0);
        const double step = mcb.forceControl.dzSum - last;
        last = mcb.forceControl.dzSum;
        if (i == 0) {
            // The angles start at 0: the first step is not tilted.
            EXPECT_EQ(step, 0.05);
        }
        ASSERT_LE(fabs(step), 0.05 + 1e-15) << i;
    }
    EXPECT_NE(ft_cur_pos[3], 0.0);
    EXPECT_NE(ft_cur_pos[5], 0.0);
    // 400 full steps would add up to 20; a smaller total shows that the growing tilt shortened
    // some of the z steps.
    EXPECT_LT(last, 400 * 0.05);
}

TEST_F(ConstForceCycleTest, AdmittanceTiltWithoutPositionAdaptationStaysZero)
{
    const uint8_t zOnly[6] = {0, 0, 1, 0, 0, 0};
    mcb.forceControl.forceSensorRcs = 2;
    ASSERT_EQ(start(zOnly, FORCESENSOR_DATA{0, 0, -20, 0, 0, 0}, 0.001), 0);
    // The force equals its target, so the moments are the sole input that could move anything.
    mpb.forceRCS = FORCESENSOR_DATA{0, 0, -20, 3, 3, 3};
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(ft_cur_pos[3], 0.0);
    EXPECT_EQ(ft_cur_pos[4], 0.0);
}

// In the custom frame the integrated moments turn the commanded pose: past
// the angle limit they trip as a rotation offset would.
TEST_F(ConstForceCycleTest, AdmittanceTiltInTheCustomFrameTripsAsARotation)
{
    const uint8_t zOnly[6] = {0, 0, 1, 0, 0, 0};
    const struct {
        FORCESENSOR_DATA wrench;
        uint32_t word;
    } cases[] = {{{0, 0, -20, 1, 0, 0}, kxCtlConstForceRXOver}, {{0, 0, -20, 0, -1, 0}, kxCtlConstForceRYOver}};
    for (const auto &c : cases) {
        mcb.forceControl.forceSensorRcs = 2;
        // Both cases must take about 346 cycles, so the start has to clear the tilt and its speed
        // left over from the case before.
        ASSERT_EQ(start(zOnly, FORCESENSOR_DATA{0, 0, -20, 0, 0, 0}, 0.001, 0, 1), 0);
        mpb.forceRCS = c.wrench;
        mcb.cmdPointError = 0;
        int cycles = 0, result = 0;
        // The bound ends the loop with a failure below instead of hanging if the trip never comes.
        while (result == 0 && cycles < 5000) {
            result = cycle();
            ++cycles;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(mcb.cmdPointError, c.word);
        // 1 N*m on 0.5 kg*m^2 against 1.5 N*m*s/rad: the angle
        // (2/3)(t - (1 - e^(-3t))/3) rad reaches 5 degrees at t = 0.346 s.
        EXPECT_NEAR(cycles, 346, 2);
    }
    // In the base frame the same tilt turns nothing and does not trip.
    mcb.forceControl.forceSensorRcs = 1;
    ASSERT_EQ(start(zOnly, FORCESENSOR_DATA{0, 0, -20, 0, 0, 0}, 0.001, 0, 1), 0);
    mpb.forceRCS = cases[0].wrench;
    // Nearly three times the cycles that trip in the custom frame.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(cycle(), 0);
}

TEST_F(ConstForceCycleTest, NonNumberWrenchTripsWithItsAxisWord)
{
    const struct {
        uint8_t axis;
        FORCESENSOR_DATA wrench;
        uint32_t word;
    } cases[] = {{0, {kNaN, 0, 0, 0, 0, 0}, kxCtlConstForceXOver},
                 {2, {0, 0, INFINITY, 0, 0, 0}, kxCtlConstForceZOver},
                 {5, {0, 0, 0, 0, 0, kNaN}, kxCtlConstForceRZOver}};
    for (const auto &c : cases) {
        uint8_t select[6] = {0, 0, 0, 0, 0, 0};
        // Just the axis with the bad value is selected, so the word can come from no other one. A
        // NaN compares false with any limit, so a plain greater-than test would let it pass.
        select[c.axis] = 1;
        ASSERT_EQ(start(select, FORCESENSOR_DATA{}, 0.001), 0);
        mpb.forceRCS = c.wrench;
        EXPECT_EQ(cycle(), -1);
        EXPECT_EQ(mcb.cmdPointError, c.word);
        EXPECT_TRUE(sameBits(after, planned));
    }
}

TEST_F(ConstForceCycleTest, ContactRetargetingKeepsAZeroTarget)
{
    const uint8_t xy[6] = {1, 1, 0, 0, 0, 0};
    mcb.forceControl.forceOriginEnd = FORCESENSOR_DATA{0, 0, 0, 1, 2, 0.5};
    ASSERT_EQ(start(xy, FORCESENSOR_DATA{0, -15, 0, 0, 0, 0}, 0.001), 0);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(cycle(), 0);
        ASSERT_EQ(mcb.forceControl.constForceValue.fx, 0.0);
    }
    ASSERT_EQ(start(xy, FORCESENSOR_DATA{-3, 4, 0, 0, 0, 0}, 0.001), 0);
    ASSERT_EQ(cycle(), 0);
    // Fc is the z moment 0.5 over 0.05, about 10, and 5 is the length of the target (-3, 4). The
    // float round trip matters: it shifts Fc by about 1.5e-7, more than the 1e-9 tolerance.
    const double th = thetaF * M_PI / 180, Fc = 0.5 / (double)(float)0.05;
    EXPECT_NEAR(mcb.forceControl.constForceValue.fx, -(5 * sin(th) + Fc * cos(th)), 1e-9);
    EXPECT_NEAR(mcb.forceControl.constForceValue.fy, 5 * fabs(cos(th)) - Fc * sin(th), 1e-9);
}

TEST_F(ConstForceCycleTest, ResetSwitchesOffOnlyARunningControl)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    fc.collisionFlag = 1;
    fc.constForceFlag = 0;
    fc.dxSum = 2;
    fc.forceadjustsign = 1;
    EXPECT_EQ(resetForceControlPara(), 0);
    EXPECT_EQ(fc.collisionFlag, 0);
    // Without a running control the reset clears the collision flag but leaves the offset and the
    // sign.
    EXPECT_EQ(fc.dxSum, 2.0);
    EXPECT_EQ(fc.forceadjustsign, 1);
    fc.constForceFlag = 1;
    adjinitflag = 0;
    EXPECT_EQ(resetForceControlPara(), 0);
    EXPECT_EQ(fc.constForceFlag, 0);
    EXPECT_EQ(fc.dxSum, 0.0);
    EXPECT_EQ(fc.forceadjustsign, 0);
    // The reset leaves this flag alone, unlike a trip or an idle cycle, which set it to 1.
    EXPECT_EQ(adjinitflag, 0.0);
}

}  // namespace
