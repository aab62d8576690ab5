// Supervision of the measured joint positions (a frame of zeros), of the
// current feed-forward handed to the drives, and of the command-feedback
// difference of external axes and joints at rest.

#include <math.h>
#include <stdlib.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// A joint trips at 40 times its default velocity. With a default of 180 per second that is 7200
// per second, or a jump of 7.2 within one cycle.
constexpr double kBackSpeedFactor = 4.0 * 10.0;
constexpr double kZeroWindow = 0.000001;
constexpr int CURRENTCMDMAXVALUE = 3000;
constexpr double kDiffFactor = 10.0;
constexpr uint8_t kJogExAxis = 5;

// Capped at six, the number of values the log helpers print.
int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

void logJoints(int level, const char *fmt, const JNTS &j)
{
    Write_Log(level, fmt, j.v[0], j.v[1], j.v[2], j.v[3], j.v[4], j.v[5]);
}

void logCounts(const char *fmt, const int64_t *e)
{
    Write_Log(LOG_FATAL, fmt, (long)e[0], (long)e[1], (long)e[2], (long)e[3], (long)e[4], (long)e[5]);
}

}  // namespace

// Catches a position that drops to zero faster than the joint could move. With a default velocity
// of 180, a fall from 30 to 0 counts as 30000 per second and trips, while one from 5 to 0 counts
// as 5000 and passes. The result is always 0; a trip shows in the stop and in cmdPointError.
int checkForPosBackSpeedOverError(void)
{
    static uint8_t overJointVelRecordFlag = 0;
    for (int i = 0; i < joints(); i++) {
        const double jointVel = (mpb.j6.v[i] - mpb.j6Last.v[i]) * 1000;
        // Both conditions are needed: a joint moving slowly through zero also reads zero, and a
        // fast jump to another position is not the case looked for here.
        const bool readsZero = mpb.j6.v[i] > -kZeroWindow && mpb.j6.v[i] < kZeroWindow;
        if (!(fabs(jointVel) > mpb.defaultJointVel.v[i] * kBackSpeedFactor && readsZero)) continue;
        jmcStop();
        SharedStore(mcb.cmdPointError, kxCtlJointBackSpeedOver);
        // The flag is never cleared here, so the positions and counts are logged for the first
        // trip only.
        if (overJointVelRecordFlag == 0) {
            logJoints(LOG_FATAL, "overJointBackVel jCLast %f %f %f %f %f %f", mpb.jCLast);
            logJoints(LOG_FATAL, "overJointBackVel jC     %f %f %f %f %f %f", mpb.jC);
            logCounts("overJointBackVel encSet %ld %ld %ld %ld %ld %ld", how.encSet);
            logJoints(LOG_FATAL, "overJointBackVel j6Last %f %f %f %f %f %f", mpb.j6Last);
            logJoints(LOG_FATAL, "overJointBackVel j6     %f %f %f %f %f %f", mpb.j6);
            logCounts("overJointBackVel enc    %ld %ld %ld %ld %ld %ld", how.enc);
            overJointVelRecordFlag = 1;
        }
        break;
    }
    // Updated after a trip as well. If the zeros persist, the next cycle compares zero with zero
    // and does not trip again.
    mpb.j6Last = mpb.j6;
    return 0;
}

// Stops at the first joint over the limit and returns -1, so later joints are not examined in that
// cycle. A value of 3000 or -3000 still passes; 3001 trips.
int checkForCurremtCmdOverError(void)
{
    static uint8_t overCurrentRecordFlag = 0;
    for (int i = 0; i < joints(); i++) {
        // Widened first, so that -32768 counts as 32768.
        const int value = how.currentSet[i];
        if (abs(value) <= CURRENTCMDMAXVALUE) continue;
        jmcStop();
        SharedStore(mcb.cmdPointError, kxCtlCurrentCmdOver);
        if (overCurrentRecordFlag == 0) {
            overCurrentRecordFlag = 1;
            Write_Log(LOG_FATAL, "how.currentSet %d over,Current is %d", i + 1, value);
            logJoints(LOG_FATAL, "jC %f %f %f %f %f %f", mpb.jC);
        }
        return -1;
    }
    return 0;
}

// Logs only: it neither stops motion nor sets an error word, and it returns 0 in every case.
int checkForExAxisCmdBackDiffOverError(void)
{
    static uint8_t exAxisCmdDiffRecordFlag = 0;
    const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisNum == 0) return 0;
    bool examined = false;
    const bool exAxisJog = SharedLoad(mcb.jogControl.modeCTL) == kJogExAxis;
    for (int k = 0; k < 4; k++) {
        // An axis is compared only when enabled and at rest. The jog, synchronous and motion
        // conditions are common to all four axes, so any of them skips the whole group. The
        // negated comparison also skips an axis whose speed is NaN.
        if (ex.exAxisEnableState[k] != 1 || exAxisJog || ex.exAxisRequest.synFlag != 0 ||
            ex.exAxisMotionStatus != 0 || !(fabs(mpb.externalAxisStatus[k].exAxisSpeedBack) < mpb.posCmdDoneRange))
            continue;
        examined = true;
        const float d = fabsf(how.auxAngSet[k] - how.auxAng[k]);
        // With posCmdDoneRange 0.01 the limit is 0.1: a command of 10.0 against a feedback of
        // 10.15 is logged, against 10.05 it is not.
        if (d > kDiffFactor * mpb.posCmdDoneRange) {
            if (exAxisCmdDiffRecordFlag == 0) {
                Write_Log(LOG_ERR, "exAxisCmdDiff");
                Write_Log(LOG_ERR, "line: %d", SharedLoad(mpb.currentLine));
                Write_Log(LOG_ERR, "state: %d", mpb.state);
                Write_Log(LOG_ERR, "auxAngSet %f %f %f %f", how.auxAngSet[0], how.auxAngSet[1], how.auxAngSet[2],
                          how.auxAngSet[3]);
                Write_Log(LOG_ERR, "auxAng    %f %f %f %f", how.auxAng[0], how.auxAng[1], how.auxAng[2],
                          how.auxAng[3]);
                exAxisCmdDiffRecordFlag = 1;
            }
            return 0;
        }
    }
    // Logging is armed again only after a cycle that compared at least one axis and found none
    // over the limit. A cycle that skipped them all proves nothing and leaves the flag alone.
    if (examined) exAxisCmdDiffRecordFlag = 0;
    return 0;
}

// Sets the error word without calling jmcStop. The word is stored again in each cycle in which the
// difference is found, so a reset does not last while the joint stays off its command.
int checkForPosCmdBackDiffOverError(void)
{
    static uint8_t jointCmdDiffRecordFlag = 0;
    for (int i = 0; i < joints(); i++) {
        // The velocity is scaled by 1000, as in the back-speed check, and a joint that is not at
        // rest is skipped.
        if (!(fabs(mpb.j6vel.v[i] * 1000) < mpb.posCmdDoneRange)) continue;
        if (!(fabs(mpb.jC.v[i] - mpb.j6.v[i]) > kDiffFactor * mpb.posCmdDoneRange)) continue;
        SharedStore(mcb.cmdPointError, kxCtlJointCmdDiffError);
        if (jointCmdDiffRecordFlag == 0) {
            logJoints(LOG_ERR, "jC %f %f %f %f %f %f", mpb.jC);
            logJoints(LOG_ERR, "j6 %f %f %f %f %f %f", mpb.j6);
            jointCmdDiffRecordFlag = 1;
        }
        return 0;
    }
    return 0;
}
