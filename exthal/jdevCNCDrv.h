#ifndef EXTHAL_JDEVCNCDRV_H
#define EXTHAL_JDEVCNCDRV_H

// Link to the CNC bridge process: one kept control frame, re-sent whole on
// queue 16385 for every change, and the latest accepted state frame from
// queue 16386, with a 5 s watchdog and the disconnect error of CNC jobs.

#include <stdint.h>

// GetQuickCRC16, the frames' CRC: high byte = the byte sent first.
#include "basetools/crc16.h"
#include "exthal_types.h"

#define FOCAS_CTRL_HEAD 0x5A5A
#define FOCAS_STATE_HEAD 0xA5A5
#define FOCAS_DEVICE_TYPE 5
#define FOCAS_MANUFACTURER 1
#define FOCAS_CTRL_MSG_TYPE 1
#define FOCAS_STATE_MSG_TYPE 5
#define FOCAS_COM_CONNECT 1
#define FOCAS_COM_DISCONNECT 1001
// Longest CNC address text (the field keeps one byte for the terminator).
#define FOCAS_IP_MAX_LEN 29
// Longest PMC read or write and the highest PMC address a frame carries.
#define FOCAS_PMC_MAX_LEN 5
#define FOCAS_PMC_MAX_ADDR 255

// Starts the watchdog, then the receive thread; 0, or -1 when a thread
// cannot be created. Re-sends the kept frame once when an earlier send
// failed (a frame built before the queues were open).
int exDeviceIPC_thread_create(void);
// Cancels both threads and waits for them; 0.
int exDeviceIPC_thread_join(void);

// Head, device type, manufacturer and CRC of the kept control frame.
void focasFramePack(void);

// Setters: nothing happens unless manufacturer is 1; always 0.
int jcmCNCSetOpt(int16_t manufacturer, int16_t value);
int jcmCNCSetEmerg(int16_t manufacturer, int16_t value);
int jcmCNCSetDoor(int16_t manufacturer, int16_t value);
int jcmCNCSetChuck(int16_t manufacturer, int16_t value);
int luaCNCComConnect(int16_t manufacturer, int16_t ctrl, const char *ip, uint16_t port);
// PMC access; a length outside 1 to 5 or an address outside 0 to 255
// changes and sends nothing. Always 0.
int luafocasread(uint8_t type, int16_t addrStart, int16_t addrEnd, int16_t len, uint8_t *out);
int luafocaswrite(uint8_t type, int16_t addrStart, int16_t addrEnd, int16_t len, const uint8_t *in);
// 1 when a PMC request of this length and these addresses can be framed.
int focasPmcRequestValid(int16_t addrStart, int16_t addrEnd, int16_t len);

int jcmGetCNCStatus(int16_t manufacturer, FOCAS_SYS_STATE *state);
int16_t jcmCNCGetmanufacturer(void);
int jcmCNCSetRunFlag(uint8_t flag);
int jcmCNCGetRunFlag(uint8_t *flag);
int jcmCNCDisConnectDetect(void);
int jcmCNCGetDisConnectState(uint8_t *state);
int jcmCNCGetEmergencyState(int16_t *state);
int jcmCNCDisConnectStateReset(void);

// Cycle bodies of the two threads, for tests that step them.
// Receive thread start: com_state 1, emergency 1.
void exDeviceIPC_data_start(void);
// One blocking receive and its handling: -1 failed receive, 0 ignored or
// dropped message, 1 accepted state frame.
int exDeviceIPC_data_step(void);
// One watchdog check: marks the link lost when nothing arrived since the
// previous check, then clears the record.
void exDeviceIPC_cmd_step(void);

#endif
