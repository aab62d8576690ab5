/*
 * Gives callers what they need to issue robot operations: numeric result codes, byte-packed
 * parameter records and two sets of prototypes with matching parameter lists. Move and jog
 * requests go in by value, while position, tool, frame, load and kinematics data pass through
 * pointers to the caller's records. Values that arrive in replies are left in two shared records
 * guarded by reply_data_lock. Failures found while issuing a command and failures reported later
 * have separate enums that draw on one range of numbers.
 */
#ifndef PLCBRIDGE_RCIHAL_RCI_CMD_H
#define PLCBRIDGE_RCIHAL_RCI_CMD_H

// The bridge's controller command set: one function per robot operation,
// each checking the links and the latest controller state before it queues
// its text commands on the command link.

#include <pthread.h>
#include <stdint.h>

#include "datasheet_types.h"

namespace plcbridge {

// Result codes of the command set.
enum {
    // Unscoped constants, so they convert directly to the int the functions return and share the
    // namespace with the codes below. The values are explicit and have gaps; a new entry needs its
    // own number, or it silently takes the previous one plus one.
    SOCKET_CMD_DISCONNECT = 4097,
    WRITE_TOOL_DATA_FALSE = 4100,
    WRITE_FRAME_DATA_FALSE = 4103,
    SOCKET_STATUS_DISCONNECT = 4118,
    SEND_ENABLE_FALSE = 4119,
    SEND_MOVE_AXES_ERR = 4139,
    CREATE_NODE_ERR = 4140,
    SEND_MOVE_DIRECT_ERR = 4142,
    SEND_MOVE_LINEAR_ERR = 4144,
    SEND_STOP_CMD_ERR = 4146,
    SEND_RESET_CMD_ERR = 4149,
    SEND_INTERRUPT_CMD_ERR = 4151,
    SEND_CONTINUE_CMD_ERR = 4153,
    SEND_OPMODE_CMD_ERR = 4155,
    SEND_READ_ACT_POS_ERR = 4157,
    RECV_READ_ACT_POS_ERR = 4158,
    OPERATIONAL_MODE_NOT_4 = 4159,
    SEND_JOG_CMD_ERR = 4160,
    SET_TOOL_FRAME_NO_FOR_POS_ERR = 4165,
    GET_KINEMATICS_FRAME_ERR = 4166,
    ERROR_CMD_SPECIFIC_ENABLE_ROBOT_DISABLED_BY_RC = 35843,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_DEC_RATE = 36355,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_JERK_RATE = 36356,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_BLENDING_MODE = 36357,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_TIME = 36358,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_ORI_MODE = 36360,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_CONFIG_MODE = 36361,
    // The jump from 36361 to 36368 is easier to follow in hexadecimal: 0x8E09 is followed by
    // 0x8E10, so the low digits count as if they were decimal.
    ERROR_CMD_PARAMETER_NOT_SUPORTED_TURN_MODE = 36368,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_OPERATION_MODE = 36370,
};

// Codes reported later through the motion state.
enum {
    // No value here repeats one from the enum above, so a bare number still tells the two groups
    // apart. For example, SEND_MOVE_DIRECT_ERR is 4142 and RECV_MOVE_DIRECT_ERR is 4143.
    RECV_MOVE_AXES_ERR = 4141,
    RECV_MOVE_DIRECT_ERR = 4143,
    RECV_MOVE_LINEAR_ERR = 4145,
    RECV_STOP_CMD_ERR = 4147,
    RECV_PAUSE_CMD_ERR = 4152,
    RECV_JOG_CMD_ERR = 4163,
    RECV_STOP_JOG_ERR = 4164,
    RECV_CTRL_REFUSED = 27651,
};

#pragma pack(push, 1)
// With packing at 1 there is no padding: 16 bytes of numbers, 48 of floats, 4 turn bytes and the
// config byte make 69. A new or moved field shifts everything behind it for code that copies the
// record as bytes.
struct ACTUAL_POSITION {
    int32_t toolNo, frameNo;
    int32_t currentToolNo, currentFrameNo;
    float cartesianPosition[6];
    float jointPosition[6];
    uint8_t turnNumber[4];
    uint8_t robotConfig;
};
// Three single bytes put X at offset 3, so the floats are not aligned. Access them by member name
// or memcpy, because a plain float pointer into the record may fault on CPUs that require
// alignment.
struct TOOL_DATA {
    // These numbers are one byte wide, while ACTUAL_POSITION holds its tool and frame numbers as
    // int32_t. Copying a 256 from there would store 0 here.
    uint8_t ID, loadNo, toolNo;
    float X, Y, Z, RX, RY, RZ;
};
struct FRAME_DATA {
    uint8_t frameNo;
    float X, Y, Z, RX, RY, RZ;
    uint8_t referenceFrame;
};
struct LOAD_DATA {
    uint8_t loadNo;
    float X, Y, Z, mass;
};
struct KINEMATICS_PARAM {
    uint8_t getFlag, errorFlag;
    float cartesianPosition[6];
    float jointPosition[6];
};
// Carries two independent sets of positions, its own floats and those inside actual_position.
// Writing one set leaves the other as it was.
struct READ_ROBOT_POS {
    uint8_t readFlag, toolNo, frameNo;
    float cartesianPosition[6];
    float jointPosition[6];
    uint8_t errorFlag;
    ACTUAL_POSITION actual_position;
};
struct MOVE_AXES_PARAM {
    // One byte wide, unlike the int32_t cmdid in Move_JOG, so ids repeat after 255.
    uint8_t cmdid, toolNo;
    float jointPosition[6];
    float velRate, accRate;
    uint8_t abortingMode, blendingMode;
    float blendingParam[2];
    uint16_t Time;
    // Whole numbers, unlike the float velRate and accRate: assigning 12.5 keeps 12. Being signed,
    // they can carry a negative value.
    int16_t decelaRate, jerkRate;
};
struct MOVE_DIRECT_PARAM {
    uint8_t cmdid, toolNo, frameNo;
    float cartesianPosition[6];
    float velRate, accRate;
    uint8_t abortingMode, blendingMode;
    float blendingParam[2];
    uint8_t shoulderConfig, elbowConfig, wristConfig, turnMode;
    uint8_t turnNumber[4];
    uint8_t robotConfig;
    uint16_t Time;
    int16_t decelaRate, jerkRate;
};
// Fields up to jerkRate have the same order and offsets as in MOVE_DIRECT_PARAM; oriMode follows,
// giving 61 bytes against 60. Inserting a field in only one of the two ends that match.
struct MOVE_LINEAR_PARAM {
    uint8_t cmdid, toolNo, frameNo;
    float cartesianPosition[6];
    float velRate, accRate;
    uint8_t abortingMode, blendingMode;
    float blendingParam[2];
    uint8_t shoulderConfig, elbowConfig, wristConfig, turnMode;
    uint8_t turnNumber[4];
    uint8_t robotConfig;
    uint16_t Time;
    int16_t decelaRate, jerkRate;
    uint8_t oriMode;
};
struct JOG_CONTROL {
    uint8_t keys[3];  // bit 0 of byte 0: X_J1_Pos ... see JogAxisFromKeys
};
// Six single bytes come before IncrementalTranslation, which puts it at offset 6, and the three
// key bytes put cmdid at offset 19. The floats and integers are therefore unaligned.
struct Move_JOG {
    uint8_t Enable;
    uint8_t res1;
    struct {
        uint8_t ToolNo, FrameNo;
    } CoordSystem;
    uint8_t Mode;
    uint8_t res2;
    float IncrementalTranslation;
    float IncrementalRotation;
    uint16_t JogOverride;
    JOG_CONTROL JogControl;
    int32_t cmdid;
    // The packing in force here removes the gaps around these two members but does not change
    // their inner layout, which is fixed where their types are defined.
    LRob_typeRobotServerToolData tool_data;
    LRob_typeRobotServerFrameData frame_data;
    uint8_t toolNo, frameNo;
};
#pragma pack(pop)

// Hold reply_data_lock while reading or writing either record; otherwise a reply arriving midway
// can leave a mix of old and new floats.
extern READ_ROBOT_POS read_robot_pos;
extern KINEMATICS_PARAM get_kinematics_param;
// Guards the values the replies leave in the two records above.
extern pthread_mutex_t reply_data_lock;

// Polls of the two waiting reads (1 ms each).
#define REPLY_WAIT_POLLS 31
// An enable request counts as outstanding for this long after queuing.
#define ENABLE_OUTSTANDING_MS 2000

// Axis (1..6) and direction (1 positive, 0 negative) of the first pressed
// key, positive keys first; 0 when none is pressed.
int JogAxisFromKeys(const JOG_CONTROL *keys, int *axis, int *direction);

int kxHalRCISetOperationMode(int opMode);
// Upper comes first, while ROBOT_SWLimit stores the lower limits first. Both are float pointers,
// so a swapped call still compiles.
int kxRCIHALReadSWLimits(float *upper, float *lower);
int kxRCIHALWriteSWLimits(float *upper, float *lower);
// The order is velocity, acceleration, deceleration, jerk, which differs from ROBOT_CTRL_PARAM,
// where velocity comes last. Match the values by name, not by position.
int kxRCIHalReadReferenceDynamics(float *vel, float *acc, float *dece, float *jerk);
int kxRCIHalWriteReferenceDynamics(float vel, float acc, float dece, float jerk);
int kxRCIHalReadDefaultDynamics(float *velRate, float *accRete, float *deceRate, float *jerkRate);
int kxRCIHalWriteDefaultDynamics(float velRate, float accRete, float deceRate, float jerkRate);
int kxRCIHalReadActualPosition(ACTUAL_POSITION *pos);
int kxRCIHalReadActualPositionCyClic(ACTUAL_POSITION *pos);
int kxRCIHalReadToolData(TOOL_DATA *tool);
int kxRCIHalWriteToolData(TOOL_DATA *tool);
int kxRCIHalReadFrameData(FRAME_DATA *frame);
int kxRCIHalWriteFrameData(FRAME_DATA *frame);
int kxRCIHalReadLoadData(LOAD_DATA *load);
int kxRCIHalWriteLoadData(LOAD_DATA *load);
int kxRCIChangeSpeedOverride(int dynamic_override);
// Four ints in a row: the compiler cannot notice two of them being exchanged.
int kxRCIHALEnableRobot(int enable, int holdToRun, int stepMode, int manualStep);
int kxRCIHALContinue(void);
int kxRCIHalInterrupt(void);
int kxRCIHalStop(void);
int kxRCIHalreset(void);
// The record is passed by value, so the callee works on its own copy and the caller may reuse its
// record at once.
int kxRCIHalMoveAxesRelative(Move_JOG jog);
int kxRCIHalMoveLinearRelative(Move_JOG jog);
int kxRCIHalMoveLinearRelativeTool(Move_JOG jog);
int kxRCIHalMoveAxesAbsolute(MOVE_AXES_PARAM move);
int kxRCIHalMoveDirectAbsolute(MOVE_DIRECT_PARAM move);
int kxRCIHalMoveLinearAbsolute(MOVE_LINEAR_PARAM move);
int kxRCIHalGetForwardKinematics(KINEMATICS_PARAM *kin);

// Each prototype from here on has the same parameters as its counterpart above, so a signature
// change has to be made in both sets.
int RCIHalSetOperationMode(int opMode);
int RCIHALReadSWLimits(float *upper, float *lower);
int RCIHALWriteSWLimits(float *upper, float *lower);
int RCIHalReadReferenceDynamics(float *vel, float *acc, float *dece, float *jerk);
int RCIHalWriteReferenceDynamics(float vel, float acc, float dece, float jerk);
int RCIHalReadDefaultDynamics(float *velRate, float *accRete, float *deceRate, float *jerkRate);
int RCIHalWriteDefaultDynamics(float velRate, float accRete, float deceRate, float jerkRate);
int RCIHalReadActualPosition(ACTUAL_POSITION *pos);
int RCIHalReadActualPositionCyClic(ACTUAL_POSITION *pos);
int RCIHalReadToolData(TOOL_DATA *tool);
int RCIHalWriteToolData(TOOL_DATA *tool);
int RCIHalReadFrameData(FRAME_DATA *frame);
int RCIHalWriteFrameData(FRAME_DATA *frame);
int RCIHalReadLoadData(LOAD_DATA *load);
int RCIHalWriteLoadData(LOAD_DATA *load);
int RCIChangeSpeedOverride(int dynamic_override);
int RCIHALEnableRobot(int enable, int holdToRun, int stepMode, int manualStep);
int RCIHALContinue(void);
int RCIHalInterrupt(void);
int RCIHalStop(void);
int RCIHalreset(void);
int RCIHalMoveAxesRelative(Move_JOG jog);
int RCIHalMoveLinearRelative(Move_JOG jog);
int RCIHalMoveLinearRelativeTool(Move_JOG jog);
int RCIHalMoveAxesAbsolute(MOVE_AXES_PARAM move);
int RCIHalMoveDirectAbsolute(MOVE_DIRECT_PARAM move);
int RCIHalMoveLinearAbsolute(MOVE_LINEAR_PARAM move);
int RCIHalGetForwardKinematics(KINEMATICS_PARAM *kin);

// Clears an outstanding enable request (reply or state edge).
void enable_request_clear(void);

}  // namespace plcbridge

#endif
