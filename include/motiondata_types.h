/*
 * Lays out the plain records that carry a motion from command to execution and declares no
 * functions, so the order of work is kept by the code that uses them. A motion starts as a request
 * value in a ring slot; the parameter block then has room for a full copy of the upcoming request,
 * its planned times and limits, and the matching data of the motion that is running. The control
 * block stands beside it with the requests to stop, pause or enable, the settings, and one status
 * word per error or alarm class. Both blocks embed their sub-records by value, which is why
 * complete type definitions are included here, and why a change to a sub-record shifts the members
 * behind it for all code built against the blocks.
 */
#ifndef INCLUDE_MOTIONDATA_TYPES_H
#define INCLUDE_MOTIONDATA_TYPES_H

// The motion data model: the queued motion request and its rings, the motion
// control block (requests, flags, error and alarm words, settings) and the
// motion parameter block (parameters, kinematic state, planner state), with
// the constants and enumerations that go with them.

#include <stdint.h>

#include "forcectl_types.h"
#include "iofault_types.h"
#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "kinematicmodel_types.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"
#include "online_types.h"
#include "peridrv_types.h"
#include "planning_types.h"
#include "torquecomp_types.h"
#include "trajectory_types.h"
#include "welding_types.h"

#define YES 1
#define NO 0
// UNDEF is nonzero, so a plain truth test takes it for YES. A tri-state value has to be compared
// with the constant by name before it is used as a condition.
#define UNDEF -1

// Motion types (MOTION_REQUEST.interMode).
#define JOINT 1
// The types run without a gap from 1 to 24, and 0 names no motion. A range check on interMode can
// therefore use JOINT and CARTTRAJECTORY as its inclusive ends, but a type added after 24 has to
// move the upper end too.
#define CARTESIANLIN 2
#define CARTESIANARC 3
#define TOOLLIN 4
#define EXAXISJOINT 5
#define SPTP 6
#define SLIN 7
#define SARC 8
#define SERVOJOINT 9
#define WORKPIECELIN 10
#define CARTESIANCIRCLE 11
#define CARTESIANSPIRAL 12
#define NEWSPLINE 13
#define LASERRECORD 14
#define SPIRALSEARCH 15
#define ROTINSERT 16
#define LININSERT 17
#define FINDSURFACE 18
#define CARTESIANDMP 19
#define CARTSSCIRCLE 20
#define CARTDISCRETEP 21
#define JSPLINEPOINT 22
#define SERVOJTORQUE 23
#define CARTTRAJECTORY 24

// Request kinds (MOTION_REQUEST.mrType).
#define MotionCmd 0
// The kinds start at 0, unlike the motion types. A zero-filled request thus reads as a MotionCmd
// while its interMode of 0 matches no motion type, so both fields must be set before the request
// is used.
#define ControlCmd 1
#define TPDCmd 2
#define JOGCmd 3
#define SplineCmd 4

// Target kinds (MOTION_REQUEST.targetType).
#define TARGET_KNOWN 1
// The three target kinds are single bits, so 3 is not a kind of its own. Code that counts kinds or
// indexes a table by them must allow for the jump from 2 to 4.
#define TARGET_B 2
#define TARGET_STOP 4

// This constant sets both the length of the slot array in MOTION_QUEUE and the number at which
// head and tail must wrap. Since one slot stays free, 256 entries give room for 255 waiting
// requests. If the value changes, index code that wraps at a literal 256 has to change with it.
#define MAX_MQ_ENTRIES 256
#define MAX_SIMQ_ENTRIES 256
#define MQ_BUF_SIZE 0x10000

// Planner states (mpb.state).
#define TGEN_IDLE 1
// The states start at 1, so a zero-filled parameter block is in none of them. The state has to be
// set, for example to TGEN_IDLE, before code that branches on it can take one of these four cases.
#define TGEN_SERVICE 2
#define TGEN_PAUSE 3
#define TGEN_DRAG 4

// Motion flags.
#define M_PENDING 0x01
// The flags occupy separate bits and can be combined in one value: M_PENDING with M_PAUSED gives
// 0x05. Test a flag with a bitwise AND, because an equality test fails as soon as a second flag is
// set.
#define M_RUNNING 0x02
#define M_PAUSED 0x04
#define M_FINISHED 0x08

// How a motion ended (mpb.finishCode).
#define ON_FORCE 0x8000
// The finish codes start at 32768, which does not fit a signed 16-bit variable. The finishCode and
// lastFinishCode fields are int for that reason among others; copying them into an int16_t would
// turn the values negative and break comparisons with these constants.
#define ON_DIFF 0x8001
#define ON_NORMAL 0x8002
#define ON_ABORT 0x8003

// Results of the planner's request control.
#define SERVICE_NEXT_REQUEST 1
// These results tell what to do next and are not planner states, although the numbers overlap.
// ENTER_IDLE_STATE is 2, the same number as TGEN_SERVICE, while ENTER_PAUSE_STATE and TGEN_PAUSE
// are both 3. Storing a result directly in mpb.state would therefore work for a pause and select
// the wrong state for idle, so translate it case by case.
#define ENTER_IDLE_STATE 2
#define ENTER_PAUSE_STATE 3
#define LEAVE_PAUSE_STATE 4
#define ENTER_DRAG_STATE 5

#define GRIPPER_IDLE 1
#define GRIPPER_SERVICE 2
// The enter codes run opposite to the states above them: entering service is 1, the number of
// GRIPPER_IDLE, and entering idle is 2, the number of GRIPPER_SERVICE. Map a code to its state
// explicitly instead of assigning it.
#define GRIPPER_ENTER_SERVICE 1
#define GRIPPER_ENTER_IDLE 2

#define SINGTEST 1

// Robot-type code ranges, both ends inclusive.
#define KX3LEFTRANGE 1
// Because both ends belong to a range, a test needs greater-or-equal and less-or-equal. Code 100
// still falls in the KX3 range and 101 is the first of KX5; code 250 falls in KX10.
#define KX3RIGHTRANGE 100
#define KX5LEFTRANGE 101
#define KX5RIGHTRANGE 200
#define KX10LEFTRANGE 201
#define KX10RIGHTRANGE 300
#define KX16LEFTRANGE 301
#define KX16RIGHTRANGE 400
#define KX20LEFTRANGE 401
#define KX20RIGHTRANGE 500
#define LYR3LEFTRANGE 501
#define LYR3RIGHTRANGE 600
#define LYR5LEFTRANGE 601
#define LYR5RIGHTRANGE 700
#define KX3HBLEFTRANGE 701
#define KX3HBRIGHTRANGE 800
#define KX5HBLEFTRANGE 801
#define KX5HBRIGHTRANGE 900
// The ranges are not continuous here: codes 901 to 1000 belong to none of them, and neither does
// 0. Code 950, for instance, passes no range test, so a chain of range tests needs a branch for
// types that match nothing.
#define KX30LEFTRANGE 1001
#define KX30RIGHTRANGE 1100

