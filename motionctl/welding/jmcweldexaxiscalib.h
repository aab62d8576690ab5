#ifndef MOTIONCTL_WELDING_JMCWELDEXAXISCALIB_H
#define MOTIONCTL_WELDING_JMCWELDEXAXISCALIB_H

// Frame of an external axis (positioner or turntable) in the robot base from
// four recorded reference points; kept as the axis frame's origin and
// persisted in section EXTERNAL_AXIS of user.config.

#include "jubomath.h"
#include "motioncontroller_types.h"

// Frame through the positions of four frames: origin 1, x from 3 towards 2,
// z towards 4 from 1 (o and a not normalised again). Always 0.
int fourPointCalibration(TRSF *tcfTrsf, TRSF *trsfTtoB);
// 0 with the frame in *exAxisInBase, stored and persisted; -1 when its angles
// are not numbers (coincident points): the pose is written, nothing else.
int jmcExternalAxisCalibration_FourPoint(TOOL *exAxisInBase, TRSF *trsfTtoB);

#endif
