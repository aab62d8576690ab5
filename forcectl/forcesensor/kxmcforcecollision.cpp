// Force-sensor collision guard.

#include "forcectl/forcesensor/kxmcforcecollision.h"
#include "basetools/sharedword.h"

#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrack.h"

namespace {

// The limits are distances from the centre, not absolute values, and the edges count as inside.
// With centre 5, max 10 and min 8 the band runs from -3 to 15, and exactly 15 does not trip.
int wrenchAxisOutside(int axis)
{
    const FORCE_CONTROL &fc = mcb.forceControl;
    const double value[6] = {mpb.forceRCS.fx, mpb.forceRCS.fy, mpb.forceRCS.fz,
                             mpb.forceRCS.mx, mpb.forceRCS.my, mpb.forceRCS.mz};
    const double cur[6] = {fc.collisionCur.fx, fc.collisionCur.fy, fc.collisionCur.fz,
                           fc.collisionCur.mx, fc.collisionCur.my, fc.collisionCur.mz};
    const double max[6] = {fc.collisionMax.fx, fc.collisionMax.fy, fc.collisionMax.fz,
                           fc.collisionMax.mx, fc.collisionMax.my, fc.collisionMax.mz};
    const double min[6] = {fc.collisionMin.fx, fc.collisionMin.fy, fc.collisionMin.fz,
                           fc.collisionMin.mx, fc.collisionMin.my, fc.collisionMin.mz};
    return value[axis] > cur[axis] + max[axis] || value[axis] < cur[axis] - min[axis];
}

// Every stop or pause of the guard passes this test; when it fails the motion command is skipped,
// but the rest of the reaction still runs.
int haltAllowed(void) { return SharedLoad(mcb.jogControl.modeCTL) == 0 && mpb.state == TGEN_SERVICE; }

// Stop, then hand the arm over to hand guiding for stateTime ms.
void stopToDrag(int strategyCode, float stateTime)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    if (haltAllowed()) {
        jmcStop();
        jmcDragSwitch(1);
        Write_Log(LOG_INFO, "kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : %d", strategyCode);
    }
    // Set even when no stop was issued, so the error state and its time do not depend on
    // haltAllowed.
    fc.collisionErrorState = 1;
    fc.collisionStateTime = stateTime;
}

}  // namespace

int jmcCollisionStartStop(uint8_t status, int sensorNum, const uint8_t *select, FORCESENSOR_DATA collision_Cur,
                          FORCESENSOR_DATA collision_Max, FORCESENSOR_DATA collision_Min, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    if (status > 1) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    if (sensorNum < 0 || sensorNum >= MAXTOOLNUM) return -1;
    for (int i = 0; i < 6; ++i) {
        if (select[i] > 1) return -1;
    }
    FORCE_CONTROL &fc = mcb.forceControl;
    // This holds for disarming too: with the sensor inactive the flag and band stay as they were.
    if (SharedLoad(fc.forceSensorAct) == 0) return -2;
    fc.collisionFlag = status;
    // The sensor slot is taken over only when arming, whereas the selection and the band below are
    // replaced by a disarming call as well.
    if (status == 1) mpb.posSensorCtl = mpb.posSensorCtlList[sensorNum];
    for (int i = 0; i < 6; ++i) fc.collisionSelect[i] = select[i];
    fc.collisionCur = collision_Cur;
    fc.collisionMax = collision_Max;
    fc.collisionMin = collision_Min;
    return 0;
}

int collisionControl(void)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    if (SharedLoad(fc.forceSensorAct) != 1 || fc.collisionFlag != 1) return 0;
    int tripped = 0;
    for (int i = 0; i < 6; ++i) {
        if (fc.collisionSelect[i] == 1 && wrenchAxisOutside(i)) tripped = 1;
    }
    if (!tripped) return 0;

    // Read once, so the error word and the reaction follow the same strategy even if the setting
    // changes meanwhile.
    const uint8_t strategy = mcb.collisionPauseFlag;
    if (strategy != 5) SharedStore(mcb.collisionError, kxCtlFSCollisionError);
    switch (strategy) {
    case 0:
        // The guard stays armed after a pause, so a wrench still outside the band is handled again
        // in the next cycle.
        if (haltAllowed()) jmcPause();
        break;
    case 1:
        // Leaves before the output and weld handling below, with the guard still armed, so the
        // error word is set again each cycle the band is exceeded.
        return 0;  // only the error word
    case 3:
        // Disarmed first, so the forces of hand guiding do not trip the guard again; it needs a
        // new arming command.
        fc.collisionFlag = 0;
        stopToDrag(10, 1000.0f);
        break;
    case 4:
        fc.collisionFlag = 0;
        stopToDrag(11, 5000.0f);
        break;
    case 5:
        // Unlike 3 and 4, this strategy keeps the guard armed, sets no error word and takes its
        // time from the settings.
        stopToDrag(12, (float)mcb.collisionDetection.safeTime);
        break;
    default:  // 2 and any other value
        fc.collisionFlag = 0;
        if (haltAllowed()) jmcStop();
        break;
    }
    doConfigHandle(1, 1);
    resetWeldControlPara();
    return 0;
}
