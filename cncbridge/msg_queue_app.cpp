/*
 * Wraps two System V message queues, one towards the HAL and one from it, in fixed-size send and
 * receive calls. The queues must be opened before the first send or receive, since both ids start
 * at -1.
 */
#include "msg_queue_app.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

int to_exhal_msg_id = -1, from_exhal_msg_id = -1;

int msg_queue_get(key_t key)
{
    int id = msgget(key, IPC_CREAT | BRIDGE_QUEUE_MODE);
    if (id < 0) printf("msg queue failed, key = %d\n", (int)key);
    return id < 0 ? -1 : id;
}

int msg_send(const void *buf, int len, int msgid, long type)
{
    bridge_msg m;
    memset(&m, 0, sizeof m);
    m.msg_type = type;
    if (len > BRIDGE_MSG_BODY) len = BRIDGE_MSG_BODY;
    if (buf != nullptr && len > 0) memcpy(m.msg, buf, (size_t)len);
    // The size leaves out msg_type, as msgsnd requires: 2048 + 8 = 2056. With no flags the call
    // waits while the queue is full.
    if (msgsnd(msgid, &m, BRIDGE_MSG_SEND_SIZE, 0) != 0) {
        printf("msg send error!, msg_id = %d: %s\n", msgid, strerror(errno));
        return -1;
    }
    return 0;
}

int msg_recv(void *buf, int len, int msgid, long type)
{
    bridge_msg m;
    memset(&m, 0, sizeof m);
    // MSG_NOERROR cuts an oversized message instead of failing; a shorter one leaves zeros behind
    // it.
    if (msgrcv(msgid, &m, BRIDGE_MSG_SEND_SIZE, type, MSG_NOERROR) < 0) {
        printf("msg recv error!, msg_id = %d: %s\n", msgid, strerror(errno));
        return -1;
    }
    if (len > BRIDGE_MSG_BODY) len = BRIDGE_MSG_BODY;
    if (buf != nullptr && len > 0) memcpy(buf, m.msg, (size_t)len);
    return (int)m.msg_type;
}

int focasIPC_msgqueue_init(void)
{
    to_exhal_msg_id = msg_queue_get(BRIDGE_TO_HAL_KEY);
    if (to_exhal_msg_id < 0) return -1;
    from_exhal_msg_id = msg_queue_get(BRIDGE_FROM_HAL_KEY);
    return from_exhal_msg_id < 0 ? -1 : 0;
}

int FOCAS_msgqueue_init(void) { return focasIPC_msgqueue_init(); }

