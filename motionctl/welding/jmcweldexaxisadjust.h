#ifndef MOTIONCTL_WELDING_JMCWELDEXAXISADJUST_H
#define MOTIONCTL_WELDING_JMCWELDEXAXISADJUST_H

// The robot keeps its tool on the recorded or sensed seam while an external
// axis moves on its own: every cycle of such a motion, after the start
// delay, the tool steps from seam point to seam point at the recording pace
// and overwrites the joint and flange commands.

// One cycle, at the end of the set-point phase. 0 inactive, waiting or done
// (also after an inverse-kinematics failure); -1 empty queue at a segment
// start, a wrist singularity or a failed joint check.
int exAxisMotion_RobotPosAdjust(void);

#endif
