// Force-guided search and insertion moves and the centre of their contacts.

#include <cmath>

#include "traj_test_util.h"

namespace {

// Plans search and insertion moves, then evaluates them at chosen cycle numbers with made-up
// sensor readings. Planning turns the parameters and a start pose into phase times; the evaluating
// call takes those times, a reading and the cycle number, and returns the pose and a finish flag.
// The caller counts the cycles, one per millisecond. Surface finding also records its contacts in
// a CAL_CENTER_PARA, from which kxmccalCenter works out a centre once the start pose has been
// stored there.
constexpr double kPi = 3.141592653589793;

SEARCH_FORCESENSOR_DATA wrenchZ(double fz, double mz = 0)
{
    return SEARCH_FORCESENSOR_DATA{0, 0, fz, 0, 0, mz};
}

// The difference is in base axes even when the start pose is turned.
VECT offsetOf(const TRSF &c, const TRSF &s)
{
    return {c.p.x - s.p.x, c.p.y - s.p.y, c.p.z - s.p.z};
}

// The defaults test the torque (orn 2) against 5; orn 1 tests the force instead. The struct holds
// speed and threshold ahead of the angle, unlike the argument order here.
ROT_INSRT rotInsert(double angle, double vel, int rotorn = 1, int orn = 2, double thr = 5)
{
    return ROT_INSRT{0, vel, thr, angle, orn, rotorn, 0};
}

// Angle turned about the tool z axis from the start pose, degrees.
double turnedAngle(const TRSF &c, const TRSF &s)
{
    TRSF inv, rel;
    invertTrsf(&inv, &s);
    // Multiplying by the inverse start on the left expresses the turn in the start frame, so the
    // start's own orientation drops out. The result lies within -180 to 180 degrees.
    multTrsf(&rel, &inv, &c);
    return std::atan2(rel.n.y, rel.n.x) * 180.0 / kPi;
}

}  // namespace

TEST(SpiralSearch, FirstOffsetRadiusGrowthAndFrame)
{
    const SPRL_SRCH p{1, 2.0, 4.0, 10000, 10.0};
    JMC_TIMES t;
    kxmcSpiralSearch(p, identityPose(), &t);
    EXPECT_DOUBLE_EQ(t.tCrs, 10.0);
    // The plan is one single phase; the speed ramp is left to the evaluating call.
    EXPECT_EQ(t.tPs + t.tNgt, 0.0);

    const TRSF s = identityPose(100, 200, 300);
    TRSF c;
    int flag = -1;
    kxmcSpiralSearchvelacc(t, wrenchZ(10), p, s, 0, &c, &flag);
    EXPECT_NEAR(offsetOf(c, s).x, 0.01, 1e-6);
    // On a radius of 0.01 mm, 0.002 rad in one cycle is 0.02 mm/s, the first step of the ramp
    // checked below.
    EXPECT_NEAR(std::atan2(offsetOf(c, s).y, offsetOf(c, s).x), 0.002, 1e-9);
    EXPECT_EQ(flag, 0);

    // The path speed along the spiral (radius times the angle advanced per
    // cycle) ramps at 2 vmax and holds vmax from 0.5 s on; the radius after
    // one full turn is 0.01 + dr.
    VECT prev = offsetOf(c, s);
    double angle = std::atan2(prev.y, prev.x), turned = 0, radiusAfterTurn = 0;
    // The loop stops at the first full turn. If none is completed within the bound, the radius
    // stays 0 and the last check fails.
    for (unsigned long k = 1; k < 8000 && radiusAfterTurn == 0; ++k) {
        kxmcSpiralSearchvelacc(t, wrenchZ(10), p, s, k, &c, &flag);
        const VECT d = offsetOf(c, s);
        const double a = std::atan2(d.y, d.x);
        // atan2 jumps from pi to -pi once per turn. The remainder folds the difference back, so
        // going from 3.14 to -3.14 counts as about 0.003 and not -6.28.
        const double step = std::remainder(a - angle, 2 * kPi);
        const double speed = std::hypot(d.x, d.y) * step / 0.001;
        // Cycle 0 has already taken the first step, hence k + 1. The ramp meets 10 mm/s at k =
        // 499.
        EXPECT_NEAR(speed, std::min(0.02 * (k + 1), 10.0), 0.021) << k;
        turned += step;
        angle = a;
        if (turned >= 2 * kPi) radiusAfterTurn = std::hypot(d.x, d.y);
        prev = d;
    }
    EXPECT_NEAR(radiusAfterTurn, 2.01, 0.01);
}

