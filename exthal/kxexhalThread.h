#ifndef EXTHAL_KXEXHALTHREAD_H
#define EXTHAL_KXEXHALTHREAD_H

// Start-up and release of the external-device HAL: the mutex block, the
// queues and shared memory, and every thread of the library.

#include "exthal_types.h"

#define EXHAL_VERSION "V002.001--20241128"

void InitexHAL(void);
void exHALThreadCreate(void);
void exHALThreadJoin(void);
int InitMutex(void);
int unInstMutex(void);

THREAD_MUTEX *GetThreadMutrex(void);
THREAD_ID_COM *GetThreadidCom(void);
FILEINFO *GetFileInfo(void);

// Creators (0, or -1 when the thread could not be started) and releasers
// (always 0) of the library's threads, in start order.
int RcvCmdThreadCreate_UDP(void);
int RcvCmdThreadRelease_UDP(void);
int RcvCmdThreadCreate_TP(void);
int RcvCmdThreadRelease_TP(void);
int RcvCmdThreadCreate_Web(void);
int RcvCmdThreadRelease_Web(void);
int RpyCmdThreadCreate(void);
int RpyCmdThreadRelease(void);
int RcvFileThreadCreate_TP(void);
int RcvFileThreadRelease_TP(void);
int RcvFileThreadCreate_Web(void);
int RcvFileThreadRelease_Web(void);
int FbkStateThreadCreate_TP(void);
int FbkStateThreadRelease_TP(void);
int FbkOpenStateThreadCreate_TP(void);
int FbkOpenStateThreadRelease_TP(void);
int FbkRobotCommonStateThreadCreate_TP(void);
int FbkRobotCommonStateThreadRelease_TP(void);
int FbkRobotRealtimeStateThreadCreate_TP(void);
int FbkRobotRealtimeStateThreadRelease_TP(void);
int FbkRobotSpecialStateThreadCreate_TP(void);
int FbkRobotSpecialStateThreadRelease_TP(void);
int HBComThreadCreate_TP(void);
int HBComThreadRelease_TP(void);
int FbkStateThreadCreate_Web(void);
int FbkStateThreadRelease_Web(void);
int MsStateFrameThreadCreate_Web(void);
int MsStateFrameThreadRelease_Web(void);
int RcvRTDECmdThreadCreate(void);
int RcvRTDECmdThreadRelease(void);
int TorqueSysStateThreadCreate_Web(void);
int TorqueSysStateThreadRelease_Web(void);
int RcvCmdThreadCreate_Node(void);
int RcvCmdThreadRelease_Node(void);
int RcvFileThreadCreate_Node(void);
int RcvFileThreadRelease_Node(void);
int FbkStateThreadCreate_Node(void);
int FbkStateThreadRelease_Node(void);

// Joins the thread of an id slot unless it holds the not-started mark, and
// marks the slot not started again.
void exhalJoinSlot(pthread_t *slot);

#endif
