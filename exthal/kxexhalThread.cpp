// Spine of the external-device HAL: the process-wide mutex block, the
// thread-id and program-file records, start-up and release.

#include "exthal/kxexhalThread.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/kxexhalinterIPCthread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_app.h"
#include "exthal/shm_app.h"

// One block for the whole process, handed out by GetThreadMutrex as a pointer. Its members can be
// locked only after InitMutex has run.
THREAD_MUTEX g_Thread;
FILEINFO g_FileInfo;

namespace {

// memset sets every byte to 0xFF, so each id in the record reads as all ones. exhalJoinSlot
// compares with EXHAL_THREAD_NOT_STARTED, so that constant must have the same pattern for
// unstarted slots to be skipped.
THREAD_ID_COM NotStartedIds()
{
    THREAD_ID_COM ids;
    memset(&ids, 0xFF, sizeof ids);
    return ids;
}

// The UDP monitor and the 30004 receiver keep their own ids: the 30004 slot
// of the record is shared with the client link's data-exchange receiver,
// which joins the id it stored there itself.
pthread_t g_udpMonitorTid = EXHAL_THREAD_NOT_STARTED;
pthread_t g_rtdeCmdTid = EXHAL_THREAD_NOT_STARTED;

// Members in the order they are initialised and destroyed.
pthread_mutex_t *const kInitOrder[] = {
    &g_Thread.mutex_tp_cmdrcv,   &g_Thread.mutex_tp_fbkstate,   &g_Thread.mutex_tp_openfbkstate,
    &g_Thread.mutex_tp_commonstate, &g_Thread.mutex_tp_HBcom,  &g_Thread.mutex_web_cmdrcv,
    &g_Thread.mutex_web_fbkstate, &g_Thread.mutex_web_ctrlstate, &g_Thread.mutex_node_rcvcmd,
    &g_Thread.mutex_node_fbkstate, &g_Thread.mutexSendCmd,     &g_Thread.mutex_write_log,
    &g_Thread.mutexCmd_Inst,     &g_Thread.mutexCmd_Seq,        &g_Thread.mutexCmd_SeqInst,
    &g_Thread.mutexSendCTLState, &g_Thread.mutex_tp_cnde,
};
// The same 17 mutexes as kInitOrder, with only the last two swapped: mutex_tp_cnde goes before
// mutexSendCTLState. A new member must be added to both lists.
pthread_mutex_t *const kDestroyOrder[] = {
    &g_Thread.mutex_tp_cmdrcv,   &g_Thread.mutex_tp_fbkstate,   &g_Thread.mutex_tp_openfbkstate,
    &g_Thread.mutex_tp_commonstate, &g_Thread.mutex_tp_HBcom,  &g_Thread.mutex_web_cmdrcv,
    &g_Thread.mutex_web_fbkstate, &g_Thread.mutex_web_ctrlstate, &g_Thread.mutex_node_rcvcmd,
    &g_Thread.mutex_node_fbkstate, &g_Thread.mutexSendCmd,     &g_Thread.mutex_write_log,
    &g_Thread.mutexCmd_Inst,     &g_Thread.mutexCmd_Seq,        &g_Thread.mutexCmd_SeqInst,
    &g_Thread.mutex_tp_cnde,     &g_Thread.mutexSendCTLState,
};
// These eight use one list for both directions. They are initialised after condSendCTLState and
// also destroyed after it.
pthread_mutex_t *const kAreaMutexes[] = {
    &g_Thread.mutex_cycledata_8061_8081, &g_Thread.mutex_cycledata_8063,  &g_Thread.mutex_cycledata_8083,
    &g_Thread.mutex_cycledata_10000,     &g_Thread.mutex_cycledata_20001, &g_Thread.mutex_cycledata_20002,
    &g_Thread.mutex_cycledata_20004,     &g_Thread.mutex_udp_20007,
};

// An ordinary thread pinned to one CPU, its id into *slot.
int StartThread(pthread_t *slot, const char *name, int cpu, void *(*body)(void *), const char *failLog,
                uint32_t failLevel, const char *started)
{
    // On failure the slot is set back to the marker, so a later exhalJoinSlot does not try to join
    // a thread that never ran.
    if (SysThreadCreate(slot, name, cpu, 0, 0, body, nullptr) != 0) {
        *slot = EXHAL_THREAD_NOT_STARTED;
        Write_Log(failLevel, "%s", failLog);
        return -1;
    }
    if (started != nullptr) printf("%s\n", started);
    return 0;
}

// CPU for the client receivers and the reply router; the UDP monitor passes -1 in its place.
const int kClientCpu = 1;

}  // namespace

