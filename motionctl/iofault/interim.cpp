// Stand-ins until the outputs switched during motion and the external-axis
// following check are built.

// resetMotionFlyDOPara: no output is switched during motion.
int resetMotionFlyDOPara(void) { return 0; }

// resetMotionFlyAOPara: no output is switched during motion.
int resetMotionFlyAOPara(void) { return 0; }

// checkForExAxisCmdBackDiffOverError: no external-axis following check.
int checkForExAxisCmdBackDiffOverError(void) { return 0; }
