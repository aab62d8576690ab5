// Angle sets, quaternions and displacements of the math library.
//
// Three angles always mean the fixed-axis sequence R = Rz(rz) Ry(ry) Rx(rx).
#include "jubomath.h"

#include <math.h>

namespace {

constexpr double kDegToRad = M_PI / 180.0;
constexpr double kRadToDeg = 180.0 / M_PI;

// Below this value of cos(ry) the pitch counts as +-90 degrees: rz and rx
// then only matter through their sum or difference. Forcing a split there
// moves the rotation by at most 2 * pi * kGimbalLock.
constexpr double kGimbalLock = 1e-10;

// Wraps an angle in radians into (-pi, pi].
inline double wrapPi(double a)
{
    // Less than a turn and a half out, the nearest whole turn is one turn and
    // taking it off is exact: remainder's result, -0 at -2 pi included.
    if (a > M_PI && a < 9.0) {
        return a - 2.0 * M_PI;
    }
    if (a <= -M_PI && a > -9.0) {
        return a == -2.0 * M_PI ? -0.0 : a + 2.0 * M_PI;
    }
    if (a > M_PI || a <= -M_PI) {
        a = remainder(a, 2.0 * M_PI);
        if (a <= -M_PI) {
            a += 2.0 * M_PI;
        }
    }
    return a;
}

struct Angles {
    double rz, ry, rx;  // radians
};

// rx that belongs to rz: exact for any rz when cos(ry) is 0, and the same as
// atan2(r32, r33) elsewhere, but without its loss of accuracy near the lock.
inline double rollForYaw(const TRSF &t, double rz)
{
    double cz = cos(rz), sz = sin(rz);
    return atan2(sz * t.a.x - cz * t.a.y, cz * t.o.y - sz * t.o.x);
}

inline double pitchOf(const TRSF &t, double *cy)
{
    *cy = hypot(t.n.x, t.n.y);
    return atan2(-t.n.z, *cy);
}

inline double distance(const Angles &a, const Angles &ref)
{
    return fabs(wrapPi(a.rz - ref.rz)) + fabs(wrapPi(a.ry - ref.ry)) +
           fabs(wrapPi(a.rx - ref.rx));
}

void store(const Angles &a, double *rz, double *ry, double *rx)
{
    *rz = a.rz * kRadToDeg;
    *ry = a.ry * kRadToDeg;
    *rx = a.rx * kRadToDeg;
}

}  // namespace

