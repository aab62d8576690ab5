// Dense matrices, the circle through three points, rotation helpers and the
// line-point constructions.

#include "traj_test_util.h"

#include <cstdio>
#include <cstring>

#include "trajplan/trajectory/kxmctrajinternal.h"

// ---- Dense matrices ----

TEST(DenseMatrix, DeterminantOfIdentityAndOfRepeatedRows)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Two equal rows make the determinant vanish.
    const double twoEqual[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    EXPECT_DOUBLE_EQ(getA(3, identity, 3), 1.0);
    EXPECT_DOUBLE_EQ(getA(3, twoEqual, 3), 0.0);
    // Leading block of a wider array.
    const double wide[16] = {2, 1, 9, 9, 1, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The first argument is the row width and the last the order of the block. Only elements 0, 1,
    // 4 and 5 count: 2 * 3 - 1 * 1 = 5.
    EXPECT_DOUBLE_EQ(getA(4, wide, 2), 5.0);
}

TEST(DenseMatrix, InverseOfDiagonalAndRefusalOfSingular)
{
    const double diag[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    double inv[9];
    ASSERT_EQ(matrix_inv(3, diag, inv), 0);
    const double expected[9] = {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(inv[i], expected[i]);

    // The second row is twice the first, so no inverse exists.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    double out[9];
    // The marker value shows afterwards that a refused inversion writes nothing, not even a
    // partial result.
    for (double &v : out) v = 42.0;
    // The refusal prints a line, which is part of what is checked. Capturing has to start before
    // the call and ends when the text is fetched.
    testing::internal::CaptureStdout();
    EXPECT_EQ(matrix_inv(3, singular, out), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can not transform!\n");
    for (double v : out) EXPECT_EQ(v, 42.0);
}

TEST(DenseMatrix, ProductWithTransposeGivesGramMatrix)
{
    double a[27], at[27], g[9];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k) a[i * 9 + k] = (i + 1) * 0.5 + k * (i - 1);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k) at[k * 3 + i] = a[i * 9 + k];
    // The sizes are the rows of the first matrix, the shared dimension and the columns of the
    // second. With 3 and 9 differing, mixed-up sizes would give wrong sums.
    matrix_mul(3, 9, 3, a, at, g);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 9; ++k) dot += a[i * 9 + k] * a[j * 9 + k];
            EXPECT_DOUBLE_EQ(g[i * 3 + j], dot);
        }
}

// ---- Circle through three points ----

TEST(CircleThroughThreePoints, CentreAndNormalFollowThePointOrder)
{
    // In a right triangle the centre is the midpoint of the longest side, here (0.5, 0.5, 0).
    KINROBCARTPOS ccw[3] = {cartPos(0, 0, 0), cartPos(1, 0, 0), cartPos(0, 1, 0)};
    KINROBCARTPOS cw[3] = {cartPos(0, 0, 0), cartPos(0, 1, 0, 45, 10, 5, 3), cartPos(1, 0, 0)};
    VECT c, n;
    ASSERT_EQ(kxmcitSolveCircleCenter(&c, ccw), 0);
    expectVectNear(c, {0.5, 0.5, 0}, 1e-12);
    ASSERT_EQ(kxmcitSolveNorm_3D(&n, ccw), 0);
    // Going from the first point to the second and then the third is anticlockwise seen from +z,
    // which gives the normal +z.
    expectVectNear(n, {0, 0, 1}, 1e-12);
    // Reversed order flips the normal; orientation fields change nothing.
    ASSERT_EQ(kxmcitSolveCircleCenter(&c, cw), 0);
    expectVectNear(c, {0.5, 0.5, 0}, 1e-12);
    ASSERT_EQ(kxmcitSolveNorm_3D(&n, cw), 0);
    expectVectNear(n, {0, 0, -1}, 1e-12);
}

TEST(CircleThroughThreePoints, CentreOfATiltedCircleIsEquidistant)
{
    // No axis is aligned with this circle, so the centre is checked by its distances to the points
    // instead of by known coordinates.
    KINROBCARTPOS p[3] = {cartPos(100, 20, 5), cartPos(-30, 60, 80), cartPos(10, -50, 40)};
    VECT c;
    ASSERT_EQ(kxmcitSolveCircleCenter(&c, p), 0);
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = std::sqrt(std::pow(p[i].x - c.x, 2) + std::pow(p[i].y - c.y, 2) +
                         std::pow(p[i].z - c.z, 2));
    EXPECT_NEAR(r[0], r[1], 1e-6);
    EXPECT_NEAR(r[0], r[2], 1e-6);
}

