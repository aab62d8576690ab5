// Reduced-speed modes 1 and 2: entering a mode re-times the running move to
// the mode's reduced limits, leaving it gives back the limits of the move
// that was running when it was entered. Mode 2 takes precedence: while it is
// active mode 1 is neither looked at nor re-timed.

#include <math.h>

#include "basetools/sharedword.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinespeed.h"

namespace {

// Watches two mode flags for changes during a move and turns each change into a target speed and a
// change flag for the re-timing planners. The joint and Cartesian sides keep separate state, but
// within a side both modes share one target and one saved normal speed. Each cycle handles mode 2
// first, then mode 1 if mode 2 is off, and finally records the flags for the next cycle's
// comparison.
struct REDUCEMODE_EDGE_STATE {
    uint8_t reduceMode2FlagLast;
    uint8_t reduceMode1FlagLast;
    uint8_t reduceMode2ChangeFlag;
    uint8_t reduceMode1ChangeFlag;
};

struct JointSide {
    REDUCEMODE_EDGE_STATE edge;
    double targetVel[6];
    double normalJointVel[6];
};

struct CartSide {
    REDUCEMODE_EDGE_STATE edge;
    double targetCartVel;
    double normalCartVel;
};

JointSide jointSide;
CartSide cartSide;

// At cycle 0 the present flags become the reference, so a mode already active when the move starts
// is not taken as an entry. Change flags left from an earlier move are dropped; saved normal
// speeds are kept. A move resumed after a pause passes here too, as its counter restarts at 0.
void firstCycleOfMove(REDUCEMODE_EDGE_STATE &edge) {
    if (mpb.ci.c != 0) return;
    edge.reduceMode2FlagLast = SharedLoad(mcb.reduceMode2Flag);
    edge.reduceMode1FlagLast = SharedLoad(mcb.reduceMode1Flag);
    edge.reduceMode2ChangeFlag = 0;
    edge.reduceMode1ChangeFlag = 0;
}

// Entering or leaving one mode on the joint side; the decision is judged on
// joint 1.
void jointModeEdge(uint8_t flag, uint8_t flagLast, uint8_t *changeFlag, const double *reducedVel) {
    JointSide &s = jointSide;
    const JNTS &limit = mpb.curLimitsJnt.maxVel;
    // While a change is pending its target and saved speeds must stay as they are, so the flags
    // are not judged again.
    if (*changeFlag != 0) return;
    if (flagLast == 0 && flag == 1) {
        // With a limit of 100 on joint 1, a reduced speed of 50 raises the change flag, while 120
        // or 100 leaves the limits as targets. The answer for joint 1 decides for all six joints.
        const bool notSlower = reducedVel[0] > limit.v[0] || fabs(reducedVel[0] - limit.v[0]) < 1e-6;
        *changeFlag = notSlower ? 0 : 1;
        for (int j = 0; j < 6; j++) {
            s.targetVel[j] = notSlower ? limit.v[j] : reducedVel[j];
            // Saved on both outcomes, because leaving the mode compares this value with the limit
            // then in force.
            s.normalJointVel[j] = limit.v[j];
        }
    } else if (flagLast == 1 && flag == 0) {
        // A limit still equal to the saved one was not lowered, so there is nothing to give back.
        if (fabs(s.normalJointVel[0] - limit.v[0]) < 1e-6) {
            *changeFlag = 0;
            return;
        }
        *changeFlag = 1;
        // The saved speeds start at zero as static data. If all six are still below 1e-6 the
        // present limits stand in for them; otherwise the target would be standstill.
        bool stored = false;
        for (int j = 0; j < 6; j++) stored = stored || fabs(s.normalJointVel[j]) >= 1e-6;
        for (int j = 0; j < 6; j++) {
            if (!stored) s.normalJointVel[j] = limit.v[j];
            s.targetVel[j] = s.normalJointVel[j];
        }
    }
}

void cartModeEdge(uint8_t flag, uint8_t flagLast, uint8_t *changeFlag, double reducedVel) {
    CartSide &s = cartSide;
    const double limit = mpb.curLimitsGoto.maxVel;
    if (*changeFlag != 0) return;
    if (flagLast == 0 && flag == 1) {
        const bool notSlower = reducedVel > limit;
        *changeFlag = notSlower ? 0 : 1;
        // With a limit of 800 and a reduced speed of 250, the target is 250 and 800 is saved; on
        // leaving, 800 becomes the target again if the limit has changed by then.
        s.targetCartVel = notSlower ? limit : reducedVel;
        s.normalCartVel = limit;
    } else if (flagLast == 1 && flag == 0) {
        if (fabs(s.normalCartVel - limit) < 1e-6) {
            *changeFlag = 0;
            return;
        }
        *changeFlag = 1;
        // A zero here means no speed was saved, and it must not become the target.
        if (fabs(s.normalCartVel) < 1e-6) s.normalCartVel = limit;
        s.targetCartVel = s.normalCartVel;
    }
}

}  // namespace

int reduceModeMotionJoint(void) {
    REDUCEMODE_EDGE_STATE &edge = jointSide.edge;
    firstCycleOfMove(edge);
    jointModeEdge(SharedLoad(mcb.reduceMode2Flag), edge.reduceMode2FlagLast, &edge.reduceMode2ChangeFlag,
                  mcb.reduceMode2JointVel);
    reduceMode2PlanJoint(jointSide.targetVel, &edge.reduceMode2ChangeFlag);
    if (SharedLoad(mcb.reduceMode2Flag) == 0) {
        // This may overwrite the target speeds mode 2 used, so it has to follow mode 2's planner
        // call.
        jointModeEdge(SharedLoad(mcb.reduceMode1Flag), edge.reduceMode1FlagLast, &edge.reduceMode1ChangeFlag,
                      mcb.reduceMode1JointVel);
        reduceMode1PlanJoint(jointSide.targetVel, &edge.reduceMode1ChangeFlag);
    }
    // Recorded after both comparisons, or a change would never be seen.
    edge.reduceMode2FlagLast = SharedLoad(mcb.reduceMode2Flag);
    edge.reduceMode1FlagLast = SharedLoad(mcb.reduceMode1Flag);
    return 0;
}

int reduceModeMotionCart(TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf, TRSF *resulttrsf) {
    REDUCEMODE_EDGE_STATE &edge = cartSide.edge;
    firstCycleOfMove(edge);
    TRSF setPoint = curtrsf;
    cartModeEdge(SharedLoad(mcb.reduceMode2Flag), edge.reduceMode2FlagLast, &edge.reduceMode2ChangeFlag,
                 mcb.reduceMode2CartVel);
    reduceMode2PlanCart(cartSide.targetCartVel, preEndTrsf, middleTrsf, endTrsf, setPoint, resulttrsf,
                        &edge.reduceMode2ChangeFlag);
    // Mode 1 continues from mode 2's result instead of curtrsf. The result is read back in every
    // cycle, changed speed or not.
    setPoint = *resulttrsf;
    if (SharedLoad(mcb.reduceMode2Flag) == 0) {
        cartModeEdge(SharedLoad(mcb.reduceMode1Flag), edge.reduceMode1FlagLast, &edge.reduceMode1ChangeFlag,
                     mcb.reduceMode1CartVel);
        reduceMode1PlanCart(cartSide.targetCartVel, preEndTrsf, middleTrsf, endTrsf, setPoint, resulttrsf,
                            &edge.reduceMode1ChangeFlag);
    }
    edge.reduceMode2FlagLast = SharedLoad(mcb.reduceMode2Flag);
    edge.reduceMode1FlagLast = SharedLoad(mcb.reduceMode1Flag);
    return 0;
}
