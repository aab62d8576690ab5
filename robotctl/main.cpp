// The controller program: brings the controller up in a fixed order, waits for
// a termination signal and releases the main threads in a fixed order.

#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"
#include "robotctl/tm_simdevices.h"


namespace {

const char kSoftwareVersion[] = "Robot 3.8.1.0";

// The pauses wait for the hardware to boot; the simulation may shorten them.
void startPause(double seconds)
{
    double s = seconds * StartWaitScale();
    struct timespec ts = {(time_t)s, (long)((s - (time_t)s) * 1e9)};
    while (nanosleep(&ts, &ts) != 0) {
    }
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

    // Blocked before any thread exists, so every thread inherits the mask and
    // only sigwait below receives these signals.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    Write_Log(LOG_INFO, "main is %d", (int)syscall(SYS_gettid));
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
    startPause(12);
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

    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    // The set stays blocked: a second signal waits and cannot cut this short.
    Write_Log(LOG_INFO, "signal %d: release bus", sig);
    kxHalThreadRelease();
    Write_Log(LOG_INFO, "release motion");
    motionThreadRelease();
    Write_Log(LOG_INFO, "release task");
    kxTaskThreadRelease();
    Write_Log(LOG_INFO, "shutdown done");
    // Threads that are not joined end with the process; no static destructor
    // may run under them.
    LogWriterCycle();
    fflush(nullptr);
    _exit(0);
}
