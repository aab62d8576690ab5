#ifndef FORCECTL_TORQUE_KXMCGRAVITYTEACH_H
#define FORCECTL_TORQUE_KXMCGRAVITYTEACH_H

// The identified gravity-test model of gravity-teach version 1: its active
// base parameters. The teach functions themselves are declared with the
// other services of the torque cycle (kxmctorqueservices.h).

// The active family's 54 base parameters, read by the regressors, and a copy
// of them for the excitation identification.
extern double gtau[54];
extern double selftauHb_x[54];

#endif
