// Entry points whose features are not built yet, each with its behaviour
// while the feature is off: planners plan nothing (or refuse), per-cycle
// functions hand the nominal set-point through unchanged.

#include <cstring>

#include "kxmctrajectoryblock.h"

namespace {

int zeroTimes(JMC_TIMES *tTraj)
{
    tTraj->tPs = 0.0;
    tTraj->tCrs = 0.0;
    tTraj->tNgt = 0.0;
    return 0;
}

void copyJoints(const double *from, double *to)
{
    for (int i = 0; i < 6; ++i) to[i] = from[i];
}

}  // namespace

// ---- Dynamic movement primitive and TCP circle: no travel ----

int kxmcDMPmotion(JMC_LIMITS_CART limitsGoto, double *s, JMC_TIMES *tTraj)
{
    *s = limitsGoto.maxVel / 1000.0;
    tTraj->tNgt = 0.0;
    return 0;
}

int kxmcDMPmotionvelacc(double, JMC_TIMES, TRSF, TRSF startpoint, unsigned long, TRSF *cpoint)
{
    *cpoint = startpoint;
    return 0;
}

int kxmctcpcirclemotion(double, JMC_TIMES *tTraj) { return zeroTimes(tTraj); }

int kxmctcpcirclemotionaccvel(double, double, int, unsigned long, TRSF startpoint, TRSF *cpoint)
{
    *cpoint = startpoint;
    return 0;
}

int kxmccomtcpmotioncentral(double, double *) { return -1; }

int kxmccomtcpmotionrpy(double, double, double *, double *, double *) { return -1; }

int kxmccomtcpmotionxyz(int, int, double *, double *, double *, double *, double *, VECT)
{
    return -1;
}

int kxmcrecordendposstartstop(int status) { return (status == 0 || status == 1) ? 0 : -1; }

int kxmcrecordendpos(int, double *) { return 0; }

int kxmcgetendpos(int index, double *endpos)
{
    if (index != 0 && index != 1) return -1;
    endpos[0] = endpos[1] = endpos[2] = 0.0;
    return 0;
}

// ---- Singularity protection: no singular area is ever recorded ----

int kxmcSingularJudgement(int, double *, double *, TRSF, float, float, float) { return 0; }

int kxmcSingularRecordInit(double *) { return 0; }

int kxmcSingularRecord(int, double *, TRSF, float, float, float, unsigned long, unsigned long,
                       uint8_t)
{
    return 0;
}

int kxmcSmoothShiftInterplation(unsigned long, double *jntPos, double *calcJntPos)
{
    copyJoints(jntPos, calcJntPos);
    return 0;
}

int kxmcDescQuatSingularAvoid(unsigned long, TRSF tr, float, float, float, TRSF *cPoint)
{
    *cPoint = tr;
    return 0;
}

int kxmcThroughInterplation(unsigned long *, double *jntPos, double *calcJntPos)
{
    copyJoints(jntPos, calcJntPos);
    return 0;
}
