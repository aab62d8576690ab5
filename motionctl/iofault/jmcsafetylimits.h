#ifndef MOTIONCTL_IOFAULT_JMCSAFETYLIMITS_H
#define MOTIONCTL_IOFAULT_JMCSAFETYLIMITS_H

// Run-time safety limits and stop settings, each saved in user.config at
// once: joint soft limits, collision values, the safety-stop reaction and
// polarity, the reduced-speed limits; and the operations that clear the
// configuration-file errors and reload or check an uploaded file.

#include <stdint.h>

// Joint soft limits in degrees; 0, or -1 for a non-finite value (nothing
// stored, mirrored or saved). Mirrored to the safety board in mode 2.
int jmcSetJointLimitMax(const double *jMax);
int jmcSetJointLimitMin(const double *jMin);
// errorTime 0..100 and values 0..1; 0 or -1.
int jmcSetCollisionValue(int errorTime, const float *value);
// 0 or -1 above 1.
int jmcSetSafetyStopPause(uint8_t stoppause);
int jmcSetSafetyStopOpenClose(uint8_t status);
// Joint speeds 1e-6..default and TCP speed 1e-6..default; 0 or -1.
int jmcSetReduceMode1Speed(const double *jspeed, double cspeed);
int jmcSetReduceMode2Speed(const double *jspeed, double cspeed);

// Clear the file (and parameter) errors of their file, then reload or check
// it; 0, or -1 when the file is bad.
int jmcUserConfigUpdate(void);
int jmcUserConfigCheck(void);
int jmcExaxisConfigCheck(void);
int jmcSpeedConfigCheck(void);
int jmcLoadConfigCheck(void);

#endif
