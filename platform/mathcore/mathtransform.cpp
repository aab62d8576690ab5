// Rotation matrices and homogeneous transforms of the math library.
#include "jubomath.h"

#include <math.h>

namespace {

inline VECT rotate(const VECT &n, const VECT &o, const VECT &a, const VECT &v)
{
    return VECT{n.x * v.x + o.x * v.y + a.x * v.z,
                n.y * v.x + o.y * v.y + a.y * v.z,
                n.z * v.x + o.z * v.y + a.z * v.z};
}

}  // namespace

void multRotrsf(ROTRSF *out, const ROTRSF *a, const ROTRSF *b)
{
    // Each column of the product is a applied to the same column of b. Collecting them in a local
    // lets out be a or b.
    ROTRSF r;
    r.n = rotate(a->n, a->o, a->a, b->n);
    r.o = rotate(a->n, a->o, a->a, b->o);
    r.a = rotate(a->n, a->o, a->a, b->a);
    *out = r;
}

// Holds for a general non-singular matrix, not just a rotation: solveTcfZX inverts its
// normal-equation matrix here.
void invRotrsf(ROTRSF *out, const ROTRSF *m)
{
    // Columns n, o, a: the inverse's rows are the cross products of pairs of
    // columns divided by the determinant.
    const VECT &c0 = m->n;
    const VECT &c1 = m->o;
    const VECT &c2 = m->a;
    VECT r0, r1, r2;
    crossVect(&r0, &c1, &c2);
    crossVect(&r1, &c2, &c0);
    crossVect(&r2, &c0, &c1);
    // The determinant is c0 . (c1 x c2), so r0 serves both here and as the first row.
    double det = c0.x * r0.x + c0.y * r0.y + c0.z * r0.z;
    double k = 1.0 / det;  // a singular matrix yields inf/NaN entries
    ROTRSF r;
    // r0, r1 and r2 are rows while ROTRSF stores columns, so each column gathers one component of
    // all three.
    r.n = VECT{r0.x * k, r1.x * k, r2.x * k};
    r.o = VECT{r0.y * k, r1.y * k, r2.y * k};
    r.a = VECT{r0.z * k, r1.z * k, r2.z * k};
    *out = r;
}

// Equals the inverse only when the columns are orthonormal; use invRotrsf for other matrices.
void trsposeRotrsf(ROTRSF *out, const ROTRSF *m)
{
    ROTRSF r;
    r.n = VECT{m->n.x, m->o.x, m->a.x};
    r.o = VECT{m->n.y, m->o.y, m->a.y};
    r.a = VECT{m->n.z, m->o.z, m->a.z};
    *out = r;
}

// Entry-wise sum, in general no longer a rotation. Each column depends on the same input columns,
// so out may be a or b.
void addRotrsf(ROTRSF *out, const ROTRSF *a, const ROTRSF *b)
{
    addVect(&out->n, &a->n, &b->n);
    addVect(&out->o, &a->o, &b->o);
    addVect(&out->a, &a->a, &b->a);
}

void multRotrsfVect(VECT *out, const ROTRSF *m, const VECT *v)
{
    *out = rotate(m->n, m->o, m->a, *v);
}

void multTrsf(TRSF *out, const TRSF *a, const TRSF *b)
{
    TRSF r;
    r.n = rotate(a->n, a->o, a->a, b->n);
    r.o = rotate(a->n, a->o, a->a, b->o);
    r.a = rotate(a->n, a->o, a->a, b->a);
    // b acts on a point first, then a: b's origin is turned by a's rotation and then shifted by
    // a's position.
    VECT p = rotate(a->n, a->o, a->a, b->p);
    r.p = VECT{p.x + a->p.x, p.y + a->p.y, p.z + a->p.z};
    *out = r;
}

void invertTrsf(TRSF *out, const TRSF *t)
{
    // Rigid transform: rotation transposed, position -R^T p.
    TRSF r;
    r.n = VECT{t->n.x, t->o.x, t->a.x};
    r.o = VECT{t->n.y, t->o.y, t->a.y};
    r.a = VECT{t->n.z, t->o.z, t->a.z};
    // This still refers to t, so out, which may be t, is written only after r is complete.
    const VECT &p = t->p;
    r.p = VECT{-(t->n.x * p.x + t->n.y * p.y + t->n.z * p.z),
               -(t->o.x * p.x + t->o.y * p.y + t->o.z * p.z),
               -(t->a.x * p.x + t->a.y * p.y + t->a.z * p.z)};
    *out = r;
}

void unitTrsf(TRSF *t)
{
    *t = TRSF{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
}

// Clears the rotation too, so the result is not a pose; unitTrsf gives the identity.
void zeroTrsf(TRSF *t)
{
    *t = TRSF{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
}

// Entry-wise difference, not the relative motion between two poses, which takes invertTrsf and
// multTrsf.
void subtractTrsf(TRSF *out, const TRSF *a, const TRSF *b)
{
    subtractVect(&out->n, &a->n, &b->n);
    subtractVect(&out->o, &a->o, &b->o);
    subtractVect(&out->a, &a->a, &b->a);
    subtractVect(&out->p, &a->p, &b->p);
}

void multTrsfVect(VECT *out, const TRSF *t, const VECT *v)
{
    VECT p = rotate(t->n, t->o, t->a, *v);
    *out = VECT{p.x + t->p.x, p.y + t->p.y, p.z + t->p.z};
}

// The product Rot_z(theta) Trans_z(d) Trans_x(a) Rot_x(alpha) multiplied out, angles in radians.
// With theta = pi/2, alpha = 0 and a = 1, the position is (0, 1, d) up to rounding.
void dhClassic(TRSF *t, double a, double alpha, double d, double theta)
{
    double ct = cos(theta), st = sin(theta);
    double ca = cos(alpha), sa = sin(alpha);
    t->n = VECT{ct, st, 0.0};
    t->o = VECT{-st * ca, ct * ca, sa};
    t->a = VECT{st * sa, -ct * sa, ca};
    t->p = VECT{a * ct, a * st, d};
}
