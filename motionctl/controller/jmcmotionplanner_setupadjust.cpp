// Plans of a pending line or arc beyond the plain profile: the conveyor
// catch-up and belt-synchronous plans of a tracked line (and the catch
// planned again when it resumes after a pause), the speed limit a weave
// imposes, and the orientation strategy that lets the tool turn faster when
// the orientation change governs the move.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcmovebuild.h"
#include "motionctl/planning/jmcplanstate.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

using planner::refuseWithoutFlush;
using planner::totalTime;

bool weaving() { return mcb.weldControl.weaveStart >= 1 && mcb.weldControl.weaveStart <= 3; }

void planLine(MOTION_PARAMETER_BLOCK *mpb, const TRSF &s, const TRSF &goal, JMC_TIMES *t, JMC_ACC_CART *acc) {
    kxmcComputeCartLinMotion(t, acc, s, goal, mpb->limitsGoto);
}

void planArc(MOTION_PARAMETER_BLOCK *mpb, const TRSF &s, const TRSF &via, const TRSF &goal,
             const JMC_ARC_OPTION &opt, JMC_TIMES *t, JMC_ACC_CART *acc) {
    kxmcComputeCartArcMotion(t, acc, s, via, goal, opt, mpb->limitsGoto);
}

void scaleLimits(JMC_LIMITS_CART &l, double k) {
    l.maxAcc *= k;
    l.maxVel *= k;
    l.maxAccRot *= k;
    l.maxVelRot *= k;
}

// A weave that does not fit refuses the move; a weave that needs a slower
// move scales the four limits by its coefficient and plans again.
template <typename Replan>
int weaveLimit(MOTION_PARAMETER_BLOCK *mpb, int ret, double coefficient, const char *failure, Replan replan) {
    if (ret == -1) {
        Write_Log(LOG_ERR, "%s", failure);
        return refuseWithoutFlush(mpb, kxCtlWeaveParaError);
    }
    if (coefficient < 1.0) {
        scaleLimits(mpb->limitsGoto, coefficient);
        replan();
    }
    return 0;
}

TRSF withOrientation(const TRSF &position, const TRSF &orientation) {
    TRSF t = orientation;
    t.p = position.p;
    return t;
}

void angles(const MOTION_PARAMETER_BLOCK *mpb, const TRSF &t, double *out) {
    trsfToRpyRt(&out[2], &out[1], &out[0], &t, &mpb->rpyRef);
}

// The catch-up (object not yet gripped) or belt-synchronous plan; -1 when
// the move cannot be planned on the belt.
int planConveyorLine(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s) {
    const bool catching = SharedLoad(mcb.conveyorPara.objCatch) == 0;
    int ret;
    if (catching) {
        double speed = 0;
        conveyorSpeedCalculate_mmps(&speed);
        ret = conveyorTrackStartMotion(s, r.goalPos, mpb->limitsGoto, speed, &mpb->nextTrjTime, &mpb->nextTrjAcc);
    } else {
        ret = conveyorSyncMotion(s, r.goalPos, mpb->limitsGoto, &mpb->nextTrjTime, &mpb->nextTrjAcc);
    }
    // Running on with the times of an earlier plan would leave the belt.
    if (ret == -1) return refuseWithoutFlush(mpb, kxCtlLinCmdPointError);
    double a[3], b[3];
    angles(mpb, s, a);
    angles(mpb, r.goalPos, b);
    if (fabs(a[0] - b[0]) > 180 || fabs(a[1] - b[1]) > 180 || fabs(a[2] - b[2]) > 180) {
        Write_Log(LOG_ERR, catching ? "conveyorStart:%f %f %f" : "conveyorStart1:%f %f %f", a[0], a[1], a[2]);
        Write_Log(LOG_ERR, catching ? "conveyorEnd:%f %f %f" : "conveyorEnd1:%f %f %f", b[0], b[1], b[2]);
    }
    return 0;
}

// The catch abandoned: it ends where the arm stands. The alarm tells why;
// the error of a catch that cannot be planned when it is queued fails the
// catch line, so that the program does not go on to grip no object.
int abandonCatch(MOTION_PARAMETER_BLOCK *mpb) {
    SharedStore(mcb.alarm, kxCtlCvrCatchPointFail);
    SharedStore(mcb.cmdPointError, kxCtlLinCmdPointError);
    Write_Log(LOG_WARN, "calculate CatchPoint fail after pause,abandon");
    motionDoneResetPara(mpb);
    return -1;
}

