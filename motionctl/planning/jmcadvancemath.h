#ifndef MOTIONCTL_PLANNING_JMCADVANCEMATH_H
#define MOTIONCTL_PLANNING_JMCADVANCEMATH_H

// Motion command planning: the move builders that turn one command into a
// checked request on the motion queue (or the simulation queue), and the
// planning services used by the motion data model, the kinematics and the
// motion cycle.

#include <stdint.h>

#include "jubomath.h"
#include "motioncontroller_types.h"
#include "planning_types.h"

// Re-initialises the cubic interpolators mpb.cubic and mpb.nextCubic of the
// first mpb.sysJntsNo joints; 0.
int splineInit(void);

// Sets the number of recorded-trajectory playback requests queued or running; 0.
int jmcSetTPDCmdNum(int n);

// Angle (degrees) and unit axis, in the start frame, of the one rotation
// that turns the start orientation into the end orientation; 0.
int calRotAxisSita(TRSF startTrsf, TRSF endTrsf, double *sita, VECT *rotaxis);

// ---- Motion-synchronous IO ----
// Output commands and input waits that take effect when the motion queued
// before them is under way. Builders: 0 queued; -1 channel out of range (or
// a cabinet output 8 to 15 that carries a DO function); -2 bad value; -3
// queue full. Channels are 0-based.

int jmcSoftPLCDout(int no, uint8_t value, int curLine);
int jmcSoftPLCAxleDout(int no, uint8_t value, int curLine);
int jmcSoftPLCAout(int no, float value, int curLine);
int jmcSoftPLCAxleAout(int no, float value, int curLine);
// Waits: ms is the time-out in motion cycles; the outcome lands in
// mcb.sPLCInFlag (-1 while pending).
int jmcSoftPLCDin(int no, uint8_t value, int ms, int curLine);
int jmcSoftPLCAxleDin(int no, uint8_t value, int ms, int curLine);
// sign 0 waits until the input is above value, 1 until it is below.
int jmcSoftPLCAin(int no, int sign, uint16_t value, int ms, int curLine);
int jmcSoftPLCAxleAin(int no, int sign, uint16_t value, int ms, int curLine);
int jmcSoftPLCIOQueueIsFull(void);
int jmcGetSoftPLCInFlag(void);
// Every motion cycle, from the output phase: takes at most one command whose
// motion has started and watches a running input wait; 0.
int softPLCIOProcess(HOW_OUTPUT_BUF *outputBuf, HOW_INPUT_BUF *inputBuf);

// ---- Move builders ----
// simFlag 0 queues a real move on mrq (and discards any pending simulation);
// 1 starts a new simulation on simq, 2 or more adds to it. jointMode /
// linMode 0: the joints (PTP) or the Cartesian pose (LIN) of pos are the
// command and the other description is derived; any other value: both must
// already agree. Results: 0 queued; -1 the queue refused; -2 inverse
// kinematics failed, singular start or (PTP) a joint not strictly inside its
// limits; -3, -4, -5 a point that disagrees with its joints or a mismatch
// of work pieces or configurations (see each builder). Poses are taken by
// value; the caller's copies never change.

int jmcPtp(uint8_t simFlag, int jointMode, ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn,
           SPEED_ACC_SCALE ova, float blendValue, int curLine);
// -5: a wire-search point index beyond the touch-point table.
int jmcLin(uint8_t simFlag, int linMode, ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn,
           SPEED_ACC_SCALE ova, float blendR, uint8_t searchFlag, uint8_t shoulderConfig,
           uint8_t elbowConfig, uint8_t wristConfig, uint8_t turnMode, uint8_t *turnNumber,
           int curLine);
int jmcArc(uint8_t simFlag, ROBPOS pos_Middle, EXAXIS_POS exAxis_Middle, ROBPOS pos,
           EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, int curLine);
// Full circle through the start, point 1 and point 2; point 3 is not used.
int jmcCircle(ROBPOS pos_Middle1, EXAXIS_POS exAxis_Pos1, ROBPOS pos_Middle2, EXAXIS_POS exAxis_Pos2,
              ROBPOS pos_Middle3, EXAXIS_POS exAxis_Pos3, DYNAMIC dyn, SPEED_ACC_SCALE ova,
              int curLine);
int jmcSpiral(ROBPOS pos_Middle1, EXAXIS_POS exAxis_Pos1, ROBPOS pos_Middle2, EXAXIS_POS exAxis_Pos2,
              ROBPOS pos_Middle3, EXAXIS_POS exAxis_Pos3, DYNAMIC dyn, SPEED_ACC_SCALE ova,
              SPIRAL_PARA spiralPara, int curLine);

// Configuration word from the posture codes (3 or 4 each): 0/0/0 and any
// other combination the current one, 2/2/2 free (-1). Always 0.
int jmcShoulderElbowWristToConfig(uint8_t shoulderConfig, uint8_t elbowConfig, uint8_t wristConfig,
                                  int *config);
// The current configuration word and its three posture bits; outputs stay
// unchanged when the current word is not 0 to 7. Always 0.
int jmcGetRobotConfig_Siemens(uint8_t *config, uint8_t *shoulderConfig, uint8_t *elbowConfig,
                              uint8_t *wristConfig);
// An empty pass-through request; 0, or -1 when the queue refuses it.
int jmcRealPass(void);

#endif
