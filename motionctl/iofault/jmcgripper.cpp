// Grippers: moves from the interpreter threads, request tracking in the
// motion cycle and the feedback getters.

#include "motionctl/iofault/jmcgripper.h"

#include <unistd.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalgripper.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

bool refuseMove(int curLine, const char *fmt, double value, bool isFloat)
{
    SharedStore(mcb.ioError, kxCtlIOVALUEError);
    SharedStore(mpb.currentLine, curLine);
    if (isFloat)
        Write_Log(LOG_ERR, fmt, value);
    else
        Write_Log(LOG_ERR, fmt, (int)value);
    return true;
}

bool outside(int v, int lo, int hi) { return v < lo || v > hi; }

}  // namespace

int jmcMoveGripper(int id_gripper, int pos, int speed, int force, int ms, int type_gripper, float rotnum,
                   int rotspd, int rottor, int curLine)
{
    const struct {
        bool bad;
        const char *message;
        double value;
        bool isFloat;
    } checks[] = {
        {outside(id_gripper, 1, 8), "id_gripper %d", (double)id_gripper, false},
        {outside(pos, 0, 100), "pos %d", (double)pos, false},
        {outside(speed, 0, 100), "speed %d", (double)speed, false},
        {outside(force, 0, 100), "force %d", (double)force, false},
        {outside(type_gripper, 0, 1), "type_gripper %d", (double)type_gripper, false},
        // Written so that a NaN count fails it too.
        {!(rotnum >= -90.0f && rotnum <= 90.0f), "rotnum %f", (double)rotnum, true},
        {outside(rotspd, 0, 100), "rotspd %d", (double)rotspd, false},
        {outside(rottor, 0, 100), "rottor %d", (double)rottor, false},
    };
    for (const auto &c : checks) {
        if (c.bad) {
            refuseMove(curLine, c.message, c.value, c.isFloat);
            return -1;
        }
    }

    // The motion cycle tracks the request and the state threads read the
    // record whole: every word is stored whole.
    CTL_GRIPPER_CONTROL &g = mcb.gripperControl;
    const int i = id_gripper - 1;
    SharedStore(g.id[i], id_gripper);
    // The time-out is at least the time of a full stroke at this speed.
    if (pos == 0 || speed == 0) {
        SharedStore(g.motionTime[i], ms);
    } else {
        const int strokeTime = (2 * pos) / speed;
        SharedStore(g.motionTime[i], ms > strokeTime ? ms : strokeTime);
    }
    SharedStore(g.motionReq[i], 1);
    SharedStore(g.positionCMD[i], pos);
    SharedStore(g.speedCMD[i], speed);
    SharedStore(g.forceCMD[i], force);
    SharedStore(g.gripperType[i], type_gripper);
    SharedStore(g.rotnumCMD[i], rotnum);
    SharedStore(g.rotspeedCMD[i], rotspd);
    SharedStore(g.rotforceCMD[i], rottor);
    const uint8_t next = (uint8_t)(g.cmdNum[i] + 1);
    SharedStore(g.cmdNum[i], next >= 100 ? 0 : next);

    GRIPPER_CONTROL command = {};
    command.id_gripper = id_gripper;
    command.pos = pos;
    command.speed = speed;
    command.force = force;
    command.cmdNum = g.cmdNum[i];
    command.maxTime = ms;
    command.rotNum = rotnum;
    command.rotSpd = rotspd;
    command.rotTor = rottor;
    // Lets the motion cycle see the request edge before the board sees the
    // command, so that no stale status is taken for this move.
    usleep(10 * 1000);
    if (type_gripper == 0)
        kxHalSetGripperMove(command);
    else
        kxHalSetRotateGripperMove(command);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcCurGripperIdelState(int id)
{
    if (id < 1 || id > 8) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    const bool idle = SharedLoad(mpb.gripperState[id - 1]) == GRIPPER_IDLE;
    return (idle && SharedLoad(mcb.gripperControl.motionReq[id - 1]) == 0) ? 1 : 0;
}

int gripperMotionDone(uint8_t *done)
{
    *done = 1;
    for (int i = 0; i < 8; i++) {
        if (SharedLoad(mpb.gripperState[i]) != GRIPPER_IDLE || SharedLoad(mcb.gripperControl.motionReq[i]) != 0) *done = 0;
    }
    return 0;
}

int gripperRequestControl(void)
{
    // The requests come from the command threads, the count is cleared by a
    // fault reset and the state threads read the record whole.
    CTL_GRIPPER_CONTROL &g = mcb.gripperControl;
    for (int i = 0; i < 8; i++) {
        if (SharedLoad(g.motionReq[i]) != 1) continue;
        SharedStore(mcb.conveyorPara.objCatch, 1);
        // A rotary gripper is done only once its rotation is done as well.
        int doneSignal = g.motionDone;
        if (SharedLoad(g.gripperType[i]) == 1) doneSignal = g.motionDone != 0 ? g.rotDoneFeedBack : 0;
        bool pending = true;
        if (g.idBack == SharedLoad(g.id[i]) && g.cmdNumBack == SharedLoad(g.cmdNum[i]) && doneSignal != 0) {
            SharedStore(g.motionReq[i], 0);
            SharedStore(g.motionTimeCount[i], 0);
            SharedStore(mcb.conveyorPara.objCatch, 2);
            pending = false;
        }
        // Only a request still pending can time out: one completed in this
        // cycle must not be reported as a gripper fault.
        if (pending) {
            const int count = SharedLoad(g.motionTimeCount[i]) + 1;
            SharedStore(g.motionTimeCount[i], count);
            if (count > SharedLoad(g.motionTime[i])) {
                SharedStore(mcb.gripperError, kxCtlGripperOverTimeError);
                SharedStore(g.motionReq[i], 0);
                SharedStore(g.motionTimeCount[i], 0);
                pending = false;
            }
        }
        SharedStore(mpb.gripperState[i], pending ? GRIPPER_SERVICE : GRIPPER_IDLE);
    }
    return 0;
}

int jmcGetGripperAllStatus(CTL_GRIPPER_CONTROL *status)
{
    SharedLoadBytes(status, &mcb.gripperControl, sizeof *status);
    return 0;
}

int jmcGetGripperMotionDone(uint8_t *done)
{
    *done = SharedLoad(mcb.gripperControl.motionDone);
    return 0;
}

int jmcGetGripperFault(uint8_t *id, uint16_t *status)
{
    *id = SharedLoad(mcb.gripperControl.faultGripperId);
    *status = SharedLoad(mcb.gripperControl.faultStatus);
    return 0;
}

int jmcGetGripperPosition(uint8_t *position)
{
    *position = (uint8_t)SharedLoad(mcb.gripperControl.positionFeedBack);
    return 0;
}

int jmcGetGripperSpeed(int8_t *speed)
{
    *speed = SharedLoad(mcb.gripperControl.speedFeedBack);
    return 0;
}

int jmcGetGripperCurrent(int8_t *current)
{
    *current = SharedLoad(mcb.gripperControl.currentFeedBack);
    return 0;
}

int jmcGetGripperVoltage(int *voltage)
{
    *voltage = SharedLoad(mcb.gripperControl.curVolFeedBack);
    return 0;
}

int jmcGetGripperTemp(int *temp)
{
    *temp = SharedLoad(mcb.gripperControl.curTemFeedBack);
    return 0;
}

int jmcGetGripperRotNum(float *rotNum)
{
    *rotNum = SharedLoad(mcb.gripperControl.curRotNumFeedBack);
    return 0;
}

int jmcGetGripperRotSpd(int *rotSpd)
{
    *rotSpd = SharedLoad(mcb.gripperControl.curRotSpdFeedBack);
    return 0;
}

int jmcGetGripperRotTor(int *rotTor)
{
    *rotTor = SharedLoad(mcb.gripperControl.curRotTorFeedBack);
    return 0;
}

int jmcGetGripperRotMotionDone(int *rotDone)
{
    *rotDone = SharedLoad(mcb.gripperControl.rotDoneFeedBack);
    return 0;
}

int jmcGetGripperType(int *type)
{
    *type = SharedLoad(mcb.gripperControl.gripFlagBack);
    return 0;
}

int jmcSetGripperFSCompanyDeviceID(int companyID, int deviceID)
{
    // The motion cycle asks every cycle whether the device has extended IO.
    SharedStore(mcb.fsCompanyID, companyID - 1);
    SharedStore(mcb.fsDeviceID, deviceID);
    Write_Log(LOG_INFO, "fsCompanyID %d fsDeviceID %d", companyID - 1, deviceID);
    return 0;
}
