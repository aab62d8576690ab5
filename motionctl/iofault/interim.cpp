// Stand-ins until the outputs switched during motion and the external-axis

#include "jubosmoothtrajectory.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
// following check are built.

// resetMotionFlyDOPara: no output is switched during motion.
int resetMotionFlyDOPara(void) { return 0; }

// resetMotionFlyAOPara: no output is switched during motion.
int resetMotionFlyAOPara(void) { return 0; }

// motionFlyAOProcess: no analog output follows the TCP speed.
int motionFlyAOProcess(void) { return 0; }

// motionFlyDOOnceProcess: no one-shot output is switched during motion.
int motionFlyDOOnceProcess(JMC_TIMES times)
{
    (void)times;
    return 0;
}

// motionFlyDOProcess: stand-in until outputs switched by travelled distance
// are built; none is armed.
int motionFlyDOProcess(TRSF)
{
    return 0;
}
