// What the trajectory library relies on from the math library: argument
// order, in-place use, composition order and the angle conventions.

#include "traj_test_util.h"

#include <vector>

TEST(MathContract, VectorOperationsAllowTheOutputToBeAnOperand)
{
    VECT a = {1, 2, 3}, b = {4, 5, 6};
    // Working on a copy leaves a at {1, 2, 3}, the value the subtraction must return to.
    VECT c = a;
    addVect(&c, &c, &b);
    expectVectNear(c, {5, 7, 9}, 1e-12);
    subtractVect(&c, &c, &b);
    expectVectNear(c, a, 1e-12);
    scaleVect(&c, &c, 2.0);
    expectVectNear(c, {2, 4, 6}, 1e-12);

    VECT x = {1, 0, 0}, y = {0, 1, 0};
    // Storing x.x = 0 before forming z = x.x * y.y - x.y * y.x would leave z at 0 instead of 1.
    crossVect(&x, &x, &y);  // right-handed, in place
    expectVectNear(x, {0, 0, 1}, 1e-12);

    VECT u = {3, 0, 4};
    EXPECT_FLOAT_EQ(normVect(&u), 5.0f);
    EXPECT_FLOAT_EQ(dotVect(&u, &b), 36.0f);
    unitVect(&u, &u);
    expectVectNear(u, {0.6, 0, 0.8}, 1e-7);
}

TEST(MathContract, TransformProductExpressesTheSecondInTheFrameOfTheFirst)
{
    const TRSF a = rpyPose(90, 0, 0, 100, 0, 0);  // turned 90 degrees about z
    const TRSF b = identityPose(10, 0, 0);
    TRSF c;
    // The rotation of a turns b's offset (10, 0, 0) into (0, 10, 0), then 100 is added in x.
    // Swapped operands would give (110, 0, 0).
    multTrsf(&c, &a, &b);
    expectVectNear(c.p, {100, 10, 0}, 1e-9);

    TRSF inv, back;
    invertTrsf(&inv, &a);
    multTrsf(&back, &inv, &c);
    expectVectNear(back.p, b.p, 1e-9);
    expectRotationNear(back, b, 1e-12);

    TRSF d;
    // An elementwise difference, not a relative pose: c and a share their rotation, so column n
    // cancels to zero, where inverse(a) * c would give n = (1, 0, 0) and p = (10, 0, 0).
    subtractTrsf(&d, &c, &a);
    expectVectNear(d.p, {0, 10, 0}, 1e-9);
    expectVectNear(d.n, {0, 0, 0}, 1e-12);
}

TEST(MathContract, AnglesAreFixedAxisDegreesWithZFirstAndKeepThePosition)
{
    TRSF t = identityPose(1, 2, 3);
    // Angles go in as rz, ry, rx and come back in that order; three different values expose a
    // swap.
    rpyToTrsf(&t, 30, 20, 10);
    expectVectNear(t.p, {1, 2, 3}, 0);
    double rz, ry, rx;
    trsfToRpy(&rz, &ry, &rx, &t);
    EXPECT_NEAR(rz, 30, 1e-9);
    EXPECT_NEAR(ry, 20, 1e-9);
    EXPECT_NEAR(rx, 10, 1e-9);

    // A pure turn about z moves x onto y.
    const TRSF z90 = rpyPose(90, 0, 0);
    expectVectNear(z90.n, {0, 1, 0}, 1e-12);
}

TEST(MathContract, QuaternionIsScalarFirstAndRoundTrips)
{
    const TRSF t = rpyPose(90, 0, 0);
    QTRN q;
    trsfToQtrn(&q, &t);
    const double s = std::sqrt(0.5);
    EXPECT_NEAR(std::fabs(q.c), s, 1e-12);
    EXPECT_NEAR(std::fabs(q.v.z), s, 1e-12);
    // q and -q are the same rotation, so the checks above compare magnitudes; a negative product
    // would mean -90 degrees.
    EXPECT_GT(q.c * q.v.z, 0);  // the sign may flip, the rotation may not

    QTRN big = {2 * q.c, {2 * q.v.x, 2 * q.v.y, 2 * q.v.z}};
    unitQtrn(&big, &big);
    TRSF back = identityPose();
    qtrnToTrsf(&back, &big);
    expectRotationNear(back, t, 1e-12);
}

