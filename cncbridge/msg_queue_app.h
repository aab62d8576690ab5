#ifndef CNCBRIDGE_MSG_QUEUE_APP_H
#define CNCBRIDGE_MSG_QUEUE_APP_H
// The bridge's own queue functions towards the controller's device HAL:
// failures are printed, never logged, and every send carries the whole body.

#include <stdint.h>
#include <sys/types.h>

// GetQuickCRC16, the CRC of the frames: high byte in the upper half.
#include "basetools/crc16.h"

#define BRIDGE_TO_HAL_KEY 16386
#define BRIDGE_FROM_HAL_KEY 16385
#define BRIDGE_QUEUE_MODE 0660
#define BRIDGE_MSG_BODY 2048
#define BRIDGE_STATE_MSG_TYPE 5

// The message after its type: body and length, 2056 bytes on any build.
#pragma pack(push, 1)
typedef struct {
    long msg_type;
    char msg[BRIDGE_MSG_BODY];
    int64_t msg_len;
} bridge_msg;
#pragma pack(pop)
#define BRIDGE_MSG_SEND_SIZE (BRIDGE_MSG_BODY + 8)

extern int to_exhal_msg_id, from_exhal_msg_id;

int msg_queue_get(key_t key);
int msg_send(const void *buf, int len, int msgid, long type);
// Waits for the next message of the type (0: any); returns its type or -1.
int msg_recv(void *buf, int len, int msgid, long type);
int focasIPC_msgqueue_init(void);
int FOCAS_msgqueue_init(void);


#endif