// Table sizes of the blocks.
#define MAXTOOLNUM 256
// Load tables have 20 entries, indexed 0 to 19, whereas loadNumList stores its numbers as uint8_t
// and could hold up to 255. A number taken from there must be checked against this limit before it
// indexes loadWeightList or loadCoordList.
#define MAXLOADNUM 20
#define MAXWORKPIECENUM 20
// The external-axis frame table has 15 entries, fewer than the 20 of the workpiece table. A bounds
// check written for one of the two tables does not fit the other.
#define MAXEXAXISCOORDNUM 15
// The same number bounds the AVERAGE_FILTER window. A window of 200 writes its newest value at
// index 200, the last slot of filterBuff[201], and 200 also fits the uint8_t count. Raising the
// limit for such a window means enlarging the buffer, and beyond 255 widening the counter as well.
#define MAXFILTERTIME 200  // ms
#define MAXDICONFIGLEVEL 1
#define MAXDOCONFIGLEVEL 1
#define MAXDICOMMONLEVEL 1
#define MAXDOCOMMONLEVEL 1
#define MAXDISAFETYLEVEL 1
#define MAXDOSAFETYLEVEL 1

// This is the shared length of the final segment-time and control-point arrays, so one segment
// index from 0 to 254 serves both. The arrays for the next motion have just 4 entries and need
// their own bound.
#define MAX_NEWSPLINE_SEGMENTS 255  // segments of a running new-spline path

// ---- Error and alarm words: class byte in the top byte, code below it ----

typedef enum {
    // The OK value of a class is not zero, because it carries the class byte. A word is clear when
    // it equals its OK constant or when its low 24 bits are 0; testing the whole word for nonzero
    // would report an error on 0x10000000. For 0x1000001a the top byte gives class 0x10 and the
    // rest gives code 0x1a, the speed error of joint 4.
    kxCtlCmdPointOK = 0x10000000,
    kxCtlPtpCmdPointError = 0x10000001,
    kxCtlLinCmdPointError = 0x10000002,
    kxCtlArcMiddlePointError = 0x10000003,
    kxCtlArcCmdPointError = 0x10000004,
    kxCtlArcCmdPointNear = 0x10000005,
    kxCtlCircleMiddleP1Error = 0x10000006,
    kxCtlCircleMiddleP2Error = 0x10000007,
    kxCtlCircleMiddleP3Error = 0x10000008,
    kxCtlCircleCmdPointNear = 0x10000009,
    kxCtlTPDCmdPointError = 0x1000000a,
    kxCtlTpdToolError = 0x1000000b,
    kxCtlTpdCmdDiffError = 0x1000000c,
    kxCtlTCPChangeError = 0x1000000d,
    kxCtlNewSpiralStartError = 0x1000000e,
    kxCtlNSplineCmdPointError = 0x1000000f,
    kxCtlPtpCmdOver = 0x10000011,
    kxCtlTpdCmdOver = 0x10000012,
    kxCtlJointCmdOver = 0x10000013,
    kxCtlCartCmdSpeedOver = 0x10000014,
    kxCtlCurrentCmdOver = 0x10000015,
    kxCtlJogCmdOver = 0x10000016,
    // The six joint codes are consecutive, so the code for joint n is this one plus n - 1: joint 4
    // gives 0x17 + 3 = 0x1a. Keep the run unbroken and in joint order, since 0x1d directly behind
    // it has a different meaning.
    kxCtlJoint1CmdSpeedOver = 0x10000017,
    kxCtlJoint2CmdSpeedOver = 0x10000018,
    kxCtlJoint3CmdSpeedOver = 0x10000019,
    kxCtlJoint4CmdSpeedOver = 0x1000001a,
    kxCtlJoint5CmdSpeedOver = 0x1000001b,
    kxCtlJoint6CmdSpeedOver = 0x1000001c,
    kxCtlJointBackSpeedOver = 0x1000001d,
    kxCtlJointCmdDiffError = 0x1000001e,
    kxCtlDMPCmdPointError = 0x1000001f,
    kxCtlConfigChangeError = 0x10000021,
    kxCtlCurConfigChangeError = 0x10000022,
    kxCtlLinJointSpeedOverError = 0x10000023,
    kxCtlLinJointSpeedChangeError = 0x10000024,
    kxCtlLinJointNotReachError = 0x10000025,
    kxCtlLinJointStrangeError = 0x10000026,
    kxCtlWeldCmdError = 0x10000031,
    kxCtlWeaveCmdError = 0x10000032,
    kxCtlWeaveParaError = 0x10000033,
    kxCtlWeaveCmdPointNear = 0x10000034,
    kxCtlWeaveSimStrangeError = 0x10000035,
    kxCtlWeaveSimLimitError = 0x10000036,
    kxCtlWeaveSimPlanError1 = 0x10000037,
    kxCtlWeaveSimPlanError2 = 0x10000038,
    kxCtlLaserCmdDiffError = 0x10000041,
    kxCtlLaserCmdEmptyError = 0x10000042,
    kxCtlExAxisCmdSpeedOver = 0x10000051,
    kxCtlExAxisCmdDiffError = 0x10000052,
    kxCtlExAxisComError = 0x10000053,
    kxCtlExAxisComLossError = 0x10000054,
    kxCtlPostureChangeError = 0x10000061,
    // The six force codes follow the order X, Y, Z, RX, RY, RZ. With a component index i from 0 to
    // 5 the code is this one plus i, so RX with i = 3 gives 0x74.
    kxCtlConstForceXOver = 0x10000071,
    kxCtlConstForceYOver = 0x10000072,
    kxCtlConstForceZOver = 0x10000073,
    kxCtlConstForceRXOver = 0x10000074,
    kxCtlConstForceRYOver = 0x10000075,
    kxCtlConstForceRZOver = 0x10000076,
    kxCtlAxleSensorDataError = 0x10000077,
    kxCtlSpiralSearchFail = 0x10000078,
    kxCtlRotInsertFail = 0x10000079,
    kxCtlLinInsertFail = 0x1000007a,
    kxCtlFindSurfaceFail = 0x1000007b,
    kxCtlMaxTorqueRecordOver = 0x10000081,
    kxCtlSpeedChangeParaError = 0x10000082,
    kxCtlToolDirectionError = 0x10000083,
    kxCtlMomentumLimitError = 0x10000084,
    kxCtlPowerLimitError = 0x10000085,
    kxCtlSTLFlashError = 0x10000086,
    kxCtlSTLRAMError = 0x10000087,
    kxCtlSTLCPUError = 0x10000088,
    kxCtlSafety2DataError = 0x10000089,
    // Joint n has the code 0x89 + n, which makes joint 6 0x8f. The value right before this run,
    // 0x89, is a separate error and not a joint 0.
    kxCtlJ1SafetyDataError = 0x1000008a,
    kxCtlJ2SafetyDataError = 0x1000008b,
    kxCtlJ3SafetyDataError = 0x1000008c,
    kxCtlJ4SafetyDataError = 0x1000008d,
    kxCtlJ5SafetyDataError = 0x1000008e,
    kxCtlJ6SafetyDataError = 0x1000008f,
    kxCtlSafetyCBComError = 0x10000091,
    kxCtlFocusPlanError = 0x10000093,
    kxCtlOriVelOverError = 0x10000094,
    kxCtlStatusWordError = 0x10000095,
} KX_CTL_CMDPOINT_ERROR;

