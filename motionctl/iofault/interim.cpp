// Stand-ins until the IO images are built: no input is read, so both words
// report every input low.

#include <stdint.h>

int getCtlBoxInput(uint16_t *out) {
    *out = 0;
    return 0;
}

int getAxleInput(uint16_t *out) {
    *out = 0;
    return 0;
}

// Stand-ins for the IO cycle, the fault checks and the safety-signal handlers
// of the motion cycle until they are built: the IO buffers pass the raw words
// through unfiltered, no check raises an error word, no safety signal is
// acted on, and the enable sequence only takes the request over.

#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// tcfCalibRecordProcess
int tcfCalibRecordProcess(void)
{
    return 0;
}

// inputBufferProcess
int inputBufferProcess(GRIPPER_STATUS)
{
    howInputBuf.pioInput[0] = how.pioInput;
    howInputBuf.adcInput[0] = how.adcInput[0];
    howInputBuf.adcInput[1] = how.adcInput[1];
    howInputBuf.axlePioInput[0] = how.axlePioInput;
    howInputBuf.axleAdcInput[0] = how.axleAdcInput;
    howInputBuf.toolBoxInput[0] = how.toolBoxInput;
    return 0;
}

// outputBufferProcess
int outputBufferProcess(void)
{
    how.pioOutput = howOutputBuf.pioOutput[0];
    how.dacOutput[0] = howOutputBuf.dacOutput[0];
    how.dacOutput[1] = howOutputBuf.dacOutput[1];
    how.axlePioOutput = howOutputBuf.axlePioOutput[0];
    how.axleDacOutput = howOutputBuf.axleDacOutput[0];
    return 0;
}

// emergencyStopProcess
int emergencyStopProcess(void)
{
    return 0;
}

// atInterfereJudge
int atInterfereJudge(void)
{
    return 0;
}

// atSafetyPlaneJudge
int atSafetyPlaneJudge(void)
{
    return 0;
}

// getHalDataAbnormal
int getHalDataAbnormal(uint8_t *flag)
{
    *flag = 0;
    return 0;
}

// checkForPosBackSpeedOverError
int checkForPosBackSpeedOverError(void)
{
    return 0;
}

// checkForRobotTypeError
int checkForRobotTypeError(void)
{
    return 0;
}

// checkForSoftLimitError
int checkForSoftLimitError(void)
{
    return 0;
}

// checkForExAxisSoftLimitError
int checkForExAxisSoftLimitError(void)
{
    return 0;
}

// checkForServoError
int checkForServoError(void)
{
    return 0;
}

// checkForServoComError
int checkForServoComError(void)
{
    return 0;
}

// checkForServoCollisionAlarm
int checkForServoCollisionAlarm(void)
{
    return 0;
}

// checkForSlaveComFaults
int checkForSlaveComFaults(void)
{
    return 0;
}

// checkForExAxisError
int checkForExAxisError(void)
{
    return 0;
}

// jmcGetToolBoxStateStop
int jmcGetToolBoxStateStop(uint8_t *stop)
{
    *stop = 0;
    return 0;
}

// safetyDoorSignalHandle
int safetyDoorSignalHandle(void)
{
    return 0;
}

// pauseResumeSignalHandle
int pauseResumeSignalHandle(void)
{
    return 0;
}

// safetyStopSignalHandle
int safetyStopSignalHandle(void)
{
    return 0;
}

// emergencyStopInSignalHandle
int emergencyStopInSignalHandle(void)
{
    return 0;
}

// reduceModeSignalHandle
int reduceModeSignalHandle(void)
{
    return 0;
}

// sgsSafetyStatusHandle
int sgsSafetyStatusHandle(void)
{
    return 0;
}

// enableControl
int enableControl(void)
{
    mcb.enableReq = mcb.enableReqBuff;
    return 0;
}

// encoderZeroControl
int encoderZeroControl(void)
{
    return 0;
}

// encoderTypeControl
int encoderTypeControl(void)
{
    return 0;
}
