// Start-up and release of the client link, command reception and routing,
// and the reply ring with its sender.

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "basetools/myqueue_command.h"
#include "basetools/publicfunc.h"
#include "basetools/ringbuffer.h"
#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_app.h"
#include "exthal/shm_app.h"

STATE_THREAD_ID state_thread_id = {
    EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED,
    EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED,
    EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED,
    EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED,
    EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED,
    EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED, EXHAL_THREAD_NOT_STARTED,
    EXHAL_THREAD_NOT_STARTED};
int cmdRcvMsgID = -1;
int cmdRpyMsgID = -1;
int stateFbkShmID = -1;
char *stateFbkShmPtr = nullptr;
ring_buffer_t g_send_ring_buffer;

// Frame thread and XML-RPC server of the other modules.

namespace {

std::atomic<bool> g_rcvStop{false};
std::atomic<bool> g_rpyStop{false};

// Producers of replies are many threads; the reply thread removes. One lock
// of the ring's own, never mutexSendCmd, which callers may already hold.
std::mutex g_ringMutex;
// Answers to the command lines a stop removed from their queues, under
// g_ringMutex: a list of its own beside the ring, whose size would drop some
// of them when a stop removes many. Those of a client that has gone leave it
// (ForgetChannelAnswers).
LiQueue_Command g_removedAnswers;

constexpr int kWorkBufferSize = 6144;
constexpr int kHeartbeatRequestSize = 104;
// One queue message carries at most this many characters of frame text.
constexpr size_t kReplyFrameMax = MSG_BODY_SIZE - 1;

long KernelTid() { return (long)syscall(SYS_gettid); }

bool InRange(int id, int low, int high) { return id >= low && id <= high; }

void Append(LiQueue_Command *queue, pthread_mutex_t *mutex, const COMMAND_INTERACTION &cmd)
{
    pthread_mutex_lock(mutex);
    enQueue_Command(queue, cmd);
    pthread_mutex_unlock(mutex);
}

void RouteCommand(const COMMAND_INTERACTION &cmd)
{
    THREAD_MUTEX *mutexes = GetThreadMutrex();
    int id = cmd.nType;
    switch (id) {
    case 216: case 233: case 234: case 235: case 240: case 241: case 242: case 301: case 312:
        Append(&g_Qinstcmd, &mutexes->mutexCmd_Inst, cmd);
        return;
    case 209: case 211: case 668: case 983:
        Append(&g_Qseqinstcmd, &mutexes->mutexCmd_SeqInst, cmd);
        return;
    default:
        break;
    }
    if (InRange(id, 101, 199)) {
        Append(&g_Qinstcmd, &mutexes->mutexCmd_Inst, cmd);
    } else if (InRange(id, 201, 1500)) {
        Append(&g_Qseqcmd, &mutexes->mutexCmd_Seq, cmd);
    }
    // Ids 100 and below, 200 and above 1500 are dropped without a reply.
}

void Reject(const char *why)
{
    fprintf(stderr, "%s%s\n", why, strerror(errno));
}

void FreePieces(char **pieces, int count)
{
    for (int i = 0; i < count; ++i) free(pieces[i]);
    free(pieces);
}

// Answers a frame that failed its checks with the bare text on its channel.
void SendFormatError(int channel)
{
    Write_Log(LOG_WARN, "rcv cmd error:%s", "cmd format is invalid");
    msg_send(CMD_FORMAT_INVALID_TEXT, (int)strlen(CMD_FORMAT_INVALID_TEXT), RpyMsgQueueId(), channel);
    printf("rpy cmd is %s  \n", CMD_FORMAT_INVALID_TEXT);
}

// Builds the reply frame of rec into frame; an answer too long for one queue
// message is shortened so that the frame stays whole and its length field
// tells the shortened length.
void BuildReplyFrame(const COMMAND_INTERACTION &rec, char *frame)
{
    MakeData_Command(&rec, frame);
    size_t total = strlen(frame);
    if (total <= kReplyFrameMax) return;
    static COMMAND_INTERACTION cut;  // reply thread only
    cut = rec;
    size_t text = strnlen(cut.msgcontent, sizeof cut.msgcontent - 1);
    while (total > kReplyFrameMax && text > 0) {
        size_t excess = total - kReplyFrameMax;
        text = excess < text ? text - excess : 0;
        cut.msgcontent[text] = '\0';
        MakeData_Command(&cut, frame);
        total = strlen(frame);
    }
}

int StartThread(pthread_t *slot, const char *name, void *(*body)(void *), const char *failure,
                int level)
{
    if (SysThreadCreate(slot, name, 1, 0, 0, body, nullptr) != 0) {
        *slot = EXHAL_THREAD_NOT_STARTED;
        Write_Log(level, "%s", failure);
        return -1;
    }
    return 0;
}

int JoinThread(pthread_t *slot)
{
    exhalJoinSlot(slot);
    return 0;
}

}  // namespace

