// Flange velocity to joint speeds through the inverse general Jacobian.

#include "forcectl/forcesensor/kxmcendvel.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Nominal lengths in mm: a2, a3, d1, d4, d5, d6. This conversion keeps its
// own set; the families outside the table take the 101..200 lengths.
struct VelGeometry {
    double a2, a3, d1, d4, d5, d6;
};

VelGeometry geometryOf(int robotType)
{
    if (robotType >= 1 && robotType <= 100) return {-280, -240, 140, 102, 102, 100};
    if (robotType >= 101 && robotType <= 200) return {-425, -395, 152, 102, 102, 100};
    if (robotType >= 201 && robotType <= 300) return {-700, -586, 180, 159, 114, 106};
    if (robotType >= 301 && robotType <= 400) return {-520, -400, 180, 159, 114, 106};
    if (robotType >= 401 && robotType <= 500) return {-1000, -716, 215, 166, 138, 120};
    return {-425, -395, 152, 102, 102, 100};
}

}  // namespace

int EndvelToJointvel(double *q, const double *endvel, double *jointvel)
{
    const VelGeometry g = geometryOf(mcb.robotType);
    const double alpha[6] = {M_PI / 2, 0.0, 0.0, M_PI / 2, -M_PI / 2, 0.0};
    const double a[6] = {0.0, g.a2 / 1000, g.a3 / 1000, 0.0, 0.0, 0.0};
    const double d[6] = {g.d1 / 1000, 0.0, 0.0, g.d4 / 1000, g.d5 / 1000, g.d6 / 1000};
    for (int i = 0; i < 6; ++i) q[i] = q[i] / 180.0 * M_PI;

    double J[6][6];
    Jacobian_com(alpha, a, d, q, J);
    if (determinant(J, 6) == 0.0) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    double Ji[6][6];
    inverseJacobi(J, Ji);
    MatrixMul6and1(Ji, endvel, jointvel);
    return 0;
}