typedef enum {
    // The low part is a joint number and not a bit mask, so a word can name one joint at a time.
    // Combining the errors of joints 1 and 2 with OR would give 0x11000003, which reads as joint
    // 3.
    kxCtlServoOK = 0x11000000,
    kxCtlServo1Error = 0x11000001,
    kxCtlServo2Error = 0x11000002,
    kxCtlServo3Error = 0x11000003,
    kxCtlServo4Error = 0x11000004,
    kxCtlServo5Error = 0x11000005,
    kxCtlServo6Error = 0x11000006,
} KX_CTL_SERVO_ERROR;

typedef enum {
    kxCtlSoftLimitOK = 0x12000000,
    kxCtlJ1SoftLimitError = 0x12000001,
    kxCtlJ2SoftLimitError = 0x12000002,
    kxCtlJ3SoftLimitError = 0x12000003,
    kxCtlJ4SoftLimitError = 0x12000004,
    kxCtlJ5SoftLimitError = 0x12000005,
    kxCtlJ6SoftLimitError = 0x12000006,
} KX_CTL_SOFTLIMIT_ERROR;

typedef enum {
    kxCtlCollisionOK = 0x13000000,
    kxCtlJ1CollisionError = 0x13000001,
    kxCtlJ2CollisionError = 0x13000002,
    kxCtlJ3CollisionError = 0x13000003,
    kxCtlJ4CollisionError = 0x13000004,
    kxCtlJ5CollisionError = 0x13000005,
    kxCtlJ6CollisionError = 0x13000006,
    // Code 7 continues the numbering but stands for no joint. Code that turns the low part into a
    // joint index must stop at 6, or it would reach past arrays with six entries.
    kxCtlFSCollisionError = 0x13000007,
} KX_CTL_COLLISION_ERROR;

typedef enum {
    kxCtlSlaveNumOK = 0x14000000,
    kxCtlAliveSlaveNumError = 0x14000001,
} KX_CTL_SLAVE_NUM_ERROR;

typedef enum {
    kxCtlSlaveOK = 0x15000000,
    kxCtlOffLine = 0x15000001,
    kxCtlErrorEcatState = 0x15000002,
    kxCtlNotConfigured = 0x15000003,
    kxCtlWrongConfiguration = 0x15000004,
    kxCtlInitCmdError = 0x15000005,
    kxCtlMailboxInitCmdError = 0x15000006,
} KX_CTL_SLAVE_ERROR;

typedef enum {
    kxCtlIOOK = 0x16000000,
    kxCtlIONOError = 0x16000001,
    kxCtlIOVALUEError = 0x16000002,
    // The wait timeouts exist both here as errors and in KX_CTL_ALARM as alarms, with different
    // codes. The digital input timeout is 3 here and 5 there, but the extended one is 0x0c here
    // and 0x0a there. No fixed offset converts one list into the other, so pair them by name.
    kxCtlWaitDITimeOver = 0x16000003,
    kxCtlWaitAITimeOver = 0x16000004,
    kxCtlWaitAxleDITimeOver = 0x16000005,
    kxCtlWaitAxleAITimeOver = 0x16000006,
    kxCtlIONOConfigError = 0x16000007,
    kxCtlArcStartTimeOver = 0x16000008,
    kxCtlArcEndTimeOver = 0x16000009,
    kxCtlSearchTimeOver = 0x1600000a,
    kxCtlObjDetectTimeOver = 0x1600000b,
    kxCtlWaitExtDITimeOver = 0x1600000c,
    kxCtlWaitExtAITimeOver = 0x1600000d,
} KX_CTL_IO_ERROR;

typedef enum {
    kxCtlGripperOK = 0x17000000,
    kxCtlGripperOverTimeError = 0x17000001,
} KX_CTL_GRIPPER_ERROR;

typedef enum {
    kxCtlFileOK = 0x18000000,
    // Version and load errors come in neighbouring pairs, but single codes at 7 and 0x0a break the
    // pattern. The version error is therefore odd in the first three pairs and 8 for the DH
    // parameters, so odd or even does not tell the two kinds apart.
    kxCtlVqrConfigVersionError = 0x18000001,
    kxCtlVqrConfigLoadError = 0x18000002,
    kxCtlUserConfigVersionError = 0x18000003,
    kxCtlUserConfigLoadError = 0x18000004,
    kxCtlExaxisConfigVersionError = 0x18000005,
    kxCtlExaxisConfigLoadError = 0x18000006,
    kxCtlRobotTypeError = 0x18000007,
    kxCtlDHParaConfigVersionError = 0x18000008,
    kxCtlDHParaConfigLoadError = 0x18000009,
    kxCtlNotSetRobotTypeError = 0x1800000a,
    kxCtlLoadConfigVersionError = 0x1800000b,
    kxCtlLoadConfigLoadError = 0x1800000c,
    kxCtlSpeedConfigVersionError = 0x1800000d,
    kxCtlSpeedConfigLoadError = 0x1800000e,
} KX_CTL_FILE_ERROR;

typedef enum {
    kxCtlParaOK = 0x19000000,
    kxCtlToolNumError = 0x19000001,
    kxCtlPosCmdDoneRangeError = 0x19000002,
    kxCtlCollisionLevelNumError = 0x19000003,
    kxCtlLoadWeightError = 0x19000004,
    kxCtlLoadCoordXError = 0x19000005,
    kxCtlLoadCoordYError = 0x19000006,
    kxCtlLoadCoordZError = 0x19000007,
    kxCtlDIFilterTimeError = 0x19000008,
    kxCtlAxleDIFilterTimeError = 0x19000009,
    kxCtlAIFilterTimeError = 0x1900000a,
    kxCtlAxleAIFilterTimeError = 0x1900000b,
    kxCtlDIConfigLevelError = 0x1900000c,
    kxCtlDOConfigLevelError = 0x1900000d,
    kxCtlWorkPieceNumError = 0x1900000e,
    kxCtlExAxisNumError = 0x1900000f,
    kxCtlConveyorEncChannelError = 0x19000010,
    kxCtlConveyorWpAxisError = 0x19000011,
} KX_CTL_PARA_ERROR;

typedef enum {
    kxCtlExAxisSoftLimitOK = 0x1a000000,
    kxCtlExAxis1SoftLimitError = 0x1a000001,
    kxCtlExAxis2SoftLimitError = 0x1a000002,
    kxCtlExAxis3SoftLimitError = 0x1a000003,
    kxCtlExAxis4SoftLimitError = 0x1a000004,
} KX_CTL_EXAXIS_SOFTLIMIT_ERROR;

typedef enum {
    // Alarm classes start at 0x20 and error classes end at 0x1a, so the top byte alone tells
    // whether a word belongs to the error or the alarm group. A new class has to stay on its own
    // side for that distinction to hold.
    kxCtlNoAlarm = 0x20000000,
    kxCtlShoulderConfigChange = 0x20000001,
    kxCtlElbowConfigChange = 0x20000002,
    kxCtlWristConfigChange = 0x20000003,
    kxCtlRPYInitialFailed = 0x20000004,
    kxCtlWaitDITimeOverAlarm = 0x20000005,
    kxCtlWaitAITimeOverAlarm = 0x20000006,
    kxCtlWaitAxleDITimeOverAlarm = 0x20000007,
    kxCtlWaitAxleAITimeOverAlarm = 0x20000008,
    kxCtlArcDoneNoConfigAlarm = 0x20000009,
    kxCtlWaitExtDITimeOverAlarm = 0x2000000a,
    kxCtlWaitExtAITimeOverAlarm = 0x2000000b,
    kxCtlWeavePointSimAlarm = 0x2000000c,
    kxCtlCvrCatchPointFail = 0x2000000d,
} KX_CTL_ALARM;