TEST(MathContract, DisplacementIsPositionAngleInRadiansAndAxis)
{
    const TRSF t = rpyPose(0, 0, 90, 5, 6, 7);
    DSPL d;
    trsfToDspl(&d, &t);
    EXPECT_NEAR(d.a, M_PI / 2, 1e-12);
    expectVectNear(d.u, {1, 0, 0}, 1e-12);
    expectVectNear(d.p, {5, 6, 7}, 1e-12);
    TRSF back;
    dsplToTrsf(&back, &d);
    expectRotationNear(back, t, 1e-12);
}

TEST(MathContract, DenseMatrixProductAndInverseWorkOnCallerRows)
{
    auto makeMat = [](std::vector<double> &store, std::vector<double *> &rows, int r, int c) {
        store.assign(r * c, 0.0);
        rows.resize(r);
        for (int i = 0; i < r; ++i) rows[i] = &store[i * c];
        // The dmat points into store and rows, with inclusive index bounds, so both vectors must
        // outlive it and keep their size.
        return dmat{0, r - 1, 0, c - 1, store.data(), rows.data()};
    };
    std::vector<double> sa, sb, sc;
    std::vector<double *> ra, rb, rc;
    dmat a = makeMat(sa, ra, 2, 2), b = makeMat(sb, rb, 2, 2), c = makeMat(sc, rc, 2, 2);
    a.el[0][0] = 4;
    a.el[0][1] = 7;
    a.el[1][0] = 2;
    a.el[1][1] = 6;
    b.el[0][0] = b.el[1][1] = 1;
    matmul(a, b, c);
    EXPECT_DOUBLE_EQ(c.el[0][1], 7);
    // The inverse overwrites a, so the product has to come first. The determinant is 4 * 6 - 7 * 2
    // = 10.
    matinvert(a);
    EXPECT_NEAR(a.el[0][0], 0.6, 1e-12);
    EXPECT_NEAR(a.el[0][1], -0.7, 1e-12);
    EXPECT_NEAR(a.el[1][0], -0.2, 1e-12);
    EXPECT_NEAR(a.el[1][1], 0.4, 1e-12);
}

TEST(MathContract, RotationOnlyOperationsAndNearestAngleSet)
{
    const TRSF t = rpyPose(90, 0, 0);
    ROTRSF r = {t.n, t.o, t.a}, rt;
    VECT v = {1, 0, 0};
    multRotrsfVect(&v, &r, &v);
    expectVectNear(v, {0, 1, 0}, 1e-12);
    trsposeRotrsf(&rt, &r);
    multRotrsfVect(&v, &rt, &v);
    expectVectNear(v, {1, 0, 0}, 1e-12);

    // Of the equivalent angle sets, the one nearest the reference.
    const TRSF flip = rpyPose(170, 0, 0);
    double rz, ry, rx;
    const VECT nearFlipped = {180, 180, 180};  // (rx, ry, rz) of the reference
    // As rz, ry, rx, (170, 0, 0) is the same rotation as (350, 180, 180). Their squared distances
    // from the reference are 64900 and 28900, so the second set wins.
    trsfToRpyRt(&rz, &ry, &rx, &flip, &nearFlipped);
    TRSF back = identityPose();
    rpyToTrsf(&back, rz, ry, rx);
    expectRotationNear(back, flip, 1e-9);
    EXPECT_GT(std::fabs(ry), 90);  // the other set, with the pitch beyond 90
}
