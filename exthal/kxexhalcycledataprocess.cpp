// Diagnostic check of the controller state frame that the task side writes
// into the segment: its head and its two frame counters.

#include "exthal/kxexhalcycledataprocess.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/shm.h>
#include <unistd.h>

#include "basetools/tools_log.h"
#include "exthal/shm_app.h"

namespace {

char cycle_data[CYCLE_DATA_SIZE];
int g_syncErrors = 0;
pthread_t g_cycleDataTid;
bool g_cycleDataStarted = false;

// The state record follows the 7-byte frame head "/f/bIII"; it starts with
// its frame length and frame counter.
const int kFrameHead = 7;

void *cycle_data_thread(void *)
{
    void *segment = shmat(shmid_task, nullptr, 0);
    if (segment == (void *)-1) return nullptr;
    for (;;) {
        cycle_data_update(static_cast<const char *>(segment));
        usleep(50000);
    }
    return nullptr;
}

}  // namespace

int cycle_data_read(const char *data, int length)
{
    if (length > CYCLE_DATA_SIZE) length = CYCLE_DATA_SIZE;
    if (data != nullptr && length > 0) memcpy(cycle_data, data, length);
    return 0;
}

int cycle_data_update(const char *segment)
{
    cycle_data_read(segment, CYCLE_DATA_SIZE);
    int32_t frameLen = 0, frameNo = 0;
    memcpy(&frameLen, cycle_data + kFrameHead, sizeof frameLen);
    memcpy(&frameNo, cycle_data + kFrameHead + sizeof frameLen, sizeof frameNo);
    printf("********sycn test frame_len = %d, frameNOSRL = %d********\n", frameLen, frameNo);
    if (frameLen != frameNo) {
        ++g_syncErrors;
        printf("sync error, err num=%d\n", g_syncErrors);
    } else {
        printf("sync ok, err num=%d\n", g_syncErrors);
    }
    if (memcmp(cycle_data, "/f/b", 4) == 0) {
        printf("update cycle data from task shm is %s, bytes is %d\n", cycle_data, CYCLE_DATA_SIZE);
        return 0;
    }
    char head[5] = {cycle_data[0], cycle_data[1], cycle_data[2], cycle_data[3], 0};
    Write_Log(LOG_WARN, "%s: cycle data head error: %s", "cycle_data_update", head);
    memset(cycle_data, 0, sizeof cycle_data);
    return -1;
}

int cycle_data_thread_create(void)
{
    if (pthread_create(&g_cycleDataTid, nullptr, cycle_data_thread, nullptr) != 0) {
        Write_Log(LOG_FATAL, "failed to create cycle_data_update_Thread_TP");
        return -1;
    }
    g_cycleDataStarted = true;
    return 0;
}

int cycle_data_thread_join(void)
{
    if (g_cycleDataStarted) pthread_join(g_cycleDataTid, nullptr);
    g_cycleDataStarted = false;
    return 0;
}
