#ifndef ECATHAL_JECATBASIC_JECATINTF_H
#define ECATHAL_JECATBASIC_JECATINTF_H

// Bus-layer side of the HAL accessors and parameter services: each kxHal
// member forwards to the jecat member of the same name, which copies between
// the caller and the slave views (see ecathal/jhalintf.h for the meanings),
// or runs the CoE sequence.

#include <pthread.h>
#include <stdint.h>

#include "ecathal/jhalintf.h"

// Flags shared with the bus cycle (plain words, no lock).
extern int halRobotEnableFlag;     // set once control word 0x000F was handed for joint 2
extern int kxHalEnterBootFlag;     // the slaves were sent to the boot state
extern int faultCntClearFlag;      // e-stop released with no slave error: clear stale-word states
extern int isAxleToolFlag;         // the tool-end device is the axle IO tool

// Guards the cabinet board's request and reply words, shared with the gripper
// words and the Modbus tunnel.
extern pthread_mutex_t mutexControl;

// ---- joint drives ----
int jecatGetSysServoPos(int64_t *sys_servo);
int jecatGetSysServoStatus(uint16_t *sys_servo);
int jecatGetSysServoErrorCode(uint16_t *error_code);
int jecatGetSysServoCurrentFeedback(int16_t *current_feedback);
int jecatGetVelActualValue(int32_t *velActualValue);
int jecatGetHSEActualPosValue(int32_t *HSEActualPosValue);
// Positions, second-encoder positions and status words of one bus cycle.
int jecatGetJointFeedback(int64_t *sys_servo, int32_t *HSEActualPosValue, uint16_t *status);
int jecatGetSysServoTemperature(int16_t *temp);
int jecatGetJointIdentificationData(int32_t *temp);
int jecatGetPosDiff(int32_t *diff, int32_t *diffMax);
int jecatGetActPosDiff(int32_t *actdiff, int32_t *actdiffMax);
int jecatGetServoFaultTolerant(uint16_t *faultTolerant, int *faultTolerantState);
// The bus cycles run between the last two reads of the fault-tolerance
// words (one a motion cycle): what the other bus-fed checks count by.
unsigned jecatBusCyclesOfLastRead(void);
int jecatSetSysServoPos(int64_t *servo_pos_cmd);
int jecatSetSysServoControl(uint16_t *contro_word);
int jecatSetSysServoTargetTorque(int16_t *target_torque);
int jecatSetSysServoFaultTolerant(uint16_t fault_tolerant);
int jecatSetServoStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status);
int jecatSetVelOffset(int32_t *velOffset);
int jecatSetJointTCPDecSpeed(int32_t *speed);
int jecatSetDualEncCollThreshold(int32_t *value);
int jecatSetCollDetAndMomObs(int32_t *value);
int jecatSetVarGainFactor(int32_t *value);

// ---- auxiliary channels ----
int jecatGetAuxServoPos(int64_t *aux_servo);
int jecatGetAuxServoStatus(uint16_t *aux_servo);
int jecatGetAuxErrorCode(uint16_t *error_code);
int jecatSetAuxServoPos(int64_t *servo_pos_cmd);
int jecatSetAuxServoControl(uint16_t *contro_word);
int jecatGetAuxConfigH(uint64_t *value);
int jecatGetAuxConfigL(uint64_t *value);
int jecatSetAuxConfigH(uint64_t value);
int jecatSetAuxConfigL(uint64_t value);
// A Modbus request of the tunnel: request words H and L with the four
// control words and target positions, under mutexControl; and the answer as
// the last bus cycle delivered it.
int jecatSetModbusRequest(uint32_t high, uint32_t low, const uint16_t control[4], const int32_t target[4]);
int jecatGetModbusReply(uint32_t *high, uint16_t status[4], int32_t position[4]);
int jecatSetControlStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status);
int jecatGetControlStatus(uint16_t *mode, uint8_t *enable, uint8_t *safemode, uint8_t *status);

// ---- cabinet IO board ----
int jecatGetSysDin(uint16_t *digital_input);
int jecatGetSysAin(uint16_t *ana_input);
int jecatGetSysEncoder(int64_t *sys_encoder);
int jecatSetSysDout(uint16_t *digital_output);
int jecatSetSysAout(uint16_t *ana_output);
int jecatGetSysSafein(uint16_t *safe_input);
int jecatGetToolBox1Status(void);
int jecatGetToolBox2Status(void);
int jecatGetToolBox3Status(void);
int jecatGetPowerFailDete(uint8_t *value);

