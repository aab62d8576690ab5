#ifndef ECATHAL_JHALINTF_H
#define ECATHAL_JHALINTF_H

// The HAL's interface to the rest of the controller: start-up and shutdown,
// the joint constants and encoder conversion, and the kxHal accessors and
// parameter services over the bus layer's slave views.
//
// Accessors copy between the caller's arrays and the staged process image;
// the bus cycle exchanges that image with the slaves in its next cycle.
// Joint arrays have 6 entries, auxiliary-channel arrays 4. All return 0
// unless stated. The parameter services block for their 100 ms waits and
// must never be called from the 1 ms threads.

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#include "ecathal/jhalgripper.h"
#include "ecathal/jhalmodbus.h"
#include "ecathal_types.h"

#define VQRCFG "/usr/local/etc/controller/vqr.config"

extern pthread_t hal_thread_id;
extern sem_t hal_sem, motion_sem;

// ---- start-up and threads ----
int kxHalSemCreate(uint8_t halSemValue, uint8_t motionSemValue);
int kxHalSemDestroy(void);
int kxHalThreadCreate(void);
int kxHalThreadRelease(void);
// 1 once the bus cycle is past its warm-up and exchanges process data.
int kxHalInOperation(void);
int jhalinit(int sysJntsNo, HOW *how, JLC *jlc);
int updateIoOutput(int pioOutputNo, uint16_t *pioOutput);

// ---- joint constants and encoder conversion ----
// Fills jlc from section JOINTS of the file; keys that are missing leave their
// fields as they were. Always 0; when a joint is left with a resolution or a
// gear ratio of 0 the vqr.config load error is raised in the motion control
// block, so that no motion is accepted on angles that cannot be computed.
int jmcHalConfigLoad(const char *filename, JLC *jlc);
// 0 when every joint has a resolution and a gear ratio, else -1.
int jmcHalConfigCheck(const JLC *jlc);
void encoderToAngle(int sysJntsNo, HOW *how, JLC *jlc);
void angleToEncoder(int sysJntsNo, HOW *how, JLC *jlc);
void loadJointPosCmd(int sysJntsNo, HOW *how, double *jCmd);
void saveLastEncCmd(int sysJntsNo, HOW *how);
void saveLastJointPosCmd(int sysJntsNo, HOW *how);

// ---- joint drives ----
int kxHalGetSysServoPos(int64_t *sys_servo);
int kxHalGetSysServoStatus(uint16_t *sys_servo);
// The 1-based number of the first drive with an error (1 to 200); 0 when none
// or when a drive alarm (above 200) comes first.
int kxHalGetSysServoErrorCode(uint16_t *error_code);
int kxHalGetSysServoCurrentFeedback(int16_t *current_feedback);
int kxHalGetVelActualValue(int32_t *velActualValue);
int kxHalGetHSEActualPosValue(int32_t *HSEActualPosValue);
// The three above, all of one bus cycle.
int kxHalGetJointFeedback(int64_t *sys_servo, int32_t *HSEActualPosValue, uint16_t *status);
int kxHalGetSysServoTemperature(int16_t *temp);
int kxHalGetJointIdentificationData(int32_t *temp);
int kxHalGetPosDiff(int32_t *diff, int32_t *diffMax);
int kxHalGetActPosDiff(int32_t *actdiff, int32_t *actdiffMax);
// faultTolerantState is the caller's and kept between calls: a joint whose
// word stalls for more than 99 calls is marked 1 until the e-stop recovery.
int kxHalGetServoFaultTolerant(uint16_t *faultTolerant, int *faultTolerantState);
int kxHalSetSysServoPos(int64_t *servo_pos_cmd);
int kxHalSetSysServoControl(uint16_t *contro_word);
int kxHalSetSysServoTargetTorque(int16_t *target_torque);
int kxHalSetSysServoFaultTolerant(uint16_t fault_tolerant);
int kxHalSetServoStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status);
int kxHalSetVelOffset(int32_t *velOffset);
int kxHalSetJointTCPDecSpeed(int32_t *speed);
int kxHalSetDualEncCollThreshold(int32_t *value);
int kxHalSetCollDetAndMomObs(int32_t *value);
int kxHalSetVarGainFactor(int32_t *value);