int RpyMsgQueueId(void)
{
    // The reply thread and the interpreter threads ask for it; each finds the
    // same queue.
    int id = SharedLoad(cmdRpyMsgID);
    if (id < 0) {
        id = msg_queue_get(FROM_TASK_MSG_ID);
        SharedStore(cmdRpyMsgID, id);
    }
    return id;
}

uint8_t ParseData_Command(const char *buff, int nlen, int cmdsrc)
{
    if (buff == nullptr || nlen <= 26) {
        Reject("frame len is invalid\n");
        return 0;
    }
    if (strncmp(buff, "/f/b", 4) != 0) {
        Reject("frame head is parsed error\n");
        return 0;
    }
    if (strncmp(buff + nlen - 4, "/b/f", 4) != 0) {
        Reject("frame end is parsed error\n");
        return 0;
    }
    char **pieces = nullptr;
    int count = 0;
    const char *separator[] = {"III"};
    if (strsplit(&pieces, &count, buff, separator, 1, 1, 0) != 0) {
        Reject("strsplit error!\n");
        return 0;
    }
    if (count != 6) {
        Reject("nstr is error!\n");
        FreePieces(pieces, count);
        return 0;
    }
    int contentLen = (int)strlen(pieces[4]);
    if (atoi(pieces[3]) != contentLen) {
        Reject("frame content size is error!\n");
        FreePieces(pieces, count);
        return 0;
    }
    static COMMAND_INTERACTION cmd;  // receive thread only; too large for its stack
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = cmdsrc;
    cmd.nType = atoi(pieces[2]);
    snprintf(cmd.msghead, sizeof cmd.msghead, "%s", pieces[1]);
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", pieces[4]);
    cmd.nMsglen = contentLen;
    cmd.Lua_line = 0;
    cmd.nState = -1;
    FreePieces(pieces, count);
    RouteCommand(cmd);
    return 1;
}

void RcvCmdHandleMessage(const msg_data *msg)
{
    // The type names the channel and, for a command port, the client's
    // connection: the commands keep it as their source, so each answer goes
    // back to the connection its line came on.
    const long source = msg->msg_type;
    const int channel = (int)exhalTypeChannel(source);
    if (channel == HB10000_MSG_TYPE) {
        // The heartbeat server tells how many bytes it read; a count beyond
        // the request's size is taken as the size.
        char reply[256] = {0};
        int len = msg->msg_len > kHeartbeatRequestSize ? kHeartbeatRequestSize : (int)msg->msg_len;
        HBDataProcess(msg->msg, len, reply);
        return;
    }
    size_t bodyLen = strnlen(msg->msg, sizeof msg->msg);
    static char work[kWorkBufferSize];  // receive thread only
    memset(work, 0, sizeof work);
    memcpy(work, msg->msg, bodyLen);
    Write_Log(LOG_DEBUG, "rcv cmd is %s", work);
    printf("rcv cmd is %s\n", work);
    if (bodyLen == 0) {
        Write_Log(LOG_WARN, "rcv cmd error:%s", strerror(errno));
        return;
    }
    char **frames = nullptr;
    int count = 0;
    ParseStickData(work, (int)bodyLen, &frames, &count);
    bool fileChannel = channel == TASK_MSG_TYPE_file_8082 || channel == TASK_MSG_TYPE_file_8062 ||
                       channel == TASK_MSG_TYPE_file_8067;
    for (int i = 0; i < count; ++i) {
        int len = (int)strlen(frames[i]);
        if (fileChannel) {
            ParseFile_Command(frames[i], len, channel);
        } else if (ParseData_Command(frames[i], len, (int)source) == 0) {
            SendFormatError((int)source);
        }
        free(frames[i]);
    }
    free(frames);
}

