// Message functions and the opening of the controller's queues.

#include "exthal/msg_queue_app.h"

#include <stdio.h>
#include <string.h>

#include "basetools/tools_log.h"

// Opens three pairs of System V queues and moves fixed-size records through them. The init
// functions fill these shared ids, which callers then pass to msg_send and msg_recv. An id stays
// -1 until its queue is opened, so initialisation must come first.
int to_task_msg_id = -1, from_task_msg_id = -1;
int to_inter_msg_id = -1, from_inter_msg_id = -1;
int to_exdevice_msg_id = -1, from_exdevice_msg_id = -1;

namespace {
// Both ends of the task queues live in this process: nobody else may read
// or post there.
const int kTaskQueueMode = 0600;
}  // namespace

// Blocks while the queue is full, since the raw send sets no IPC_NOWAIT. The type must be
// positive, as msgsnd refuses others.
int msg_send(const void *buf, int len, int msgid, long type)
{
    msg_data msg;
    // The record goes out at a fixed size whatever len is, so the zeroes keep stack bytes out of
    // the unused tail and end shorter texts.
    memset(&msg, 0, sizeof msg);
    msg.msg_type = type;
    if (len > MSG_BODY_SIZE) len = MSG_BODY_SIZE;
    if (buf != nullptr && len > 0) memcpy(msg.msg, buf, len);
    msg.msg_len = 0;
    if (msg_queue_send(msgid, &msg) != 0) {
        Write_Log(LOG_WARN, "%s: msg queue send failed, msg_id: %d", "msg_send", msgid);
        return -1;
    }
    return 0;
}

int msg_recv(void *buf, int len, int wait, int msgid, long type)
{
    msg_data msg;
    memset(&msg, 0, sizeof msg);
    if (wait) {
        if (msg_queue_recv(msgid, &msg, type) != 0) {
            printf("msg queue revc failed!\n");
            Write_Log(LOG_WARN, "%s: msg queue revc failed!, msg_id: %d", "msg_recv", msgid);
            return -1;
        }
    } else if (msg_queue_recv_try(msgid, &msg, type) != 0) {
        // An empty queue is normal when polling, so this path logs nothing.
        return -1;
    }
    if (len > MSG_BODY_SIZE) len = MSG_BODY_SIZE;
    // Copies len bytes, not the message's own length: a 10-byte text read with len 64 also brings
    // 54 bytes of padding. A text that fills len arrives without a terminator.
    if (buf != nullptr && len > 0) memcpy(buf, msg.msg, len);
    return (int)msg.msg_type;
}

int interIPC_msgqueue_init(void)
{
    to_inter_msg_id = msg_queue_get(TO_INTER_MSG_ID);
    if (to_inter_msg_id < 0) {
        Write_Log(LOG_WARN, "%s: to inter msg create failed!", __func__);
        return -1;
    }
    from_inter_msg_id = msg_queue_get(FROM_INTER_MSG_ID);
    if (from_inter_msg_id < 0) {
        Write_Log(LOG_WARN, "%s: from inter msg create failed!", __func__);
        return -1;
    }
    return 0;
}

int taskIPC_msgqueue_init(void)
{
    to_task_msg_id = msg_queue_get_mode(TO_TASK_MSG_ID, kTaskQueueMode);
    if (to_task_msg_id < 0) {
        Write_Log(LOG_WARN, "%s: to task msg create failed!", __func__);
        return -1;
    }
    from_task_msg_id = msg_queue_get_mode(FROM_TASK_MSG_ID, kTaskQueueMode);
    if (from_task_msg_id < 0) {
        Write_Log(LOG_WARN, "%s: from task msg create failed!", __func__);
        return -1;
    }
    return 0;
}

int exdeviceIPC_msgqueue_init(void)
{
    to_exdevice_msg_id = msg_queue_get(TO_EXDEVICE_MSG_ID);
    if (to_exdevice_msg_id < 0) {
        Write_Log(LOG_WARN, "%s: to exdevice msg create failed!", __func__);
        return -1;
    }
    from_exdevice_msg_id = msg_queue_get(FROM_EXDEVICE_MSG_ID);
    if (from_exdevice_msg_id < 0) {
        Write_Log(LOG_WARN, "%s: from exdevice msg create failed!", __func__);
        return -1;
    }
    return 0;
}

// A failed pair doesn't stop the others; it shows only in the log and as a negative id.
void exHAL_msgqueue_init(void)
{
    interIPC_msgqueue_init();
    taskIPC_msgqueue_init();
    exdeviceIPC_msgqueue_init();
}
