// Circle through three points: its centre and the unit normal of its plane.

#include <cmath>

#include "kxmctrajectoryblock.h"

namespace {

struct ThreePoints {
    double x1, y1, z1, x2, y2, z2, x3, y3, z3;
};

ThreePoints widen(const KINROBCARTPOS *point)
{
    return {point[0].x, point[0].y, point[0].z, point[1].x, point[1].y,
            point[1].z, point[2].x, point[2].y, point[2].z};
}

// The test is on each component of the unnormalised cross product, so a
// very small triangle counts as collinear too.
bool collinear(const ThreePoints &p)
{
    VECT v12 = {p.x2 - p.x1, p.y2 - p.y1, p.z2 - p.z1};
    VECT v13 = {p.x3 - p.x1, p.y3 - p.y1, p.z3 - p.z1};
    VECT n;
    crossVect(&n, &v12, &v13);
    const double eps = 1e-6;
    return std::fabs(n.x) < eps && std::fabs(n.y) < eps && std::fabs(n.z) < eps;
}

// Normal of the plane through the three points (right-hand rule P1 -> P2 -> P3).
void planeNormal(const ThreePoints &p, double &a1, double &b1, double &c1)
{
    a1 = p.y1 * p.z2 - p.y2 * p.z1 - p.y1 * p.z3 + p.y3 * p.z1 + p.y2 * p.z3 - p.y3 * p.z2;
    b1 = -(p.x1 * p.z2 - p.x2 * p.z1 - p.x1 * p.z3 + p.x3 * p.z1 + p.x2 * p.z3 - p.x3 * p.z2);
    c1 = p.x1 * p.y2 - p.x2 * p.y1 - p.x1 * p.y3 + p.x3 * p.y1 + p.x2 * p.y3 - p.x3 * p.y2;
}

}  // namespace

int kxmcitSolveCircleCenter(VECT *center, KINROBCARTPOS *point)
{
    const ThreePoints p = widen(point);
    if (collinear(p)) return -1;

    // The centre lies on the plane of the points and on the two bisector
    // planes of P1-P2 and P1-P3; solve the three plane equations.
    double a1, b1, c1;
    planeNormal(p, a1, b1, c1);
    const double d1 = -(p.x1 * p.y2 * p.z3 - p.x1 * p.y3 * p.z2 - p.x2 * p.y1 * p.z3 +
                        p.x2 * p.y3 * p.z1 + p.x3 * p.y1 * p.z2 - p.x3 * p.y2 * p.z1);
    const double a2 = 2 * (p.x2 - p.x1), b2 = 2 * (p.y2 - p.y1), c2 = 2 * (p.z2 - p.z1);
    const double d2 = p.x1 * p.x1 + p.y1 * p.y1 + p.z1 * p.z1 - p.x2 * p.x2 - p.y2 * p.y2 -
                      p.z2 * p.z2;
    const double a3 = 2 * (p.x3 - p.x1), b3 = 2 * (p.y3 - p.y1), c3 = 2 * (p.z3 - p.z1);
    const double d3 = p.x1 * p.x1 + p.y1 * p.y1 + p.z1 * p.z1 - p.x3 * p.x3 - p.y3 * p.y3 -
                      p.z3 * p.z3;

    const double delta = a1 * b2 * c3 - a1 * b3 * c2 - a2 * b1 * c3 + a2 * b3 * c1 +
                         a3 * b1 * c2 - a3 * b2 * c1;
    center->x = -(b1 * c2 * d3 - b1 * c3 * d2 - b2 * c1 * d3 + b2 * c3 * d1 + b3 * c1 * d2 -
                  b3 * c2 * d1) / delta;
    center->y = (a1 * c2 * d3 - a1 * c3 * d2 - a2 * c1 * d3 + a2 * c3 * d1 + a3 * c1 * d2 -
                 a3 * c2 * d1) / delta;
    center->z = -(a1 * b2 * d3 - a1 * b3 * d2 - a2 * b1 * d3 + a2 * b3 * d1 + a3 * b1 * d2 -
                  a3 * b2 * d1) / delta;
    return 0;
}

int kxmcitSolveNorm_3D(VECT *norm, KINROBCARTPOS *point)
{
    const ThreePoints p = widen(point);
    if (collinear(p)) return -1;
    double a1, b1, c1;
    planeNormal(p, a1, b1, c1);
    const double len = std::sqrt(a1 * a1 + b1 * b1 + c1 * c1);
    norm->x = a1 / len;
    norm->y = b1 / len;
    norm->z = c1 / len;
    return 0;
}