void *RcvCmdThread(void *)
{
    Write_Log(LOG_INFO, "RcvCmdThread is %d", (int)KernelTid());
    if (cmdRcvMsgID < 0) cmdRcvMsgID = msg_queue_get(TO_TASK_MSG_ID);
    // Cancelled by its releaser, and only while it waits on the queue, so a
    // line is taken the moment it arrives and the exit is still prompt.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    static msg_data msg;  // one receive thread
    while (!g_rcvStop.load()) {
        memset(&msg, 0, sizeof msg);
        if (msg_queue_recv(cmdRcvMsgID, &msg, 0) != 0) {
            // A removed or unreadable queue: pause so the failure cannot spin.
            usleep(1000);
            continue;
        }
        RcvCmdHandleMessage(&msg);
        usleep(10);
    }
    return nullptr;
}

void send_reply_cmd(const COMMAND_INTERACTION *reply)
{
    // A request the controller raised itself has no client to answer.
    if (reply == nullptr || reply->CmdSrc == CMD_SRC_INTERNAL) return;
    std::lock_guard<std::mutex> lock(g_ringMutex);
    ring_buffer_queue(&g_send_ring_buffer, *reply);
}

int take_reply_cmd(COMMAND_INTERACTION *reply)
{
    std::lock_guard<std::mutex> lock(g_ringMutex);
    if (ring_buffer_dequeue(&g_send_ring_buffer, reply)) return 1;
    return getNumQueue_Command(&g_removedAnswers) > 0 && outQueue_Command(&g_removedAnswers, reply) == 1 ? 1 : 0;
}

namespace {

// What a stop leaves of a removed immediate command: the arm standing is
// what a stop, a pause or a jog stop asks, so the stop that removes one has
// done it ("1"); a resume, a start or anything else did not happen ("0").
bool DoneByTheStop(int type)
{
    switch (type) {
    case 102: case 103:                                         // stop, pause
    case 216: case 233: case 234: case 235: case 240: case 241: case 242:  // joint and jog stops
        return true;
    default:
        return false;
    }
}

// Frees the nodes of a list that `gone` picks (with `channel`), keeping the
// order of the others; returns how many went.
int FreePicked(LiQueue_Command *list, bool (*gone)(const COMMAND_INTERACTION &, long), long channel)
{
    LiQueue_Command kept;
    initQueue_Command(&kept);
    int freed = 0;
    for (QNode_Command *n = list->front; n != nullptr;) {
        QNode_Command *next = n->next;
        n->next = nullptr;
        if (gone(n->data, channel)) {
            free(n);
            ++freed;
        } else {
            LiQueue_Command one = {n, n};
            moveQueue_Command(&kept, &one);
        }
        n = next;
    }
    *list = kept;
    return freed;
}

bool OfChannel(const COMMAND_INTERACTION &cmd, long channel) { return exhalTypeChannel(cmd.CmdSrc) == channel; }

bool Internal(const COMMAND_INTERACTION &cmd, long) { return cmd.CmdSrc == CMD_SRC_INTERNAL; }

// The removed records become their answers where they lie and join the
// answer list as they are: no copy, no allocation in the stop. Instant
// records (instant true) are answered by what the stop leaves of them; the
// controller's own requests among them answer nobody and go.
std::atomic<uint32_t> g_sequentialDrops{0};

void DropAnswering(LiQueue_Command *queue, pthread_mutex_t *mutex, const char *text, bool instant,
                   std::atomic<uint32_t> *drops)
{
    LiQueue_Command removed;
    initQueue_Command(&removed);
    pthread_mutex_lock(mutex);
    moveQueue_Command(&removed, queue);
    if (drops != nullptr) drops->fetch_add(1);
    pthread_mutex_unlock(mutex);
    const int internal = FreePicked(&removed, Internal, 0);
    if (internal > 0) Write_Log(LOG_INFO, "stop: %d queued requests of the controller's own removed", internal);
    if (removed.front == nullptr) return;
    int count = 0, served = 0;
    for (QNode_Command *n = removed.front; n != nullptr; n = n->next, ++count) {
        const bool isServed = instant && DoneByTheStop(n->data.nType);
        served += isServed ? 1 : 0;
        memset(n->data.msgcontent, 0, sizeof n->data.msgcontent);
        snprintf(n->data.msgcontent, sizeof n->data.msgcontent, "%s", isServed ? "1" : text);
    }
    if (served == 0)
        Write_Log(LOG_INFO, "stop: %d queued commands removed, each answered %s", count, text);
    else
        Write_Log(LOG_INFO, "stop: %d queued commands removed, %d of them done by this stop and answered 1, the "
                  "others %s", count, served, text);
    std::lock_guard<std::mutex> lock(g_ringMutex);
    moveQueue_Command(&g_removedAnswers, &removed);
}

}  // namespace

