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

void copyJoints(const double *from, double *to)
{
    for (int i = 0; i < 6; ++i) to[i] = from[i];
}

}  // namespace

// ---- B-spline paths and sample fitting ----

int kxmcinitBtraj(Bsplinep *bsplinep)
{
    std::memset(bsplinep, 0, sizeof(*bsplinep));
    return 0;
}

int kxmcaddpointBtraj(Bsplinep *, TRSF, double, double, int) { return -1; }

int kxmcrecordrobotvelrot(unsigned long, TRSF) { return 0; }

double *time_min_B_common_main0(Bsplinep, int, double *tend, double, double, double, dmat *)
{
    return tend;
}

int kxmcComputepretime_min_Btraj_Pos(Bsplinep, int, double *, unsigned long, dmat *) { return 1; }

int kxmcComputetime_min_Btraj_Pos(Bsplinep, int, double *, unsigned long, TRSF *, dmat *)
{
    return -1;
}

// Without the spline fit the newest sample is the value of the whole slot.
int kxmcaddpointBfitting(Bsplinep *bsplinep, double point, int)
{
    for (int i = 0; i < 3; ++i) bsplinep->fitp[i] = bsplinep->fitp[i + 1];
    bsplinep->fitp[3] = point;
    bsplinep->filled = 1;
    return 0;
}

int kxmccomBfitting(Bsplinep bsplinep, int, double *, unsigned long, double *cpoint, dmat *)
{
    *cpoint = bsplinep.fitp[3];
    return 0;
}

int kxmcinitNewBsplineParam(void) { return 0; }

int kxmcComNewBsplineParam(int, int, int, NEW_SPLINE_PARAM *, NSPLINEPOS *) { return -1; }

int kxmcNewBsplinemotion(NEW_SPLINE_PARAM *NSP, JMC_TIMES *tTraj)
{
    tTraj->tCrs = 0.0;
    NSP->vindex = 0;
    return 0;
}

int kxmcNewBsplinemotionacc(NEW_SPLINE_PARAM *, unsigned long, double *) { return -1; }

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

// ---- Weaving: the nominal path without weave offsets ----

int kxmcitSolveWeaveTcfAuto(TRSF *tcfTrsf, VECT, TRSF trsfOrigin, TRSF)
{
    zeroTrsf(tcfTrsf);
    tcfTrsf->n.x = tcfTrsf->o.y = tcfTrsf->a.z = 1.0;
    tcfTrsf->p = trsfOrigin.p;
    return 0;
}

int kxmcitSolveWeaveTcfAutoARC(TRSF *tcfTrsf, TRSF trsfOrigin, TRSF, TRSF)
{
    zeroTrsf(tcfTrsf);
    tcfTrsf->n.x = tcfTrsf->o.y = tcfTrsf->a.z = 1.0;
    tcfTrsf->p = trsfOrigin.p;
    return 0;
}

int kxmcitWeaveSineMotionLIN(WEAVE_PARA, WEAVE_PARA, uint8_t, JMC_TIMES, double *speedCoefficient)
{
    *speedCoefficient = 1.0;
    return 0;
}

int kxmcitWeaveSineMotionARC(WEAVE_PARA, JMC_TIMES, double *speedCoefficient)
{
    *speedCoefficient = 1.0;
    return 0;
}

int kxmcitWeaveSineComputeAccVelPosLIN(WEAVE_PARA, WEAVE_PARA, uint8_t, TRSF, TRSF, TRSF curTrsf,
                                       JMC_TIMES, unsigned long, TRSF *cPoint, WEAVE_STATUS *)
{
    *cPoint = curTrsf;
    return 0;
}

int kxmcitWeaveSineComputeAccVelPosARC(WEAVE_PARA, TRSF, TRSF, TRSF, TRSF curTrsf, JMC_TIMES,
                                       unsigned long, TRSF *cPoint, WEAVE_STATUS *, uint8_t)
{
    *cPoint = curTrsf;
    return 0;
}

int kxmcHorizonTrochoidMotion(TrochoidParam, TRSF curTrsf, unsigned long, JMC_TIMES, TRSF *cPoint)
{
    *cPoint = curTrsf;
    return 0;
}

// ---- Through-arc seam tracking: never started ----

int kxmcInitForceParamBlock(void) { return 0; }

int kxmcArcWeldTraceStartStop(ArcWeldTraceParam arcweldtrace)
{
    return (arcweldtrace.flag < 0) ? -1 : 0;
}

int kxmcArcWeldTraceCom(int, double, double, int, TRSF, TRSF curpos, TRSF *cpoint)
{
    *cpoint = curpos;
    return 0;
}

int kxmcArcWeldCmpstReplay(int, JMC_TIMES, TRSF curpos, TRSF *cpoint)
{
    *cpoint = curpos;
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
