#ifndef MOTIONCTL_IOFAULT_JMCEXHALIPC_H
#define MOTIONCTL_IOFAULT_JMCEXHALIPC_H

// Datagram link to an IO-handling peer on the same machine: every
// millisecond one thread sends the output words (cabinet and tool DO and AO)
// and another receives the input words. Nothing in the controller starts it.

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)
typedef struct {
    uint16_t exhalSysDout;
    uint16_t exhalAxleDout;
    uint16_t exhalSysAout[2];
    uint16_t exhalAxleAout;
} CTRL_TO_HAL_STRUCT;

typedef struct {
    uint16_t exhalSysDin;
    uint16_t exhalAxleDin;
    uint16_t exhalSysAin[2];
    uint16_t exhalAxleAin;
} HAL_TO_CTRL_STRUCT;

// 18 bytes on the wire: heads, device type and id, length (high, low), ten
// data bytes (five little-endian words), CRC (Modbus byte order).
typedef struct {
    uint8_t frame_head1;
    uint8_t frame_head2;
    uint8_t device_type;
    uint8_t device_id;
    uint8_t buf_len1;
    uint8_t buf_len2;
    uint8_t data[10];
    uint8_t CRC_check_H;
    uint8_t CRC_check_L;
} CTRL_TO_HAL_DATA_FRAME_CTL;
typedef CTRL_TO_HAL_DATA_FRAME_CTL HAL_TO_CTR_DATA_FRAME_CTL;
#pragma pack(pop)

#define EXHAL_FRAME_SIZE 18
#define EXHAL_DATAGRAM_SIZE 1024

extern CTRL_TO_HAL_STRUCT ctrl_to_hal_data;
extern HAL_TO_CTRL_STRUCT hal_to_ctrl_data;

// Threads: 0, or -1 when the thread cannot be created. Release sets the exit
// flag and joins a created thread; 0.
int jmcExHalRecvThreadCreate(void);
int jmcExHalSendThreadCreate(void);
int jmcExHalRecvThreadRelease(void);
int jmcExHalSendThreadRelease(void);

// Socket set-up of each side; a failing step ends the process (fail).
void jmcinitexhalrecv(void);
void jmcinitexhalsend(void);
// One cycle of each side.
void jmctimeoutexhalrecv(void);
void jmctimeoutexhalsend(void);

// Checks a received datagram of len bytes and copies its data into
// hal_to_ctrl_data; 0, or -1 with the image unchanged.
int unPackFromHalFrame(const uint8_t *datagram, size_t len);
// The outgoing frame of ctrl_to_hal_data.
void packToHalFrame(CTRL_TO_HAL_DATA_FRAME_CTL *frame);

#endif
