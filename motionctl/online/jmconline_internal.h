#ifndef MOTIONCTL_ONLINE_JMCONLINE_INTERNAL_H
#define MOTIONCTL_ONLINE_JMCONLINE_INTERNAL_H

// Frame conversions and motion-type rules shared by the blend, the pause
// record and the resume.

#include "jubomath.h"

namespace online {

bool isEtcpTool(int toolNum);
// A stored flange frame of the running motion as a pose of the active tool.
TRSF toolPoseOf(const TRSF &flange);
// The same for the running motion's start, carried from the previous
// work-piece frame into the current one (ordinary tools only).
TRSF startToolPoseOf(const TRSF &flange);
// A pose of the active tool as the flange frame the motion blocks store.
TRSF flangeOf(const TRSF &toolPose);

// The running arc's own plan at cycle count n (no blend windows), its
// orientation from the arc posture plan under posture strategy 1.
TRSF arcPoseAt(const TRSF &s, const TRSF &m, const TRSF &e, int n);

// Cartesian motion types a decelerated pause applies to.
bool isPausableCartesian(int interMode);
// Conveyor tracking, weaving or seam tracking reshape the path as it runs,
// so its plan cannot be braked along or re-planned.
bool pathFollowsOutsideInput(void);

}  // namespace online

#endif