// Filled with markers at program start, so a release that runs before its thread was ever created
// finds nothing to join.
THREAD_ID_COM thread_id_com = NotStartedIds();

// Waits until the thread has ended, so the caller must first ask it to stop or this can block for
// good. Resetting the slot makes a second call do nothing, which matters because joining the same
// thread twice is undefined.
void exhalJoinSlot(pthread_t *slot)
{
    if (*slot == EXHAL_THREAD_NOT_STARTED) return;
    pthread_join(*slot, nullptr);
    *slot = EXHAL_THREAD_NOT_STARTED;
}

// Returns -1 at the first member that fails and does not go on to the rest; 0 means the condition
// variable and the mutexes of both lists are ready.
int InitMutex(void)
{
    for (pthread_mutex_t *m : kInitOrder)
        if (pthread_mutex_init(m, nullptr) != 0) return -1;
    if (pthread_cond_init(&g_Thread.condSendCTLState, nullptr) != 0) return -1;
    for (pthread_mutex_t *m : kAreaMutexes)
        if (pthread_mutex_init(m, nullptr) != 0) return -1;
    return 0;
}

// Call it only when no thread still holds or waits on a member, so after exHALThreadJoin:
// destroying a locked mutex or a condition variable in use is undefined.
int unInstMutex(void)
{
    for (pthread_mutex_t *m : kDestroyOrder)
        if (pthread_mutex_destroy(m) != 0) return -1;
    if (pthread_cond_destroy(&g_Thread.condSendCTLState) != 0) return -1;
    for (pthread_mutex_t *m : kAreaMutexes)
        if (pthread_mutex_destroy(m) != 0) return -1;
    return 0;
}

THREAD_MUTEX *GetThreadMutrex(void) { return &g_Thread; }
THREAD_ID_COM *GetThreadidCom(void) { return &thread_id_com; }
FILEINFO *GetFileInfo(void) { return &g_FileInfo; }

void InitexHAL(void)
{
    int ret = InitMutex();
    printf("InitMutex, ret = %d\n", ret);
    // The queues must be set up before the drains below, and all of this must come before
    // exHALThreadCreate, whose reply router waits on a queue.
    exHAL_msgqueue_init();
    // Commands and replies left from before a restart belong to clients that
    // are gone: neither may run or be sent now.
    msg_queue_drain(to_task_msg_id);
    msg_queue_drain(from_task_msg_id);
    shm_init();
}

// ---- rows of the start table ----

int RcvCmdThreadCreate_UDP(void)
{
    // The monitor starts first; if that fails, the receiver is not started. If only the receiver
    // fails, the monitor keeps running until RcvCmdThreadRelease_UDP joins it.
    if (SysThreadCreate(&g_udpMonitorTid, "udp_monitor", -1, 0, 0, udp_connection_monitor, nullptr) != 0) {
        g_udpMonitorTid = EXHAL_THREAD_NOT_STARTED;
        Write_Log(LOG_FATAL, "failed to create udp_connection_monitor");
        return -1;
    }
    return StartThread(&thread_id_com.tid_rcvcmd_UDP, "RcvCmd_UDP", kClientCpu, RcvCmdThread_UDP,
                       "failed to create RcvCmdThread_UDP", LOG_FATAL, "UDP cmd rcv thread start");
}

