// The three terms of the spatial-operator model, returned separately.

#include "forcectl/dynamics/jmcoutputmcg.h"

#include "forcectl/dynamics/jmcGCkx10dynamicblock.h"

// Builds the arm in SI units from geometry, link data and payload, in that order, and has the
// spatial-operator routine fill M, C and G, without summing them into a torque.
void output_MCG(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                const double *joint_accel, const double *inparaM, const double *inparaC, const double *inparaI,
                const double *inparaIj, const double *extload, const double *direction_g, double *M, double *C,
                double *G)
{
    (void)joint_accel;
    SpatialArm arm;
    gcArmGeometry(paramSDH, &arm);
    spatialLinkData(&arm, inparaM, inparaC, inparaI, inparaIj);
    // Must follow spatialLinkData, whose link 6 values it reads and overwrites.
    spatialMergePayload(&arm, extload);
    double q[6], qd[6];
    for (int k = 0; k < 6; ++k) {
        q[k] = spatialRadians(joint_angle[k]);
        qd[k] = spatialRadians(joint_velocity[k]);
    }
    spatialOperatorMCG(&arm, q, qd, direction_g, kAdjointClosedForm, M, C, G);
}
