#ifndef FORCECTL_TORQUE_KXMCCOLLISION_H
#define FORCECTL_TORQUE_KXMCCOLLISION_H

// Collision supervision of the arm: its settings with the power and
// momentum limits, the 1 ms supervision of measured against model drive
// torque, the learned torque envelope with its standstill check, the custom
// joint and TCP detectors, and the state the timed collision reaction of
// hand guiding shares with them.

#include <stdint.h>

#include "jubomath.h"

// ---- settings ----
// Detection method (0 to 2) and threshold mode (0 or 1); 0, or -1.
int jmcSetCollisionMode(uint8_t mode, uint8_t thresholdMode);
// Six collision levels (0 to 100), permanent with configFlag 1; 0, or -1
// (the joints before a refused level keep their new level).
int jmcSetCollisionLevel(uint8_t type, float *level, uint8_t configFlag, int curLine);
// Back to the last permanent levels. 0.
int jmcCollisionLevelResume(void);
// Collision strategy (0 to 5) with the values of the guided retreat; 0, or -1.
int jmcSetCollisionPause(uint8_t pause, int safeTime, int safeDistance, int safeSpeed, int *safetyMargin);
// The collision state byte (1 after a collision reaction). 0.
int jmcGetCollisionState(uint8_t *collisionState);
// Standstill collision check on or off. 0.
int jmcSetStaticCollisionOnOff(uint8_t status);
// Power limit of the joint-torque streaming mode (W); 0, or -1.
int jmcSetPowerLimit(uint8_t status, double Power);
// Momentum and power limits enforced by the safety board; 0, or -1.
int jmcMomentumAndPowerOnOff(uint8_t enableFlag, float MomentumLimit, float PowerLimit);

// ---- supervision cycle ----
// One supervision step of the 1 ms motion cycle.
void kxmcCheckForCollisionError(void);
// Transient allowance of window cycle time for the six joints. 0.
int dynamicCurrentCollisionLimit(int time, double *limit);
// Appends one row (joint-side model torque, measured motor torque) to the
// diagnosis ring.
void collisionMessageSave(JNTS *gtorque, double *servor_current_feedback);
// Logs row i of the diagnosis ring (the kind by saveMsgPrintfCount).
void collisionMessagePrintf(int i);

// Diagnosis ring of the last 200 detection cycles: saveMsgCount rows are
// filled; row r (0 the oldest) stands at index (saveMsgHead + r) % 200.
enum { kCollisionRingRows = 200 };
extern double collisionJointTarpos[kCollisionRingRows][6];
extern double collisionJointTarvel[kCollisionRingRows][6];
extern double collisionJointTaracc[kCollisionRingRows][6];
extern double collisionJointTartor[kCollisionRingRows][6];
extern double collisionJointRealpos[kCollisionRingRows][6];
extern double collisionJointRealvel[kCollisionRingRows][6];
extern double collisionJointRealacc[kCollisionRingRows][6];
extern double collisionJointRealtor[kCollisionRingRows][6];
extern int saveMsgCount;
extern int saveMsgHead;
extern int saveMsgflag;
extern int saveMsgPrintfCount;
// Index of row r (0 the oldest) of the diagnosis ring.
int collisionMessageIndex(int r);

// Counts of the custom detectors, compared by the supervision.
extern float jointCollisionCount[6];
extern float tcpCollisionCount[6];

// The pending collision reaction of hand guiding: its length in cycles, the
// request to capture its start pose, and the deviations it pushes against.
extern int CollisionAfterTime;
extern uint8_t CollisionStartFlag;
extern double forceCollisionError[6];

// ---- torque-record envelope ----
// Start (1) or end (0) of a recorded or supervised section; 0, or -1.
int jmcTorqueRecordStartEnd(uint8_t status, uint8_t smooth, float *negativeValue, float *positiveValue,
                            int *collisionTime, int curLine);
// Forgets the recording. 0.
int jmcTorqueRecordReset(int curLine);
// Ends recording or supervision, keeping a completed recording. 0.
int kxmcResetTorqueRecordPara(void);
// The recorder step; 0, or -1 when the store is full.
int kxmcTorqueRecordProcess(void);
// The dynamic current estimate (per mille) of the collision model; advances
// the replay of the recording. 0.
int kxmcTorqueRecordCollision(int16_t *currentSet);
// Pushes J2's commanded current into its delay history; the delayed value
// in *history. 0.
int findHistoryCurrentSet(int16_t currentSet, int16_t *history);
// The collision model of the cycle: joint-side model torque (N*m) from the
// dynamic current estimate, the velocity feed-forward and, while friction
// feed-forward is off, the model friction; and the measured motor torque.
// Advances the replay like kxmcTorqueRecordCollision.
void kxmcCollisionModelTorque(double *gtorque, double *measured);
// The standstill collision check. 0.
int jmcCheckTorqueError(void);

// ---- custom detectors ----
// Flag 0 to 3 with six joint and six TCP thresholds; 0, or -1.
int kxmcSetCustomCollisionDetection(uint8_t flag, float *jointDetectionThreshold, float *tcpDetectionThreshold);
// One counting step on the deviations and measured torques; 0, or -1 at a
// singular pose.
int kxmcCustomCollisionDetectionMain(double *precent, double *servor_current_feedback);
// Geometric Jacobian at joint_post (radians) for paramDH (mm).
void velocityJacobOld(const float *paramDH, const float *joint_post, float JJ[6][6]);

#endif
