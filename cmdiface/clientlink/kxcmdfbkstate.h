#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKSTATE_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKSTATE_H

// The state writers of the client link: the controller state record, the
// open, common, special and real-time packets, the error fields of the
// state record and the end-axle sensor assembly.

#include <stdint.h>

#include "clientlink_types.h"
#include "forcectl_types.h"
#include "iofault_status.h"

// ---- controller state record ----

// Builds one record from a state snapshot and the module getters.
void BuildCtrlFbkState(const STATUS_FBK *status, CTRL_STATE *state);
// Builds one record and writes the framed record at offset 0 of the state
// segment under mutex_cycledata_8061_8081; a frame whose motion count differs
// from the last frame's asks the 8081 server to send it now. 0.
int SendCtrlFbkState(void);
// One look of the state thread between two builds: when the motion count
// has moved on from the one the last frame carries, the frame is built again
// at once, and that build has it sent now, so that the PLC bridge, which
// learns of a finished motion only from that count, does not wait for the
// next period. Returns the wait in ms before the next look.
int jcmCtrlStateMotionEndPass(void);
// Builds the frame every 100 ms, with jcmCtrlStateMotionEndPass in between.
void *FbkStateThread(void *);

int jcmSetRobotFCIMode(int mode);
int jcmGetRobotFCIMode(int *mode);
int jcmRCISetBoardDeviceState(int errState, int errCode);
int jcmSetToolFrameNoForPos(int toolNum, int frameNum);
int UpdateCurLuaFileName(const char *name);

// ---- open, common, special and real-time packets ----

// Builders of one packet from a snapshot (head, counter and byte sum
// included; the counters are not advanced).
void BuildRobotOpenState(const STATUS_FBK *status, CTRL_OPEN_STATE_PKG *pkg);
void BuildRobotCommonState(const STATUS_FBK *status, ROBOT_COMMON_STATE_PKG *pkg);
void BuildRobotSpecialState(const STATUS_FBK *status, ROBOT_SPECIAL_STATE_PKG *pkg);
void BuildRobotRealtimeState(const STATUS_FBK *status, ROBOT_REALTIME_STATE_PKG *pkg);

// Each builds its packet once from a fresh snapshot, writes it to its area
// under its mutex and advances its counter.
void SendRobotOpenState(void);
void SendRobotCommonState(void);
void SendRobotSpecialState(void);
void SendRobotRealtimeState(void);

void *FbkOpenStateThread(void *);
void *FbkRobotCommonStateThread(void *);
void *FbkRobotSpecialStateThread(void *);
void *FbkRobotRealtimeStateThread(void *);

// Lets the writer threads run (on create) or end at their next wake-up
// (before they are joined).
void jcmStateWritersRun(void);
void jcmStateWritersStop(void);
// Sleeps ms milliseconds, waking early on a stop request; false once a
// stop was requested.
bool jcmStateWriterSleep(int ms);

// Program state of the packets: the planner state, or while idle the
// states of the two Lua interpreters.
uint8_t jcmProgramState(uint8_t runMode);
// Summary error code of the open, common and special packets; a
// force-sensor state other than 0 gives 13 when no error word is set (the
// special packet passes the sensor's state, the others 0).
uint8_t jcmSummaryErrorCode(const STATUS_FBK *status, uint8_t forceSensorState);
// Joints and pose of a snapshot widened into six doubles, copied as bytes:
// out is a field of a packed record and need not be aligned.
void jcmStateJoints(const AXISPOS &p, void *out);
void jcmStatePose(const CARTPOS &p, void *out);
// 16-bit sum of len bytes.
uint16_t jcmByteSum(const void *data, int len);

// ---- error fields and end-axle sensor ----

void HandleError(CTRL_STATE *state, const STATUS_FBK *status);

// One assembly step of the end-axle sensor; called every 1 ms.
void AxleSensorDataProcess(void);
// Collection switch (0 off, 1 on).
void AxleSensorAct(uint8_t act);
uint8_t AxleSensorGetActFlag(void);
// Bit 0: the sample queue reported full; bit 1: the frame queue wrapped.
uint8_t AxleSensorGetErrorCode(void);
// Whole copy of the last published record.
void AxleSensorGetRecord(AXLE_SENSOR_DATA_JK_PKG *record);

// The sample queue the assembler reads (0 frame taken, -1 full, -2 empty);
// nullptr restores the force-sensor module's queue. For tests.
void AxleSensorSetSampleSource(int (*source)(AXLESENSOR_DATA *frame));

#endif
