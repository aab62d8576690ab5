// Stand-ins for the external-axis alarm reset and the actual TCP speed: no
// external axis to reset, and the measured TCP speed of the parameter block.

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
