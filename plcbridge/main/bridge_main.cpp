#include "plcbridge/main/bridge_main.h"

#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "plcbridge/fieldbus/cifx_cycle.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "plcsrv_interface.h"

namespace plcbridge {

CLogger_t logger;
CLogger_t kxpvl_logger;
volatile int mainThreadRun = 1;

long BridgeThreadId(void) { return static_cast<long>(syscall(SYS_gettid)); }

int LogDrainPass(void)
{
    // The longest library entry and a terminating zero.
    char line[257];
    memset(line, 0, sizeof line);
    pvl_get_log(line);
    if (line[0] == '\0') return 0;
    CLog(&logger, "%s\n", line);
    return 1;
}

void *thread_func(void *)
{
    printf("thread func pid: %d, tid: %ld\n", getpid(), BridgeThreadId());
    struct timespec pause = {0, 1000000L};
    while (mainThreadRun) {
        nanosleep(&pause, nullptr);
        LogDrainPass();
    }
    return nullptr;
}

static void StartThread(void *(*routine)(void *), void *arg, const char *errPrefix, const char *logLine)
{
    pthread_t tid;
    int err = pthread_create(&tid, nullptr, routine, arg);
    if (err != 0) {
        fprintf(stderr, "%s: %s\n", errPrefix, strerror(err));
        CLog(&logger, "%s", logLine);
    }
}

static int OpenLog(CLogger_t *log, const char *path)
{
    memset(log, 0, sizeof *log);
    int ret = CLogInitLogger(log, path);
    if (ret != 0) printf("CLogInitLogger fail, ret:%d\r\n", ret);
    return ret;
}

int BridgeMain(void)
{
    // The stop signals are blocked in every thread (the threads inherit the
    // mask) and taken by the wait loop below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The link's 1 ms polls (the send thread, the wait for a read's reply)
    // end when asked, not up to the default 50 us later. Inherited by every
    // thread started from here.
    prctl(PR_SET_TIMERSLACK, 1UL);

    if (OpenLog(&logger, "/tmp/test.log") != 0) return -1;
    if (OpenLog(&kxpvl_logger, "/tmp/kxpvltest.log") != 0) return -1;
    CLog(&kxpvl_logger, "%s\n", "KX PVL DATE: 2024-06-21");
    char line[128];
    snprintf(line, sizeof line, "main thread pid: %d, tid: %ld\n", getpid(), BridgeThreadId());
    printf("%s", line);
    CLog(&logger, "%s", line);

    init_network();
    // The state records are set up before the link threads start: the state
    // thread stores what the controller reports into them from its first frame.
    kxRCIHALInit();
    StartThread(thread_func, nullptr, "pthread_create", "thread_func create err\n");
    StartThread(socket_thread, reinterpret_cast<void *>(static_cast<intptr_t>(8080)), "pthread_create",
                "socket_cmd_send create err\n");
    StartThread(socket_status_thread, reinterpret_cast<void *>(static_cast<intptr_t>(8081)), "pthread_create",
                "socket_status create err\n");
    BridgeStartPause(3000);
    kxRCIHalThreadCreate();
    StartThread(thread_update_cmd_calling, nullptr, "pthread_create:thread_update_cmd_calling",
                "thread_update_cmd_calling create err\n");
    StartThread(thread_update_pos_cyc, nullptr, "pthread_create:thread_update_pos_cyc",
                "thread_update_pos_cyc create err\n");
    printf("%s", line);
    fflush(stdout);

    struct timespec second = {1, 0};
    while (mainThreadRun) {
        siginfo_t info;
        if (sigtimedwait(&stopSignals, &info, &second) > 0) {
            CLog(&logger, "signal %d: stopping\n", info.si_signo);
            // The link threads may still log until the process ends: the
            // logger stays up, and the exit closes its file.
            fflush(stdout);
            _exit(0);
        }
    }
    __atomic_store_n(&moxUpdateThreadsRun, 0, __ATOMIC_SEQ_CST);
    CLogUninitLogger(&logger);
    return 0;
}

}  // namespace plcbridge
