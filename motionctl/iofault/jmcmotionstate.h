#ifndef MOTIONCTL_IOFAULT_JMCMOTIONSTATE_H
#define MOTIONCTL_IOFAULT_JMCMOTIONSTATE_H

// Motion state queries.

// 1 while the planner is in its drag (hand-guiding) state, else 0.
int jmcDragState(void);

#endif
