#ifndef PLATFORM_ABCC_ABCCSIM_H
#define PLATFORM_ABCC_ABCCSIM_H

// Control of the simulated module behind abcc.h. A test plays the network:
// it sets the 256-byte read process data in network byte order, reads the
// write process data last sent, sets what the module answers and injects
// faults. Module state changes, commands from the network and injected
// events reach the application inside ABCC_RunDriver, as the driver's
// callbacks; events come from a second thread, as an interrupt would.
//
// With ROBOT_PLC_SIM_PORT set, ABCC_OpenController also serves the PLC side
// on 127.0.0.1 at that port: each message from the PLC is one 256-byte image
// (the next read process data, announced with a read event); the answer is
// the last written 256-byte image followed by the write count (4 bytes,
// big-endian).

#include <stddef.h>
#include <stdint.h>

#define ABCCSIM_IMAGE 256
#define ABCCSIM_NW_PROFINET 0x0084
#define ABCCSIM_NW_CANOPEN 0x0020

extern "C" {

// One command message the application sent.
struct AbccSimCommand {
    uint8_t bObj;
    uint16_t iInstance;
    uint8_t bAttr;
    uint8_t bCmd;
    uint16_t iDataSize;
    uint8_t abData[4];
};

// ---- the network side ----
void abccSimSetReadPd(const uint8_t *image);  // network byte order
void abccSimLastWritePd(uint8_t *image);
uint64_t abccSimWriteCount(void);
// Raises events from a second thread and waits for it.
void abccSimRaiseEvent(uint16_t events);
// The next ABCC_RunDriver reports this module state.
void abccSimSetAnbState(int state);
// The next ABCC_RunDriver passes a command from the network to the application.
void abccSimNetworkCommand(uint8_t obj, uint16_t instance, uint8_t cmd);
// The last response the application sent with ABCC_SendRespMsg (0: none yet).
int abccSimLastResponse(struct ABP_MsgType *msg);

// ---- what the module answers ----
void abccSimSetNetwork(uint16_t type, const char *typeText, int bigEndian);
void abccSimSetFirmware(uint8_t major, uint8_t minor, uint8_t build);
void abccSimSetSerialNumber(uint32_t serial);
void abccSimSetException(uint8_t code, uint8_t info);
void abccSimSetCandidateFirmware(int waiting);
void abccSimSetReadyAfter(int queries);
// Free command buffers (-1: always one free).
void abccSimSetFreeCmdBuffers(int count);

// ---- what the application did ----
int abccSimCommandCount(void);
struct AbccSimCommand abccSimCommand(int index);
uint32_t abccSimStartupTime(void);  // as given to ABCC_StartDriver
int abccSimInitCompleted(void);     // ABCC_UserInitComplete was called
int abccSimHwConfAddress(void);
int abccSimClosed(void);            // driver shut down and controller closed
// The driver calls in order, comma-separated, since the last clear.
void abccSimTrace(char *text, size_t size);
void abccSimClearTrace(void);

// ---- fault injection ----
void abccSimSetOpenFails(int fails);
void abccSimSetModulePresent(int present);
void abccSimSetHwInitFails(int fails);
void abccSimSetAdObjectFails(int fails);
void abccSimRefuseStart(int refuse);
void abccSimSetCommError(int error);
// The next n responses to this object and attribute carry the error bit.
void abccSimErrorResponses(uint8_t obj, uint8_t attr, int n);
void abccSimFailSends(int n);  // the next n ABCC_SendCmdMsg fail
// The next timer run reports a watchdog time-out (1) or its recovery (0).
void abccSimWatchdog(int timedOut);
// The next ABCC_RunDriver reports a driver error.
void abccSimDriverError(int severity, int code, uint32_t addInfo);
}

#endif