int RcvCmdThreadRelease_UDP(void)
{
    exhalUdpRequestStop();
    exhalJoinSlot(&thread_id_com.tid_rcvcmd_UDP);
    exhalJoinSlot(&g_udpMonitorTid);
    // Closed only after both joins, so neither thread can still be using the descriptor when its
    // number becomes free for reuse.
    exhalUdpCloseSocket();
    return 0;
}

int RcvCmdThreadCreate_TP(void)
{
    return StartThread(&thread_id_com.tid_rcvcmd_tp, "RcvCmd_TP", kClientCpu, RcvCmdThread_TP,
                       "failed to create RcvCmdThread_TP", LOG_FATAL, "cmd rcv thread start");
}

int RcvCmdThreadRelease_TP(void)
{
    // The TCP receivers share this pattern: request the stop, then join. The other way round, the
    // join would wait for a thread nobody has told to end.
    exhalTcpServerRequestStop(&g_TP_CmdSocketInfo);
    exhalJoinSlot(&thread_id_com.tid_rcvcmd_tp);
    return 0;
}

int RcvCmdThreadCreate_Web(void)
{
    return StartThread(&thread_id_com.tid_rcvcmd_web, "RcvCmd_Web", kClientCpu, RcvCmdThread_Web,
                       "failed to create RcvCmdThread_Web", LOG_FATAL, nullptr);
}

int RcvCmdThreadRelease_Web(void)
{
    exhalTcpServerRequestStop(&g_Web_CmdSocketInfo);
    exhalJoinSlot(&thread_id_com.tid_rcvcmd_web);
    return 0;
}

int RpyCmdThreadCreate(void)
{
    return StartThread(&thread_id_com.tid_rpycmd, "RpyCmd", kClientCpu, RpyCmdThread,
                       "failed to create RpyCmdThread", LOG_FATAL, "cmd reply thread start");
}

// Makes no stop request as the receivers do: the thread is cancelled, then joined. The guard is
// needed because pthread_cancel must not be given the not-started marker.
int RpyCmdThreadRelease(void)
{
    // The router only waits on queue 3002; it can be cancelled only there.
    if (thread_id_com.tid_rpycmd != EXHAL_THREAD_NOT_STARTED) pthread_cancel(thread_id_com.tid_rpycmd);
    exhalJoinSlot(&thread_id_com.tid_rpycmd);
    return 0;
}

int RcvFileThreadCreate_TP(void)
{
    return StartThread(&thread_id_com.tid_rcvfile_tp, "RcvFile_TP", kClientCpu, RcvFileThread_TP,
                       "failed to create RcvFileThread_TP", LOG_FATAL, nullptr);
}

int RcvFileThreadRelease_TP(void)
{
    exhalTcpServerRequestStop(&g_TP_FileSocketInfo);
    exhalJoinSlot(&thread_id_com.tid_rcvfile_tp);
    return 0;
}

int RcvFileThreadCreate_Web(void)
{
    return StartThread(&thread_id_com.tid_web_filerev, "RcvFile_Web", kClientCpu, RcvFileThread_Web,
                       "failed to create RcvFileThread_Web", LOG_FATAL, nullptr);
}

int RcvFileThreadRelease_Web(void)
{
    exhalTcpServerRequestStop(&g_Web_FileSocketInfo);
    exhalJoinSlot(&thread_id_com.tid_web_filerev);
    return 0;
}

int RcvRTDECmdThreadCreate(void)
{
    if (SysThreadCreate(&g_rtdeCmdTid, "RcvRTDECmd", kClientCpu, 0, 0, RcvRTDECmdProc, nullptr) != 0) {
        g_rtdeCmdTid = EXHAL_THREAD_NOT_STARTED;
        printf("create RcvRTDECmdProc thread error\n");
        return -1;
    }
    // A copy for readers of the shared record. The join uses g_rtdeCmdTid, so it stays correct
    // even when the data-exchange receiver overwrites this slot.
    thread_id_com.tid_tp_cnde = g_rtdeCmdTid;
    return 0;
}

