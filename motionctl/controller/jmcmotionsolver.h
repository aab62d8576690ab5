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
// True while the running joint move follows its FIR profile, which keeps the
// speed it was planned at: any thread may ask.
bool jmcJointFirProfileRuns(void);
// True while the running joint spline point was braked to rest on its point,
// none having been queued behind it in time. Motion thread only.
bool jmcJointSplinePointBrakedToRest(void);

// Blend windows of a motion's cycle index num. A motion starts inside the
// blend out of the previous motion (first blendIn / 2 cycles), runs its own
// profile, and ends inside the blend into the next one (cycles after
// count - blendOut / 2); halves truncate. The window and the index to
// sample in it: the blend-in index, the profile index (shifted by the
// blend-in points nbPt2 that lie inside this motion) or the blend-out index.
enum { SOLVE_WINDOW_START = 0, SOLVE_WINDOW_MAIN = 1, SOLVE_WINDOW_END = 2 };
int jmcSolveWindow(int num, int blendIn, int count, int blendOut, long nbPt2, long *index);

#endif
