// Stand-ins until the external-axis services and the actual TCP speed are
// built: no external axis to reset or to wait for, no external-axis queue to
// empty, and the measured TCP speed of the parameter block.

#include "motionctl/kinematics/jmckinematicsrt.h"

#include "motionctl/motiondata/jmcmotionparamblock.h"

int jmcExternalAxisAlarmClear(uint8_t axisBit, uint8_t status)
{
    (void)axisBit;
    (void)status;
    return 0;
}

int jmcGetActualTCPSpeed(double *tcpSpeed, double *oriSpeed)
{
    *tcpSpeed = mpb.tcpvel;
    *oriSpeed = mpb.tcpOriVel;
    return 0;
}

int jmcExqClear(void)
{
    return 0;
}

// No external axis is configured, so none is ever moving.
int jmcExAxisIdelState(void)
{
    return 1;
}