void ForgetChannelAnswers(long channel)
{
    LiQueue_Command kept;
    {
        std::lock_guard<std::mutex> lock(g_ringMutex);
        kept = g_removedAnswers;
        initQueue_Command(&g_removedAnswers);
    }
    // Walked and freed outside the lock: the ring's producers do not wait.
    const int forgotten = FreePicked(&kept, OfChannel, channel);
    if (forgotten > 0)
        Write_Log(LOG_INFO, "channel %ld: its client changed, %d answers to its removed lines dropped", channel,
                  forgotten);
    // Answers that a stop added meanwhile come after those kept.
    std::lock_guard<std::mutex> lock(g_ringMutex);
    moveQueue_Command(&kept, &g_removedAnswers);
    g_removedAnswers = kept;
}

void DropInstantCommands(void)
{
    DropAnswering(&g_Qinstcmd, &GetThreadMutrex()->mutexCmd_Inst, "0", true, nullptr);
}

void DropSequentialCommands(void)
{
    char text[16];
    snprintf(text, sizeof text, "%d,0", luaCode(LUA_E_CMD_FAILURE));
    DropAnswering(&g_Qseqcmd, &GetThreadMutrex()->mutexCmd_Seq, text, false, &g_sequentialDrops);
}

uint32_t SequentialDropCount(void) { return g_sequentialDrops.load(); }

void DropQueuedCommands(void)
{
    DropInstantCommands();
    DropSequentialCommands();
}

int ReplyCmdPass(void)
{
    static COMMAND_INTERACTION rec;  // reply thread only
    static char frame[FRAME_TEXT_SIZE];
    static msg_data cmdRpyMsg;
    memset(&rec, 0, sizeof rec);
    if (!take_reply_cmd(&rec)) return 0;
    memset(frame, 0, sizeof frame);
    BuildReplyFrame(rec, frame);
    memset(&cmdRpyMsg, 0, sizeof cmdRpyMsg);
    memcpy(cmdRpyMsg.msg, frame, strnlen(frame, kReplyFrameMax));
    cmdRpyMsg.msg_type = rec.CmdSrc;
    msg_queue_send(RpyMsgQueueId(), &cmdRpyMsg);
    Write_Log(LOG_DEBUG, "rpy cmd is %s", cmdRpyMsg.msg);
    printf("rpy cmd is %s  \n", cmdRpyMsg.msg);
    return 1;
}

