// Points constructed from taught points: the foot of a perpendicular on a
// line, and the midpoint of the closest approach of two lines.

#include "kxmctrajectoryblock.h"

namespace {

VECT diff(const KINROBCARTPOS &a, const KINROBCARTPOS &b)
{
    return {static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y,
            static_cast<double>(a.z) - b.z};
}

double dot(const VECT &a, const VECT &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

int kxmcGetIntersectionThrough3Point(KINROBCARTPOS P1, KINROBCARTPOS P2, KINROBCARTPOS P3,
                                     KINROBCARTPOS *cPoint)
{
    VECT vec1 = diff(P2, P1);
    VECT vec2 = diff(P3, P1);
    VECT n, w;
    crossVect(&n, &vec1, &vec2);
    crossVect(&w, &vec1, &n);  // in the plane, from P3 towards the line

    const float lenVec1 = normVect(&vec1);
    const float lenW = normVect(&w);
    // Coincident line points leave no line; P3 on the line leaves no direction.
    if (lenVec1 == 0.0f || lenW == 0.0f) return -1;
    const float offset = normVect(&n) / lenVec1;
    const double scale = offset / lenW;
    VECT v;
    scaleVect(&v, &w, scale);

    *cPoint = P3;
    cPoint->x = static_cast<float>(P3.x + v.x);
    cPoint->y = static_cast<float>(P3.y + v.y);
    cPoint->z = static_cast<float>(P3.z + v.z);
    return 0;
}

int kxmcGetIntersectionThrough4Point(KINROBCARTPOS P1, KINROBCARTPOS P2, KINROBCARTPOS P3,
                                     KINROBCARTPOS P4, KINROBCARTPOS *cPoint)
{
    const VECT a = diff(P2, P1), b = diff(P4, P3), c = diff(P3, P1);
    const double fa = dot(a, a), fb = dot(b, b), fab = dot(a, b);
    const double fac = dot(a, c), fbc = dot(c, b);
    const double denom = fa * fb - fab * fab;
    // Parallel lines or a line given by one point twice.
    if (denom == 0.0) return -1;
    const double t1 = (fac * fb - fbc * fab) / denom;
    const double t2 = (fbc * fa - fac * fab) / -denom;

    *cPoint = P4;
    cPoint->x = static_cast<float>(((P1.x + t1 * a.x) + (P3.x + t2 * b.x)) / 2.0);
    cPoint->y = static_cast<float>(((P1.y + t1 * a.y) + (P3.y + t2 * b.y)) / 2.0);
    cPoint->z = static_cast<float>(((P1.z + t1 * a.z) + (P3.z + t2 * b.z)) / 2.0);
    return 0;
}
