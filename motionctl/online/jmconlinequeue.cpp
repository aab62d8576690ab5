// Queued moves follow the running move's new speed: every request is scaled
// by the same ratio, so a slower queued move stays slower; one already built
// at the override a change asks keeps its speed.

#include "motionctl/online/jmconlinequeue.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"

namespace {

bool usableRatio(double r) { return isfinite(r) && r > 1e-6; }

// Set by a re-timing engine in this cycle.
bool engineRanThisCycle = false;

// The override every rescale brings the queue to: the mode's present one,
// 0 in a mode with none.
float presentOverride() {
    float now = 0;
    return jmcModeOverride(&now, false) ? now : 0;
}

bool sameOverride(float a, float b) { return fabsf(a - b) <= 1e-4f * fmaxf(a, b); }

void rescaleRequest(MOTION_REQUEST &mr, const double *jointRatio, int joints, double cartRatio, float present) {
    // A request queued after a change was stored was built at its override
    // already: scaled with the rest it would take the change twice.
    if (present > 1e-6f && mr.overrideAt > 1e-6f && sameOverride(mr.overrideAt, present)) return;
    mr.overrideAt = (float)(mr.overrideAt * cartRatio);
    for (int j = 0; j < joints; j++) {
        mr.jointVel.v[j] *= jointRatio[j];
        mr.jointAccel.v[j] *= jointRatio[j];
    }
    mr.transVel = (float)(mr.transVel * cartRatio);
    mr.transAccel = (float)(mr.transAccel * cartRatio);
    mr.rotVel = (float)(mr.rotVel * cartRatio);
    mr.rotAccel = (float)(mr.rotAccel * cartRatio);
}

}  // namespace

bool onlineOverrideRatio(double *ratio) {
    MODE_OVERRIDE_CHANGE c;
    if (!jmcModeOverrideChange(&c)) return false;
    if (fabsf(c.scale) < 1e-6f || fabsf(c.last) < 1e-6f) return false;
    *ratio = (double)c.scale / c.last;
    return true;
}

double onlineSpeedRatio(double target, double base) { return base > 1e-6 ? target / base : NAN; }

bool onlineRescaleQueuedMoves(const double *jointRatio, int joints, double cartRatio) {
    if (joints > 6) joints = 6;
    if (!usableRatio(cartRatio)) return false;
    for (int j = 0; j < joints; j++) {
        if (!usableRatio(jointRatio[j])) return false;
    }
    const float present = presentOverride();
    if (mpb.hasNextMotionOn == 1) {
        rescaleRequest(mpb.nextMotionRequest, jointRatio, joints, cartRatio, present);
        setupPendingMotion(&mpb);
    }
    MOTION_REQUEST *heldBack = jmcMqHeldRequest();
    if (heldBack) rescaleRequest(*heldBack, jointRatio, joints, cartRatio, present);
    const int queued = jmcMqLength() - (heldBack ? 1 : 0);
    for (int i = 0, at = mrq.head; i < queued; i++, at = (at + 1) % MAX_MQ_ENTRIES) {
        rescaleRequest(mrq.mq[at], jointRatio, joints, cartRatio, present);
    }
    return true;
}

void onlineOverrideEngineRan(void) { engineRanThisCycle = true; }

void onlineOverrideForMovesBehind(void) {
    const bool engineRan = engineRanThisCycle;
    engineRanThisCycle = false;
    uint8_t *flag = nullptr;
    if (SharedLoad(mcb.mode) == 0) {
        flag = &mcb.speedAutoChangeFlag;
    } else if (SharedLoad(mcb.mode) == 1) {
        flag = &mcb.speedManualChangeFlag;
    }
    if (flag == nullptr || SharedLoad(*flag) != 1) {
        slowDownPauseRaisedChangeOver();
        return;
    }
    // On a blend the change waits: the blend's far end is the next move's
    // plan, which a rescale here would re-plan under it.
    if (engineRan || jmcSetpointOnBlend()) return;
    // The requests queued behind a spline block are the rest of the block,
    // planned together: they keep their speed as the running one does.
    const bool block = SharedLoad(mpb.mpbType) == SplineCmd || SharedLoad(mpb.interMode) == NEWSPLINE;
    double r = 1;
    // The queue has followed each change made during a pause: the change a
    // resume raised finds it at the new override already.
    if (!block && !slowDownPauseQueueTakesRaisedChange() && onlineOverrideRatio(&r)) {
        const double ratio[6] = {r, r, r, r, r, r};
        onlineRescaleQueuedMoves(ratio, 6, r);
    }
    SharedStore(*flag, 0);
    SharedStore(mcb.speedChangeStatus, 0);
}
