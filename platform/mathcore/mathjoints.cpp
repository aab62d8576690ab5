// Joint-vector operations of the math library.
#include "jubomath.h"

namespace {

// Limits n to 0..6: 9 gives 6, -2 gives 0.
inline int clampCount(int n)
{
    return n < 0 ? 0 : (n > 6 ? 6 : n);
}

}  // namespace

void zeroJnts(JNTS *j, int n)
{
    n = clampCount(n);
    for (int i = 0; i < n; ++i) {
        j->v[i] = 0.0;
    }
}

// out may alias a or b; entries from n on keep their values.
void subtractJnts(JNTS *out, const JNTS *a, const JNTS *b, int n)
{
    n = clampCount(n);
    for (int i = 0; i < n; ++i) {
        out->v[i] = a->v[i] - b->v[i];
    }
}