typedef enum {
    kxSafetyDoorNoAlarm = 0x21000000,
    kxSafetyDoorAlarm = 0x21000001,
} KX_SAFETYDOOR_ALARM;

typedef enum {
    kxCtlMotionNoAlarm = 0x22000000,
    kxCtlLinPostureChangeAlarm = 0x22000001,
    kxCtlTCPSpeedOver = 0x22000002,
    kxCtlCollisionAlarm = 0x22000003,
    // Two runs of joint codes follow each other. Speed alarms are 3 + n and command-done timeouts
    // are 9 + n for joint n, so joint 4 gives 0x07 and 0x0d. A seventh entry in the first run
    // would collide with joint 1 of the second.
    kxCtlJ1SpeedOver = 0x22000004,
    kxCtlJ2SpeedOver = 0x22000005,
    kxCtlJ3SpeedOver = 0x22000006,
    kxCtlJ4SpeedOver = 0x22000007,
    kxCtlJ5SpeedOver = 0x22000008,
    kxCtlJ6SpeedOver = 0x22000009,
    kxCtlJ1CmdDoneOverTime = 0x2200000a,
    kxCtlJ2CmdDoneOverTime = 0x2200000b,
    kxCtlJ3CmdDoneOverTime = 0x2200000c,
    kxCtlJ4CmdDoneOverTime = 0x2200000d,
    kxCtlJ5CmdDoneOverTime = 0x2200000e,
    kxCtlJ6CmdDoneOverTime = 0x2200000f,
    kxCtlStrangPosAlarm = 0x22000010,
    kxCtlLinJointSpeedChangeAlarm = 0x22000011,
} KX_MOTION_ALARM;

typedef enum {
    kxCtlInterfereNoAlarm = 0x23000000,
    kxCtlEnterInterfereAlarm = 0x23000001,
} KX_INTERFERE_ALARM;

typedef enum {
    kxCtlServoAlarmOK = 0x24000000,
    kxCtlServo1Alarm = 0x24000001,
    kxCtlServo2Alarm = 0x24000002,
    kxCtlServo3Alarm = 0x24000003,
    kxCtlServo4Alarm = 0x24000004,
    kxCtlServo5Alarm = 0x24000005,
    kxCtlServo6Alarm = 0x24000006,
} KX_SERVO_ALARM;

typedef enum {
    kxCtlSafetyPlaneNoAlarm = 0x25000000,
    kxCtlEnterSafetyPlaneAlarm = 0x25000001,
} KX_SAFETYPLANE_ALARM;

// ---- Motion request and queues ----

// One queued motion. A plain value: nextTPD points into a playback buffer
// that the planning code owns and keeps alive until the playback ends.
typedef struct {
    int motionId;
    int interMode;  // motion type, JOINT .. CARTTRAJECTORY
    int targetType;
    TRSF goalPos;
    TRSF middlePos;
    TRSF middlePos2;
    TRSF middlePos3;
    JMC_ARC_OPTION arcOpt;
    int newSpiralFlag;
    NEWSPIRAL_PARA newSpiralOpt;
    CARTPOSE cartPos;
    JNTS jointPos;  // degrees
    int toolNum;
    int workPieceNum;
    double ptpBlend;
    double blendR;  // mm
    int targetFixed;
    uint64_t configTarget;
    uint8_t shoulderConfig;
    uint8_t elbowConfig;
    uint8_t wristConfig;
    uint64_t configTargetMiddle;
    uint8_t turnMode;
    // The turn counters are unsigned bytes with a range of 0 to 255. A negative turn count cannot
    // be held as such, since storing -1 gives 255, so a signed count needs an agreed encoding on
    // both the writing and the reading side.
    uint8_t turnNumber[4];
    float transVel;
    float rotVel;
    JNTS jointVel;
    float transAccel;
    float rotAccel;
    JNTS jointAccel;
    int targetInRange;
    int spare[4];
    int mrType;  // MotionCmd .. SplineCmd
    int commandId;
    int curLine;
    int nDO;
    int nValue;
    int nAxleDO;
    int nAxleValue;
    // Copying a request copies this pointer and not the points behind it. The ring slot, the copy
    // in nextMotionRequest and further copies then refer to the same playback buffer, so releasing
    // it must wait until none of them is still in use.
    TPD *nextTPD;
    float interval;
    float filterTime;
    // These four positions are single precision, while EXAXIS_POS and the block's exAxisPos use
    // double. A float keeps about seven significant digits, so a position that passes through here
    // can come back slightly changed and should be compared with a tolerance.
    float servoJExAxisPos[4];
    uint64_t servoJCmdNum;
    float jtInterval;
    double jTorque[6];
    int motionCmdNum;
    uint8_t wireSearchFlag;
    SPRL_SRCH spiralSearch;
    ROT_INSRT rotInsert;
    LIN_INSRT linInsert;
    FIND_SURFACE_PARA findSurface;
    double dmpRatio;
    double sscircleRadius;
    double sscircleAngvel;
    uint8_t nSplineLastFlag;
    int discretePNum;
    uint8_t simFlag;  // 0 execute, 1 first of a simulated sequence, else a further one
    // The mode override the speeds stand at: the one the request was built
    // at, followed by each rescale; 0 when not known.
    float overrideAt;
} MOTION_REQUEST;

// Ring of requests with one slot always free: empty when head == tail, full
// when (tail + 1) mod 256 == head. One producer writes tail and the slots,
// one consumer advances head.
typedef struct {
    // The slot at tail has to be completely written before tail moves, because the consumer may
    // read it as soon as head and tail differ. The number waiting is (tail - head + 256) mod 256:
    // head 250 and tail 4 give 10. With head 0 and tail 255 the next tail would be 0 again, so the
    // ring is full at 255 requests.
    MOTION_REQUEST mq[MAX_MQ_ENTRIES];
    int size;
    int head;
    int tail;
    int spaceReserved;
} MOTION_QUEUE;

// ---- Motion control block ----