void *ReplyCmdThread(void *)
{
    Write_Log(LOG_INFO, "RpyCmdThread is %d", (int)KernelTid());
    SharedStore(cmdRpyMsgID, msg_queue_get(FROM_TASK_MSG_ID));
    while (!g_rpyStop.load()) {
        ReplyCmdPass();
        usleep(1000);
    }
    return nullptr;
}

// Heartbeat traffic is handled by the receive thread.
void *HBComThread(void *) { return nullptr; }

int CmdQueueInit(void)
{
    initQueue_Command(&g_Qinstcmd);
    initQueue_Command(&g_Qseqcmd);
    initQueue_Command(&g_Qseqinstcmd);
    initQueue_Command(&g_Qsendcmd);
    {
        std::lock_guard<std::mutex> lock(g_ringMutex);
        ring_buffer_init(&g_send_ring_buffer);
        clearQueue_Command(&g_removedAnswers);
    }
    stateFbkShmID = shm_create(TASK_SHM_ID);
    stateFbkShmPtr = stateFbkShmID >= 0 ? shm_addr_get(stateFbkShmID) : nullptr;
    return 0;
}

void ClearQueue(void)
{
    // Each queue under the mutex its producers append under: the receive
    // thread still routes lines while the controller ends.
    THREAD_MUTEX *mutexes = GetThreadMutrex();
    const struct {
        LiQueue_Command *queue;
        pthread_mutex_t *mutex;
    } queues[] = {{&g_Qinstcmd, &mutexes->mutexCmd_Inst},
                  {&g_Qseqcmd, &mutexes->mutexCmd_Seq},
                  {&g_Qseqinstcmd, &mutexes->mutexCmd_SeqInst},
                  {&g_Qsendcmd, &mutexes->mutexSendCmd}};
    for (const auto &q : queues) {
        pthread_mutex_lock(q.mutex);
        clearQueue_Command(q.queue);
        pthread_mutex_unlock(q.mutex);
    }
    std::lock_guard<std::mutex> lock(g_ringMutex);
    clearQueue_Command(&g_removedAnswers);
}

int RcvMsgCmdThreadCreate(void)
{
    g_rcvStop = false;
    return StartThread(&state_thread_id.tid_rcvcmd_tp, "RcvCmdThread", RcvCmdThread,
                       "failed to create RcvCmdThread", LOG_FATAL);
}

int RcvMsgCmdThreadRelease(void)
{
    g_rcvStop = true;
    if (state_thread_id.tid_rcvcmd_tp != EXHAL_THREAD_NOT_STARTED) pthread_cancel(state_thread_id.tid_rcvcmd_tp);
    return JoinThread(&state_thread_id.tid_rcvcmd_tp);
}

int RpyMsgCmdThreadCreate(void)
{
    g_rpyStop = false;
    return StartThread(&state_thread_id.tid_rpycmd, "RpyCmdThread", ReplyCmdThread,
                       "failed to create RpyCmdThread", LOG_FATAL);
}

int RpyMsgCmdThreadRelease(void)
{
    g_rpyStop = true;
    return JoinThread(&state_thread_id.tid_rpycmd);
}

int ShmFbkStateThreadCreate(void)
{
    jcmStateWritersRun();
    return StartThread(&state_thread_id.tid_tp_statesend, "FbkStateThread", FbkStateThread,
                       "failed to create FbkStateThread", LOG_FATAL);
}
int ShmFbkOpenStateThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_tp_openstatesend, "FbkOpenState", FbkOpenStateThread,
                       "failed to create FbkOpenStateThread_TP", LOG_FATAL);
}
int ShmFbkCommonStateThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_tp_commonstate, "FbkCommonState",
                       FbkRobotCommonStateThread, "failed to create FbkRobotCommonStateThread_TP",
                       LOG_FATAL);
}
int ShmFbkRobotRealtimeStateThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_tp_realtimestate, "FbkRealtimeState",
                       FbkRobotRealtimeStateThread,
                       "failed to create FbkRobotRealtimeStateThread_TP", LOG_FATAL);
}
int ShmFbkSpecialStateThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_tp_specialstate, "FbkSpecialState",
                       FbkRobotSpecialStateThread,
                       "failed to create FbkRobotSpecialStateThread_TP", LOG_FATAL);
}
int HBComThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_tp_hbcom, "HBComThread", HBComThread,
                       "failed to create HBComThread_TP", LOG_FATAL);
}
int ShmFbkMsStateFrameThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_web_ctrlstateFrame, "MsStateFrame", MsStateFrameThread,
                       "failed to create MsStateFrameThread", LOG_FATAL);
}
int XmlrpcRMServerThreadCreate(void)
{
    return StartThread(&state_thread_id.tid_xmlrpc_server_rm, "XmlrpcRMServer",
                       XmlrpcRMServerThread, "failed to create XmlrpcRMServerThread", LOG_ERR);
}

