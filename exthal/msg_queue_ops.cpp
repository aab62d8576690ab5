// Raw queue operations on `msg_data` records.

#include "exthal/msg_queue_ops.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

int msg_queue_get(key_t key) { return msg_queue_get_mode(key, MSG_QUEUE_MODE); }

int msg_queue_get_mode(key_t key, int mode)
{
    int id = msgget(key, IPC_CREAT | mode);
    if (id < 0) {
        printf("msg queue failed, key = %d\n", (int)key);
        return -1;
    }
    // A queue left by an earlier start keeps its old permissions; bring them
    // to what this start asks for.
    struct msqid_ds ds;
    if (msgctl(id, IPC_STAT, &ds) == 0 && (int)(ds.msg_perm.mode & 0777) != mode) {
        ds.msg_perm.mode = (ds.msg_perm.mode & ~0777) | mode;
        msgctl(id, IPC_SET, &ds);
    }
    return id;
}

int msg_queue_send(int msgid, const msg_data *msg)
{
    int size = msg->msg_type == 10 ? MSG_SEND_SIZE_INTER : MSG_SEND_SIZE;
    if (msgsnd(msgid, msg, size, 0) != 0) {
        int err = errno;
        printf("msg send error!, msg_id = %d\n", msgid);
        printf("msg send error!, sendlen = %d\n", MSG_SEND_SIZE);
        printf("msg send error!, send buff = %.*s\n", MSG_BODY_SIZE, msg->msg);
        printf("msg send error!, send buff = %ld\n", msg->msg_type);
        printf("msg error = %s\n", strerror(err));
        return -1;
    }
    return 0;
}

int msg_queue_recv(int msgid, msg_data *msg, long type)
{
    // The wait is the one place where a thread blocked on a queue may be
    // cancelled by its releaser.
    int oldState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &oldState);
    ssize_t got = msgrcv(msgid, msg, MSG_SEND_SIZE, type, 0);
    int err = errno;
    pthread_setcancelstate(oldState, nullptr);
    if (got < 0) {
        printf("msg recv error!, msg_id = %d\n", msgid);
        printf("msg rcv error :%s\n", strerror(err));
        return -1;
    }
    return 0;
}

int msg_queue_recv_try(int msgid, msg_data *msg, long type)
{
    return msgrcv(msgid, msg, MSG_SEND_SIZE, type, IPC_NOWAIT) < 0 ? -1 : 0;
}

int msg_queue_delete(int msgid) { return msgctl(msgid, IPC_RMID, nullptr); }

int msg_queue_drain(int msgid)
{
    int count = 0;
    msg_data scratch;
    while (msgid >= 0 && msgrcv(msgid, &scratch, MSG_SEND_SIZE, 0, IPC_NOWAIT | MSG_NOERROR) >= 0) ++count;
    return count;
}
