#ifndef ECATHAL_JHALGRIPPER_H
#define ECATHAL_JHALGRIPPER_H

// Grippers and small sensors on the tool-end board's serial line. Command
// word 0 carries one gripper command at a time (data byte, 4-bit counter,
// function, gripper id), command word 1 the rotary gripper's commands with
// 16-bit data; the board answers in the matching status words. Which device
// is attached is a maker and a type code stored in the board over CoE.
//
// The command functions may be called from any thread and hold mutexControl
// while they change the counter and write the words; the status functions
// run once per motion cycle, decode the last answer and send the next command
// of the maker's sequence, then keep the gripper polled.

#include <stdint.h>

#include "iofault_types.h"

// Maker codes as stored in the board.
#define GRIPPER_MAKER_NONE 0xFF
#define GRIPPER_MAKER_AXLE_TOOL 0x40
#define OPENLUAGRIPMUF 0x60

// Function codes of command word 1 (the rotary gripper of the open Lua gripper).
typedef enum {
    FUC_INIT_GRIPPER = 0x01,
    FUC_POSITION_SET = 0x02,
    FUC_SPEED_SET = 0x03,
    FUC_TORQUES_SET = 0x04,
    FUC_CLAMPING_TRIGGER = 0x05,
    FUC_ROTATE_ANGLE_SET = 0x06,
    FUC_ROTATE_SPEED_SET = 0x07,
    FUC_ROTATE_TORQUES_SET = 0x08,
    FUC_ROTATE_TRIGGER = 0x09,
    FUC_READ_CLAMP_STATUS = 0x80,
    FUC_READ_ROTATE_STATUS = 0x81,
    FUC_READ_INIT_STATUS = 0x82,
    FUC_READ_ROTATE_INIT_STATUS = 0x83,
    FUC_READ_GRIPPER_ALARM = 0x84,
    FUC_READ_CUR_POS = 0x85,
    FUC_READ_CUR_SPEED = 0x86,
    FUC_READ_CUR_TORQUES = 0x87,
    FUC_READ_ROTATE_ANGLE = 0x88,
    FUC_READ_ROTATE_SPEED = 0x89,
    FUC_READ_ROTATE_TORQUES = 0x8A,
    FUNC_485_TIMEOUT = 0xFE,
    FUNC_COMMAND_ERROR = 0xFF,
} FUNC_ROTATE_GRIPPER;

// The last command (id, maker and type configured, move values, counter;
// maxTime 1 while a user command waits for its first answer), the HAL side
// of the status (maker and type read back from the board, error, the caller's
// command number), the key of the last answer handled and the activation
// mask, and the Modbus tunnel's counter and read count. The status functions
// read gStatus' maker, type, id and command number and the configuration flag
// without the mutex: those go through the shared-word helpers.
extern GRIPPER_CONTROL gControl, cControl;
extern GRIPPER_STATUS gStatus, gPreStatus;
extern int gripperCtrlConfigFlag;  // 1 while a configuration write runs
extern int errnum;                 // unanswered commands in a row
extern uint8_t gripTargetPosDeteThreshold;
extern uint8_t setGripperErrorZeroFlag;
extern uint8_t AxleDeviceTypeFlag[3];       // entry 1 enables the open Lua gripper
extern uint8_t GripperCommandFlag[8][32];  // per gripper the open Lua functions defined

// ---- configuration (CoE on the tool-end board; 0, or -1 on a failed transfer) ----
// id_company is the maker's company number (the board stores it minus one);
// the last three arguments are not used.
int kxHalSetGripperConfig(int id_gripper, int id_company, int id_device, int id_softversion, int id_bus,
                          int cmdNum);
// Maker code as stored, type, the configured gripper id, and 0 for the rest.
int kxHalGetGripperSetting(int *id_gripper, int *id_company, int *id_device, int *id_softversion, int *id_bus,
                           int *cmdNum);
int kxHalSetAxleSensorConfig(int id_company, int id_device);
int kxHalGetAxleSensorConfig(int *id_company, int *id_device);
// Clears a "no answer" (1) or "rejected" (2) error in the board first; -1
// when the board does not confirm, and the error then stays.
int kxHalSetGripperErrorZero(void);

// ---- commands (0) ----
int kxHalSetGripperAct(int id_gripper, int act);
int kxHalSetGripperMove(GRIPPER_CONTROL gripperControl);
int kxHalSetRotateGripperAct(int id_gripper, int act);
int kxHalSetRotateGripperMove(GRIPPER_CONTROL gripperControl);
int kxHalSetGripperTargetPosDetectionThreshold(uint8_t threshold);
// Bits 0 to 2 of flag enable the tool-device types; bit i of flag defines
// open Lua function i of gripper id (1 to 8).
int kxHalEnableAxleDeviceType(uint8_t flag);
int kxHalEnableGripperCommand(uint8_t id, uint32_t flag);
// Register write of a tool-flange sensor through both command words.
int kxHalSetAxleSensorData(uint8_t dev_addr, uint8_t reg_h_addr, uint8_t reg_l_addr, uint8_t reg_num,
                           uint16_t data1, uint16_t data2);

// ---- status, once per motion cycle (0) ----
int kxHalGetGripperStatus(GRIPPER_STATUS *gripperStatus);
int kxHalGetRotateGripperStatus(GRIPPER_STATUS *gripperStatus);
// Bit mask of activated grippers (bit id-1).
int kxHalGetGripperAct(void);
int kxHalGetGripperError(void);

#endif
