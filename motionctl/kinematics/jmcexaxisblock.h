#ifndef MOTIONCTL_KINEMATICS_JMCEXAXISBLOCK_H
#define MOTIONCTL_KINEMATICS_JMCEXAXISBLOCK_H

// External axes (up to four rails, positioners or turntables, addressed by the
// masks 1, 2, 4, 8): their kinematics, frames and calibration, their
// configuration and drive commands, the Modbus pass-through of the cabinet
// board, and their motion in the 1 ms cycle.
//
// Frames: the end frame of a positioner or turntable in its own base, and the
// frame of a linear rail that carries the robot. Only a calibrated rail
// (configuration 0, calibration flag 1, axes configured) changes a transform
// in the rail conversions; otherwise they hand their input back unchanged.

#include <stdint.h>

#include "ecathal_types.h"
#include "iofault_status.h"
#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"

// Input of the four-point calibration: per point the tool centre point in the
// robot base and the same point in the external axis's base (x, y, z used).
typedef struct {
    CARTPOS point1ToolInBase, point1PointInExAxis;
    CARTPOS point2ToolInBase, point2PointInExAxis;
    CARTPOS point3ToolInBase, point3PointInExAxis;
    CARTPOS point4ToolInBase, point4PointInExAxis;
} EXAXIS_FOURPOINT;

// ---- kinematics and calibration ----
// Stores and persists the kinematic description (the configuration value is
// not checked). 0.
int jmcSetExAxisDHPara(EXTERNALAXIS_DH DHPara);
// Installation flag 0 or 1: 0; -1 for 2 or more.
int jmcSetExAxisInstall(uint8_t install);
// Reference point on the axis end; persisted. 0.
int jmcSetRefPointInExAxisEnd(TOOL refPoint);
// The reference point in the axis base at the commanded positions (x..c). 0.
int jmcGetRefPointInExAxisBase(CARTPOS *pointInExAxis);
// Joint positions (radians) of a positioner or turntable end frame. 0.
int exAxisInvKinematics(double *ej, TRSF t, EXTERNALAXIS_DH DHPara);
// Base frame of a separately mounted axis from four touched points: 0, or -1
// for coincident points, collinear differences or a decomposition failure.
// The result is a proper rotation (a reflection is turned into one).
int exAxisCalibration_FourPoint_Seperate_Config1(TRSF *tcfTrsf, EXAXIS_FOURPOINT fourPoint);
// The same as a pose, stored as the axis frame and persisted: 0, -1.
int jmcExAxisCalibration_FourPoint_Seperate_Config1(TOOL *exAxisBaseInBase, EXAXIS_FOURPOINT fourPoint);
// Frame from four tool transforms (origin, x and z directions). 0.
int exAxisCalibration_FourPoint_Combine_Config0(TRSF *tcfTrsf, const TRSF *trsfTtoB);
int jmcExAxisCalibration_FourPoint_Combine_Config0(TOOL *exAxisBaseInBase, const TRSF *trsfTtoB);
// Does nothing. 0.
int jmcExAxisCalibration_FourPoint_Combine_Config1(TOOL *exAxisBaseInBase, const TRSF *trsfTtoB);

// End frame of a positioner (configuration 1) or turntable (4) in the axis
// base for the positions ej (degrees; the first two are used). Leaves t as it
// was without axes, for a rail or an unknown configuration; a calibrated rail
// refreshes mpb.externalAxisInBase_RT instead. 0.
int exAxisFwdKinematics(TRSF *t, const double *ej, EXTERNALAXIS_DH DHPara);

// out = inverse(exAxisInBase) * trsfInBase; 0.
int baseTrsfToExternalAxis(TRSF trsfInBase, TRSF exAxisInBase, TRSF *out);
// out = exAxisInBase * trsfInExAxis; 0.
int externalAxisTrsfToBase(TRSF trsfInExAxis, TRSF exAxisInBase, TRSF *out);
// Rail frame in the base with the carriage at position exAxisPos (mm); 0.
int externalAxisInBaseCalculate(double exAxisPos, TRSF *out);
// mpb.externalAxisInBase_RT from the first enabled axis's commanded position
// (0 when the rail is not calibrated or no axis is enabled); 0.
int externalAxisInBaseRealTimeCalculate(void);

// Base <-> rail frame for given axis positions: the last enabled axis of
// exAxis_Pos, the first enabled axis of auxAng (four values). 0.
int toolInBaseTrsfToToolInExAxis_Order(TRSF toolInBase, EXTERNALAXIS_DH DHPara, EXAXIS_POS exAxis_Pos,
                                       TRSF *toolInExAxis);
int toolInExAxisTrsfToToolInBase_Order(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, const float *auxAng,
                                       TRSF *toolInBase);
// Base <-> rail frame for the current rail frame exAxisInBase_RT. 0.
int toolInBaseTrsfToToolInExAxis_RealTime(TRSF toolInBase, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInExAxis);
int toolInExAxisTrsfToToolInBase_RealTime(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInBase);


