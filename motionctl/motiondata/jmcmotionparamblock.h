#ifndef MOTIONCTL_MOTIONDATA_JMCMOTIONPARAMBLOCK_H
#define MOTIONCTL_MOTIONDATA_JMCMOTIONPARAMBLOCK_H

// The motion blocks and the motion queues of the motion controller, with
// their start-up values and the queue operations. Any number of threads may
// append to a queue at once (the move built-ins run on every XML-RPC
// connection, the command lines and the programs): they take turns under the
// queue's append mutex. mrq's consumer, the 1 ms motion thread, takes no lock;
// simq's takes and clears come from the command threads and share its mutex.
// The block fields are single words written by setters and read by the
// motion thread.

#include "ecathal_types.h"
#include "motiondata_types.h"

extern MOTION_CONTROL_BLOCK mcb;
extern MOTION_PARAMETER_BLOCK mpb;
extern MOTION_QUEUE mrq;  // motion requests, drained by the motion thread
extern MOTION_QUEUE simq;  // requests that are only planned, never executed

// Motion request queue. Results: Init and Clear 1; Length 0..255; IsEmpty and
// IsFull 1 or 0; AddToTail and GetAtHead 0, or -1 when refused or empty.
// AddToTail from any thread; GetAtHead, Clear and HoldBack from the motion
// thread only.
int jmcMqInit(void);
int jmcMqClear(void);
int jmcMqLength(void);
int jmcMqIsEmpty(void);
int jmcMqIsFull(void);
int jmcMqAddToTail(const MOTION_REQUEST *mr);
// The same append, number(mr) run first under the append mutex once there is
// room: a move's number among the queue's moves follows the queue's order
// whichever client appends. mr is appended as number left it.
int jmcMqAddNumberedToTail(MOTION_REQUEST *mr, void (*number)(MOTION_REQUEST *mr));
// read(), run under the append mutex: what it reads of the moves' numbers
// has every numbered move in the queue.
int jmcMqUnderAppendMutex(int (*read)(void));
int jmcMqGetAtHead(MOTION_REQUEST *mr);
// Motion thread only: keeps one request to be taken by the next GetAtHead,
// before the ring's head. It counts in Length and IsEmpty and goes with
// Clear and Init. 0, or -1 when a request is already held.
int jmcMqHoldBack(const MOTION_REQUEST *mr);
// The held request, or null.
MOTION_REQUEST *jmcMqHeldRequest(void);

// Simulation queue, with the same results; ReadAtN copies the request n places
// after the head without removing it.
int jmcSimqInit(void);
int jmcSimqClear(void);
int jmcSimqLength(void);
int jmcSimqIsEmpty(void);
int jmcSimqIsFull(void);
int jmcSimqAddToTail(const MOTION_REQUEST *mr);
int jmcSimqGetAtHead(MOTION_REQUEST *mr);
int jmcSimqReadAtN(MOTION_REQUEST *mr, int n);

// Does nothing: builders start from an all-zero request instead. 0.
int jmcmrinit(MOTION_REQUEST *mr);

// Start-up values of the motion control block; 0.
int jmcmcbinit(MOTION_CONTROL_BLOCK *mcb);

// Loads the fixed parameters of vqr.config into the parameter block; 0 when
// every key was found, 1 on the first failure (also for a BOT_AXES_NO above
// 6 or a SAMPLE_TIME of 0 or less, which are not stored).
int jmcMpbConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);

// Loads user.config into the parameter block, the joint limits and the
// control block; 0 when every key was found and passed its test, else 1.
int jmcUserConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *mpb, JLC *jlc, MOTION_CONTROL_BLOCK *mcb);
// Payload mass limit (kg) of the family of a robot-type code: 1, or 0 for
// the codes whose payload mass is not checked (limit 0).
int jmcPayloadWeightLimit(int robotType, double *limit);
// Start-up load and reload of user.config; 0, or -1 after setting
// mcb->fileError. A reload is refused (-1) while the arm moves, because it
// resets the commanded pose to the actual one.
int jmcUserInit(MOTION_PARAMETER_BLOCK *mpb, JLC *jlc, MOTION_CONTROL_BLOCK *mcb);
// Check of the uploaded copy under /usr/local/etc/web/controller/: it is first
// loaded into scratch blocks; only a passing copy is taken into the live
// blocks (not while the arm moves). A failing copy changes no live value but
// mcb->fileError. 0, or -1.
int jmcUserCheck(MOTION_PARAMETER_BLOCK *mpb, JLC *jlc, MOTION_CONTROL_BLOCK *mcb);

// External-axis file exaxis.config: loader (0, or 1 at the first failure),
// start-up wrapper and check of the uploaded copy (0, or -1 with
// mcb->fileError set). A failing copy changes no live value.
int jmcExaxisConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcExaxisInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcExaxisCheck(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);

// DH corrections (dhpara.config), payload table (load.config) and speed
// limits (speed.config), with the same shape of loaders and wrappers.
int jmcDHParaConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcLoadConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcSpeedConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcDHParaInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcLoadInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcLoadCheck(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcSpeedInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcSpeedCheck(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);

// Start-up of the parameter block: loads vqr.config, then starts the block at
// the actual joints of the hardware image. A file that cannot be loaded sets
// mcb->fileError and leaves the rest of the block as it was. Always 0, so that
// start-up goes on.
int jmcmpbinit(HOW *how, MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);

// Start-up of the parameter block after its fixed parameters are loaded: the
// derived limits, the kinematic state of the start joints (degrees), the
// planner state and the frame tables. 0.
int jmcMpbInitAfterLoad(const double *startJoints, MOTION_PARAMETER_BLOCK *mpb,
                        MOTION_CONTROL_BLOCK *mcb);

#endif
