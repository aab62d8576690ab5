#ifndef MOTIONCTL_WELDING_JMCWELDTRACK_H
#define MOTIONCTL_WELDING_JMCWELDTRACK_H

// Empties the weld-track queue. 0.
int jmcWtqClear(void);

#endif
