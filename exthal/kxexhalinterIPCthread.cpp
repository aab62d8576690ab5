// The inter-process command channel: command text posted on queue 5432 is
// one more command source (channel 10); its replies go out on queue 2345.

#include "exthal/kxexhalinterIPCthread.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_app.h"

namespace {

pthread_t g_interIpcTid;
bool g_interIpcStarted = false;
char g_interBuffer[MSG_BODY_SIZE + 1];

}  // namespace

void *interIPC_cmd_thread(void *)
{
    // Cancelled by its releaser, and only while it waits on the queue.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    printf("inter cmdrcv thread start\n");
    for (;;) {
        if (msg_recv(g_interBuffer, MSG_BODY_SIZE, 1, from_inter_msg_id, 0) >= 0) {
            printf("interIPC_cmd_thread msg rcv buf = %s\n", g_interBuffer);
            send_cmd_to_task(g_interBuffer, INTER_MSG_TYPE);
            memset(g_interBuffer, 0, sizeof g_interBuffer);
        }
        usleep(1000);
    }
    return nullptr;
}

int interIPC_thread_create(void)
{
    if (SysThreadCreate(&g_interIpcTid, "interIPC_cmd", 0, 0, 0, interIPC_cmd_thread, nullptr) != 0) {
        Write_Log(LOG_FATAL, "failed to create interIPC_cmd_thread");
        return -1;
    }
    g_interIpcStarted = true;
    printf("inter IPC create success!\n");
    return 0;
}

int interIPC_thread_join(void)
{
    if (!g_interIpcStarted) return 0;
    pthread_cancel(g_interIpcTid);
    pthread_join(g_interIpcTid, nullptr);
    g_interIpcStarted = false;
    return 0;
}