// Orientation strategy: replan drives the re-plan with R's own points,
// scratch the plan of the same move with S's orientation throughout.
template <typename Replan, typename Scratch>
void orientationStrategy(MOTION_PARAMETER_BLOCK *mpb, Replan replan, Scratch scratch) {
    const double t1 = totalTime(mpb->nextTrjTime);
    JMC_TIMES t;
    JMC_ACC_CART acc;
    memset(&t, 0, sizeof(t));
    memset(&acc, 0, sizeof(acc));
    scratch(&t, &acc);
    const double t2 = totalTime(t);
    if (!(fabs(t2) > 1e-6 && t1 > t2 + 10 * mpb->sampleTime)) return;
    const double k = t1 * 1.2 / t2;
    JMC_LIMITS_CART &l = mpb->limitsGoto;
    // Angular-speed control widens the bound by its ratio.
    const bool widened = mcb.weldControl.angularSpeedControl == 1;
    const double ratio = widened ? mcb.weldControl.angularSpeedRatio / 100.0 : 1.0;
    if (l.maxVelRot * k < mpb->defaultRotVel * 1.2 * ratio && l.maxAccRot * k < mpb->defaultRotAccel * 1.2 * ratio) {
        l.maxAccRot *= k;
        l.maxVelRot *= k;
        replan();
        return;
    }
    if (!widened) SharedStore(mcb.cmdPointError, kxCtlOriVelOverError);
    Write_Log(LOG_WARN, "rotvel:%f rotacc:%f", l.maxVelRot * k, l.maxAccRot * k);
}

}  // namespace

namespace planner {

// The belt ran on while the catch stood paused: the rest of the planned
// catch would end where the object was expected, behind it by the belt's
// travel in the pause. The catch is planned again as when it was queued,
// from where the arm stands (at rest) to the catch point of the object now.
int replanCatchAfterPause(MOTION_PARAMETER_BLOCK *mpb) {
    const CONVEYOR_PARA &cv = mcb.conveyorPara;
    if (cv.conveyorTrack != 1 || SharedLoad(cv.objCatch) != 0 || SharedLoad(mpb->interMode) != CARTESIANLIN)
        return 0;
    ROBPOS point;
    const int found = conveyorCatchPointNow(&point);
    updateJointCartGoalPos(&mcb, mpb);  // the goal where the arm stands
    if (found != 0) return abandonCatch(mpb);
    const TRSF tcp = movebuild::givenTrsf(point);
    mpb->preGoalPos = mpb->goalPos;
    mpb->goalPos = tcpToFlange(SharedLoad(mpb->toolNum), tcp, mpb);
    mpb->preJntPos = mpb->jointPos;
    mpb->jointPos = movebuild::jntsOf(point);
    mpb->tC0 = tcp;
    TRSF start, end;
    getMotionPreEndTrsfEndTrsf(&start, &end);
    if (conveyorTrackStartMotion(start, end, mpb->curLimitsGoto, cv.catchPointCyrVel, &mpb->finalTrjTime,
                                 &mpb->finalTrjAcc) == -1)
        return abandonCatch(mpb);
    const int cycles = (int)(cyclesOf(totalTime(mpb->finalTrjTime), mpb->sampleTime) + 1);
    SharedStore(mpb->ci.count[0], cycles);
    mpb->ci.sigma = cycles;
    SharedStore(mpb->ci.c, 0);
    mpb->SAVEci = mpb->ci;
    return 0;
}

int setupLinearRequest(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s) {
    // A line on the tracked belt keeps its conveyor plan: no weave, no
    // orientation strategy.
    if (mcb.conveyorPara.conveyorTrack == 1) return planConveyorLine(mpb, r, s);
    auto replan = [&]() { planLine(mpb, s, r.goalPos, &mpb->nextTrjTime, &mpb->nextTrjAcc); };
    replan();
    if (weaving()) {
        if (kxmcitSolveWeaveTcfAuto(&mpb->nextWeaveInBase, s.a, s, r.goalPos) == -1) {
            Write_Log(LOG_ERR, "LINWeaveCmdPointNear");
            return refuseWithoutFlush(mpb, kxCtlWeaveCmdPointNear);
        }
        double coefficient = 0;
        const int ret = kxmcitWeaveSineMotionLIN(mcb.weavePara, mcb.weldControl.weaveChangePara,
                                                 mcb.weldControl.weaveChangeFlag, mpb->nextTrjTime, &coefficient);
        if (weaveLimit(mpb, ret, coefficient, "LINWeaveParaError", replan) == -1) return -1;
    }
    if (mcb.positionPostureStrategy == 1) {
        const TRSF turnless = withOrientation(r.goalPos, s);
        orientationStrategy(mpb, replan, [&](JMC_TIMES *t, JMC_ACC_CART *acc) { planLine(mpb, s, turnless, t, acc); });
    }
    return 0;
}

int adjustArcRequest(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s) {
    auto replan = [&]() { planArc(mpb, s, r.middlePos, r.goalPos, r.arcOpt, &mpb->nextTrjTime, &mpb->nextTrjAcc); };
    if (weaving()) {
        double coefficient = 0;
        const int ret = kxmcitWeaveSineMotionARC(mcb.weavePara, mpb->nextTrjTime, &coefficient);
        if (weaveLimit(mpb, ret, coefficient, "ARCWeaveParaError", replan) == -1) return -1;
    }
    if (mcb.positionPostureStrategy == 1) {
        const TRSF via = withOrientation(r.middlePos, s), goal = withOrientation(r.goalPos, s);
        orientationStrategy(mpb, replan,
                            [&](JMC_TIMES *t, JMC_ACC_CART *acc) { planArc(mpb, s, via, goal, r.arcOpt, t, acc); });
    }
    return 0;
}

}  // namespace planner
