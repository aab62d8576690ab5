#ifndef FORCECTL_DYNAMICS_JMCSPATIALDYNAMICS_H
#define FORCECTL_DYNAMICS_JMCSPATIALDYNAMICS_H

// The spatial-operator rigid-body dynamics shared by the double-precision
// models: joint twists about the flange origin, link spatial inertias carried
// into that common frame by adjoint transforms, and the mass, Coriolis and
// gravity terms summed link by link. Everything here is SI and radians;
// matrices are 6x6, column-major (element (r, c) at r + 6c).

// One arm in SI units: standard-DH rows (link transform
// Rz(q + offset) Tz(d) Tx(a) Rx(alpha)) and the link data, each centre in its
// own link frame and each inertia about its centre in that frame's axes
// (Ixx, Ixy, Ixz, Iyy, Iyz, Izz), the reflected rotor inertias in kg*m^2.
struct SpatialArm {
    double d[6], a[6], alpha[6], offset[6];
    double mass[6];
    double centre[6][3];
    double inertia[6][6];
    double rotor[6];
};

// How the inverses of the link adjoints are formed: by the general 6x6
// inverse, or in closed form from the rotation and the centre. The two agree
// to rounding; the models use the closed form, which saves twelve 6x6
// inverses a call in the 1 ms cycle.
enum AdjointInverse { kAdjointByInverse, kAdjointClosedForm };

// Link data from the models' interface units: masses kg, centres mm (three
// per link), inertias kg*mm^2 (six per link), rotor inertias kg*mm^2.
void spatialLinkData(SpatialArm *arm, const double *inparaM, const double *inparaC, const double *inparaI,
                     const double *inparaIj);

// Merges the payload given in the models' interface units (mass kg, centre mm
// in frame 6, inertia kg*mm^2 about its centre) into link 6 by the
// parallel-axis theorem. A combined mass of 0 keeps link 6's own centre.
void spatialMergePayload(SpatialArm *arm, const double *load);

// M, C and G of the arm at joint angles q and rates qd (rad, rad/s) under the
// gravity vector g (m/s^2, base frame). Rotor inertias are on M's diagonal.
void spatialOperatorMCG(const SpatialArm *arm, const double *q, const double *qd, const double *g,
                        AdjointInverse form, double *M, double *C, double *G);

// Torques tau = M qdd + C qd + G from the degree-based interface arguments
// (angles degrees, rates per second, accelerations per second squared).
void spatialOperatorTorque(const SpatialArm *arm, const double *jointDeg, const double *velDeg,
                           const double *accDeg, const double *g, AdjointInverse form, double *tau);

// Degrees to radians as the models convert their joint arguments.
double spatialRadians(double degrees);

#endif
