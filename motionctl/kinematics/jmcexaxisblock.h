#ifndef MOTIONCTL_KINEMATICS_JMCEXAXISBLOCK_H
#define MOTIONCTL_KINEMATICS_JMCEXAXISBLOCK_H

// Frames of the external axes: the end frame of a positioner or turntable in
// its own base, and the frame of a linear rail that carries the robot. Only a
// calibrated rail (configuration 0, calibration flag 1, axes configured)
// changes a transform in the rail conversions; otherwise they hand their
// input back unchanged.

#include "jubomath.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"

// End frame of a positioner (configuration 1) or turntable (4) in the axis
// base for the positions ej (degrees; the first two are used). Leaves t as it
// was without axes, for a rail or an unknown configuration; a calibrated rail
// refreshes mpb.externalAxisInBase_RT instead. 0.
int exAxisFwdKinematics(TRSF *t, const double *ej, EXTERNALAXIS_DH DHPara);

// out = inverse(exAxisInBase) * trsfInBase; 0.
int baseTrsfToExternalAxis(TRSF trsfInBase, TRSF exAxisInBase, TRSF *out);
// out = exAxisInBase * trsfInExAxis; 0.
int externalAxisTrsfToBase(TRSF trsfInExAxis, TRSF exAxisInBase, TRSF *out);
// Rail frame in the base with the carriage at position exAxisPos (mm); 0.
int externalAxisInBaseCalculate(double exAxisPos, TRSF *out);
// mpb.externalAxisInBase_RT from the first enabled axis's commanded position
// (0 when the rail is not calibrated or no axis is enabled); 0.
int externalAxisInBaseRealTimeCalculate(void);

// Base <-> rail frame for given axis positions: the last enabled axis of
// exAxis_Pos, the first enabled axis of auxAng (four values). 0.
int toolInBaseTrsfToToolInExAxis_Order(TRSF toolInBase, EXTERNALAXIS_DH DHPara, EXAXIS_POS exAxis_Pos,
                                       TRSF *toolInExAxis);
int toolInExAxisTrsfToToolInBase_Order(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, const float *auxAng,
                                       TRSF *toolInBase);
// Base <-> rail frame for the current rail frame exAxisInBase_RT. 0.
int toolInBaseTrsfToToolInExAxis_RealTime(TRSF toolInBase, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInExAxis);
int toolInExAxisTrsfToToolInBase_RealTime(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInBase);

#endif
