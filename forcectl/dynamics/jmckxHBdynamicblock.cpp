// Joint torques of the offset-joint arms: the shared spatial-operator model
// on their DH table (joint 3 offset along its axis, offsets on joints 3 to 5).

#include "forcectl/dynamics/jmckxHBdynamicblock.h"

#include <math.h>

#include "forcectl/dynamics/jmcspatialdynamics.h"

void jmckxHBdynamicblock(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                         const double *joint_accel, const double *external_load, const double *inparaM,
                         const double *inparaC, const double *inparaI, const double *inparaIj,
                         const double *dirction_g, double *joint_torque)
{
    const double halfPi = 1.5707963267948966;
    SpatialArm arm = {
        {paramSDH[0] * 0.001, 0.0, fabs(paramSDH[2]) * 0.001, paramSDH[3] * 0.001, paramSDH[4] * 0.001,
         paramSDH[5] * 0.001},
        {0.0, -fabs(paramSDH[1]) * 0.001, 0.0, 0.0, 0.0, 0.0},
        {halfPi, 0.0, halfPi, -halfPi, -halfPi, 0.0},
        {0.0, 0.0, -halfPi, -halfPi, halfPi, 0.0},
        {}, {}, {}, {}};
    spatialLinkData(&arm, inparaM, inparaC, inparaI, inparaIj);
    spatialMergePayload(&arm, external_load);
    spatialOperatorTorque(&arm, joint_angle, joint_velocity, joint_accel, dirction_g, kAdjointByInverse,
                          joint_torque);
}
