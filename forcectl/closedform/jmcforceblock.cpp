// Generalised-momentum collision observer of the six joints: the estimate is
// driven by the drive torques (current feedback), the Coriolis and gravity
// terms and friction; the residual of the judged joint is compared with a
// threshold from its joint group's table, scaled by the speed override.

#include "forcectl/closedform/jmcforceblock.h"
#include "forcectl/closedform/jmcforceblock_testhooks.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal_types.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfriction.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kGain[6] = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01};
const double kStep = 1.0;
const double kMargin = 5.0;

// Thresholds by collision level 1 to 10.
const float kOneToThreeLevel[10] = {25.0f, 40.0f, 60.0f, 100.0f, 130.0f, 180.0f, 220.0f, 250.0f, 280.0f, 310.0f};
const float kFourAndSixLevel[10] = {9.5f, 14.3f, 20.9f, 28.9f, 36.8f, 46.0f, 54.5f, 62.5f, 70.5f, 79.8f};
const float kFiveLevel[10] = {10.0f, 19.5f, 32.0f, 48.0f, 65.3f, 84.3f, 103.0f, 119.5f, 136.5f, 152.5f};

double p_hat[6];
// An episode of a non-finite estimate has been logged and not yet ended.
bool estimateLost;

// Levels are accepted from 0 to 100, the tables cover 1 to 10: below or at
// 0 (and a level that is not a number) counts as 1, 11 or more as 10.
float tableLevel(float level)
{
    if (!(level > 0.0f)) return 1.0f;
    if (level >= 11.0f) return 10.0f;
    return level;
}

// No threshold in a mode with no override.
double speedScale(float level)
{
    float s;
    if (!jmcModeOverride(&s, false)) return 0.0;
    if ((double)s / 0.1 > level) return 1.0;
    return (double)(float)((s * 10.0f) / level);
}

}  // namespace

void kxmcMomentumObserverResetForTest(void)
{
    memset(p_hat, 0, sizeof p_hat);
    estimateLost = false;
}

int kxmcMomentumObserver(int i_joint, const double *q, const double *M, const double *C, const double *G,
                         const double *external_load, double *rr)
{
    (void)q;
    (void)external_load;
    if (i_joint < 0 || i_joint > 5) return 0;

    float JointTorque1[6];
    kxmcJointDefaultTorque(JointTorque1);
    double joint_velocity[6], torque1[6];
    for (int i = 0; i < 6; ++i) {
        joint_velocity[i] = mpb.j6vel.v[i] * 1000.0;
        torque1[i] = (how.currentFeedback[i] * 0.001) * (double)(JointTorque1[i] * 100.0f) * 1.6;
    }
    double MM[6][6], CC[6][6], GG[6];
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            MM[r][c] = M[6 * r + c];
            CC[r][c] = C[6 * r + c];
        }
        GG[r] = G[r];
    }
    double p[6], p1[6];
    MatrixMul6and1(MM, joint_velocity, p);
    MatrixMul6and1(CC, joint_velocity, p1);
    double value[6] = {0, 0, 0, 0, 0, 0};
    frictionCompensation(&mpb.j6vel, value);

    double r[6];
    bool finite = true;
    for (int i = 0; i < 6; ++i) {
        const double p_hat_dot = (((torque1[i] + p1[i]) - GG[i]) - value[i]) + kGain[i] * (p[i] - p_hat[i]);
        p_hat[i] = p_hat[i] + p_hat_dot * kStep;
        r[i] = -kGain[i] * (p[i] - p_hat[i]);
        mpb.momentumObserverValue[i] = r[i];
        if (!isfinite(p_hat[i])) finite = false;
    }
    // A non-finite value would stay in the estimate for good: start again
    // from zero, and let this call's residual declare nothing.
    if (!finite) {
        memset(p_hat, 0, sizeof p_hat);
        if (!estimateLost)
            Write_Log(LOG_ERR, "momentum observer: estimate not finite, set back to zero (joint %d judged)",
                      i_joint + 1);
        estimateLost = true;
    } else {
        estimateLost = false;
    }

    const int j = i_joint;
    const float level = tableLevel(mpb.collisionLevel[j]);
    const double limitScale = speedScale(level);
    mpb.jointCollisionMode[j] = 1;
    const int index = (int)(level - 1.0f);
    const float *table = j <= 2 ? kOneToThreeLevel : (j == 4 ? kFiveLevel : kFourAndSixLevel);
    const double limit = (double)table[index] * limitScale;
    mpb.dualEncCollisionValue[j] = limit;
    const double r_uplimit = limit, r_downlimit = -limit;

    const bool collision = finite && ((r[j] >= 0 && r[j] - r_uplimit > kMargin) ||
                                      (r[j] < 0 && r[j] - r_downlimit < -kMargin));
    if (collision) {
        memset(p_hat, 0, sizeof p_hat);
        const uint32_t word = (uint32_t)kxCtlCollisionOK + (uint32_t)(j + 1);
        const bool running = SharedLoad(mcb.jogControl.modeCTL) == 0 && mpb.state == TGEN_SERVICE;
        switch (mcb.collisionPauseFlag) {
        case 0:
            SharedStore(mcb.collisionError, word);
            if (running) jmcPause();
            break;
        case 1:
            SharedStore(mcb.collisionError, word);
            break;
        case 2:
            SharedStore(mcb.collisionError, word);
            if (running) jmcStop();
            break;
        default:
            break;
        }
    }
    rr[j] = limit;
    return 0;
}
