#ifndef ROBOTCTL_TM_ROOTCHECK_H
#define ROBOTCTL_TM_ROOTCHECK_H

// The start-up check that the root directory can be written: without it the
// controller runs with no log file and saves no setting, which a user would
// otherwise not learn until looking for the log.

// Tries to make the controller's folder and a file in it under the root. 0 when it
// can; else -1 after saying so on stderr, naming the root and the reason.
int RootWritableCheck(void);

#endif
