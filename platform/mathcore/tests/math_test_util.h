#ifndef PLATFORM_MATHCORE_TESTS_MATH_TEST_UTIL_H
#define PLATFORM_MATHCORE_TESTS_MATH_TEST_UTIL_H

// Comparisons shared by the math library's tests.

#include "jubomath.h"

#include <math.h>

// Largest difference of the rotation entries, and of the positions in
// units of 1 um (mm * 1e-3) when withPosition is set.
inline double transformGap(const TRSF &a, const TRSF &b, bool withPosition)
{
    const double *pa = &a.n.x;
    const double *pb = &b.n.x;
    double gap = 0.0;
    for (int i = 0; i < 9; ++i) {
        gap = fmax(gap, fabs(pa[i] - pb[i]));
    }
    for (int i = 9; withPosition && i < 12; ++i) {
        gap = fmax(gap, fabs(pa[i] - pb[i]) * 1e-3);
    }
    return gap;
}

#endif
