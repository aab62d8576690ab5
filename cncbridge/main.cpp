// The CNC bridge: control frames from the controller's device HAL become
// calls of the CNC's library; the CNC's state goes back as state frames.
#include <stdio.h>
#include <stdlib.h>

#include "focas_thread.h"
#include "msg_queue_app.h"
#include "tools_log.h"

int main()
{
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
    focas_thread_join();
    return 0;
}
