#ifndef PERIDRV_JDEV485AXISDRIVER_H
#define PERIDRV_JDEV485AXISDRIVER_H

// RS-485 auxiliary servo drives (slave ids 1 to 15) behind the cabinet
// board's Modbus tunnel: slot settings, conversion of axis-unit commands into
// drive registers, a one-command mailbox with a separate emergency-stop slot,
// and the poll step of the 10 ms task cycle that writes the pending command
// or reads the selected servo's state.

#include <stdint.h>

#define AUXSERVO_MAX_NUM 15
#define AUXSERVO_CONFIG_FILE "/usr/local/etc/controller/ex_device.config"
#define AUXSERVO_CONFIG_SECTION "AUX_SERVO_485"

// AUXSERVO_STATE, the polled state carried in the state packets.
#include "clientlink_types.h"

// Settings of one slot; servo_company 0 = not configured, 1 = the maker with
// a register map.
typedef struct {
    uint8_t servo_id;
    uint16_t servo_company;
    uint16_t servo_model;
    uint16_t servo_softversion;
    uint32_t servo_resolution;
    float axis_mechTransRatio;
} AUXSERVO_PARAM;

// Holding-register addresses of one drive.
typedef struct {
    uint16_t servo_enable_addr;
    uint16_t servo_control_mode_addr;
    uint16_t servo_pos_enable_addr;
    uint16_t servo_target_pos_addr;
    uint16_t servo_running_speed_addr;
    uint16_t servo_target_speed_addr;
    uint16_t servo_target_torque_addr;
    uint16_t servo_homing_addr;
    uint16_t servo_homing_mode_addr;
    uint16_t servo_homing_searchvel_addr;
    uint16_t servo_homing_latchvel_addr;
    uint16_t servo_clear_error_addr;
    uint16_t servo_1000rpm_acctime_addr;
    uint16_t servo_1000rpm_dectime_addr;
    uint16_t servo_emergency_stop_addr;
    uint16_t servo_emergency_acc_addr;
    uint16_t servo_emergency_dec_addr;
    uint16_t servo_errcode_addr;
    uint16_t servo_state;
    uint16_t servo_actual_pos_addr;
    uint16_t servo_actual_speed_addr;
    uint16_t servo_actual_torque_addr;
} AUXSERVO_MODBUS_REGADDR;

typedef struct {
    double motionAcc;
    double motionDec;
    uint8_t emergencyFlag;
    double emergencyAcc;
    double emergencyDec;
} AUXSERVO_CTRLSTATE;

// Loads the settings, builds the register maps, queues the
// emergency-acceleration broadcast. 0.
int jdevAuxServoModuleInit(void);
// Stores the slot servo_id - 1, rebuilds the maps, persists its five keys.
// -1 for an id outside 1 to 15.
int jdevAuxServoSetParam(AUXSERVO_PARAM servo_param);
int jdevAuxServoGetParam(AUXSERVO_PARAM *servo_param);

// Commands: -1 for an id outside 1 to 15 or a slot not configured;
// AUXSERVO_BAD_VALUE, with a log line that names the cause, for a value whose
// conversion meets a zero setting (transmission ratio, motion acceleration or
// deceleration) or leaves the register's range; nothing staged then. Else
// staged in the mailbox, replacing a pending command, and 0.
#define AUXSERVO_BAD_VALUE (-2)
int jdevAuxServoEnable(uint8_t id, uint8_t status);
int jdevAuxServoSetControlMode(uint8_t id, uint8_t mode);
int jdevAuxServoSetTargetPos(uint8_t id, double pos, float speed, float acc);
int jdevAuxServoSetTargetSpeed(uint8_t id, float speed, float acc);
// One write of torque x 10 to the torque register.
int jdevAuxServoSetTargetTorque(uint8_t id, float torque);
int jdevAuxServoHoming(uint8_t id, uint8_t mode, float searchVel, float latchVel, float acc);
int jdevAuxServoClearError(uint8_t id);

// The emergency-stop broadcast to every configured servo, in its own slot
// served before the mailbox; a later command does not replace it. 0.
int jdevAuxServoSetEmergencyStop(uint8_t state);
int jdevAuxServoSetAcc(float acc, float dec);
int jdevAuxServoSetEmergencyStopAcc(float acc, float dec);
int jdevAuxServoGetAcc(float *acc, float *dec);
int jdevAuxServoGetEmergencyStopAcc(float *acc, float *dec);
int jdevEmergcyStopAccInit(void);
int jdevAuxSetResumeState(int id, float pos, float vel, float acc);
// The resume state recorded for servo id: 0, or -1 for an id outside 1..15.
int jdevAuxGetResumeState(int id, float *pos, float *vel, float *acc);
// Stop or restart every configured servo by its mode; each command is staged
// once the mailbox is idle (at most 500 ms per servo). 0.
int jdevAuxServoStop(void);
int jdevAuxServoResume(void);

int jdevAuxServoSetStatusID(uint8_t id);
int jdevAuxServoGetStatus(AUXSERVO_STATE *servo_state);
int jdevAuxServoGetStatusWithId(uint8_t id, AUXSERVO_STATE *servo_state);
// The poll step, every 10 ms; works on every fifth call. 0.
int jdevAuxServoStatusUpdate(void);

// 1 while a command or a broadcast is pending.
int jdevAuxServoMailboxBusy(void);

#endif