void rpyToTrsf(TRSF *t, double rz, double ry, double rx)
{
    double cz = cos(rz * kDegToRad), sz = sin(rz * kDegToRad);
    double cy = cos(ry * kDegToRad), sy = sin(ry * kDegToRad);
    double cx = cos(rx * kDegToRad), sx = sin(rx * kDegToRad);
    t->n = VECT{cz * cy, sz * cy, -sy};
    t->o = VECT{cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx};
    t->a = VECT{cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
}

void trsfToRpy(double *rz, double *ry, double *rx, const TRSF *t)
{
    Angles a;
    double cy;
    a.ry = pitchOf(*t, &cy);
    if (cy > kGimbalLock) {
        a.rz = atan2(t->n.y, t->n.x);
    } else {
        // Locked: put the whole turn into rz and keep rx at 0.
        a.rz = atan2(-t->o.x, t->o.y);
    }
    a.rx = rollForYaw(*t, a.rz);
    store(a, rz, ry, rx);
}

void trsfToRpyRt(double *rz, double *ry, double *rx, const TRSF *t, const VECT *ref)
{
    const Angles r{ref->z * kDegToRad, ref->y * kDegToRad, ref->x * kDegToRad};
    Angles a;
    double cy;
    a.ry = pitchOf(*t, &cy);
    if (cy > kGimbalLock) {
        a.rz = atan2(t->n.y, t->n.x);
        a.rx = rollForYaw(*t, a.rz);
        // The other set describing the same rotation.
        Angles b{wrapPi(a.rz + M_PI), wrapPi(M_PI - a.ry), wrapPi(a.rx + M_PI)};
        if (distance(b, r) < distance(a, r)) {
            a = b;
        }
    } else if (t->n.z < 0.0) {
        // ry = +90: only rx - rz is defined; split the reference's excess
        // evenly between the two angles.
        double diff = atan2(t->o.x, t->o.y);
        double e = wrapPi(r.rx - r.rz - diff);
        a.rz = wrapPi(r.rz + 0.5 * e);
        a.rx = rollForYaw(*t, a.rz);
    } else {
        // ry = -90: only rx + rz is defined.
        double sum = atan2(-t->o.x, t->o.y);
        double e = wrapPi(r.rx + r.rz - sum);
        a.rz = wrapPi(r.rz - 0.5 * e);
        a.rx = rollForYaw(*t, a.rz);
    }
    store(a, rz, ry, rx);
}

void trsfToQtrn(QTRN *q, const TRSF *t)
{
    // Largest-component method, then the sign that makes c >= 0.
    double m00 = t->n.x, m11 = t->o.y, m22 = t->a.z;
    double trace = m00 + m11 + m22;
    double c, x, y, z;
    if (trace > 0.0) {
        double s = 2.0 * sqrt(trace + 1.0);
        c = 0.25 * s;
        x = (t->o.z - t->a.y) / s;
        y = (t->a.x - t->n.z) / s;
        z = (t->n.y - t->o.x) / s;
    } else if (m00 > m11 && m00 > m22) {
        double s = 2.0 * sqrt(1.0 + m00 - m11 - m22);
        c = (t->o.z - t->a.y) / s;
        x = 0.25 * s;
        y = (t->o.x + t->n.y) / s;
        z = (t->a.x + t->n.z) / s;
    } else if (m11 > m22) {
        double s = 2.0 * sqrt(1.0 + m11 - m00 - m22);
        c = (t->a.x - t->n.z) / s;
        x = (t->o.x + t->n.y) / s;
        y = 0.25 * s;
        z = (t->a.y + t->o.z) / s;
    } else {
        double s = 2.0 * sqrt(1.0 + m22 - m00 - m11);
        c = (t->n.y - t->o.x) / s;
        x = (t->a.x + t->n.z) / s;
        y = (t->a.y + t->o.z) / s;
        z = 0.25 * s;
    }
    double k = 1.0 / sqrt(c * c + x * x + y * y + z * z);
    if (c < 0.0) {
        k = -k;
    }
    *q = QTRN{c * k, VECT{x * k, y * k, z * k}};
}

void qtrnToTrsf(TRSF *t, const QTRN *q)
{
    double w = q->c, x = q->v.x, y = q->v.y, z = q->v.z;
    t->n = VECT{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    t->o = VECT{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    t->a = VECT{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

void unitQtrn(QTRN *out, const QTRN *q)
{
    double len = sqrt(q->c * q->c + q->v.x * q->v.x + q->v.y * q->v.y + q->v.z * q->v.z);
    if (len == 0.0) {
        *out = QTRN{0.0, VECT{0.0, 0.0, 0.0}};
        return;
    }
    *out = QTRN{q->c / len, VECT{q->v.x / len, q->v.y / len, q->v.z / len}};
}

void trsfToDspl(DSPL *d, const TRSF *t)
{
    QTRN q;
    trsfToQtrn(&q, t);
    double s = sqrt(q.v.x * q.v.x + q.v.y * q.v.y + q.v.z * q.v.z);
    d->p = t->p;
    d->a = 2.0 * atan2(s, q.c);
    if (s > 0.0) {
        d->u = VECT{q.v.x / s, q.v.y / s, q.v.z / s};
    } else {
        d->u = VECT{0.0, 0.0, 1.0};  // no rotation: any axis will do
    }
}

void dsplToTrsf(TRSF *t, const DSPL *d)
{
    VECT u;
    unitVect(&u, &d->u);
    double h = 0.5 * d->a;
    double s = sin(h);
    QTRN q{cos(h), VECT{u.x * s, u.y * s, u.z * s}};
    qtrnToTrsf(t, &q);
    t->p = d->p;
}
