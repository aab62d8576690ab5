#ifndef FORCECTL_TORQUE_KXMCFRICTION_H
#define FORCECTL_TORQUE_KXMCFRICTION_H

// Friction compensation: one fitted friction curve per joint module size,
// the gain-weighted curves of hand guiding, the per-joint friction torque of
// the arm, and the settings of the friction model with their keys.
// Velocities are in degrees per 1 ms cycle, torques in N*m at the joint.

#include <stdint.h>

#include "jubomath.h"

double joint14FrictionCalculate_deadzone(double jointVel);
double joint17FrictionCalculate_deadzone(double jointVel);
double joint25FrictionCalculate_deadzone(double jointVel);
double joint32FrictionCalculate_deadzone(double jointVel);
double joint40FrictionCalculate_deadzone(double jointVel);

// The same curves times the gain of the regime and direction.
double joint14FrictionCalculate_deadzone_DRAG(double jointVel, double ForDeadGain, double RevDeadGain,
                                              double ForFastGain, double RevFastGain);
double joint17FrictionCalculate_deadzone_DRAG(double jointVel, double ForDeadGain, double RevDeadGain,
                                              double ForFastGain, double RevFastGain);
double joint25FrictionCalculate_deadzone_DRAG(double jointVel, double ForDeadGain, double RevDeadGain,
                                              double ForFastGain, double RevFastGain);
double joint32FrictionCalculate_deadzone_DRAG(double jointVel, double ForDeadGain, double RevDeadGain,
                                              double ForFastGain, double RevFastGain);
double joint40FrictionCalculate_deadzone_DRAG(double jointVel, double ForDeadGain, double RevDeadGain,
                                              double ForFastGain, double RevFastGain);

// The dead-zone then the fast coefficients (fc, fs, qs, yita, sita) of
// module size 14, 17, 25, 32 or 40, module 25 by the stiffness type given.
// false (coef untouched) for another size.
bool frictionModuleCoefficients(int module, int stiffnessType, double coef[10]);

// Friction torque of each joint below sysJntsNo at the velocities jvel. 0.
int frictionCompensation(const JNTS *jvel, double *value);

// Setters: 0, or -1 when refused (nothing changed).
int jmcFrictionCompensationOnOff(uint8_t status);
int jmcSetJointStiffnessType(int Type);
int jmcSetJointFrictionGain(const double *ForDeadGain, const double *RevDeadGain, const double *ForFastGain,
                            const double *RevFastGain);
int jmcSetFrictionValue_free(const float *freet);

// The family's joint speed limits (degrees per second); in hand guiding the
// first joint above its limit raises its speed alarm. 0.
int MaxJointVel(double *velMax);

#endif
