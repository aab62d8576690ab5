#ifndef FORCECTL_FORCESENSOR_KXMCENDVEL_H
#define FORCECTL_FORCESENSOR_KXMCENDVEL_H

// Joint speeds (rad/s) that give a flange velocity in base coordinates
// (endvel: m/s, then rad/s) at joint positions q (degrees; converted to
// radians in the caller's array, also when refused), through the inverse of
// the general Jacobian of the arm's nominal geometry by robot-type code.
// Returns 0, or -1 when the Jacobian's determinant is exactly 0: then
// kxCtlIOVALUEError is set in mcb.ioError and jointvel is not written.
int EndvelToJointvel(double *q, const double *endvel, double *jointvel);

#endif
