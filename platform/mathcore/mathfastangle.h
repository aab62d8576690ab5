#ifndef PLATFORM_MATHCORE_MATHFASTANGLE_H
#define PLATFORM_MATHCORE_MATHFASTANGLE_H

// Two-argument arc tangent for the kinematics' inner loops: the same result
// as atan2 to within a few units in the last place, at a fraction of its
// cost (the inverse kinematics calls it six times per solution).

#include <math.h>

namespace mathcore {

// Written with selects instead of branches: the kinematics feeds it angles
// in every quadrant, and mispredicted branches would cost more than the sum.
__attribute__((always_inline)) static inline double fastAtan2(double y, double x)
{
    const double ax = fabs(x), ay = fabs(y);
    const bool steep = ay > ax;
    const double num = steep ? ax : ay;  // atan(num / den) with num <= den
    const double den = steep ? ay : ax;
    // Above the ratio 0.66, atan(r) = pi/4 + atan((r - 1) / (r + 1)).
    const bool upper = num > 0.66 * den;
    const double base = upper ? M_PI_4 : 0.0;
    const double tn = upper ? num - den : num;
    const double td = upper ? num + den : den;
    // den is 0 only when both are 0; any finite divisor then gives t = 0.
    const double t = tn / (td == 0.0 ? 1.0 : td);
    const double z = t * t;
    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z -
                       7.500855792314704667340e1) * z - 1.228866684490136173410e2) * z -
                     6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z +
                       4.328810604912902668951e2) * z + 4.853903996359136964868e2) * z +
                     1.945506571482613964425e2;
    double a = base + (t + t * z * p / q);
    a = steep ? M_PI_2 - a : a;
    a = signbit(x) ? M_PI - a : a;
    return copysign(a, y);
}

}  // namespace mathcore

#endif
