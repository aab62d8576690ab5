#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONSOLVER_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONSOLVER_H

// The set-point solve phase of the 1 ms motion cycle: this cycle's joint
// command for whatever motion is active (joint profile, Cartesian set-point
// turned into joints, streamed joint targets, recorded-trajectory replay),
// then the output stage that delays it, feeds the torque model and writes it
// into the hardware image. Motion thread only.

// 0 after a complete cycle; -1 when the cycle was refused or failed, in which
// case the hardware image keeps the previous cycle's joint set-points.
int jmcSetpointSolve(void);

#endif