// ---- tool-end board ----
int jecatGetAxleDin(uint16_t *axle_digital_input);
int jecatGetAxleAin(uint16_t *axle_ana_input);
int jecatGetAxleData(int32_t *axle_data);
int jecatSetAxleDout(uint16_t *axle_digital_output);
int jecatSetAxleAout(uint16_t *axle_ana_output);
int jecatGetAxleExtIOValue(uint32_t *axleExtIOValue);
int jecatGetAxleToolIOValue(uint32_t *value);
int jecatSetAxleExtIOValue(uint32_t value);
int jecatGetDisableDragFlag(uint8_t *disableDragFlag);
int jecatGetAxleSensorData(uint32_t *sensor_data);
int jecatGetAxleSensorDataMontior(int32_t *tessolmTest);
// Gripper command words 1 and 2 from the low halves of gControl[0..1];
// gripper status words 1 and 2 into gStatus[0..1].
int jecatSetGripperControl(uint64_t *gControl);
int jecatGetGripperStatus(uint32_t *gStatus);
// Tool LED in how.axlePioOutput: 0 off, 1 green, 2 blue, 3 red; returns 1.
#define AXLE_LED_OFF 0
#define AXLE_LED_GREEN 1
#define AXLE_LED_BLUE 2
#define AXLE_LED_RED 3
int jecatSetAxleLED(int mode);

// ---- virtual IO ----
int jecatSetVirtualDI(uint16_t *value);
int jecatGetVirtualDI(uint16_t *value);
int jecatSetVirtualToolDI(uint16_t *value);
int jecatGetVirtualToolDI(uint16_t *value);
int jecatSetVirtualAI(float *value);
int jecatGetVirtualAI(float *value);
int jecatSetVirtualToolAI(float *value);
int jecatGetVirtualToolAI(float *value);

// ---- bus state ----
int jecatGetNumbAliveSlave(int *numbSlaves);
int jecatGetSlaveErrors(uint64_t *slave_state);

// ---- parameter services ----
int jecatGetCtrlModbusType(uint16_t *type);
int jecatSetCtrlModbusType(uint16_t type);
int jecatGetTeachPendantType(uint16_t *type);
int jecatSetTeachPendantType(uint16_t type);
int jecatGetEStopCtrlIOState(uint16_t *type);
int jecatSetEStopCtrlIOState(uint16_t type);
int jecatGetEmergencyStopPara(uint8_t *estopMode, int32_t *eStopTimeLimit, int32_t *estopDisLimit);
int jecatSetEmergencyStopPara(uint8_t estopMode, int32_t eStopTimeLimit, int32_t estopDisLimit);
int jecatGetProtectiveStopPara(uint8_t *stopMode);
int jecatSetProtectiveStopPara(uint8_t stopMode);
int jecatGetSafetyStopPara(uint8_t *enable);
int jecatSetSafetyStopPara(uint8_t enable);
int jecatGetPowerOnDOLevel(uint16_t *value);
int jecatSetPowerOnDOLevel(uint16_t value);
int jecatGetAxleCommunicationParam(uint16_t *value);
int jecatSetAxleCommunicationParam(uint16_t *value);
int jecatGetAxleLuaEnableStatus(uint16_t *value);
int jecatSetAxleLuaEnable(uint16_t value);
int jecatSetAxleFileType(uint16_t type);
int jecatSetRecoverAxleLuaErr(uint16_t value);
int jecatGetAxleToolParam(float *value);
int jecatSetAxleToolParam(float *value);
// Tool-end device maker and type (object 0x2004) stored into and loaded from
// the board, and the board's gripper error clear (0x2009).
int jecatSetGripperDevice(uint16_t maker, uint16_t type);
int jecatGetGripperDevice(uint16_t *maker, uint16_t *type);
int jecatSetGripperErrorClear(void);
int jecatSetJointIdentifyEnable(uint8_t index, uint16_t value);
int jecatSetJointIdentifyType(uint16_t type);
int jecatGetSingleJointIdentify(uint8_t index, int32_t *rigidity, int32_t *rodIner, int32_t *motorIner);
int jecatGetServoPara(uint8_t slaveId, int32_t servoParaIndex, int32_t servoParaData[6][62]);
int jecatSetServoPara(uint8_t slaveId, int32_t servoParaIndex, uint8_t servoParaCmd, int32_t servoParaData[6][60]);
int jecatSetInputShapingParam(int32_t frequence, int32_t damping_ratio, int32_t type, uint8_t flag);

#endif
