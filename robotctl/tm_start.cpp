// Start and release of the task manager and the table of its threads.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "basetools/myqueue_command.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"

THREAD_ID_CTRL thread_id_ctrl;

namespace {

constexpr long kTaskPeriodNs = 10000000;
constexpr long kTimedPeriodNs = 1000000;
constexpr int kTaskCpu = 1;
constexpr int kCycleCpu = 3;

// The dispatchers end first, the 10 ms and 1 ms loops only once the
// dispatchers and so the lines they run have ended: the 10 ms cycle
// publishes the stop flag and advances the clock that the waits of a line
// test, so a line stopped after that cycle had ended would wait for ever.
std::atomic<bool> s_dispatchersExit{false};
std::atomic<bool> s_cyclesExit{false};
bool s_dispatchersStarted = false;

void sleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

void *CommandTaskThread(void *)
{
    Write_Log(LOG_DEBUG, "CommandTaskThread  id is %d", (int)syscall(SYS_gettid));
    while (!s_dispatchersExit.load()) {
        CommandTaskPass();
        sleepMs(5);
    }
    return nullptr;
}

void *InstCmdTaskThread(void *)
{
    Write_Log(LOG_DEBUG, "InstCmdTaskThread  id is %d", (int)syscall(SYS_gettid));
    while (!s_dispatchersExit.load()) {
        InstCmdTaskPass();
        sleepMs(5);
    }
    return nullptr;
}

void *LuaInstCmdTaskThread(void *)
{
    Write_Log(LOG_DEBUG, "LuaInstCmdTaskThread  id is %d", (int)(long)pthread_self());
    while (!s_dispatchersExit.load()) {
        LuaInstCmdTaskPass();
        sleepMs(5);
    }
    return nullptr;
}

// The periodic threads wake on an absolute monotonic grid, so the period does
// not drift with the body's run time and a wall-clock change cannot stall them.
void *TaskProcessThread(void *)
{
    struct timespec next;
    SysCycleStart(&next);
    while (!s_cyclesExit.load()) {
        TaskProcessCycle();
        SysCycleSleep(&next, kTaskPeriodNs);
    }
    return nullptr;
}

void *TimedTaskThread(void *)
{
    struct timespec next;
    SysCycleStart(&next);
    while (!s_cyclesExit.load()) {
        TimedTaskCycle();
        SysCycleSleep(&next, kTimedPeriodNs);
    }
    return nullptr;
}

int createThread(pthread_t *slot, const char *name, int cpu, int priority, void *(*body)(void *),
                 const char *failure)
{
    if (SysThreadCreate(slot, name, cpu, priority, 0, body, nullptr) != 0) {
        Write_Log(LOG_FATAL, "%s", failure);
        return -1;
    }
    return 0;
}

int joinSlot(pthread_t *slot)
{
    if (*slot != 0) {
        pthread_join(*slot, nullptr);
        *slot = 0;
    }
    return 0;
}

}  // namespace

double StartWaitScale(void)
{
    const char *env = getenv("ROBOT_START_WAIT_SCALE");
    if (env == nullptr || *env == '\0') return 1.0;
    double scale = atof(env);
    return (scale >= 0 && isfinite(scale)) ? scale : 1.0;
}

int CommandTaskThreadCreate(void)
{
    return createThread(&thread_id_ctrl.tid_cmdtask, "cmdtask", kTaskCpu, 0, CommandTaskThread,
                        "failed to create CommandTaskThread");
}

int InstCmdTaskThreadCreate(void)
{
    return createThread(&thread_id_ctrl.tid_instcmdtask, "instcmdtask", kTaskCpu, 0, InstCmdTaskThread,
                        "failed to create InstCmdTaskThread");
}

namespace {
// The instant dispatcher's handle: the shared slot keeps only the later one.
pthread_t s_instCmdTid;
}

int LuaInstCmdTaskThreadCreate(void)
{
    s_instCmdTid = thread_id_ctrl.tid_instcmdtask;
    return createThread(&thread_id_ctrl.tid_instcmdtask, "luainstcmdtask", kTaskCpu, 0, LuaInstCmdTaskThread,
                        "failed to create LuaInstCmdTaskThread");
}

int TaskProcessThreadCreate(void)
{
    return createThread(&thread_id_ctrl.id_taskproc, "taskproc", kCycleCpu, 69, TaskProcessThread,
                        "failed to create TaskProcessThread");
}

int TimedTaskThreadCreate(void)
{
    return createThread(&thread_id_ctrl.tid_timedtask, "timedtask", kCycleCpu, 70, TimedTaskThread,
                        "failed to create TimedTaskThread");
}

int TaskProcessThreadRelease(void) { return joinSlot(&thread_id_ctrl.id_taskproc); }
int TimedTaskThreadRelease(void) { return joinSlot(&thread_id_ctrl.tid_timedtask); }