typedef struct {
    // Robot, mode and requests.
    int robotType;
    unsigned int mode;  // 0 automatic, 1 manual
    uint8_t modeLEDColour[3];
    int enableReqBuff;
    int enableReq;
    int enabled;
    uint8_t powerOnEnableCtl;
    uint8_t singleEnableCtl;
    uint8_t singleEnaleJNum;
    uint8_t singleDisableCtl;
    uint8_t singleDisaleJNum;
    int stopReq;
    int pauseReq;
    int serError;
    int servoComError[6];

    // Error and alarm words.
    uint32_t servoError;
    // Each class has a word of its own, so reporting an alarm here leaves the matching error word
    // untouched. Clearing a word means storing the OK constant of its class, since a zero-filled
    // word equals none of those constants.
    uint32_t servoAlarm;
    uint32_t softLimitError;
    uint32_t collisionError;
    uint32_t cmdPointError;
    uint32_t slaveNumError;
    // Eight words keep the slave errors apart, so one slave's code does not overwrite another's.
    // The index must stay below 8; the slave counts in the parameter block are plain integers and
    // do not enforce this.
    uint32_t slaveError[8];
    uint32_t ioError;
    uint32_t gripperError;
    uint32_t fileError;
    uint32_t paraError;
    uint32_t exAxisSoftLimitError;
    uint32_t alarm;
    uint32_t safetyDoorAlarm;
    uint32_t motionAlarm;
    uint32_t interfereAlarm;
    uint32_t safetyPlaneAlarm;

    // Waits, IO and filters.
    uint8_t safetyPlaneEnterFlag[8];
    int waitTime;
    WAIT_IO_COUNTER waitIOCounter;
    INPUTFILTER inputFilter;
    CTL_GRIPPER_CONTROL gripperControl;
    JOG_CONTROL jogControl;
    int jogCycleStatus;
    // Each axis needs a filter of its own, because a window mixes the values it is fed. The twelve
    // windows of the two filter sets hold 12 x 201 doubles, about 19 kB, which is one reason to
    // pass this block by pointer instead of by value.
    AVERAGE_FILTER average_filter_motion[6];
    AVERAGE_FILTER average_filter_jcvel[6];

    // Speed overrides.
    float speedScaleAuto;
    float speedScaleAutoLast;
    uint8_t speedAutoChangeFlag;
    uint8_t speedChangeStatus;
    PVTplanningResult pvt;
    float speedScaleManual;
    float speedScaleManualLast;
    uint8_t speedManualChangeFlag;

    // Configurable IO.
    uint8_t diCommonLevel[COMMONDINUM];
    uint8_t doCommonLevel[COMMONDONUM];
    int diConfig[CONFIGDINUM];
    uint8_t diConfigLevel[CONFIGDINUM];
    int doConfig[CONFIGDONUM];
    uint8_t doConfigLevel[CONFIGDONUM];
    uint8_t diSafetyLevel[16];
    uint8_t doSafetyLevel[16];
    int toolDiConfig[CONFIGTOOLDINUM];
    int toolDoConfig[CONFIGTOOLDONUM];
    uint8_t toolDiConfigLevel[CONFIGTOOLDINUM];
    uint8_t toolDoConfigLevel[CONFIGTOOLDONUM];
    uint8_t ctlDOResetFlag;
    uint8_t ctlAOResetFlag;
    uint8_t axleDOResetFlag;
    uint8_t axleAOResetFlag;
    uint8_t extDOResetFlag;
    uint8_t extAOResetFlag;
    uint8_t smartToolDOResetFlag;
    uint8_t airCtlExtDoNum;
    uint8_t arcStartExtDoNum;
    uint8_t wireRFeedExtDoNum;
    uint8_t wireFFeedExtDoNum;
    uint8_t wireSearchStartExtDoNum;
    uint8_t weldMachineCtlModeExtDoNum;
    int arcDoneExtDiNum;
    int weldReadyExtDiNum;
    int interruptRecoverExtDiNum;
    int interruptExitExtDiNum;
    int wireSearchDoneExtDiNum;
    float extWelderSetVoltage;
    float extWelderSetCurrent;
    float extWelderVoltageBack;
    float extWelderCurrentBack;
    int sPLCInFlag;
    SOFTPLC_IO_CONTROL softPLCIOControl;

    // Welding and tracking.
    WELD_CONTROL weldControl;
    WELD_TRACK_CONTROL weldTrackControl;
    WEAVE_PARA weavePara;
    // The eight stored sets are separate copies from weavePara and weaveChangePara. Editing a list
    // entry does not alter the other two until the entry is assigned to them.
    WEAVE_PARA weaveParaList[8];
    uint8_t weaveChangeFlag;
    WEAVE_PARA weaveChangePara;
    WEAVE_STATUS weaveStatus;
    SEARCH_PARA searchPara;
    CONVEYOR_PARA conveyorPara;

    // External axes.
    uint8_t exAxisInstall;
    // Axes are identified in three ways, which must not be mixed. This array takes an index from 0
    // to 3, exAxisDriver.axisNum and exAxisHomeNum count from 1 to 4, and exAxisControl.exAxisNum
    // is a bit mask. Axis 3 is therefore index 2, number 3 and mask bit 4; a mask of 5 means axes
    // 1 and 3.
    EXTERNALAXIS_JLC exAxisJlc[4];
    EXTERNALAXIS_DRIVERCONFIG exAxisDriver;
    EXTERNALAXIS_DH exAxisDHPara;
    EXTERNALAXIS_CONTROL exAxisControl;
    uint8_t exAxisComType;
    uint8_t exAxisAbnormalState;
    uint8_t exAxisAbnormalStateLast;
    uint8_t exAxisReconnectState;

    // Drag, installation and dynamics options.
    uint8_t dragControl;
    uint8_t robotInstallPos;
    double robotInstallYangle;
    double robotInstallZangle;
    uint8_t fricCompensationFlag;
    int jointStiffnessType;
    // A second member of the same name sits inside exAxisControl. The two are separate storage, so
    // setting or clearing one does not change the other.
    uint8_t exAxisHoming;
    uint8_t originFlag;
    double originJointValue[6];

    // Safety, interference and limits.
    uint8_t interfereStop;
    INTERFERE_JOINT interfereJoint;
    INTERFERE_CUBE interfereCube;
    SAFETY_PLANE safetyPlane[8];
    uint8_t toolDirectEnableFlag;
    VECT toolDirectToolRpy;
    double toolDirectAngle;
    uint8_t momentumPowerEnableFlag;
    float momentumLimit;
    float powerLimit;
    uint8_t splineControl;

    // Identification, force and collision.
    LOAD_IDENTIFY loadIdentify;
    LOAD_IDENTIFY_DYN loadIdentifyDyn;
    FORCE_CONTROL forceControl;
    SAFETY_PARA safetyPara;
    uint8_t collisionPauseFlag;
    COLLISION_DETECTION collisionDetection;
    uint8_t collisionStateback;
    uint8_t safetyStopPauseFlag;
    uint8_t safetyStopCloseFlag;
    uint8_t rcmEnable;
    uint8_t rcmRecordFlag;
    VECT rcmCoord;
    uint8_t dragLockEnable;
    double dragLockP[6];
    double dragLockI[6];
    double dragLockD[6];
    uint8_t forceSensorDragAutoFlag;
    int forceSensorDragFlagLast;
    uint8_t newTeachEnable;
    double newTeachP[6];
    double newTeachI[6];
    double newTeachD[6];
    double newTeachGain[6];
    double newTeachGainKf[6];
    double newTeachGainGAdj[6];
    double newTeachGainKfAdj[6];
    uint8_t interfereDrag;
    uint8_t halDataAbnormalFlag;
    uint8_t halAbnormalFlag;
    uint8_t emergencyStopFlag;
    uint16_t exDevProtocolFlag;
    int fsCompanyID;
    int fsDeviceID;

    // Kinematic corrections, spline and raw IO.
    uint8_t dhCompenMode;
    JMC_DH_CMPST dhParaDelta;
    DHCPALLPARAM dhAllParaDelta;
    uint8_t oaccFlag;
    float oaccValue;
    uint8_t nsplineType;
    int nsplineAverageTime;
    TORQUE_RECORD torqueRecordCtl;
    uint8_t tcfCalibRecordFlag;
    // The eight words of 16 bits give room for 128 extended inputs and match the extPioInput array
    // of HOW_INPUT_BUF. The two lengths must stay equal if one is copied to the other as a block.
    uint16_t extPioInputOrigin[8];
    uint16_t extPioOutputOrigin[8];
    uint16_t extAdcInputOrigin[4];
    uint16_t extDacOutputOrigin[4];
    uint8_t arcWeldTraceChannel;
    uint32_t axleExtInputOrigin;
    uint32_t axleExtOutputOrigin;

    // Stop, pause and streaming.
    uint8_t slowDownStopMode;
    double slowDownStopDcc;
    SLOWDOWN_STOP slowDownStop;
    SLOWDOWN_PAUSE slowDownPause;
    AXLELED_COLOUR axleLedColour;
    uint8_t servoJStatus;
    uint8_t servoJTStatus;
    uint8_t workPieceTrsfCtl;
    int workPieceTrsfNum;
    uint8_t toolTrsfCtl;
    int toolTrsfNum;
    uint8_t horizonSpiralCtl;
    TrochoidParam horizonSpiralPara;
    MOTION_FLY_DO motionFlyDo;
    MOTION_FLY_AO motionFlyAo;

    // Reduced-speed modes and on-line modification.
    uint8_t reduceMode1Flag;
    uint8_t reduceMode2Flag;
    double reduceMode1JointVel[6];
    double reduceMode2JointVel[6];
    double reduceMode1CartVel;
    double reduceMode2CartVel;
    uint8_t modbusTcpReduceMode1In;
    uint8_t modbusTcpReduceMode2In;
    uint8_t modbusTcpReduceMode3In;
    uint8_t speedChangeRefreshFlagJ;
    uint8_t speedChangeRefreshFlagC;
    uint8_t speedChangeRefreshFlagR2J;
    uint8_t speedChangeRefreshFlagR2C;
    uint8_t speedChangeRefreshFlagR1J;
    uint8_t speedChangeRefreshFlagR1C;
    uint8_t positionPostureStrategy;
    uint8_t arccirclePostureStrategy;
    double maxAccRatio;
    uint8_t jointOverSpeedStrategy;
    int jointOverSpeedPercent;
    uint8_t strangeProtectFlag;
    float strangeProtectMode;
    float strangeMinShoulderPos;
    float strangeMinElbowPos;
    float strangeMinWristPos;

    // Miscellaneous.
    uint8_t remoteMode;
    uint8_t focusCtl;
    uint8_t powerOffFlag;
    uint8_t powerOffDisable;
    uint8_t posBackMode;
    uint8_t backGroundSemFlag;
    uint8_t motionCycleFlag;
    int32_t servoVelActualValue[6];
    uint8_t statusWordStopMode;
    uint8_t accSmoothCtl;
    uint8_t testControlFlag;
    int activeInterMode;
    int activeSigma;
    int activeCount;
    int activeTau;
    int mcbregs[16];
} MOTION_CONTROL_BLOCK;