// ---- configuration, drive commands, idle rule, Modbus pass-through ----
// Bad axis masks set kxCtlExAxisNumError in mcb.paraError.
int jmcSetExternalAxisComType(uint8_t type);  // 0; -1 for 2 or more
int jmcGetExternalAxisComType(uint8_t *type);
// 0; -3 bad axis, or a lead within 1e-6 of 0 or a resolution of 0 or less
// (no error word); -4 lead or resolution changed away from position 0.
int jmcSetExternalAxisConfig(uint8_t axisNum, EXTERNALAXIS_JLC exJlc);
// Reads the drive configuration back from the control card, sleeping 100 ms
// between polls (up to 51): 0; -1 failure answer; -2 no answer; -3 bad axis.
int jmcGetExAxisDriverConfig(uint8_t axisNum, uint8_t *company, uint8_t *model, uint8_t *encType);
// Axes in use (mask 0..15), coordinate number, calibration flag and frame: 0, -1.
int jmcSetExternalAxisNum(uint8_t axisNum, uint8_t toolNum, uint8_t calibFlag, TOOL exAxis);
int jmcGetExternalAxisNum(uint8_t *axisNum);
// Drive commands of one axis: 0; -1 bad mask; -2 bad second argument; -3
// encoder off line (enable) or drive not ready (homing); -4 UDP driver not
// loaded (communication type 0).
int jmcExternalAxisEnableDisable(uint8_t axisNum, uint8_t status);
int jmcExternalAxisAlarmClear(uint8_t axisNum, uint8_t status);
// Starts a homing (methods 0..2) and sleeps 1 s before the last word.
int jmcExternalAxisOriginSet(uint8_t axisNum, uint8_t methodNum, float highSpeed, float lowSpeed);
int jmcLaserSensorOffset(TOOL point1, TOOL point2);
int jmcSetExAxisCmdDoneRange(double doneRange);  // 0; -1 outside 1e-6..1
int jmcSetExAxisCmdDoneTime(double doneTime);    // 0; -1 outside 1e-6..5000 ms
// 1 when no external-axis move runs or waits and the axes have arrived (or
// the done time has passed since the first call that found them still), else 0.
int jmcExAxisIdelState(void);
int jmcExAxisHomeDone(uint8_t axisNum);    // 1, 0; -1 bad axis; -2 not in use
int jmcExAxisEnableDone(uint8_t axisNum);  // 1, 0; -1 bad axis; -2 not in use
int jmcGetExAxisActualPos(double *exAxisPos);
// Queues a move of the four axes, synchronous with the arm's next motion
// (synFlag 1) or on its own: 0; -1 queue full; -2 bad synFlag; -3 not homed;
// -4 frame not calibrated; -5 not automatic mode; -6 drive not ready; -7 seam
// tracking on.
int jmcExternalAxisPTP(uint8_t synFlag, const double *pos, float ovl, int curLine);
int jmcSetExDevProtocol(uint16_t id);
int jmcGetExDevProtocol(uint16_t *id);
// Modbus requests through the cabinet board: reads take function codes 1 to
// 4, writes 5, 6, 15 and 16, within what the tunnel carries (192 coils or
// inputs, 12 registers): 0, or -1 with nothing sent.
int jmcModbusRegRead(uint8_t fun_code, uint16_t reg_add, uint16_t reg_num, int modbusAdd, int curLine);
int jmcModbusRegWrite(uint8_t fun_code, uint16_t reg_add, uint16_t reg_num, uint16_t *data, int modbusAdd,
                      int curLine);
// The answer of the last request. 0.
int jmcGetModbusReg(uint8_t *err, uint16_t *data, int curLine);

// ---- motion in the 1 ms cycle ----
int exAxisRequestControl(void);  // starts, counts, pauses and resumes requests
int exAxisMotion_Asyn(void);     // asynchronous set-points
// Synchronous position at count numPoint on the arm's phase durations: 0, or
// -1 on over-speed (kxCtlExAxisCmdSpeedOver); the axes after the failing one
// keep the values exPoint holds on entry.
int exAxisInterpolation_Syn(const double *startPoint, const double *endPoint, int numPoint, JMC_TIMES tTraj,
                            double *exPoint);
int exAxisComputePos_Syn_Joint(int n);
int exAxisComputePos_Syn_Cart(long blendTime);
int exAxisSlowDownPauseRecord_Joint(void);
int exAxisSlowDownPauseRecord_Cart(void);
int exAxisSlowDownPauseComputePos_Syn_Joint(double *dccExAxis);
int exAxisSlowDownPauseResume(void);
int exAxisSlowDownPauseRecordProcess(void);  // 0, or -1 refused
int exAxisSlowDownPauseComputePos_Asyn(void);
int exAxisSlowDownPauseResumeProcess(void);
int exAxisRePlanningProcess(const double *exAxisStartPos);
int externalAxisPosToEncoder(int auxJntsNo, HOW *how, EXTERNALAXIS_JLC *exAxisJlc);
int externalAxisEncoderToPos(int auxJntsNo, HOW *how, EXTERNALAXIS_JLC *exAxisJlc);
int externalAxisStatusUpdate(void);
int externalAxisSpeedCalculateCMD(double *speed);
int externalAxisSpeedCalculateBack(double *speed);
int externalAxisHomingDoneProcess(void);

#endif
