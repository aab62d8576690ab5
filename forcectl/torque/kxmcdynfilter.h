#ifndef FORCECTL_TORQUE_KXMCDYNFILTER_H
#define FORCECTL_TORQUE_KXMCDYNFILTER_H

// Butterworth low-pass filters (fourth order, one of third order) over
// six-row joint sample histories, the reset of those histories, a
// stand-alone per-joint filter and one incremental PID step, for the
// torque, identification and collision code of the joint-torque
// compensation.

#include "forcectl_types.h"
#include "torquecomp_types.h"

// The joint filter records of this code: 0 the gravity-test teaching and
// impedance record, 1 the excitation identification, 2 and 3 spare, 4 the
// dual-encoder collision detector, 5 the payload filtering of the dynamics
// model, 6 the collision variant; null for any other number.
filter *kxmcJointFilter(int number);

// One Butterworth step of joint index1 whose newest raw sample is at row
// index: the filtered value for that row into result (the caller stores it
// in the filtered history). All return 0.
int buttord(int index1, int index, double *result);
int TualEncoderbuttord(int index1, int index, double *result);
int Fivebuttord(int index1, int index, double *result);
int Loadbuttord(int index1, int index, double *result);
int LoadPosbuttord(int index1, int index, double *result);
int ForceCollisionbuttord(int index1, int index, double *result);

// Third-order low-pass (5 Hz) of the excitation identification's relative
// angles: joint index1, newest sample at row index. 0.
int filter_data(int index1, int index, double *resultq);

// Clears the teaching, identification and lock records unless the
// identification collects samples, and in the dynamics mode also the
// collision detector's records. 0.
int kxmcdynfiltresert(void);

// Filters one new sample x of joint jj (10 Hz at 1 kHz) into yy.
void myfilter(int jj, double x, double *yy);

// result = P e + I (sum of e) + D (e - last e); no limit. 0.
int PID_increase_Calc(PID *pid, double error, double *result);

#endif
