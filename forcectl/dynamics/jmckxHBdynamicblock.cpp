// Joint torques of the offset-joint arms: the shared spatial-operator model
// on their DH table (joint 3 offset along its axis, offsets on joints 3 to 5).

#include "forcectl/dynamics/jmckxHBdynamicblock.h"

#include <math.h>
#include <string.h>

// Turns the six lengths, the link data and the payload into joint torques through a local
// SpatialArm and the shared solver. The third length becomes a positive shift along joint 3's
// axis, not a link length: -300 gives d = 0.3, while -400 as the second gives a = -0.4.
void hbArmGeometry(const double *paramSDH, SpatialArm *arm)
{
    const double halfPi = 1.5707963267948966;
    const double d[6] = {paramSDH[0] * 0.001, 0.0, fabs(paramSDH[2]) * 0.001, paramSDH[3] * 0.001,
                         paramSDH[4] * 0.001, paramSDH[5] * 0.001};
    const double a[6] = {0.0, -fabs(paramSDH[1]) * 0.001, 0.0, 0.0, 0.0, 0.0};
    const double alpha[6] = {halfPi, 0.0, halfPi, -halfPi, -halfPi, 0.0};
    const double offset[6] = {0.0, 0.0, -halfPi, -halfPi, halfPi, 0.0};
    memcpy(arm->d, d, sizeof d);
    memcpy(arm->a, a, sizeof a);
    memcpy(arm->alpha, alpha, sizeof alpha);
    memcpy(arm->offset, offset, sizeof offset);
}

// Geometry and link data together fill the uninitialised arm.
void jmckxHBdynamicblock(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                         const double *joint_accel, const double *external_load, const double *inparaM,
                         const double *inparaC, const double *inparaI, const double *inparaIj,
                         const double *dirction_g, double *joint_torque)
{
    SpatialArm arm;
    hbArmGeometry(paramSDH, &arm);
    spatialLinkData(&arm, inparaM, inparaC, inparaI, inparaIj);
    // Runs after the link data is loaded, since the payload is combined with what the arm already
    // holds, and before the solver reads it.
    spatialMergePayload(&arm, external_load);
    spatialOperatorTorque(&arm, joint_angle, joint_velocity, joint_accel, dirction_g, kAdjointClosedForm,
                          joint_torque);
}