TEST(CircleThroughThreePoints, CollinearCoincidentAndTinyTrianglesAreRefused)
{
    // In turn: three equal points, three points on one line, and a proper right triangle whose
    // sides of 0.0005 are too short to be accepted.
    const KINROBCARTPOS cases[][3] = {
        {cartPos(1, 1, 1), cartPos(1, 1, 1), cartPos(1, 1, 1)},
        {cartPos(0, 0, 0), cartPos(1, 2, 3), cartPos(2, 4, 6)},
        {cartPos(0, 0, 0), cartPos(0.0005f, 0, 0), cartPos(0, 0.0005f, 0)},
    };
    for (const auto &pts : cases) {
        KINROBCARTPOS p[3] = {pts[0], pts[1], pts[2]};
        // The marker has to survive both refusals.
        VECT out = {7, 8, 9};
        EXPECT_EQ(kxmcitSolveCircleCenter(&out, p), -1);
        EXPECT_EQ(kxmcitSolveNorm_3D(&out, p), -1);
        expectVectNear(out, {7, 8, 9}, 0);
    }
}

// ---- Rotation helpers ----

TEST(RotationHelpers, AngleAxisOfRelativeRotation)
{
    // Element 0 is the angle in degrees, elements 1 to 3 are the axis.
    double av[4];
    TRSFToAngvec(identityPose(0, 0, 0), identityPose(10, 20, 30), av);
    // Without a rotation no axis is defined, and x is returned. The differing positions play no
    // part.
    EXPECT_DOUBLE_EQ(av[0], 0.0);
    EXPECT_DOUBLE_EQ(av[1], 1.0);

    const TRSF start = rpyPose(0, 0, 30);  // the axis is read in the start frame
    TRSF turn = rpyPose(90, 0, 0), end;
    // Multiplying on the right turns about the z axis of the tilted start, so the axis reads as
    // plain z there although it is not base z.
    multTrsf(&end, &start, &turn);
    TRSFToAngvec(start, end, av);
    // The axis is normalised with a single-precision length.
    EXPECT_NEAR(av[0], 90, 1e-9);
    EXPECT_NEAR(av[3], 1, 1e-6);

    TRSFToAngvec(identityPose(), rpyPose(-90, 0, 0), av);  // 270 about z
    // The angle comes back as the shorter way round, with the sign carried by the axis: 90 about
    // -z.
    EXPECT_NEAR(av[0], 90, 1e-9);
    EXPECT_NEAR(av[3], -1, 1e-6);
}

TEST(RotationHelpers, AngleAxisRoundTripAndHalfTurn)
{
    const double axisX[3] = {1, 0, 0};
    TRSF r;
    // Half a turn about x leaves n alone and reverses o and a.
    AngvecToTRSF(180, axisX, &r);
    expectVectNear(r.n, {1, 0, 0}, 1e-12);
    expectVectNear(r.o, {0, -1, 0}, 1e-12);
    expectVectNear(r.a, {0, 0, -1}, 1e-12);
    expectVectNear(r.p, {0, 0, 0}, 0);

    const TRSF a = rpyPose(10, 20, 30), b = rpyPose(-40, 15, 70);
    double av[4];
    TRSFToAngvec(a, b, av);
    TRSF rel, back;
    AngvecToTRSF(av[0], &av[1], &rel);
    // The relative rotation is expressed in the frame of a, so it has to be applied on the right
    // of a to arrive at b.
    multTrsf(&back, &a, &rel);
    expectRotationNear(back, b, 1e-6);
}

TEST(RotationHelpers, UniformCubicBSplineWeightsAtTheEnds)
{
    double pts[4][7];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 7; ++j) pts[i][j] = (i + 1) * 10.0 + j;
    double out0[7], out1[7];
    getURBSinterpMatrix(0.0, pts, out0);
    getURBSinterpMatrix(1.0, pts, out1);
    for (int j = 0; j < 7; ++j) {
        // The weights 1, 4, 1 are not divided by their sum, so the result is six times the curve
        // value: for j = 0, 10 + 80 + 30 = 120 for a curve point of 20.
        EXPECT_DOUBLE_EQ(out0[j], pts[0][j] + 4 * pts[1][j] + pts[2][j]);
        EXPECT_DOUBLE_EQ(out1[j], pts[1][j] + 4 * pts[2][j] + pts[3][j]);
    }
}

