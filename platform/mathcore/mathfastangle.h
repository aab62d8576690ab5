#ifndef PLATFORM_MATHCORE_MATHFASTANGLE_H
#define PLATFORM_MATHCORE_MATHFASTANGLE_H

// Sine, cosine and two-argument arc tangent for the kinematics' inner
// loops: the same results as the C library's to within a few units in the
// last place, at a fraction of their cost (the forward kinematics needs six
// sine-cosine pairs per call, the inverse six arc tangents per solution).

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

// fastAtan2(y, x) and fastAtan2(-y, -x), the same bits as two calls for
// the cost of one: both rest on the same arc tangent of |y| / |x|.
__attribute__((always_inline)) static inline void fastAtan2AndOpposite(double y, double x, double *t,
                                                                       double *opposite)
{
    const double a = fabs(fastAtan2(fabs(y), fabs(x)));
    *t = copysign(signbit(x) ? M_PI - a : a, y);
    *opposite = copysign(signbit(x) ? a : M_PI - a, -y);
}

// sin and cos of x (radians): reduction by multiples of pi/2 with a
// two-part pi/2, then polynomials on [-pi/4, pi/4]. Huge or NaN arguments
// go to the C library.
__attribute__((always_inline)) static inline void fastSinCos(double x, double *s, double *c)
{
    if (!(fabs(x) < 1e9)) {
        *s = sin(x);
        *c = cos(x);
        return;
    }
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPiOver2Hi = 1.57079632673412561417e+00;  // 33 bits
    constexpr double kPiOver2Lo = 6.07710050650619224932e-11;  // the rest
    constexpr double kRoundShift = 6755399441055744.0;         // 1.5 * 2^52
    const double k = (x * kTwoOverPi + kRoundShift) - kRoundShift;  // nearest integer
    const long long quadrant = (long long)k & 3;
    const double r = (x - k * kPiOver2Hi) - k * kPiOver2Lo;
    const double z = r * r;
    const double sr = r + r * z * (((((1.58962301576546568060e-10 * z - 2.50507477628578072866e-8) * z +
                                     2.75573136213857245213e-6) * z - 1.98412698295895385996e-4) * z +
                                   8.33333333332211858878e-3) * z - 1.66666666666666307295e-1);
    const double cr = 1.0 - 0.5 * z + z * z * (((((-1.13585365213876817300e-11 * z + 2.08757008419747316778e-9) * z -
                                                 2.75573141792967388112e-7) * z + 2.48015872888517045348e-5) * z -
                                               1.38888888888730564116e-3) * z + 4.16666666666665929218e-2);
    const bool swap = (quadrant & 1) != 0;
    const double sv = swap ? cr : sr;
    const double cv = swap ? sr : cr;
    *s = (quadrant & 2) ? -sv : sv;
    *c = ((quadrant + 1) & 2) ? -cv : cv;
}

}  // namespace mathcore

#endif