int ShmFbkStateThreadRelease(void)
{
    // One stop request ends all five writers at their next wake-up.
    jcmStateWritersStop();
    return JoinThread(&state_thread_id.tid_tp_statesend);
}
int ShmFbkOpenStateThreadRelease(void) { return JoinThread(&state_thread_id.tid_tp_openstatesend); }
int ShmFbkCommonFbkStateThreadRelease(void) { return JoinThread(&state_thread_id.tid_tp_commonstate); }
int ShmFbkRealtimeFbkStateThreadRelease(void) { return JoinThread(&state_thread_id.tid_tp_realtimestate); }
int ShmFbkSpecialFbkStateThreadRelease(void) { return JoinThread(&state_thread_id.tid_tp_specialstate); }
int HBComThreadRelease(void) { return JoinThread(&state_thread_id.tid_tp_hbcom); }
int ShmMsStateFrameThreadRelease(void)
{
    MsStateFrameThreadSetStop(1);
    JoinThread(&state_thread_id.tid_web_ctrlstateFrame);
    MsStateFrameThreadSetStop(0);
    return 0;
}
int XmlrpcRMServerThreadRelease(void)
{
    XmlrpcRMServerTerminate();  // the server would otherwise serve forever
    JoinThread(&state_thread_id.tid_xmlrpc_server_rm);
    XmlrpcRMServerTerminateDone();
    return 0;
}

int jtcRobotComInit(void)
{
    exhalSetConnectionHook(ForgetChannelAnswers);
    InitexHAL();
    exHALThreadCreate();
    CmdQueueInit();
    RcvMsgCmdThreadCreate();
    RpyMsgCmdThreadCreate();
    ShmFbkStateThreadCreate();
    ShmFbkOpenStateThreadCreate();
    ShmFbkCommonStateThreadCreate();
    ShmFbkRobotRealtimeStateThreadCreate();
    ShmFbkSpecialStateThreadCreate();
    HBComThreadCreate();
    ShmFbkMsStateFrameThreadCreate();
    XmlrpcRMServerThreadCreate();
    RcvCNDECmdThreadCreate();
    return 0;
}

void jtcRobotComJoinEnded(void)
{
    HBComThreadRelease();
    ShmMsStateFrameThreadRelease();
}

int jtcRobotComRelease(void)
{
    exHALThreadJoin();
    RcvMsgCmdThreadRelease();
    RpyMsgCmdThreadRelease();
    ShmFbkStateThreadRelease();
    ShmFbkOpenStateThreadRelease();
    ShmFbkCommonFbkStateThreadRelease();
    ShmFbkRealtimeFbkStateThreadRelease();
    ShmFbkSpecialFbkStateThreadRelease();
    HBComThreadRelease();
    ShmMsStateFrameThreadRelease();
    RcvCNDECmdThreadRelease();
    XmlrpcRMServerThreadRelease();
    CloseSocket();
    unInstMutex();
    return 0;
}

int get_tpcmd_connect(int *connected)
{
    *connected = SharedLoad(g_TP_CmdSocketInfo.bconnect);
    return 0;
}

int get_webcmd_connect(int *connected)
{
    *connected = SharedLoad(g_Web_CmdSocketInfo.bconnect);
    return 0;
}
