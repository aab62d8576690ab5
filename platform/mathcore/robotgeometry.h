#ifndef PLATFORM_MATHCORE_ROBOTGEOMETRY_H
#define PLATFORM_MATHCORE_ROBOTGEOMETRY_H

// The nominal standard-DH geometry of every arm the controller drives, kept in
// one table that both the math library's kinematics and the kinematic model
// library read, so that the two agree. Lengths in metres, angles in radians;
// index 0 is joint 1. Each link is Rot_z(theta) Trans_z(d) Trans_x(a) Rot_x(alpha).

typedef struct {
    double d[6];
    double a[6];
    double alpha[6];
    double theta[6];  // constant joint-angle offsets
} ROBOT_NOMINAL_DH;

// Fills dh with the row of robotType and returns 1 when the code has a row of
// its own. A code without one gets the row of its family (the range of 100 it
// lies in; 901 to 903 and unknown codes fall back to code 1) and returns 0.
int mathcoreNominalDh(int robotType, ROBOT_NOMINAL_DH *dh);

#endif
