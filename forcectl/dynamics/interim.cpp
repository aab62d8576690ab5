// Stand-ins until the identified-parameter regressors are built: zero
// torques.

#include "forcectl/dynamics/kxmcidentifydynamicblock.h"

namespace {

// The four entry points ignore their input pointers and share this helper. It clears only column
// lb2, over rows lb1 to ub1 inclusive, and returns 0; an empty row range writes nothing.
int zeroTorques(dmat result)
{
    for (int r = result.lb1; r <= result.ub1; r++) result.el[r][result.lb2] = 0.0;
    return 0;
}

}  // namespace

int computeKx3_selftautest(double *, double *, double *, dmat result) { return zeroTorques(result); }
int computeKx5_selftautest(double *, double *, double *, dmat result) { return zeroTorques(result); }
int computeKx10_selftautest(double *, double *, double *, dmat result) { return zeroTorques(result); }
int computeKx16_selftautest(double *, double *, double *, dmat result) { return zeroTorques(result); }
