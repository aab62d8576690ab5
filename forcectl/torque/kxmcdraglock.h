#ifndef FORCECTL_TORQUE_KXMCDRAGLOCK_H
#define FORCECTL_TORQUE_KXMCDRAGLOCK_H

// Hand-guiding options of the joint-torque cycle: the drag lock (Cartesian
// axes held by one PID each) and the strategy in interference zones.

#include <stdint.h>

// 0, -1 for status above 1, -2 to switch it on while interference drag 1 is set.
int jmcDragLockEnableDisable(uint8_t status);

// Three arrays of six gains 0..10, checked and stored axis by axis (P, I, D):
// a refused value ends the call with -1, the values before it kept and
// nothing saved. 0 when all 18 pass.
int jmcSetDragLockPara(double *pPara, double *iPara, double *dPara);

// 0 nothing, 1 hold the arm, 2 leave hand guiding. 0, -1 for status above
// 2, -2 for 1 while the drag lock is on.
int jmcSetInterfereDrag(uint8_t status);

#endif