TEST(SpiralSearch, ToolFrameAndTruncatedThreshold)
{
    // Tool frame of a start turned 90 degrees about z: the first offset runs along base y.
    const SPRL_SRCH p{0, 2.0, 4.0, 1000, 10.0};
    const TRSF s = rpyPose(90, 0, 0, 1, 2, 3);
    TRSF c;
    int flag;
    kxmcSpiralSearchvelacc(JMC_TIMES{}, wrenchZ(-4.9), p, s, 0, &c, &flag);
    EXPECT_NEAR(offsetOf(c, s).y, 0.01, 1e-6);
    // The first offset is already 0.002 rad along the spiral, which leaves about 2e-5 mm across
    // base y.
    EXPECT_NEAR(offsetOf(c, s).x, 0.0, 1e-4);
    expectRotationNear(c, s, 1e-12);
    EXPECT_EQ(flag, 1);  // |trunc(-4.9)| = 4 <= 4
    // 5.1 truncates to 5, which is above 4. The flag marks a force that has fallen to the
    // threshold, not one that has risen to it.
    kxmcSpiralSearchvelacc(JMC_TIMES{}, wrenchZ(5.1), p, s, 1, &c, &flag);
    EXPECT_EQ(flag, 0);
}

TEST(RotationalInsertion, CappedProfileMirroredAndFlagByTorque)
{
    struct Case {
        int rotorn;
        int rcs;
        double endAngle;
    } cases[] = {{1, 0, 10.0}, {2, 0, -10.0}, {1, 1, 10.0}, {2, 1, -10.0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rotorn * 10 + k.rcs);
        ROT_INSRT p = rotInsert(10, 20, k.rotorn);
        p.forceSensorRcs = k.rcs;
        JMC_TIMES t;
        kxmcRotationalInsertion(p, identityPose(), &t);
        EXPECT_NEAR(t.tNgt, kPi / 4, 1e-12);
        EXPECT_NEAR(t.tPs, kPi / 4, 1e-12);
        // The asked speed of 20 is capped at 12.5. Each ramp covers half of what full speed would,
        // so 12.5 * (pi/4 + tCrs) must equal 10 degrees.
        EXPECT_NEAR(t.tCrs, 10.0 / 12.5 - kPi / 4, 1e-12);
        EXPECT_NEAR(t.tCrs, 0.0146, 1e-4);

        const TRSF s = rpyPose(30, 0, 0, 5, 6, 7);
        // The 30 degree turn about z that rpyPose takes as its first angle stands last in this
        // vector.
        const VECT ref = {0, 0, 30};
        const int end = static_cast<int>(std::ceil((t.tNgt + t.tCrs + t.tPs) * 1000));
        double prevAngle = 0, prevSpeed = 0, peak = 0, integral = 0;
        TRSF c;
        int flag;
        // The extra 50 cycles run past the planned end to show that the angle is held.
        for (int n = 0; n <= end + 50; ++n) {
            // A synthetic torque rising through the threshold 5 at cycle 700.
            kxmcRotationalInsertionvelacc(t, ref, wrenchZ(0, n * 5.0 / 700.0), p, s, n, &c, &flag);
            // Here the flag depends on the torque alone: it rises halfway through the move and the
            // motion carries on regardless.
            EXPECT_EQ(flag, n >= 700 ? 1 : 0) << n;
            expectVectNear(c.p, s.p, 1e-12);
            const double angle = turnedAngle(c, s);
            if (n > 0) {
                const double speed = (angle - prevAngle) / 0.001;
                EXPECT_LT(std::fabs(speed - prevSpeed), 0.1) << n;  // continuous
                peak = std::max(peak, std::fabs(speed));
                // The sum telescopes to the last angle less the first, so it also shows that cycle
                // 0 starts without a turn.
                integral += speed * 0.001;
                prevSpeed = speed;
            }
            prevAngle = angle;
        }
        EXPECT_NEAR(peak, 12.5, 1e-3);
        EXPECT_NEAR(integral, k.endAngle, 1e-9);
        EXPECT_NEAR(prevAngle, k.endAngle, 1e-9);  // held after T1 + T2 + T3
    }
}

