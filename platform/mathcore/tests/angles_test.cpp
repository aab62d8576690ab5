// Angle sets, quaternions and displacements.
#include "jubomath.h"
#include "math_test_util.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>

namespace {

double rotationGap(const TRSF &a, const TRSF &b)
{
    return transformGap(a, b, false);
}

double angleGap(double a, double b)
{
    // remainder brings the difference into -180..180, so 179 and -179 are 2 degrees apart, not
    // 358.
    return fabs(remainder(a - b, 360.0));
}

TRSF fromAngles(double rz, double ry, double rx)
{
    // rpyToTrsf leaves the position alone, so unitTrsf is needed to give it a defined value.
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, rz, ry, rx);
    return t;
}

TEST(RpyConvention, FixedAxesZAboutFirst)
{
    // Rz(90) Ry(0) Rx(0) turns x onto y; Rx alone turns y onto z.
    TRSF t = fromAngles(90, 0, 0);
    // Column n is the image of the x axis, so n.y = 1 means x was turned onto y.
    EXPECT_NEAR(t.n.y, 1.0, 1e-15);
    t = fromAngles(0, 0, 90);
    EXPECT_NEAR(t.o.z, 1.0, 1e-15);
    // The composition order: Rz(30) * Ry(40) * Rx(50).
    TRSF z = fromAngles(30, 0, 0), y = fromAngles(0, 40, 0), x = fromAngles(0, 0, 50);
    TRSF zy, zyx;
    multTrsf(&zy, &z, &y);
    multTrsf(&zyx, &zy, &x);
    EXPECT_LT(rotationGap(zyx, fromAngles(30, 40, 50)), 1e-15);
}

TEST(RpyConvention, PositionIsKept)
{
    TRSF t;
    // A position set beforehand must survive, since the angles describe the rotation alone.
    t.p = VECT{1, 2, 3};
    rpyToTrsf(&t, 10, 20, 30);
    EXPECT_EQ(t.p.x, 1);
    EXPECT_EQ(t.p.y, 2);
    EXPECT_EQ(t.p.z, 3);
}

TEST(RpyRoundTrip, AnglesBackOverTheCanonicalRange)
{
    // The fixed seed repeats the same sequence, so a failing sample can be reproduced.
    std::mt19937 rng(7);
    // With the pitch strictly inside +-90 the angle set is unique up to full turns, so the angles
    // themselves can be compared.
    std::uniform_real_distribution<double> full(-180.0, 180.0), pitch(-89.9, 89.9);
    std::uniform_int_distribution<int> digits(1, 8);
    for (int i = 0; i < 20000; ++i) {
        double rz = full(rng), ry = pitch(rng), rx = full(rng);
        if (i % 5 == 0) {
            // Close to the lock, down to 1e-8 degrees from it.
            ry = (ry < 0 ? -1 : 1) * (90.0 - pow(10.0, -digits(rng)));
        }
        TRSF t = fromAngles(rz, ry, rx);
        double z, y, x;
        trsfToRpy(&z, &y, &x, &t);
        // Yaw and roll are compared modulo 360 because -180 and 180 are the same angle; the pitch
        // has no such wrap and is compared directly.
        ASSERT_LT(angleGap(z, rz), 1e-9) << rz << " " << ry << " " << rx;
        ASSERT_LT(fabs(y - ry), 1e-9);
        ASSERT_LT(angleGap(x, rx), 1e-9);
        ASSERT_GE(y, -90.0);
        ASSERT_LE(y, 90.0);
    }
}

TEST(RpyRoundTrip, MatrixBackForEveryRotationIncludingTheLock)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> full(-180.0, 180.0), tiny(-1e-6, 1e-6);
    const VECT zero{0, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        // A quarter of the samples lie around +90, a quarter around -90, on both sides of the
        // lock, and the rest anywhere. Many angle sets fit a rotation at the lock, so matrices are
        // compared instead of angles.
        double ry = (i % 4 == 0) ? 90.0 + tiny(rng) : (i % 4 == 1) ? -90.0 + tiny(rng) : full(rng);
        TRSF t = fromAngles(full(rng), ry, full(rng));
        double z, y, x;
        trsfToRpy(&z, &y, &x, &t);
        ASSERT_LT(rotationGap(fromAngles(z, y, x), t), 1e-9);
        VECT ref{full(rng), full(rng), full(rng)};
        // Whatever the reference, it may change which angle set is returned but not the rotation
        // it describes.
        trsfToRpyRt(&z, &y, &x, &t, (i % 2) ? &ref : &zero);
        ASSERT_LT(rotationGap(fromAngles(z, y, x), t), 1e-9);
    }
}