// Bits of a control-word array the caller owns (six words).
int kxHalSetSysModeOfTeaching(int tech_mode, uint16_t *controlWord);
int kxHalSetEncoderZero(uint16_t *controlWord);
int kxHalEncoderZeroFinished(uint16_t *controlWord);
int kxHalSetSingleAxisEncoderZero(int JNum, uint16_t *controlWord);
int kxHalSingleAxisEncoderZeroFinished(int JNum, uint16_t *controlWord);
int kxHalSetServoErrReset(uint16_t *controlWord);
int kxHalServoErrResetFinished(uint16_t *controlWord);
int kxHalSetEncoderType(int type, uint16_t *controlWord);

// ---- auxiliary channels of the cabinet board ----
int kxHalGetAuxServoPos(int64_t *aux_servo);
int kxHalGetAuxServoStatus(uint16_t *aux_servo);
// The 1-based number of the first channel with a non-zero code, else 0.
int kxHalGetAuxErrorCode(uint16_t *error_code);
int kxHalSetAuxServoPos(int64_t *servo_pos_cmd);
int kxHalSetAuxServoControl(uint16_t *contro_word);
int kxHalGetAuxConfigH(uint64_t *value);
int kxHalGetAuxConfigL(uint64_t *value);
int kxHalSetAuxConfigH(uint64_t value);
int kxHalSetAuxConfigL(uint64_t value);
int kxHalSetControlStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status);
int kxHalGetControlStatus(uint16_t *mode, uint8_t *enable, uint8_t *safemode, uint8_t *status);

// ---- cabinet IO board ----
int kxHalGetSysDin(uint16_t *digital_input);
int kxHalGetSysAin(uint16_t *ana_input);
int kxHalGetSysEncoder(int64_t *sys_encoder);
int kxHalSetSysDout(uint16_t *digital_output);
int kxHalSetSysAout(uint16_t *ana_output);
int kxHalGetSysSafein(uint16_t *safe_input);
int kxHalGetToolBoxin(uint16_t *safe_input);
int kxHalGetToolBox1Status(void);
int kxHalGetToolBox2Status(void);
int kxHalGetToolBox3Status(void);
int kxHalGetPowerFailDete(uint8_t *value);

// ---- tool-end board ----
int kxHalGetAxleDin(uint16_t *axle_digital_input);
int kxHalGetAxleAin(uint16_t *axle_ana_input);
int kxHalGetAxleData(int32_t *axle_data);
int kxHalSetAxleDout(uint16_t *axle_digital_output);
int kxHalSetAxleAout(uint16_t *axle_ana_output);
int kxHalGetAxleExtIOValue(uint32_t *axleExtIOValue);
int kxHalGetAxleToolIOValue(uint32_t *value);
int kxHalSetAxleExtIOValue(uint32_t value);
int kxHalSetAxleToolIOValue(uint32_t value);
int kxHalGetDisableDragFlag(uint8_t *disableDragFlag);
int kxHalGetAxleSensorData(uint32_t *sensor_data);
int kxHalGetAxleSensorDataMontior(int32_t *tessolmTest);

// ---- virtual IO (plain copies in how) ----
int kxHalSetVirtualDI(uint16_t *value);
int kxHalGetVirtualDI(uint16_t *value);
int kxHalSetVirtualToolDI(uint16_t *value);
int kxHalGetVirtualToolDI(uint16_t *value);
int kxHalSetVirtualAI(float *value);
int kxHalGetVirtualAI(float *value);
int kxHalSetVirtualToolAI(float *value);
int kxHalGetVirtualToolAI(float *value);

