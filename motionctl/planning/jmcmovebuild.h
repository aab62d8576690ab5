#ifndef MOTIONCTL_PLANNING_JMCMOVEBUILD_H
#define MOTIONCTL_PLANNING_JMCMOVEBUILD_H

// Steps shared by the move builders of command planning: speed scales,
// target conversions, the agreement check of a target's joints and pose,
// tool transfer, refusals and the request counter. Internal to planning.

#include "motioncontroller_types.h"
#include "planning_types.h"

namespace movebuild {

struct ScaleFactors {
    float global;  // override of the active robot mode
    float local;  // command override
    float acc;  // acceleration override
};

struct ComputedPose {
    double x, y, z, a, b, c;
    TRSF tcp;  // the TCP transform as computed (before the frame changes)
};

// A DYNAMIC percentage inside [1e-6, 100] as a factor, otherwise 1.
double percentFactor(float p);
ScaleFactors scaleFactors(const SPEED_ACC_SCALE &ova);
bool reducedSpeedActive();
bool isEtcpTool(int toolNum);
// Transform of a pose: position in mm, angles a, b, c about x, y, z in degrees.
TRSF poseTrsf(double x, double y, double z, double a, double b, double c);
TRSF givenTrsf(const ROBPOS &pos);
void jointsOf(const ROBPOS &pos, double *j);
JNTS jntsOf(const ROBPOS &pos);
// Flange pose and configuration word of the point's joints; 1 when singular.
int forwardOf(const ROBPOS &pos, TRSF *flange, unsigned long *config);
// Configuration word of a target; marks a singular target in mpb.strangePos.
unsigned long targetConfig(const ROBPOS &pos);
// The pose the point's joints give, in the point's tool and work-piece frame.
ComputedPose computedPose(const ROBPOS &pos, const EXAXIS_POS &exAxis, bool spiral);
// Joints and pose agree within 1 mm / 1 degree, or an angle lies at +-180.
bool agrees(const ROBPOS &pos, const ComputedPose &c);
// Writes the command-point error and the program line; returns result.
int refuse(int errorWord, int curLine, int result);
// -2 when a Cartesian move may not start from the present (singular) pose.
int singularStart();
// Tool transfer of the point (0, or -2 after switching the transfer off).
int toolTransfer(ROBPOS *pos, int curLine);
// Marks mr as a counted move: its append gives it the next motion number (the
// soft PLC's commands wait for their move by it), under the queue's append
// mutex, so numbers follow the queue's order whichever client appends.
void countRequest(MOTION_REQUEST *mr);
// Gives a marked request the next number (the append's step; tests call it).
void numberRequest(MOTION_REQUEST *mr);
// Appends mr to the motion queue, numbered if marked: 0, or -1.
int appendRequest(MOTION_REQUEST *mr);
void cartesianSpeeds(MOTION_REQUEST *mr, const ScaleFactors &f, float velPercent, float accPercent);
MOTION_REQUEST zeroRequest();
// A target for the inverse kinematics: the pose t (angles taken near
// mpb.rpyRef) with the current joints as reference and the active tool and
// work piece.
ROBPOS nearCurrentJoints(const TRSF &t);

}  // namespace movebuild

#endif
