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

// Stand-ins for the external-axis services, the external-device protocol and
// the speed estimates of the cycle until they are built: with no external
// axis configured there is nothing to convert, queue, home or report, and the
// speeds keep their last values.

#include "motionctl/controller/jmcmotioncycleservices.h"

// jmcExqInit
int jmcExqInit(void)
{
    return 0;
}

// jmcGetExDevProtocol
int jmcGetExDevProtocol(uint16_t *flag)
{
    *flag = 0;
    return 0;
}

// externalAxisPosToEncoder
int externalAxisPosToEncoder(int, HOW *, EXTERNALAXIS_JLC *)
{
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

// jointSpeedAccCalculate
int jointSpeedAccCalculate(void)
{
    return 0;
}

// tcpSpeedCalculate_cmd
int tcpSpeedCalculate_cmd(double *, VECT *, double *, VECT *)
{
    return 0;
}

// tcpSpeedCalculate_actual
int tcpSpeedCalculate_actual(double *, VECT *, double *, VECT *)
{
    return 0;
}

// jmcExqClear: there is no external-axis queue to empty.
int jmcExqClear(void)
{
    return 0;
}