TEST(RotationHelpers, DeterminantsAndInverses)
{
    double id4[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_DOUBLE_EQ(kxtraj::determinant(id4, 4), 1.0);
    // Exchanging two rows flips the sign of the determinant.
    double swapped[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_DOUBLE_EQ(kxtraj::determinant(swapped, 4), -1.0);

    // The zero in the top left corner rules out plain elimination from the first element.
    // Expanding along the first column leaves 0.25 * 1 - 1 * 0.5 = -0.25.
    double m[3][3] = {{0, 0.25, 1}, {0, 0.5, 1}, {1, 1, 1}}, inv[3][3];
    EXPECT_DOUBLE_EQ(cubicDeterminant(m, 3), -0.25);
    getInvCubicMatrix(m, inv);
    const double expected[3][3] = {{2, -3, 1}, {-4, 4, 0}, {2, -1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv[i][j], expected[i][j], 1e-12);

    // A matrix that needs row exchanges: its inverse times itself is I.
    double q[4][4] = {{0, 2, 1, 3}, {1, 0, 0, 2}, {4, 1, 3, 0}, {2, 5, 1, 1}}, qi[4][4];
    // The inverse exists only for a nonzero determinant, so the test stops here otherwise.
    ASSERT_NE(kxtraj::determinant(q, 4), 0.0);
    getInvQuarticMatrix(q, qi);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += qi[i][k] * q[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
}

// ---- Points on lines ----

TEST(LinePoints, FootOfPerpendicularKeepsTheThirdPointsOrientation)
{
    KINROBCARTPOS out;
    const KINROBCARTPOS p1 = cartPos(0, 0, 0), p2 = cartPos(100, 0, 0);
    // The line is the x axis, so the foot below (30, 40, 0) is (30, 0, 0). The angles and config
    // come from the third point.
    ASSERT_EQ(kxmcGetIntersectionThrough3Point(p1, p2, cartPos(30, 40, 0, 1, 2, 3, 5), &out), 0);
    EXPECT_NEAR(out.x, 30, 1e-4);
    EXPECT_NEAR(out.y, 0, 1e-4);
    EXPECT_NEAR(out.z, 0, 1e-4);
    EXPECT_EQ(out.a, 1);
    EXPECT_EQ(out.c, 3);
    EXPECT_EQ(out.config, 5);
    // The foot at 150 lies beyond the second point at 100: the points define an endless line, not
    // a segment.
    ASSERT_EQ(kxmcGetIntersectionThrough3Point(p1, p2, cartPos(150, 20, 0), &out), 0);
    EXPECT_NEAR(out.x, 150, 1e-4);
    EXPECT_NEAR(out.y, 0, 1e-4);
}

TEST(LinePoints, ClosestApproachOfTwoLines)
{
    KINROBCARTPOS out;
    // The lines pass each other at (50, 0, 0) and (50, 0, 20), and the result is halfway between,
    // at z = 10. Orientation and config come from the fourth point.
    ASSERT_EQ(kxmcGetIntersectionThrough4Point(cartPos(0, 0, 0), cartPos(100, 0, 0),
                                               cartPos(50, -10, 20), cartPos(50, 10, 20, 7, 8, 9, 2),
                                               &out),
              0);
    EXPECT_NEAR(out.x, 50, 1e-4);
    EXPECT_NEAR(out.y, 0, 1e-4);
    EXPECT_NEAR(out.z, 10, 1e-4);
    EXPECT_EQ(out.b, 8);
    EXPECT_EQ(out.config, 2);
    // These two diagonals of a square really cross, so the halfway point is the crossing itself.
    ASSERT_EQ(kxmcGetIntersectionThrough4Point(cartPos(0, 0, 0), cartPos(10, 10, 0),
                                               cartPos(0, 10, 0), cartPos(10, 0, 0), &out),
              0);
    EXPECT_NEAR(out.x, 5, 1e-4);
    EXPECT_NEAR(out.y, 5, 1e-4);
}

TEST(LinePoints, DegenerateLinesAreRefusedWithoutWriting)
{
    const KINROBCARTPOS keep = cartPos(-1, -2, -3);
    KINROBCARTPOS out = keep;
    // Coincident line points; third point on the line; parallel lines.
    EXPECT_EQ(kxmcGetIntersectionThrough3Point(cartPos(5, 5, 5), cartPos(5, 5, 5), cartPos(1, 0, 0),
                                               &out),
              -1);
    // A third point already on the line has no perpendicular to drop and is refused too.
    EXPECT_EQ(kxmcGetIntersectionThrough3Point(cartPos(0, 0, 0), cartPos(10, 0, 0), cartPos(4, 0, 0),
                                               &out),
              -1);
    EXPECT_EQ(kxmcGetIntersectionThrough4Point(cartPos(0, 0, 0), cartPos(10, 0, 0), cartPos(0, 5, 0),
                                               cartPos(10, 5, 0), &out),
              -1);
    // Comparing the bytes covers the orientation and config as well as the position, across all
    // three refusals.
    EXPECT_EQ(std::memcmp(&out, &keep, sizeof(out)), 0);
}
