#ifndef FORCECTL_DYNAMICS_JMCOUTPUTMCG_H
#define FORCECTL_DYNAMICS_JMCOUTPUTMCG_H

// Mass matrix M (kg*m^2, rotor inertias on the diagonal), Coriolis and
// centrifugal matrix C (N*m*s) and gravity torques G (N*m) of the
// spatial-operator model on the geometry of jmcGCkx10dynamicblock, with the
// link data as arguments in the units of jmckxHBdynamicblock. M and C are
// column-major and act on rates in radians. joint_accel is not read.
void output_MCG(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                const double *joint_accel, const double *inparaM, const double *inparaC, const double *inparaI,
                const double *inparaIj, const double *extload, const double *direction_g, double *M, double *C,
                double *G);

#endif