// ---- Motion parameter block ----

// Interpolation counters of a motion.
typedef struct {
    // Both c and sigma are integers, so the division needs a conversion to float first; otherwise
    // s would stay 0 until c reaches sigma. With c = 50 and sigma = 200, s is 0.25. Testing sigma
    // for -1 beforehand keeps an unset duration from producing a negative path parameter.
    float s;  // path parameter c / sigma; 0 while sigma is -1
    float ds;
    float a;
    int k_a;
    int c;
    int sigma;  // -1 = not set
    int sigma_0;
    int count[6];
    int count_0[6];
    int blend[6];
    int blend_0[6];
    int blend_min[6];
} MOTION_COUNT_INFO;

// What the joint check at full override reads of a line or arc planned
// below full override, kept with the move until a raise asks for that check.
typedef struct {
    // While this is 1, fullCruise holds no result yet. The inputs of the check are stored by value
    // with the move because the planner's own fields may describe another motion by the time a
    // raise asks for it.
    int pending;  // 1: not checked yet
    int mode;
    int line;
    int toolNum;
    int workPieceNum;
    // Zero is excluded, so dividing by this value is allowed. A move planned at 0.4 needs a factor
    // of 1 / 0.4 = 2.5 to reach full override. A value of 1 does not occur because the probe is
    // for moves planned below full override.
    float overrideAtPlan;  // the override the move was planned at, (0, 1)
    TRSF start, via, end;
    JMC_ARC_OPTION arcOpt;
    JNTS startJoints;
    JMC_LIMITS_CART asked;    // the limits asked, before the plan's joint check
    // Kept apart from the asked limits because the joint check may have lowered them. Scaling the
    // planned limits up would carry that reduction along, whereas the asked ones still show what
    // the command wanted.
    JMC_LIMITS_CART planned;  // the limits the move was planned with
    double fullCruise;        // mm/s: the tool's cruise planned at full override, once checked
} FULL_OVERRIDE_PROBE;

