// Joint torques of the variant whose link data is held with the code.

#include "forcectl/dynamics/jmcGCkx10dynamicblock.h"

#include <math.h>
#include <string.h>

// Computes six joint torques by filling a local SpatialArm and handing it to the shared
// spatial-operator solver. Geometry comes from the caller's lengths, link data from the tables
// here, and rotor inertias and payload from the caller. The tables are already in SI units, so
// they are copied without scaling.
const double kGcLinkMass[6] = {12.2, 19.68, 3.71, 1.69, 1.69, 0.35};

const double kGcLinkCentre[6][3] = {
    {-0.00004, -0.02694, 0.00404}, {0.48157, 0.00008, 0.1726},  {0.21119, -0.00015, 0.31557},
    {-0.00012, 0.003, 0.01231},    {0.00012, -0.003, 0.01231},  {-0.00125, -0.00085, -0.02032},
};

const double kGcLinkInertia[6][6] = {
    {0.04698751, -0.00003686, -0.00010386, 0.0359257, 0.00133421, 0.0456188},
    {0.0709783, -0.00035386, -0.11264793, 1.83204615, -0.00000106, 1.81205484},
    {0.00645938, -0.00011468, -0.00085915, 0.20368603, 0.000012, 0.20302623},
    {0.00248845, -0.00001228, 0.00000178, 0.00240848, -0.00007316, 0.00181624},
    {0.00248845, 0.00001228, 0.00000178, 0.00240848, 0.00007316, 0.00181624},
    {0.00023613, 0.00000085, 0.00000048, 0.00023454, 0.00000072, 0.00036902},
};

// Converts mm to m. The second and third lengths enter as negative magnitudes, so 400 and -400
// both give -0.4. The offsets are cleared explicitly because the caller's arm may be
// uninitialised.
void gcArmGeometry(const double *paramSDH, SpatialArm *arm)
{
    const double halfPi = 1.5707963267948966;
    const double d[6] = {paramSDH[0] * 0.001, 0.0, 0.0, paramSDH[3] * 0.001, paramSDH[4] * 0.001,
                         paramSDH[5] * 0.001};
    const double a[6] = {0.0, -fabs(paramSDH[1]) * 0.001, -fabs(paramSDH[2]) * 0.001, 0.0, 0.0, 0.0};
    const double alpha[6] = {halfPi, 0.0, 0.0, halfPi, -halfPi, 0.0};
    memcpy(arm->d, d, sizeof d);
    memcpy(arm->a, a, sizeof a);
    memcpy(arm->alpha, alpha, sizeof alpha);
    memset(arm->offset, 0, sizeof arm->offset);
}

void jmcGCkx10dynamicblock(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                           const double *joint_accel, const double *external_load, const double *inparaIj,
                           const double *dirction_g, double *tjoint)
{
    SpatialArm arm;
    gcArmGeometry(paramSDH, &arm);
    memcpy(arm.mass, kGcLinkMass, sizeof arm.mass);
    memcpy(arm.centre, kGcLinkCentre, sizeof arm.centre);
    memcpy(arm.inertia, kGcLinkInertia, sizeof arm.inertia);
    // From kg*mm^2 to kg*m^2.
    for (int k = 0; k < 6; ++k) arm.rotor[k] = inparaIj[k] * 1e-6;
    // Must follow the copies above, which would otherwise overwrite the merged link data.
    spatialMergePayload(&arm, external_load);
    spatialOperatorTorque(&arm, joint_angle, joint_velocity, joint_accel, dirction_g, kAdjointClosedForm, tjoint);
}