int ComTaskThreadCreate(void)
{
    if (ts_on_off != 1) return 0;
    const char *file = "/usr/local/etc/controller/ex_device.config";
    char ip[256] = "";
    char port[256] = "";
    int line = 0;
    char address[31] = "";
    if (ConfigFindEntry(file, "TorqueSys", "TS_IP", &line, ip) == 0) snprintf(address, sizeof address, "%s", ip);
    int portNumber = 0;
    if (ConfigFindEntry(file, "TorqueSys", "TS_CMD_PORT", &line, port) == 0) portNumber = atoi(port);
    ts_cmd_socket = tcp_socket_connect(address, portNumber);
    tmb.torquesys_tm_cmd_com_error = ts_cmd_socket == -1 ? 1 : 0;
    tmb.torquesys_tm_state_com_error = jexhTorqueSysStateThreadCreate() == 1 ? 1 : 0;
    if (tmb.torquesys_tm_cmd_com_error || tmb.torquesys_tm_state_com_error) ts_on_off = 0;
    return 0;
}

int GenTaskThreadCreate(void)
{
    if (CommandTaskThreadCreate() == -1) return -1;
    s_dispatchersStarted = true;
    if (InstCmdTaskThreadCreate() == -1) return -1;
    if (LuaInstCmdTaskThreadCreate() == -1) return -1;
    if (TaskProcessThreadCreate() == -1) return -1;
    return 0;
}

int AppTaskThreadCreate(void) { return TimedTaskThreadCreate(); }

// A placeholder for further application threads.
int AdvTaskThreadCreate(void) { return 0; }

namespace {

// The torque-system link, the dispatchers, the 10 ms and 1 ms threads, then
// the start-up-done output: the start both start-up bodies share.
int startTaskThreads(void)
{
    if (ComTaskThreadCreate() == -1) return -1;
    if (GenTaskThreadCreate() == -1) return -1;
    if (AppTaskThreadCreate() == -1) return -1;
    doConfigHandle(17, 1);
    return 0;
}

// Joins the dispatcher threads, each only when it was started, then ends and
// joins the 10 ms and 1 ms threads, which serve the stop of the lines the
// dispatchers wait for. The exit requests are cleared once all are gone, so
// that a request made before the threads started is not lost and a later
// start runs again.
void joinTaskThreads(void)
{
    joinSlot(&thread_id_ctrl.tid_instcmdtask);
    joinSlot(&s_instCmdTid);
    joinSlot(&thread_id_ctrl.tid_cmdtask);
    s_dispatchersStarted = false;
    s_cyclesExit.store(true);
    TaskProcessThreadRelease();
    TimedTaskThreadRelease();
    s_dispatchersExit.store(false);
    s_cyclesExit.store(false);
}

}  // namespace

int kxTaskThreadCreate(void)
{
    if (TaskManagerInit() == -1) return -1;
    printf("jtcrobotcominit start\n");
    jtcRobotComInit();
    printf("jtcrobotcominit end\n");
    fflush(stdout);
    return startTaskThreads();
}

void *TaskMainThread(void *)
{
    Write_Log(LOG_DEBUG, "TaskMainThread  is %d", (int)syscall(SYS_gettid));
    if (TaskManagerInit() == -1) return nullptr;
    if (startTaskThreads() == -1) return nullptr;
    TaskThreadJoin();
    return nullptr;
}

int TaskThreadJoin(void)
{
    joinTaskThreads();
    // Released only now: the dispatchers take from the queues under the
    // client link's mutexes, which its release destroys.
    jtcRobotComRelease();
    return 0;
}

void TaskThreadsStopRequest(void)
{
    s_dispatchersExit.store(true);
    // A dispatcher waits for the command it runs: stop the running commands
    // so that every loop reaches its exit test. A built-in that waits in C
    // never meets the hook: the counted stop ends its wait.
    if (L_LuaCmd != nullptr) forceStopParentLua(L_LuaCmd);
    if (L_LuaInstCmd != nullptr) forceStopParentLua(L_LuaInstCmd);
    if (LuaCmd_state != 0) jmcStop();
}

void TaskStopWhatRuns(int boundMs)
{
    // Only the dispatchers end here: the 10 ms cycle goes on serving the
    // stop until the task threads are released.
    s_dispatchersExit.store(true);
    jtmProgramStop();
    // A line a dispatcher took just before it saw the exit starts after the
    // stop: it is stopped in turn.
    const auto running = [] { return LuaFile_state != 0 || LuaCmd_state != 0 || LuaInstCmd_state != 0; };
    for (int waited = 0; running() && waited < boundMs; waited += 5) {
        sleepMs(5);
        if (running()) jtmProgramStop();
    }
    if (running()) Write_Log(LOG_WARN, "a program or command line still runs %d ms after the stop", boundMs);
}

void TaskThreadsStop(void)
{
    TaskThreadsStopRequest();
    joinTaskThreads();
}

int kxTaskThreadRelease(void)
{
    joinSlot(&thread_id_ctrl.id_taskmanager);
    // The task threads stop before the queues and sockets they use go away.
    if (s_dispatchersStarted || thread_id_ctrl.id_taskproc || thread_id_ctrl.tid_timedtask) TaskThreadsStop();
    // A program's Modbus slave connection may outlive its program: its
    // receive thread is stopped and joined with the task side.
    jcmModbusSlaveClose(0);
    jtcRobotComJoinEnded();
    CloseSocket();
    ClearQueue();
    kxHalSemDestroy();
    return 0;
}