// Many quantities appear here in several generations: fields with next in their name for the
// coming motion, unmarked, cur or final ones, and old, last or pre ones for earlier values. The
// fields of one generation belong together, so taking over a motion means moving the related
// times, limits and blend data as a group. The large tables make the block unsuited to being
// passed by value or placed on a small stack.
typedef struct {
    // Fixed parameters.
    float sampleTime;  // motion cycle, s
    int sysJntsNo;
    int auxJntsNO;
    int pioInNo;
    int pioOutNo;
    int adcInNo;
    int dacOutNo;
    int axlePioInNo;
    int axlePioOutNo;
    int axleAdcInNo;
    int axleDacOutNo;
    uint16_t pioOutput[1];
    uint16_t axlePioOutput[1];
    // Analog outputs are signed here and unsigned in HOW_OUTPUT_BUF. The full scale of 4095 fits
    // both types, so values within that range convert unchanged, while a negative one would become
    // a large unsigned number.
    int16_t dacOutput[2];
    uint16_t axle_dacOutput[2];
    uint16_t extPioOutput[8];
    uint16_t extDacOutput[4];
    float defaultTransVel;
    float defaultRotVel;
    JNTS defaultJointVel;
    float defaultTransAccel;
    float defaultRotAccel;
    JNTS defaultJointAccel;
    double defaultVelRatio;
    double defaultAccRatio;
    double minVelRatio;
    double minAccRatio;
    float moterRatedTorque_60;
    float moterRatedTorque_60L;
    float moterRatedTorque_80;
    float moterRatedTorque_130;
    float moterRatedTorque_130L;
    float friction_Free[6];
    double ForDeadGain[6];
    double RevDeadGain[6];
    double ForFastGain[6];
    double RevFastGain[6];
    float frictionValue[6];
    float gravityValue[6];
    int16_t currentSetFF[6];
    double jointAccFFRatio[6];
    double jointDynFFRatio[6];
    double jointVelFFRatio[6];
    double ffMaxVel;
    int slaveNum;
    int aliveSlaveNum;
    int slaveNumAbnormal;
    int slaveStateAbnormal;

    // Collision settings.
    uint8_t collisionMode;
    uint8_t collisionThresholdMode;
    float collisionLevel[6];
    float configCollisionLevel[6];
    int collisionErrorTime;
    // These six thresholds are separate members and not an array, so they cannot be reached with a
    // joint index. A loop over the joints needs an explicit selection, unlike collisionLevel just
    // above.
    float j1CollisionValue;
    float j2CollisionValue;
    float j3CollisionValue;
    float j4CollisionValue;
    float j5CollisionValue;
    float j6CollisionValue;
    int collisionErrorCount[6];
    uint8_t jointCollisionMode[6];
    double momentumObserverValue[6];
    double dualEncCollisionValue[6];

    // Planner limits and state.
    int velCalcuInterval;
    float transAccelDist;
    float rotAccelDist;
    JNTS jointAccelDist;
    float transAccelTime;
    float rotAccelTime;
    JNTS jointAccelTime;
    float tauSkew;
    int trigIo;
    int state;  // TGEN_IDLE .. TGEN_DRAG
    int gripperState[8];

    // Kinematic state.
    TRSF t6;
    JNTS j6;
    JNTS j6Last;
    TRSF oldT6;
    JNTS oldJ6;
    JNTS j6vel;
    JNTS oldj6vel;
    double tcpCmdVel;
    VECT tcpCmdVelXYZ;
    double tcpOriCmdVel;
    VECT tcpOriCmdVelXYZ;
    double tcpvel;
    double tcpOriVel;
    VECT tcpVelXYZ;
    VECT tcpOriVelXYZ;
    JNTS j6acc;
    TRSF t6del;
    VECT rpyRef;  // x, y, z = rotations about X, Y, Z, degrees
    int32_t oldHSEnc[6];
    double HSEncVel[6];
    TRSF blendInitTrsf;
    TRSF nextBlendInitTrsf;
    int updateBlending;
    uint64_t config;
    uint8_t shoulderConfig;
    uint8_t elbowConfig;
    uint8_t wristConfig;
    uint8_t turnMode;
    uint8_t turnNumber[4];
    MOTION_7SGMT_TIMES normalTimes[6];
    int cycle;  // 1 while a motion is interpolated
    MOTION_COUNT_INFO ci;
    int tau;
    int currentTau;
    float lastScaleTrans;
    int endCount;
    MOTION_LIMITS normalLimits;
    float activeTransVel;
    float activeRotVel;
    float activeTransAccel;
    float activeRotAccel;
    JNTS activeJointVel;
    JNTS activeJointAccel;

    // Current motion, seam positions and spline paths.
    int motionId;
    int motionHasTimeLimit;
    TRSF goalPos;
    TRSF originGoalPos;
    TRSF middlePos;
    TRSF middlePos2;
    TRSF middlePos3;
    JMC_ARC_OPTION arcOptLast;
    JMC_ARC_OPTION arcOpt;
    int newSpiralFlag;
    NEWSPIRAL_PARA newSpiralOpt;
    int circleResumeFlag;
    TRSF preGoalPos;
    CARTPOSE cartPos;
    JNTS preJntPos;
    JNTS jointPos;
    double ptpBlend;
    double blendR;
    WELD_POS weldPos;
    WELD_POS weldPosLast;
    WELD_POS weldPosLastTwo;
    WELD_POS weldPosRaw;
    WELD_POS weldPosDeal;
    // KALMANINFO is scalar and holds one estimate with its variance, so six components need six
    // independent filters. Restarting them means resetting both the estimate and the variance in
    // each, or an old variance would keep weighting the new measurements.
    KALMANINFO kalmanInfo[6];
    KALMANINFO forceKalman[6];
    WELD_POS searchWeldPos;
    uint8_t searchOffsetMode;
    double searchOffsetValue[6];
    TRSF searchStartTrsf;
    double weldTrackSpeed;
    CUBIC_STRUCT cubic[6];
    CUBIC_STRUCT nextCubic[6];
    Bsplinep nspline;
    Bsplinep nextnspline;
    Circlelin lincircleblend;
    Circlelin nextlincircleblend;
    int interMode;
    int newMotion;
    int targetType;
    int targetFixed;
    uint64_t configTarget;
    char doDrive;
    char stopOnNextRequest;
    int targetInRange;
    float interval;
    float filterTime;
    float servoJExAxisPos[4];
    float preServoJExAxisPos[4];
    uint64_t servoJCmdNum;
    SERVOJPARA_REQUEST curServoJPara;
    double jTorque[6];
    JNTS driveJnts;

    // Command state.
    TRSF tC;
    TRSF tCLast;
    JNTS jC;
    JNTS jCLast;
    JNTS jCvel;
    JNTS jCvelLast;
    JNTS jCvelRaw;
    JNTS jCacc;
    JNTS jCaccLast;
    JNTS jCaccRaw;
    int64_t cmdDiff[6];
    int64_t maxCmdDiff[6];
    float jTorqueTheory[6];
    float jActualTheory[6];
    TRSF tC0;
    JNTS jC0;
    TRSF t61;
    TRSF t62;
    JNTS j61;
    JNTS j62;
    TRSF tB_est;
    JNTS jB_est;
    int motionCmdNum;

    // Frames, tools and loads.
    TRSF COORD;
    TRSF TOOL;
    TRSF ETCP;
    TRSF wpInBase;
    int toolNum;
    int workPieceNum;
    int lastWorkPieceNum;
    // The tool number indexes this table as well as TOOLList, loadNumList and posSensorCtlList,
    // which share its length of 256. Changing a tool without updating the matching entries would
    // combine one tool's frame with another's load or sensor data.
    TRSF ETCPList[MAXTOOLNUM];
    TRSF TOOLList[MAXTOOLNUM];
    uint8_t loadNumList[MAXTOOLNUM];
    TRSF WPList[MAXWORKPIECENUM];
    TRSF WPListTemp;
    uint8_t WPListUpdateFlag;
    TRSF nextWeaveInBase;
    TRSF finalWeaveInBase;
    TRSF conveyorInBase;
    POS_SENSOR_CTL posSensorCtl;
    POS_SENSOR_CTL posSensorCtlList[MAXTOOLNUM];
    FORCESENSOR_DATA forceOrigin;
    FORCESENSOR_DATA forceRCS;
    int exAxisCoordNum;
    TRSF exAxisCoordList[MAXEXAXISCOORDNUM];
    TRSF externalAxisInBase_Origin;
    TRSF externalAxisInBase_RT;
    TRSF exAxisT6;
    TRSF refPointInExAxisEnd;
    double externalAxisPos[4];
    EXTERNALAXIS_STATUS externalAxisStatus[4];
    double exAxisPos[4];
    double exAxisPrePos[4];
    JMC_TIMES nextExAxisTime[6];
    JMC_ACC_JNTS nextExAxisAcc;
    JMC_TIMES finalExAxisTime;
    JMC_ACC_JNTS finalExAxisAcc;
    TRSF COORD1;
    TRSF TOOL1;
    TRSF DRIVE1;
    TRSF DRIVE;
    JNTS jdrive1;
    JNTS jdrive;
    JNTS oldJdrive;

    // Next motion and profiles.
    int hasNextMotionOn;
    // A full copy is held here, so the upcoming motion does not depend on its ring slot staying
    // unchanged. The playback pointer inside the copy is still shared with the slot.
    MOTION_REQUEST nextMotionRequest;
    int nextCount;
    int nextMotionReady;
    MOTION_COND nextNormalInitCond;
    MOTION_COND nextNormalFinalCond;
    MOTION_LIMITS nextNormalLimits;
    MOTION_7SGMT_TIMES nextNormalTimes[6];
    MOTION_7SGMT_TYPE nextNormalType[6];
    float nextTransVel;
    float nextRotVel;
    float nextTransAccel;
    float nextRotAccel;
    JNTS nextJointVel;
    JNTS nextJointAccel;
    JMC_TIMES nextTrjTime;
    JMC_TIMES nextJntTime;
    JMC_ACC_CART nextTrjAcc;
    JMC_ACC_JNTS nextJntAcc;
    double nextNewSplineTime[4];
    TRSF nextNewSplineCPoint[4];
    dmat nextNewSplineInvMatrix;
    JMC_TIMES nextLinCircleTime;
    JMC_TIMES trjTime;
    JMC_TIMES jntTime;
    JMC_ACC_CART trjAcc;
    JMC_ACC_JNTS jntAcc;
    JMC_TIMES finalTrjTime;
    JMC_TIMES finalJntTime;
    JMC_ACC_CART finalTrjAcc;
    JMC_ACC_JNTS finalJntAcc;
    // Time and control point of a segment share the same index in this array and the next one. The
    // bound here is 255, whereas nextNewSplineTime has 4 entries, so the two cannot be copied with
    // one common length.
    double finalNewSplineTime[MAX_NEWSPLINE_SEGMENTS];
    TRSF finalNewSplineCPoint[MAX_NEWSPLINE_SEGMENTS];
    dmat finalNewSplineInvMatrix;
    JMC_TIMES finalLinCircleTime;
    JNTS blendStartJa1;
    JNTS blendStartJa2;
    JNTS blendEndJb1;
    JNTS blendEndJb2;
    JNTS nextBlendStartJa1;
    JNTS nextBlendStartJa2;
    JNTS nextBlendEndJb1;
    JNTS nextBlendEndJb2;
    JMC_JOINT_BLEND_PARAMS jntBlendPar;
    JMC_JOINT_BLEND_PARAMS nextJntBlendPar;
    JMC_LIMITS_JNTS limitsJnt;
    JMC_LIMITS_JNTS curLimitsJnt;
    JMC_CARTESIAN_BLEND_PARAMS tfBlendPar;
    JMC_CARTESIAN_BLEND_PARAMS nextTfBlendPar;
    JMC_LIMITS_CART limitsGoto;
    JMC_LIMITS_CART curLimitsGoto;
    // The path speed (mm/s) and acceleration (mm/s^2) the planning-time
    // joint check allows the next and the running line or arc at most, were
    // the override raised to full speed; 0: the path was not checked.
    double jointsAllowVel;
    // Zero means not checked and must not be read as a standstill limit. As an example, a move
    // running at 400 mm/s under an override of 0.4 would ask for 1000 mm/s at full override; an
    // allowed speed of 800 mm/s caps it there.
    double jointsAllowAcc;
    // The running move has its own pair because the next one may be planned while it still moves.
    // When the next move starts, its values have to come across together with its limits and
    // probe, or a raise would be judged by the wrong path.
    double curJointsAllowVel;
    double curJointsAllowAcc;
    // Taken at the first raise of the move: until then the allowed speed and
    // acceleration above are the move's own plan.
    FULL_OVERRIDE_PROBE fullOverrideProbe;
    FULL_OVERRIDE_PROBE curFullOverrideProbe;
    double blendTau;
    double nextBlendTau;
    int expiringCycles;
    // A second full set of counters lets a motion that is running out keep its own c and sigma
    // while ci counts another. Sharing one set would make the path parameter of one of them jump.
    MOTION_COUNT_INFO expiringCi;
    int lastInterMode;
    uint64_t lastConfigTarget;
    int lastTargetFixed;
    int finishCode;
    int lastFinishCode;
    int completedOnSchedule;
    TRSF lastTC0;
    JNTS lastJC0;
    int lastDoDrive;
    int lastState;

    // Pause save and bookkeeping.
    int SAVEstate;
    // Each SAVE field mirrors a live field of this block, such as goalPos, ci, tau or DRIVE. They
    // form one snapshot: restoring the counters without the matching drive and goal would continue
    // from a path point that does not belong to them. State added to the block that must survive a
    // pause needs a counterpart here.
    TRSF SAVEgoalPosition;
    int SAVEtargetFixed;
    MOTION_COUNT_INFO SAVEci;
    int SAVEendCount;
    int SAVEtau;
    TRSF SAVEDRIVE;
    JNTS SAVEjdrive;
    JNTS SAVEdriveJnts;
    char SAVEdoDrive;
    int spare[16];
    int delayCycle;
    int currentLine;
    int curLineSave;
    int setDOBlend;
    int setToolDOBlend;
    int setExtDOBlend;
    int setExtDOBlendNO;
    int setAOBlend;
    int setToolAOBlend;
    int setExtAOBlend;
    int setAOBlendNO;
    int setToolAOBlendNO;
    int setExtAOBlendNO;
    int encoder_zero_flag;
    int encoder_zero;
    int encoderSingleZero;
    int encoderSingleZeroFlag[6];
    int encoder_type_flag;
    int encoder_type;
    uint8_t curEncoderType[6];
    uint8_t lastEncoderType[6];

    // Loads and motion completion.
    uint8_t loadNum;
    double loadWeight;
    VECT loadCoord;
    // Weight and centre of a load share one index from 0 to 19 in this list and the next. The
    // members above them hold a single load apart from the lists, so editing a list entry does not
    // change those values by itself.
    double loadWeightList[MAXLOADNUM];
    VECT loadCoordList[MAXLOADNUM];
    double forceSensorLoadWeight;
    VECT forceSensorLoadCoord;
    double posCmdDoneRange;
    double posCmdDoneTime;
    uint8_t posCmdDoneMode;
    double exAxisCmdDoneRange;
    double exAxisCmdDoneTime;
    uint8_t strangePos;
    int configStatus;
    int configStatusLast;
    int mpbType;

    // Special motions and look-ahead.
    TPD TPDPos;
    uint8_t wireSearchFlag;
    uint8_t interfereJointCubeFlag;
    SPRL_SRCH spiralSearchPara;
    int spiralSearchFlag;
    ROT_INSRT rotInsertPara;
    int rotInsertFlag;
    LIN_INSRT linInsertPara;
    int linInsertFlag;
    FIND_SURFACE_PARA findSurfacePara;
    int findSurfaceFlag;
    CAL_CENTER_PARA findSurfaceCenter;
    double dmpRatio;
    double sscircleRadius;
    double sscircleAngvel;
    int curDiscretePNum;
    JSPLINE_POINT_PARA jSplinePPara;
    JSPLINE_POINT_SPEEDCHANGE jSplinePSpeed;
    CubicCoeff cubicCoeff[4];
    // This has the same type as pvt in the control block but is separate storage. A result can be
    // prepared here without disturbing the other and then handed over as a whole by assignment.
    PVTplanningResult calcPVT;
    VECT focusPointXYZ;
    AutoTraceCoeff focusInputPara;
    AutoTraceParam focusCtlPara;
    JOINT_OVERSPEED_PARA jointOverSpeedPara;
    STRANGE_PROTECT strangeProtectPara;
    double tcpCalibCoord[6];
    uint8_t lookAheadTimeFlag;
    int lookAheadDoneFlag;
    uint8_t tessolmEnable;
    uint8_t tessolmTest[6];
    float msChangeTest[6];
    float timeTest[6];
    float msDynTest[6];
    float msTMTest[10];
    float msITTest[10];
} MOTION_PARAMETER_BLOCK;

#endif