int RcvRTDECmdThreadRelease(void)
{
    exhalTcpServerRequestStop(&g_TP_RTDESocketInfo);
    exhalJoinSlot(&g_rtdeCmdTid);
    return 0;
}

int RcvCmdThreadCreate_Node(void)
{
    return StartThread(&thread_id_com.tid_rcvcmd_node, "RcvCmd_Node", kClientCpu, RcvCmdThread_Node,
                       "failed to create RcvCmdThread_Node", LOG_FATAL, nullptr);
}

int RcvCmdThreadRelease_Node(void)
{
    exhalTcpServerRequestStop(&g_Node_CmdSocketInfo);
    exhalJoinSlot(&thread_id_com.tid_rcvcmd_node);
    return 0;
}

int RcvFileThreadCreate_Node(void)
{
    return StartThread(&thread_id_com.tid_rcvfile_node, "RcvFile_Node", kClientCpu, RcvFileThread_Node,
                       "failed to create RcvFileThread_Node", LOG_FATAL, nullptr);
}

int RcvFileThreadRelease_Node(void)
{
    exhalTcpServerRequestStop(&g_Node_FileSocketInfo);
    exhalJoinSlot(&thread_id_com.tid_rcvfile_node);
    return 0;
}

// Return values are dropped, so one failed row does not keep the later ones from starting. For the
// rows defined above, a failed create leaves the marker in its slot and the matching release skips
// the join.
void exHALThreadCreate(void)
{
    exhalServersArm();
    RcvCmdThreadCreate_UDP();
    RcvCmdThreadCreate_TP();
    RcvCmdThreadCreate_Web();
    RpyCmdThreadCreate();
    RcvFileThreadCreate_TP();
    RcvFileThreadCreate_Web();
    FbkStateThreadCreate_TP();
    FbkOpenStateThreadCreate_TP();
    FbkRobotCommonStateThreadCreate_TP();
    FbkRobotRealtimeStateThreadCreate_TP();
    FbkRobotSpecialStateThreadCreate_TP();
    HBComThreadCreate_TP();
    FbkStateThreadCreate_Web();
    MsStateFrameThreadCreate_Web();
    RcvRTDECmdThreadCreate();
    TorqueSysStateThreadCreate_Web();
    RcvCmdThreadCreate_Node();
    RcvFileThreadCreate_Node();
    FbkStateThreadCreate_Node();
    interIPC_thread_create();
    exDeviceIPC_thread_create();
    RT_BUFP_TREAD_CREATE();
    // Printed whatever the rows returned; a thread that failed to start shows up in its own
    // message instead.
    printf("exHAL init ok, version: %s\n", EXHAL_VERSION);
}

// Not the reverse of the start order. Each release defined above returns only once its thread has
// ended, so a thread that is slow to stop holds up everything after it.
void exHALThreadJoin(void)
{
    RcvCmdThreadRelease_UDP();
    RcvCmdThreadRelease_TP();
    RpyCmdThreadRelease();
    FbkStateThreadRelease_TP();
    FbkOpenStateThreadRelease_TP();
    FbkRobotCommonStateThreadRelease_TP();
    FbkRobotRealtimeStateThreadRelease_TP();
    FbkRobotSpecialStateThreadRelease_TP();
    HBComThreadRelease_TP();
    RcvCmdThreadRelease_Web();
    RcvFileThreadRelease_Web();
    FbkStateThreadRelease_Web();
    MsStateFrameThreadRelease_Web();
    RcvRTDECmdThreadRelease();
    TorqueSysStateThreadRelease_Web();
    RcvCmdThreadRelease_Node();
    RcvFileThreadRelease_Node();
    FbkStateThreadRelease_Node();
    interIPC_thread_join();
    exDeviceIPC_thread_join();
    RT_BUFP_TREAD_JOIN();
    // The teach-pendant file receiver is not in the release order, but
    // nothing of the library may be left running: it is stopped last.
    RcvFileThreadRelease_TP();
}
