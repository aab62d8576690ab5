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

// A force-guided move that does not travel and never meets its condition.
int holdStart(const TRSF &startpoint, TRSF *cpoint, int *flag)
{
    *cpoint = startpoint;
    *flag = 0;
    return 0;
}

}  // namespace

// ---- Line-circle blend path ----

int kxmcinitcirclelin(Circlelin *circlelin)
{
    std::memset(circlelin, 0, sizeof(*circlelin));
    return 0;
}

int kxmcaddpointcirclelin(Circlelin *, TRSF, double) { return 0; }

int kxmccomcirclelinmotion(Circlelin *, JMC_LIMITS_CART, int, JMC_TIMES *, int *) { return -1; }

int kxmccomcirclelinmotionvelacc(Circlelin, JMC_TIMES, unsigned long, int, TRSF *) { return -1; }

// ---- Force-guided moves: no travel, never finished ----

int kxmcSpiralSearch(SPRL_SRCH, TRSF, JMC_TIMES *tTraj) { return zeroTimes(tTraj); }

int kxmcRotationalInsertion(ROT_INSRT, TRSF, JMC_TIMES *tTraj) { return zeroTimes(tTraj); }

int kxmcLinearInsertion(LIN_INSRT, TRSF, JMC_TIMES *tTraj) { return zeroTimes(tTraj); }

int kxmcFindSurface(FIND_SURFACE_PARA, TRSF, JMC_TIMES *tTraj) { return zeroTimes(tTraj); }

int kxmcSpiralSearchvelacc(JMC_TIMES, SEARCH_FORCESENSOR_DATA, SPRL_SRCH, TRSF startpoint,
                           unsigned long, TRSF *cpoint, int *flag)
{
    return holdStart(startpoint, cpoint, flag);
}

int kxmcRotationalInsertionvelacc(JMC_TIMES, VECT, SEARCH_FORCESENSOR_DATA, ROT_INSRT,
                                  TRSF startpoint, int, TRSF *cpoint, int *flag)
{
    return holdStart(startpoint, cpoint, flag);
}

int kxmcLinearInsertionvelacc(JMC_TIMES, SEARCH_FORCESENSOR_DATA, LIN_INSRT, TRSF startpoint, int,
                              TRSF *cpoint, int *flag)
{
    return holdStart(startpoint, cpoint, flag);
}

int kxmcFindSurfacevelacc(JMC_TIMES, SEARCH_FORCESENSOR_DATA, FIND_SURFACE_PARA, TRSF startpoint,
                          int, TRSF *cpoint, int *flag, CAL_CENTER_PARA *)
{
    return holdStart(startpoint, cpoint, flag);
}

// No contacts are collected: the centre is the start pose.
int kxmccalCenter(CAL_CENTER_PARA *collection, uint8_t sign, TRSF startpoint, int, VECT rpyRef,
                  KINROBCARTPOS *result)
{
    if (sign == 1) {
        std::memset(collection, 0, sizeof(*collection));
        collection->init_point = startpoint;
    } else if (sign == 0) {
        double rz, ry, rx;
        trsfToRpyRt(&rz, &ry, &rx, &collection->init_point, &rpyRef);
        result->x = static_cast<float>(collection->init_point.p.x);
        result->y = static_cast<float>(collection->init_point.p.y);
        result->z = static_cast<float>(collection->init_point.p.z);
        result->a = static_cast<float>(rx);
        result->b = static_cast<float>(ry);
        result->c = static_cast<float>(rz);
        std::memset(collection, 0, sizeof(*collection));
    }
    return 0;
}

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

// ---- Tool aim and focus tracing: no correction ----

int kxmcToolZAimToFocus(TRSF, VECT, uint8_t, TRSF *) { return -1; }

int kxmcAutoFocusTraceInit(AutoTraceParam *ATparam)
{
    std::memset(ATparam, 0, sizeof(*ATparam));
    ATparam->initFlag = 1;
    return 0;
}

int kxmcAutoFocusTraceBlock(VECT, AutoTraceCoeff, AutoTraceParam *, TRSF curPoint, TRSF *cPoint)
{
    *cPoint = curPoint;
    return 0;
}