// ---- bus state and slave services ----
// Debounced responding-slave count, also returned.
int kxHalGetNumbAliveSlave(int *numbSlaves);
// The bus cycles run between the motion cycle's last two reads of the drives'
// words: a count of bus faults counts these, not motion cycles.
unsigned kxHalBusCyclesOfLastRead(void);
// Debounced diagnosis word of the 8 slaves; returns that of slave 0.
int kxHalGetSlaveErrors(uint64_t *slave_state);
int kxHalGetSysServoBootMode(void);
int kxHalSetSysServoBootMode(void);
int kxHalGetSafetyCommState(uint8_t *state);
int kxHalGetRobotType(int *type);
int kxHalSetRobotType(int robotType);
int kxHalGetFirmVersion(char version[8][100]);
int kxHalGetHardVersion(char version[8][22]);
int kxHalGetEncoderVersion(char version[6][100]);
int kxHalSetEncoderUpgrade(void);
int kxHalGetSlaveConfig(int slave, uint32_t *vendorId, uint32_t *productCode, uint32_t *revision);
int kxHalGetSlaveChipType(int slave, int *type);
int kxHalFOERead(int slaveId, const char *fileName);
int kxHalFOEWrite(int slaveId, const char *fileName);
int kxHalWriteEEPROM(int slaveId, const char *fileName);
int kxHalGetSlavePortErrCounter(uint8_t portIn[8][4], uint8_t portOut[8][4]);
int kxHalSetSlavePortErrCounterZero(int slave);
int kxHalSetSemFlag(uint8_t semFlag);

// ---- parameter services (CoE), 0 on success, -1 on failure ----
// Cabinet IO board.
int kxHalGetCtrlModbusType(uint16_t *type);
int kxHalSetCtrlModbusType(uint16_t type);
int kxHalGetTeachPendantType(uint16_t *type);
int kxHalSetTeachPendantType(uint16_t type);
int kxHalGetEStopCtrlIOState(uint16_t *type);
int kxHalSetEStopCtrlIOState(uint16_t type);
// Stop parameters of the cabinet IO board; limits in tenths.
int kxHalGetEmergencyStopPara(uint8_t *estopMode, int32_t *eStopTimeLimit, int32_t *estopDisLimit);
int kxHalSetEmergencyStopPara(uint8_t estopMode, int32_t eStopTimeLimit, int32_t estopDisLimit);
int kxHalGetProtectiveStopPara(uint8_t *stopMode);
int kxHalSetProtectiveStopPara(uint8_t stopMode);
int kxHalGetSafetyStopPara(uint8_t *enable);
int kxHalSetSafetyStopPara(uint8_t enable);
int kxHalGetPowerOnDOLevel(uint16_t *value);
int kxHalSetPowerOnDOLevel(uint16_t value);
// Tool-end board: 18 communication parameters; tool parameters in a 16-entry
// float array of which entries 0 to 6 are transferred.
int kxHalGetAxleCommunicationParam(uint16_t *value);
int kxHalSetAxleCommunicationParam(uint16_t *value);
int kxHalGetAxleLuaEnableStatus(uint16_t *value);
int kxHalSetAxleLuaEnable(uint16_t value);
int kxHalSetAxleFileType(uint16_t type);
int kxHalSetRecoverAxleLuaErr(uint16_t value);
int kxHalGetAxleToolParam(float *value);
int kxHalSetAxleToolParam(float *value);
// Joint drives (index and slaveId 1 to 6; slaveId 0 is all six).
int kxHalSetJointIdentifyEnable(uint8_t index, uint16_t value);
int kxHalSetJointIdentifyType(uint16_t type);
int kxHalGetSingleJointIdentify(uint8_t index, int32_t *rigidity, int32_t *rodIner, int32_t *motorIner);
int kxHalGetServoPara(uint8_t slaveId, int32_t servoParaIndex, int32_t servoParaData[6][62]);
int kxHalSetServoPara(uint8_t slaveId, int32_t servoParaIndex, uint8_t servoParaCmd, int32_t servoParaData[6][60]);
int kxHalSetInputShapingParam(int32_t frequence, int32_t damping_ratio, int32_t type, uint8_t flag);

#endif
