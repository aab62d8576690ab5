// Stand-ins until motion command planning is built: with no spline moves and
// no trajectory playback there is nothing to re-initialise or count.

#include "motionctl/planning/jmcadvancemath.h"

int splineInit(void) { return 0; }

int jmcSetTPDCmdNum(int n) {
    (void)n;
    return 0;
}

// Stand-ins until conveyor tracking and discrete-point moves are built: no
// conveyor moves and no discrete point is being executed.

#include "motionctl/planning/jmcplanstate.h"

int conveyorSpeedCalculate_mmps(double *conveyorSpeed)
{
    *conveyorSpeed = 0.0;
    return 0;
}

int jmcGetDiscretePNum(int *pNum)
{
    *pNum = 0;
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

// jmcJogCycle: no jog runs.
int jmcJogCycle(void) { return 0; }

// jmcComputeServoJPos: linear interpolation between two streamed targets;
// the target is reached in the cycle with index n - 1 of n cycles.
int jmcComputeServoJPos(JNTS start, JNTS goal, float interval, uint64_t num, JNTS *result)
{
    double n = (double)(long)(interval * 1000.0 + (interval >= 0 ? 0.5 : -0.5));
    *result = goal;
    if (n == 0) return 0;
    double f = (double)(num + 1) / n;
    for (int i = 0; i < 6; i++) result->v[i] = start.v[i] + (goal.v[i] - start.v[i]) * f;
    return 0;
}

// jmcComputeServoJExAxisPos: no external axis follows streamed targets.
int jmcComputeServoJExAxisPos(float *start, float *goal, float interval, uint64_t num, float *result)
{
    (void)start;
    (void)goal;
    (void)interval;
    (void)num;
    (void)result;
    return 0;
}

// tpdComputePos_joint: no recorded trajectory is replayed.
int tpdComputePos_joint(int num)
{
    (void)num;
    return 0;
}

// tpdComputePos_cart: no recorded trajectory is replayed.
int tpdComputePos_cart(int num)
{
    (void)num;
    return 0;
}

// calRotAxisSita: the rotation between two orientations, as the new spiral
// and B-spline code will provide it.
#include <math.h>
#include "motionctl/controller/jmcmotioncycleservices.h"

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

// conveyorSpeedCalculate_eps
int conveyorSpeedCalculate_eps(void)
{
    return 0;
}

// conveyorIODetect
int conveyorIODetect(void)
{
    return 0;
}

#include <stdint.h>

int rotAxisFSita(double fx, double fy, double fz, double sitarad, ROTRSF *rotrsf)
{
    const double c = cos(sitarad), s = sin(sitarad), v = 1.0 - c;
    rotrsf->n = {fx * fx * v + c, fx * fy * v + fz * s, fx * fz * v - fy * s};
    rotrsf->o = {fx * fy * v - fz * s, fy * fy * v + c, fy * fz * v + fx * s};
    rotrsf->a = {fx * fz * v + fy * s, fy * fz * v - fx * s, fz * fz * v + c};
    return 0;
}

// Jog stops until jogging is built: the stop requests are accepted, nothing
// jogs.
#include "planning_types.h"

int jmcStopJOG(JOG_CMD cmd)
{
    const uint8_t c = cmd.motionCmd;
    return (c == 1 || c == 3 || c == 5 || c == 7 || c == 9) ? 0 : -1;
}

int jmcImmStopJOG(JOG_CMD cmd) { return cmd.motionCmd == 10 ? 0 : -1; }
