// The CNC bridge: control frames from the controller's device HAL become
// calls of the CNC's library; the CNC's state goes back as state frames.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include "focas_thread.h"
#include "msg_queue_app.h"
#include "tools_log.h"

int main()
{
    // The stop signals are blocked before the threads start (they inherit
    // the mask), so only the wait below takes them: a stop ends the bridge
    // with 0 instead of killing it in the middle of a cycle.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    focasBridgeInitState();
    // Without its queues or threads the bridge can do nothing: say so and stop.
    if (FOCAS_msgqueue_init() != 0) {
        printf("focas msg queue init failed\n");
        Write_Log(LOG_FATAL, "focas msg queue init failed\n");
        return 1;
    }
    if (focas_thread_create() != 0) {
        printf("focas thread create failed\n");
        Write_Log(LOG_FATAL, "focas thread create failed\n");
        return 1;
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    printf("focas bridge: signal %d, stopping\n", sig);
    fflush(stdout);
    Write_Log(LOG_INFO, "focas bridge stopped by signal %d\n", sig);
    // The cycle threads loop for the life of the process; they hold nothing
    // that must be handed back, so the process ends beside them.
    _exit(0);
}
