#ifndef MOTIONCTL_IOFAULT_JMCINTERFERE_H
#define MOTIONCTL_IOFAULT_JMCINTERFERE_H

// The joint-space and Cartesian-box interference zones: their settings, kept
// in user.config, and the judge of the motion thread's output phase.

#include <stdint.h>

#include "iofault_types.h"

// 0, or -1 above 1.
int jmcSetInterfereStop(uint8_t status);
int jmcJointInterfereOnOff(uint8_t status);
int jmcCubeInterfereOnOff(uint8_t status);
// 0; -1 for a bad flag or min above max; -2 for bounds outside the soft limits.
int jmcSetJointInterferePara(uint8_t dataCheck, uint8_t mode, const uint8_t *jEnable, const double *jMin,
                             const double *jMax);
// 0, or -1 (a work-piece number of 20 or more also sets paraError).
int jmcSetCubeInterferePara(uint8_t refCoord, uint8_t wpNum, TOOL wpCoord, uint8_t dataCheck, uint8_t mode);
// Box from two corners (max below min on an axis: -1) or from its centre and
// full edge lengths (a negative length: -1); 0.
int jmcCubeInterfereCalibration_twoPoint(INTERFERE_POINT min, INTERFERE_POINT max);
int jmcCubeInterfereCalibration_onePoint(INTERFERE_POINT center, INTERFERE_POINT length);

// Motion thread, output phase: alarm, DO function 15 and the stop while a zone
// is violated. 0.
int atInterfereJudge(void);

#endif
