// Stand-ins until motion command planning is built: with no spline moves and
// no trajectory playback there is nothing to re-initialise or count.

#include "motionctl/planning/jmcadvancemath.h"

int splineInit(void) { return 0; }

int jmcSetTPDCmdNum(int n) {
    (void)n;
    return 0;
}

// tpdControl
#include <string.h>
#include "motionctl/motiondata/jmcmotionparamblock.h"
TPDCONTROL tpdControl;

// newSpiralMotion: no new spiral can be planned; it lasts no time.
int newSpiralMotion(TRSF start, NEWSPIRAL_PARA para, JMC_LIMITS_CART limits, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj) {
    (void)start;
    (void)para;
    (void)limits;
    memset(tTraj, 0, sizeof(*tTraj));
    memset(accTraj, 0, sizeof(*accTraj));
    return -1;
}

// newSpiralComputeAccVelPos: the pose stays at the start.
int newSpiralComputeAccVelPos(uint8_t initFlag, TRSF start, NEWSPIRAL_PARA para, JMC_TIMES tTraj,
                              JMC_ACC_CART accTraj, unsigned long numPoint, TRSF *out) {
    (void)initFlag;
    (void)para;
    (void)tTraj;
    (void)accTraj;
    (void)numPoint;
    *out = start;
    return 0;
}

// discretePMotion: no discrete-point plan; it lasts no time.
int discretePMotion(TRSF start, TRSF goal, JMC_LIMITS_CART limits, JMC_TIMES *tTraj, JMC_ACC_CART *accTraj) {
    (void)start;
    (void)goal;
    (void)limits;
    memset(tTraj, 0, sizeof(*tTraj));
    memset(accTraj, 0, sizeof(*accTraj));
    return -1;
}
