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

// calRotAxisSita: the rotation between two orientations, as the new spiral
// and B-spline code will provide it.
#include <math.h>

int calRotAxisSita(TRSF startTrsf, TRSF endTrsf, double *sita, VECT *rotaxis) {
    ROTRSF start = {startTrsf.n, startTrsf.o, startTrsf.a};
    ROTRSF end = {endTrsf.n, endTrsf.o, endTrsf.a};
    ROTRSF startInv, r;
    invRotrsf(&startInv, &start);
    multRotrsf(&r, &startInv, &end);
    const double ax = r.o.z - r.a.y, ay = r.a.x - r.n.z, az = r.n.y - r.o.x;
    *sita = atan2(sqrt(ax * ax + ay * ay + az * az), r.n.x + r.o.y + r.a.z - 1) * 180.0 / M_PI;
    if (*sita >= 1e-6) {
        const double s = 2 * sin(*sita * M_PI / 180.0);
        *rotaxis = VECT{ax / s, ay / s, az / s};
    } else {
        *rotaxis = VECT{0, 0, 0};
    }
    return 0;
}
