// Vector and rotation helpers of the planner library.

#include "trajgeometry.h"

#include <math.h>

namespace smoothtraj {

double Norm(const VECT &a)
{
    return sqrt(Dot(a, a));
}

// The axes n, o and a become columns, so MulVec with the result turns a vector from the pose's
// frame into the frame the pose is given in. The position is not used.
Rot RotOf(const TRSF &t)
{
    Rot r;
    const VECT *cols[3] = {&t.n, &t.o, &t.a};
    for (int c = 0; c < 3; ++c) {
        r.m[0][c] = cols[c]->x;
        r.m[1][c] = cols[c]->y;
        r.m[2][c] = cols[c]->z;
    }
    return r;
}

// Reverses RotOf; t->p keeps its value.
void SetRot(TRSF *t, const Rot &r)
{
    VECT *cols[3] = {&t->n, &t->o, &t->a};
    for (int c = 0; c < 3; ++c) {
        cols[c]->x = r.m[0][c];
        cols[c]->y = r.m[1][c];
        cols[c]->z = r.m[2][c];
    }
}

Rot Mul(const Rot &a, const Rot &b)
{
    Rot r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// The transpose of a rotation is its inverse, so this is the turn that leads from a to b, seen in
// a's frame: Mul(a, TransposeMul(a, b)) gives b again.
Rot TransposeMul(const Rot &a, const Rot &b)
{
    Rot r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[0][i] * b.m[0][j] + a.m[1][i] * b.m[1][j] + a.m[2][i] * b.m[2][j];
    return r;
}

VECT MulVec(const Rot &r, const VECT &v)
{
    return Vec(r.m[0][0] * v.x + r.m[0][1] * v.y + r.m[0][2] * v.z,
               r.m[1][0] * v.x + r.m[1][1] * v.y + r.m[1][2] * v.z,
               r.m[2][0] * v.x + r.m[2][1] * v.y + r.m[2][2] * v.z);
}

// Rodrigues' formula. An axis whose length is not 1 gives a matrix that is no rotation. For z and
// 90 degrees c = 0, s = 1 and k = 1, so the first column is (0, 1, 0): x turns into y.
Rot AxisRotation(const VECT &axis, double angle)
{
    const double c = cos(angle), s = sin(angle), k = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    Rot r;
    r.m[0][0] = c + x * x * k;
    r.m[0][1] = x * y * k - z * s;
    r.m[0][2] = x * z * k + y * s;
    r.m[1][0] = y * x * k + z * s;
    r.m[1][1] = c + y * y * k;
    r.m[1][2] = y * z * k - x * s;
    r.m[2][0] = z * x * k - y * s;
    r.m[2][1] = z * y * k + x * s;
    r.m[2][2] = c + z * z * k;
    return r;
}

QTRN QuaternionOf(const Rot &r)
{
    // Computed from the largest of the four candidates so that no division by
    // a small number occurs, also for half turns.
    const double m00 = r.m[0][0], m11 = r.m[1][1], m22 = r.m[2][2];
    const double trace = m00 + m11 + m22;
    QTRN q;
    if (trace >= m00 && trace >= m11 && trace >= m22) {
        const double s = 2.0 * sqrt(fmax(1.0 + trace, 0.0));
        q.c = 0.25 * s;
        q.v = Vec((r.m[2][1] - r.m[1][2]) / s, (r.m[0][2] - r.m[2][0]) / s, (r.m[1][0] - r.m[0][1]) / s);
    } else if (m00 >= m11 && m00 >= m22) {
        // A half turn about x has the diagonal 1, -1, -1 and ends up here: s = 2 * sqrt(4) = 4,
        // which gives q.c = 0 and q.v = (1, 0, 0).
        const double s = 2.0 * sqrt(fmax(1.0 + m00 - m11 - m22, 0.0));
        q.c = (r.m[2][1] - r.m[1][2]) / s;
        q.v = Vec(0.25 * s, (r.m[0][1] + r.m[1][0]) / s, (r.m[0][2] + r.m[2][0]) / s);
    } else if (m11 >= m22) {
        const double s = 2.0 * sqrt(fmax(1.0 + m11 - m00 - m22, 0.0));
        q.c = (r.m[0][2] - r.m[2][0]) / s;
        q.v = Vec((r.m[0][1] + r.m[1][0]) / s, 0.25 * s, (r.m[1][2] + r.m[2][1]) / s);
    } else {
        const double s = 2.0 * sqrt(fmax(1.0 + m22 - m00 - m11, 0.0));
        q.c = (r.m[1][0] - r.m[0][1]) / s;
        q.v = Vec((r.m[0][2] + r.m[2][0]) / s, (r.m[1][2] + r.m[2][1]) / s, 0.25 * s);
    }
    // q and -q describe the same rotation. Keeping q.c at 0 or above keeps the angle of
    // AxisAngleOf between 0 and pi.
    if (q.c < 0.0) {
        q.c = -q.c;
        q.v = Scale(q.v, -1.0);
    }
    // Takes out the error of a matrix that is only nearly orthonormal.
    const double len = sqrt(q.c * q.c + Dot(q.v, q.v));
    if (len > 0.0) {
        q.c /= len;
        q.v = Scale(q.v, 1.0 / len);
    }
    return q;
}

void AxisAngleOf(const Rot &r, VECT *axis, double *angle)
{
    const QTRN q = QuaternionOf(r);
    // s is sin(angle / 2) and q.c is cos(angle / 2); atan2 of both stays accurate near 0 and near
    // pi.
    const double s = Norm(q.v);
    // With so short a vector the direction would be rounding noise.
    if (s < 1e-15) {
        *axis = Vec(0.0, 0.0, 1.0);
        *angle = 0.0;
        return;
    }
    *axis = Scale(q.v, 1.0 / s);
    *angle = 2.0 * atan2(s, q.c);
}

}  // namespace smoothtraj
