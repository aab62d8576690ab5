#ifndef PLATFORM_SMOOTHTRAJ_TRAJGEOMETRY_H
#define PLATFORM_SMOOTHTRAJ_TRAJGEOMETRY_H

// Vector and rotation helpers of the planner library (rotations as 3x3
// matrices, angles in radians).

#include "jubomath.h"

namespace smoothtraj {

struct Rot {
    double m[3][3];  // row r, column c
};

inline VECT Vec(double x, double y, double z)
{
    VECT v = {x, y, z};
    return v;
}
inline VECT Add(const VECT &a, const VECT &b) { return Vec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VECT Sub(const VECT &a, const VECT &b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VECT Scale(const VECT &a, double k) { return Vec(a.x * k, a.y * k, a.z * k); }
inline double Dot(const VECT &a, const VECT &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECT Cross(const VECT &a, const VECT &b)
{
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double Norm(const VECT &a);

Rot RotOf(const TRSF &t);
void SetRot(TRSF *t, const Rot &r);
Rot Mul(const Rot &a, const Rot &b);
Rot TransposeMul(const Rot &a, const Rot &b);  // a^T b
VECT MulVec(const Rot &r, const VECT &v);

// The rotation by angle about the unit axis.
Rot AxisRotation(const VECT &axis, double angle);

// Axis and angle (0 to pi) of a rotation; the z axis for no rotation.
void AxisAngleOf(const Rot &r, VECT *axis, double *angle);

QTRN QuaternionOf(const Rot &r);

}  // namespace smoothtraj

#endif
