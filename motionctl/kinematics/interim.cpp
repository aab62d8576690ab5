// Stand-ins until the external-axis control and the speed estimates of the
// kinematics module are built: no external axis to reset or queue, and the
// measured TCP speed of the parameter block.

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
