// The controller program: brings the controller up in a fixed order, waits for
// a termination signal and releases the main threads in a fixed order.

#include <signal.h>
#include <sys/prctl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "ecathal/jhalintf.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_portsready.h"
#include "robotctl/tm_rootcheck.h"
#include "robotctl/tm_services.h"
#include "robotctl/tm_simdevices.h"


namespace {

const char kSoftwareVersion[] = "Robot 3.8.1.0";
// How long the orderly stop waits for the stopped lines to end.
constexpr int kStopLinesBoundMs = 3000;

// The pauses wait for the hardware to boot; the simulation may shorten them.
void startPause(double seconds)
{
    double s = seconds * StartWaitScale();
    struct timespec ts = {(time_t)s, (long)((s - (time_t)s) * 1e9)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// The first pause is the drives' boot. Shortened for the simulated bus, it
// still lasts until the bus cycle is past its warm-up, so that neither the
// motion thread nor the client ports see the bus booting (a slave count of 0
// would raise the slave-number fault and stop motion until a reset). A bus
// that is not up within the bound is left to the fault supervision. Then the
// IO records take the inputs the bus has read: the IO thread starts with the
// task threads, and an empty image in the motion thread's first cycles reads
// as open safety-stop circuits, whose stop request would outlast them.
void busBootPause(void)
{
    startPause(12);
    const int kBoundMs = 30000;
    int waited = 0;
    while (kxHalInOperation() == 0 && waited < kBoundMs) {
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
        ++waited;
    }
    if (kxHalInOperation() == 0) Write_Log(LOG_ERR, "bus not in operation after %d ms of start-up", kBoundMs);
    haldata_inputs();
}

int motionThreadCreate(void)
{
    return jmcThreadCreate();
}

void motionThreadRelease(void)
{
    jmcThreadRelease();
}

}  // namespace

int main(int, char **)
{
    // The time zone is read once, before any thread exists: the local-time
    // conversions of the log and the threads then only read it.
    tzset();
    // The ordinary threads' sleeps end when asked, not up to the default
    // 50 us later: the dispatchers' 5 ms and the interpreters' 1 ms pause
    // lie on every command line's path. Inherited by every thread.
    prctl(PR_SET_TIMERSLACK, 1UL);

    // Blocked before any thread exists, so every thread inherits the mask and
    // only sigwait below receives these signals.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    RootWritableCheck();  // said on stderr; the controller runs on without its log
    Write_Log(LOG_INFO, "main is %d", (int)syscall(SYS_gettid));
    // What a settings write left when an earlier run ended in its middle.
    ConfigRemoveStaleTempFiles();
    // Test cells attach simulated devices to the bus before its first cycle.
    if (SimDevStart() != 0) {
        Write_Log(LOG_FATAL, "failed to open the simulated devices' socket");
        fflush(nullptr);
        _exit(1);
    }
    kxHalSemCreate(1, 0);
    if (kxHalThreadCreate() == -1) {
        Write_Log(LOG_FATAL, "failed to create hal thread");
        fflush(nullptr);
        _exit(1);
    }
    busBootPause();
    jexhFuncSafetyCommThreadCreate();
    startPause(2);
    if (motionThreadCreate() == -1) {
        Write_Log(LOG_FATAL, "failed to create jmc thread");
        fflush(nullptr);
        _exit(1);
    }
    startPause(2);
    if (kxTaskThreadCreate() == -1) {
        Write_Log(LOG_FATAL, "failed to create task thread");
        fflush(nullptr);
        _exit(1);
    }
    Write_Log(LOG_INFO, "robot soft version:%s", kSoftwareVersion);
    // One line once the servers hold their ports, at most 10 s from here.
    PortsReadyStart(10000);

    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    // The set stays blocked: a second signal waits and cannot cut this short.
    // What runs is stopped first, while the motion thread still counts its
    // waits and the task cycle still publishes the stop and advances its
    // clock: a line waiting in WaitMs or a Modbus wait would otherwise never
    // end, and the release of the task threads would wait for it for ever.
    Write_Log(LOG_INFO, "signal %d: stop programs and command lines", sig);
    TaskStopWhatRuns(kStopLinesBoundMs);
    Write_Log(LOG_INFO, "release bus");
    // The bus stops by the controller's own hand: nothing of it may be
    // recorded as a fault.
    jtcErrorDataSaveRelease();
    kxHalThreadRelease();
    Write_Log(LOG_INFO, "release motion");
    motionThreadRelease();
    Write_Log(LOG_INFO, "release task");
    kxTaskThreadRelease();
    // Connection threads may still write settings: those under way finish,
    // later ones are refused, so that no temporary file outlives the process.
    const int writing = ConfigWritersClose(2000);
    if (writing != 0) Write_Log(LOG_WARN, "%d settings writes still under way at the end", writing);
    Write_Log(LOG_INFO, "shutdown done");
    // Threads that are not joined end with the process; no static destructor
    // may run under them.
    LogWriterCycle();
    fflush(nullptr);
    _exit(0);
}