TEST(RotationalInsertion, FlagByFallingForce)
{
    const ROT_INSRT p = rotInsert(10, 20, 1, 1, 4);
    JMC_TIMES t;
    kxmcRotationalInsertion(p, identityPose(), &t);
    TRSF c;
    int flag;
    // 4.9 truncates to 4 and meets the threshold 4, while 5.0 stays above it. With orn 1 the flag
    // is raised by a drop, the opposite of the torque case.
    kxmcRotationalInsertionvelacc(t, VECT{}, wrenchZ(4.9), p, identityPose(), 3, &c, &flag);
    EXPECT_EQ(flag, 1);
    kxmcRotationalInsertionvelacc(t, VECT{}, wrenchZ(5.0), p, identityPose(), 4, &c, &flag);
    EXPECT_EQ(flag, 0);
}

TEST(ForceGuided, ZeroInputsPlanZeroLengthMotions)
{
    const TRSF s = rpyPose(10, 20, 30, 1, 2, 3);
    TRSF c;
    int flag;
    JMC_TIMES t;
    // One has no angle to turn and the other no speed to turn it with. The second must stay at the
    // start and not jump to its 10 degrees.
    const ROT_INSRT rots[] = {rotInsert(0, 20), rotInsert(10, 0)};
    for (const ROT_INSRT &p : rots) {
        kxmcRotationalInsertion(p, s, &t);
        EXPECT_EQ(t.tPs + t.tCrs + t.tNgt, 0.0);
        kxmcRotationalInsertionvelacc(t, VECT{}, wrenchZ(0, 9), p, s, 5, &c, &flag);
        expectRotationNear(c, s, 1e-9);
        EXPECT_EQ(flag, 1);  // still evaluated
    }
    const LIN_INSRT lin{0, 5, 10, 0, 0, 1};
    kxmcLinearInsertion(lin, s, &t);
    EXPECT_EQ(t.tPs + t.tCrs + t.tNgt, 0.0);
    kxmcLinearInsertionvelacc(t, wrenchZ(1), lin, s, 7, &c, &flag);
    expectVectNear(c.p, s.p, 0);
    const FIND_SURFACE_PARA fs{1, 1, 1, 0, 0, 10, 5};
    CAL_CENTER_PARA col{};
    kxmcFindSurface(fs, s, &t);
    EXPECT_EQ(t.tPs + t.tCrs + t.tNgt, 0.0);
    kxmcFindSurfacevelacc(t, SEARCH_FORCESENSOR_DATA{6, 0, 0, 0, 0, 0}, fs, s, 9, &c, &flag, &col);
    expectVectNear(c.p, s.p, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(col.xa, 0.0);

    const SPRL_SRCH sp{0, 0, 0, 0, 0};
    // Radius growth and speed are both zero, so a division by either would show up as a NaN or an
    // infinity.
    for (unsigned long n = 0; n < 3; ++n) {
        kxmcSpiralSearchvelacc(t, wrenchZ(1), sp, s, n, &c, &flag);
        EXPECT_TRUE(std::isfinite(c.p.x) && std::isfinite(c.p.y) && std::isfinite(c.p.z));
    }
}

TEST(LinearInsertion, HoldModeAndMirroredTravel)
{
    const TRSF s = rpyPose(0, 90, 0, 10, 20, 30);  // tool z along base -x
    JMC_TIMES t;
    TRSF c;
    int flag;
    const LIN_INSRT hold{0, 8, 0, 0, 50, 1};
    kxmcLinearInsertion(hold, s, &t);
    // A speed of zero turns the move into a 60 s hold, whatever the length, here 50.
    EXPECT_EQ(t.tCrs, 60.0);
    EXPECT_EQ(t.tPs + t.tNgt, 0.0);
    // Cycle 59999 is 1 ms short of the end of the hold, and 7.9 is just under the threshold 8.
    kxmcLinearInsertionvelacc(t, wrenchZ(7.9), hold, s, 59999, &c, &flag);
    expectVectNear(c.p, s.p, 0);
    EXPECT_EQ(flag, 0);
    kxmcLinearInsertionvelacc(t, wrenchZ(-8.2), hold, s, 60000, &c, &flag);
    EXPECT_EQ(flag, 1);

    struct Case {
        int rcs;
        int linorn;
        VECT end;
    } cases[] = {{0, 1, {10 + 5, 20, 30}}, {0, 2, {10 - 5, 20, 30}}, {1, 1, {10, 20, 35}},
                 {1, 2, {10, 20, 25}}};
    for (const Case &k : cases) {
        const LIN_INSRT p{k.rcs, 8, 2, 0, 5, k.linorn};
        kxmcLinearInsertion(p, s, &t);
        // 5 mm at 2 mm/s take 2.5 s, so cycle 5000 leaves as long again for the ramps.
        kxmcLinearInsertionvelacc(t, wrenchZ(0), p, s, 5000, &c, &flag);
        expectVectNear(c.p, k.end, 1e-9);
        // Reaching the end of the travel does not raise the flag while there is no force.
        EXPECT_EQ(flag, 0);
    }
}

TEST(FindSurface, AxesContactsAndCentre)
{
    const TRSF s = identityPose(100, 50, 20);
    CAL_CENTER_PARA col{};
    KINROBCARTPOS result{};
    // The second argument 1 stores the start pose in col; the later call with 0 computes the
    // centre from it.
    kxmccalCenter(&col, 1, s, 1, VECT{}, &result);
    EXPECT_DOUBLE_EQ(col.init_point.p.x, 100.0);

    struct Case {
        int axis;
        int direction;
        // Either sign of reading counts: moving in direction 2, -9 along x and +9 along z both
        // finish the move.
        SEARCH_FORCESENSOR_DATA contact;
        double *record;
        VECT along;
    } cases[] = {
        {1, 1, {9, 0, 0, 0, 0, 0}, &col.xa, {1, 0, 0}},
        {1, 2, {-9, 0, 0, 0, 0, 0}, &col.xb, {-1, 0, 0}},
        {2, 1, {0, 9, 0, 0, 0, 0}, &col.ya, {0, 1, 0}},
        {3, 2, {0, 0, 9, 0, 0, 0}, &col.zb, {0, 0, -1}},
        {4, 1, {9, 9, 9, 0, 0, 0}, nullptr, {0, 0, 1}},  // along z, never finishes
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.axis * 10 + k.direction);
        const FIND_SURFACE_PARA p{1, k.direction, k.axis, 10, 0, 20, 8};
        JMC_TIMES t;
        kxmcFindSurface(p, s, &t);
        TRSF c;
        int flag;
        kxmcFindSurfacevelacc(t, SEARCH_FORCESENSOR_DATA{}, p, s, 1000, &c, &flag, &col);
        EXPECT_EQ(flag, 0);
        const VECT d = offsetOf(c, s);
        const double travel = d.x * k.along.x + d.y * k.along.y + d.z * k.along.z;
        EXPECT_GT(travel, 1.0);
        // The same cycle is evaluated again, now with contact, so the travel measured above is
        // also the value to be recorded.
        kxmcFindSurfacevelacc(t, k.contact, p, s, 1000, &c, &flag, &col);
        EXPECT_EQ(flag, k.record ? 1 : 0);
        if (k.record) {
            EXPECT_DOUBLE_EQ(std::fabs(*k.record), travel);
        }
    }

    // A centre from the contacts 12 and -8 along x.
    col.xa = 12;
    col.xb = -8;
    col.ya = col.zb = 0;
    kxmccalCenter(&col, 0, s, 1, VECT{}, &result);
    // The centre is the mean of the two contacts, (12 - 8) / 2 = 2, added to the start at 100.
    // Axes with zero contacts keep the start's coordinate.
    EXPECT_FLOAT_EQ(result.x, 102.0f);
    EXPECT_FLOAT_EQ(result.y, 50.0f);
    EXPECT_FLOAT_EQ(result.z, 20.0f);
    // Computing the centre clears the contacts, so a following search does not inherit them.
    EXPECT_EQ(col.xa, 0.0);
}

TEST(FindSurface, CentreInToolFrame)
{
    const TRSF s = rpyPose(90, 0, 0, 100, 50, 20);
    CAL_CENTER_PARA col{};
    KINROBCARTPOS result{};
    kxmccalCenter(&col, 1, s, 0, VECT{}, &result);
    col.xa = 12;
    col.xb = -8;
    // An identity pose is passed on purpose: the result has to come from the pose stored by the
    // first call. The mean contact of 2 along tool x points along base y, hence 52.
    kxmccalCenter(&col, 0, identityPose(), 0, VECT{0, 0, 90}, &result);
    EXPECT_NEAR(result.x, 100.0f, 1e-4);
    EXPECT_NEAR(result.y, 52.0f, 1e-4);
    EXPECT_NEAR(result.c, 90.0f, 1e-4);
}
