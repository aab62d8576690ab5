#ifndef EXTHAL_MSG_QUEUE_APP_H
#define EXTHAL_MSG_QUEUE_APP_H

// Message functions over the queues and the opening of the six queues.

#include "exthal/msg_queue_ops.h"

extern int to_task_msg_id, from_task_msg_id;
extern int to_inter_msg_id, from_inter_msg_id;
extern int to_exdevice_msg_id, from_exdevice_msg_id;

// Sends len bytes of buf (at most the body) as one message of the given type.
int msg_send(const void *buf, int len, int msgid, long type);
// Receives one message of the type (0: any) into buf (len bytes at most);
// returns the message's type, or -1.
int msg_recv(void *buf, int len, int wait, int msgid, long type);

int interIPC_msgqueue_init(void);
int taskIPC_msgqueue_init(void);
int exdeviceIPC_msgqueue_init(void);
void exHAL_msgqueue_init(void);

#endif
