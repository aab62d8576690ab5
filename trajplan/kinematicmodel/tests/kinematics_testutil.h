/*
 * Builds reference poses from elementary rotations and translations and measures how far a TRSF
 * lies from them or from another TRSF. A test multiplies dhLink results from the base outwards in
 * metres and radians, then calls scaledPosition once on the finished product to get millimetres.
 * expectTrsfNear reports each deviating entry to gtest, while the two gap functions return a
 * number that a test can bound from above or below. The random deltas come from the caller's
 * generator, so seed and call order fix them.
 */
#ifndef TRAJPLAN_KINEMATICMODEL_TESTS_KINEMATICS_TESTUTIL_H
#define TRAJPLAN_KINEMATICMODEL_TESTS_KINEMATICS_TESTUTIL_H

// A plain 4x4 homogeneous matrix for checking the arm models against a DH
// product formed independently of the code under test.

#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "jubomath.h"
#include "kinematicmodel_types.h"

namespace kintest {

// Indexed as m[row][column]: the axes n, o, a and the origin p are columns 0 to 3, and the bottom
// row stays 0, 0, 0, 1 for a rigid transform.
struct Mat4 {
    double m[4][4];

    static Mat4 identity()
    {
        Mat4 r = {};
        for (int i = 0; i < 4; ++i) {
            r.m[i][i] = 1;
        }
        return r;
    }
    static Mat4 fromColumns(VECT n, VECT o, VECT a, VECT p)
    {
        Mat4 r = identity();
        const VECT cols[4] = {n, o, a, p};
        for (int c = 0; c < 4; ++c) {
            r.m[0][c] = cols[c].x;
            r.m[1][c] = cols[c].y;
            r.m[2][c] = cols[c].z;
        }
        return r;
    }
    static Mat4 rotZ(double t)
    {
        Mat4 r = identity();
        r.m[0][0] = cos(t);
        r.m[0][1] = -sin(t);
        r.m[1][0] = sin(t);
        r.m[1][1] = cos(t);
        return r;
    }
    static Mat4 rotX(double t)
    {
        Mat4 r = identity();
        r.m[1][1] = cos(t);
        r.m[1][2] = -sin(t);
        r.m[2][1] = sin(t);
        r.m[2][2] = cos(t);
        return r;
    }
    // The minus sign is in the lower left, unlike rotX and rotZ, where it is in the upper right; a
    // positive angle turns z towards x.
    static Mat4 rotY(double t)
    {
        Mat4 r = identity();
        r.m[0][0] = cos(t);
        r.m[0][2] = sin(t);
        r.m[2][0] = -sin(t);
        r.m[2][2] = cos(t);
        return r;
    }
    static Mat4 trans(double x, double y, double z)
    {
        Mat4 r = identity();
        r.m[0][3] = x;
        r.m[1][3] = y;
        r.m[2][3] = z;
        return r;
    }
    // Rot_z(theta) Trans_z(d) Trans_x(a) Rot_x(alpha)
    static Mat4 dhLink(double d, double a, double alpha, double theta)
    {
        return rotZ(theta) * trans(0, 0, d) * trans(a, 0, 0) * rotX(alpha);
    }
    Mat4 operator*(const Mat4 &r) const
    {
        // The sums below accumulate into this matrix, so it has to start at zero.
        Mat4 out = {};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k) {
                    out.m[i][j] += m[i][k] * r.m[k][j];
                }
            }
        }
        return out;
    }
    Mat4 scaledPosition(double k) const
    {
        Mat4 out = *this;
        for (int i = 0; i < 3; ++i) {
            out.m[i][3] *= k;
        }
        return out;
    }
    TRSF toTrsf() const
    {
        TRSF t;
        t.n = {m[0][0], m[1][0], m[2][0]};
        t.o = {m[0][1], m[1][1], m[2][1]};
        t.a = {m[0][2], m[1][2], m[2][2]};
        t.p = {m[0][3], m[1][3], m[2][3]};
        return t;
    }
};

// One tolerance serves both the unitless axis entries and the position, so it must suit the unit
// the position is in.
inline void expectTrsfNear(const TRSF &t, const Mat4 &e, double tol)
{
    const VECT cols[4] = {t.n, t.o, t.a, t.p};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(cols[c].x, e.m[0][c], tol) << "column " << c;
        EXPECT_NEAR(cols[c].y, e.m[1][c], tol) << "column " << c;
        EXPECT_NEAR(cols[c].z, e.m[2][c], tol) << "column " << c;
    }
}

// Largest entry difference of two transforms, positions in mm.
inline double trsfGap(const TRSF &l, const TRSF &r)
{
    const VECT a[4] = {l.n, l.o, l.a, l.p};
    const VECT b[4] = {r.n, r.o, r.a, r.p};
    double gap = 0;
    for (int c = 0; c < 4; ++c) {
        gap = fmax(gap, fabs(a[c].x - b[c].x));
        gap = fmax(gap, fabs(a[c].y - b[c].y));
        gap = fmax(gap, fabs(a[c].z - b[c].z));
    }
    return gap;
}

// Largest difference of two joint vectors (degrees).
inline double jointGap(const double *a, const double *b)
{
    // Angles are compared as they stand, without removing whole turns: 370 against 10 gives 360,
    // so a solution one turn away counts as different.
    double gap = 0;
    for (int i = 0; i < 6; ++i) {
        gap = fmax(gap, fabs(a[i] - b[i]));
    }
    return gap;
}

// Random all-parameter deltas: d and a within +-length mm, alpha and beta
// within +-angle degrees, theta within +-theta degrees.
inline DHCPALLPARAM randomAllParameterDeltas(std::mt19937 &rng, double length, double angle, double theta)
{
    // Each entry takes one draw even when its bound is zero, so changing a bound leaves the other
    // values alone, while reordering the lines in the loop changes them for the same seed.
    std::uniform_real_distribution<double> unit(-1, 1);
    DHCPALLPARAM D;
    for (int i = 0; i < 6; ++i) {
        D.d[i] = length * unit(rng);
        D.a[i] = length * unit(rng);
        D.alpha[i] = angle * unit(rng);
        D.beta[i] = angle * unit(rng);
        D.theta[i] = theta * unit(rng);
    }
    return D;
}

}  // namespace kintest

#endif
