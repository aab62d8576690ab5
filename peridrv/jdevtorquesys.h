#ifndef PERIDRV_JDEVTORQUESYS_H
#define PERIDRV_JDEVTORQUESYS_H

// Torque-system link: the command frame builder of the command connection,
// and the state thread that acknowledges, reassembles and checks the state
// frames of the state connection and keeps the latest state record.

#include <stdint.h>

#include "peridrv_types.h"

#define TORQUE_SYS_CONFIG "/usr/local/etc/controller/ex_device.config"
#define TORQUE_SYS_RECV_SIZE 8192
#define TORQUE_SYS_FRAME_MAX 8192     // head, payload and nothing else
#define TORQUE_SYS_PAYLOAD_MAX 8187   // the largest L that fits
#define TORQUE_SYS_CMD_FRAME_MAX 4136  // characters, without the terminator

// Writes the command frame of tsc as terminated text into pkg (room for
// TORQUE_SYS_CMD_FRAME_MAX + 1) and advances the frame counter.
void jdevTorqueSysCmdMakePkg(TORQUE_SYS_CMD tsc, char *pkg);

// 0, or 1 when the thread could not be created.
int jdevTorqueSysStateThreadCreate(void);
// Stops the state thread (the state socket stays open): 0, or 1.
int jdevTorqueSysStateThreadCancel(void);
// Closes the state socket. 0.
int jdevCloseTorqueSysStateSocket(void);
void jdevGetTorqueSysState(TORQUE_SYS_STATE *tss);
void GetTorqueSysCmdComError(uint8_t *com_error);

// State-frame assembler, carried across receptions: 5A 5A, one byte not
// examined, L (little-endian), L payload bytes, the 16-bit byte sum of all
// of them (little-endian). A frame whose sum agrees becomes the state record.
typedef struct {
    int stage;     // where in a frame the next byte falls
    int count;     // bytes of head and payload collected
    int length;    // L of the frame being collected
    uint8_t checkLow;
    uint8_t frame[TORQUE_SYS_FRAME_MAX];
} TORQUE_FRAME_ASSEMBLER;

void jdevTorqueSysAssemblerReset(TORQUE_FRAME_ASSEMBLER *fa);
// Feeds n received bytes; the number of good frames taken over.
int jdevTorqueSysAssemble(TORQUE_FRAME_ASSEMBLER *fa, const uint8_t *bytes, int n);

#endif
