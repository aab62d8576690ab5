#ifndef INCLUDE_KINEMATICMODEL_TYPES_H
#define INCLUDE_KINEMATICMODEL_TYPES_H

// Records of the kinematic model library that the motion controller and the
// Lua bindings keep and pass around.

// All-parameter DH compensation deltas, one value per joint (index 0 is
// joint 1). d and a in millimetres; alpha, beta and theta in degrees. The
// kinematics apply d, a, alpha and beta; theta is carried for the calibration.
typedef struct {
    double d[6];
    double a[6];
    double alpha[6];
    double beta[6];
    double theta[6];
} DHCPALLPARAM;

// One tracker measurement: target position x, y, z (mm on entry).
typedef struct {
    double pos[3];
} LASERDATA;

// One joint position: J1 to J6 (degrees on entry).
typedef struct {
    double q[6];
} ROBOTDATA;

// One DH calibration point: the tracker measurement, the joints it was taken
// at, and the tool position on the flange (mm; only the first point's is used).
typedef struct {
    LASERDATA POS;
    ROBOTDATA jnt;
    double toolpos[3];
} CARLIBRATIONPARAM;

#endif
