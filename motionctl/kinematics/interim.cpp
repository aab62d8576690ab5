// Stand-ins for the external-axis services until the external axes are
// built: no external axis to reset, move or convert.

#include "motionctl/kinematics/jmckinematicsrt.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/controller/jmcmotioncycleservices.h"

// jmcExternalAxisAlarmClear
int jmcExternalAxisAlarmClear(uint8_t axisBit, uint8_t status)
{
    (void)axisBit;
    (void)status;
    return 0;
}

// exAxisComputePos_Syn_Joint: no synchronous external-axis move.
int exAxisComputePos_Syn_Joint(int num)
{
    (void)num;
    return 0;
}

// exAxisMotion_Asyn: no asynchronous external-axis move.
int exAxisMotion_Asyn(void) { return 0; }

// externalAxisPosToEncoder: no external axis to convert.
int externalAxisPosToEncoder(int num, HOW *how, EXTERNALAXIS_JLC *jlc)
{
    (void)num;
    (void)how;
    (void)jlc;
    return 0;
}

// jmcGetExDevProtocol
int jmcGetExDevProtocol(uint16_t *flag)
{
    *flag = 0;
    return 0;
}

// externalAxisEncoderToPos
int externalAxisEncoderToPos(int, HOW *, EXTERNALAXIS_JLC *)
{
    return 0;
}

// externalAxisStatusUpdate
int externalAxisStatusUpdate(void)
{
    return 0;
}

// externalAxisHomingDoneProcess
int externalAxisHomingDoneProcess(void)
{
    return 0;
}

// exAxisRequestControl
int exAxisRequestControl(void)
{
    return 0;
}

// No external axis is configured, so none is ever moving.
int jmcExAxisIdelState(void)
{
    return 1;
}

// exAxisComputePos_Syn_Cart: stand-in until external axes moving with a
// Cartesian motion are built; no axis is synchronised.
int exAxisComputePos_Syn_Cart(long)
{
    return 0;
}

// exAxisSlowDownPauseRecord_Joint: no synchronous external-axis move to record.
int exAxisSlowDownPauseRecord_Joint(void) { return 0; }

// exAxisSlowDownPauseRecord_Cart: no synchronous external-axis move to record.
int exAxisSlowDownPauseRecord_Cart(void) { return 0; }

// exAxisSlowDownPauseComputePos_Syn_Joint: no synchronous external axis brakes.
int exAxisSlowDownPauseComputePos_Syn_Joint(double *dccExAxis)
{
    (void)dccExAxis;
    return 0;
}

// exAxisSlowDownPauseResume: no synchronous external-axis move to restart.
int exAxisSlowDownPauseResume(void) { return 0; }

// jmcGetExAxisActualPos: no external axis is configured, all stand at 0.
int jmcGetExAxisActualPos(double *exAxisPos)
{
    for (int i = 0; i < 4; i++) exAxisPos[i] = 0;
    return 0;
}

// jmcGetExternalAxisComType: no external axis is connected (type 0).
int jmcGetExternalAxisComType(uint8_t *type)
{
    *type = 0;
    return 0;
}
