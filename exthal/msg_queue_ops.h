#ifndef EXTHAL_MSG_QUEUE_OPS_H
#define EXTHAL_MSG_QUEUE_OPS_H

// System V message queues of the controller: keys, channel numbers and the
// raw queue operations on `msg_data` records.

#include <sys/types.h>

#include "exthal_types.h"

// Queue keys (the number itself is the key).
#define TO_TASK_MSG_ID 3001
#define FROM_TASK_MSG_ID 3002
#define TO_INTER_MSG_ID 2345
#define FROM_INTER_MSG_ID 5432
#define TO_EXDEVICE_MSG_ID 0x4001
#define FROM_EXDEVICE_MSG_ID 0x4002

// Channel numbers: message types on queues 3001 and 3002.
#define TASK_MSG_TYPE_RVC_ALL 0
#define TASK_MSG_TYPE_8080 1
#define TASK_MSG_TYPE_8060 2
#define TASK_MSG_TYPE_8065 3
#define TASK_MSG_TYPE_file_8082 4
#define TASK_MSG_TYPE_file_8062 5
#define TASK_MSG_TYPE_file_8067 6
#define TASK_MSG_TYPE_30004 7
#define INTER_MSG_TYPE 10
#define HB10000_MSG_TYPE 10000
#define UDP20007_MSG_TYPE 20007

// Bytes after the type: the whole body and length field, or the first 1032
// body bytes for messages of the inter-process channel.
#define MSG_SEND_SIZE ((int)(sizeof(msg_data) - sizeof(long)))
#define MSG_SEND_SIZE_INTER 1032

// Permissions of queues whose peers are other processes.
#define MSG_QUEUE_MODE 0660

int msg_queue_get(key_t key);
// Opens or creates a queue with the given permissions; a queue that exists
// with other permissions is set to these.
int msg_queue_get_mode(key_t key, int mode);
int msg_queue_send(int msgid, const msg_data *msg);
int msg_queue_recv(int msgid, msg_data *msg, long type);
int msg_queue_recv_try(int msgid, msg_data *msg, long type);
int msg_queue_delete(int msgid);
// Takes every waiting message off the queue; returns how many.
int msg_queue_drain(int msgid);

#endif