TEST(RpyRoundTrip, ReferencePicksTheEquivalentSetAnywhereInTheRange)
{
    // A pitch beyond +-90 is reached again through the reference.
    std::mt19937 rng(5);
    // Away from the lock, (rz, ry, rx) and (rz + 180, 180 - ry, rx + 180) give the same rotation.
    // Noise of at most 5 degrees keeps the reference much nearer the generating set than the other
    // one.
    std::uniform_real_distribution<double> full(-179.9, 179.9), noise(-5.0, 5.0);
    for (int i = 0; i < 20000; ++i) {
        double rz = full(rng), ry = full(rng), rx = full(rng);
        // At the lock only a sum or difference of yaw and roll is determined, so the generating
        // angles cannot be expected back.
        if (fabs(fabs(ry) - 90.0) < 1e-3) {
            continue;
        }
        TRSF t = fromAngles(rz, ry, rx);
        // The reference holds roll in x, pitch in y and yaw in z, the reverse of the argument
        // order of fromAngles.
        VECT ref{rx + noise(rng), ry + noise(rng), rz + noise(rng)};
        double z, y, x;
        trsfToRpyRt(&z, &y, &x, &t, &ref);
        ASSERT_LT(angleGap(z, rz), 1e-8) << rz << " " << ry << " " << rx;
        ASSERT_LT(angleGap(y, ry), 1e-8);
        ASSERT_LT(angleGap(x, rx), 1e-8);
    }
}

TEST(RpyGimbalLock, SplitNearestTheReference)
{
    // At the lock the free split is settled by sharing the mismatch equally. For pitch 90 with rx
    // - rz = 20 and reference 0, 0, yaw moves by -10 and roll by +10. For pitch -90 with sum 340
    // and reference 175, 175, both move by -5 to 170.
    struct Case {
        double ry;
        double rz, rx;        // a split that gives the rotation
        double refZ, refX;    // reference yaw and roll
        double wantZ, wantX;  // split nearest the reference
    };
    const Case cases[] = {
        {90, 30, 50, 30, 50, 30, 50},     // the reference itself
        {90, 30, 50, 0, 0, -10, 10},      // only rx - rz = 20 is fixed
        {-90, 30, 50, 40, 40, 40, 40},    // only rx + rz = 80 is fixed
        {-90, 170, 170, 175, 175, 170, 170},
        {90, 170, -170, 170, -170, 170, -170},  // difference across +-180
    };
    for (const Case &c : cases) {
        TRSF t = fromAngles(c.rz, c.ry, c.rx);
        VECT ref{c.refX, c.ry, c.refZ};
        double z, y, x;
        trsfToRpyRt(&z, &y, &x, &t, &ref);
        EXPECT_LT(angleGap(z, c.wantZ), 1e-9) << c.rz << " " << c.ry << " " << c.rx;
        EXPECT_LT(angleGap(x, c.wantX), 1e-9);
        EXPECT_NEAR(y, c.ry, 1e-9);
        EXPECT_LT(rotationGap(fromAngles(z, y, x), t), 1e-12);
    }
    // Without a reference the roll is 0 at the lock.
    TRSF t = fromAngles(30, 90, 50);
    double z, y, x;
    // rx - rz = 50 - 30 = 20 is fixed by the rotation, so roll 0 leaves yaw -20.
    trsfToRpy(&z, &y, &x, &t);
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(z, -20.0, 1e-9);
}

TEST(Quaternion, RoundTripAndSign)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> full(-180.0, 180.0);
    for (int i = 0; i < 2000; ++i) {
        TRSF t = fromAngles(full(rng), full(rng) / 2, full(rng));
        QTRN q;
        trsfToQtrn(&q, &t);
        // q and -q describe the same rotation; the conversion must return the one with a
        // non-negative scalar part.
        ASSERT_GE(q.c, 0.0);
        ASSERT_NEAR(q.c * q.c + q.v.x * q.v.x + q.v.y * q.v.y + q.v.z * q.v.z, 1.0, 1e-12);
        TRSF back;
        back.p = VECT{0, 0, 0};
        qtrnToTrsf(&back, &q);
        ASSERT_LT(rotationGap(back, t), 1e-12);
    }
    // Half turn about x: the largest component is a vector part.
    TRSF half = fromAngles(0, 0, 180);
    QTRN q;
    trsfToQtrn(&q, &half);
    // The scalar part of a half turn is 0, so the sign rule does not settle the sign of the axis
    // and the magnitude is checked.
    EXPECT_NEAR(fabs(q.v.x), 1.0, 1e-12);
    QTRN raw{2, VECT{0, 0, 0}};
    // Output and input are the same record, so normalizing in place must work: 2 / 2 = 1.
    unitQtrn(&raw, &raw);
    EXPECT_DOUBLE_EQ(raw.c, 1.0);
}

TEST(Displacement, AngleAxisRoundTrip)
{
    TRSF t = fromAngles(0, 0, 30);
    t.p = VECT{1, 2, 3};
    DSPL d;
    trsfToDspl(&d, &t);
    // The displacement angle is in radians although the RPY angles are in degrees: 30 degrees is
    // pi/6.
    EXPECT_NEAR(d.a, M_PI / 6, 1e-12);
    EXPECT_NEAR(d.u.x, 1.0, 1e-12);
    EXPECT_EQ(d.p.z, 3.0);
    TRSF back;
    dsplToTrsf(&back, &d);
    EXPECT_LT(rotationGap(back, t), 1e-12);
    EXPECT_EQ(back.p.y, 2.0);

    TRSF none;
    unitTrsf(&none);
    trsfToDspl(&d, &none);
    EXPECT_EQ(d.a, 0.0);
    // Without rotation the axis is arbitrary, so only its unit length is required.
    EXPECT_NEAR(d.u.x * d.u.x + d.u.y * d.u.y + d.u.z * d.u.z, 1.0, 1e-15);
}

}  // namespace
