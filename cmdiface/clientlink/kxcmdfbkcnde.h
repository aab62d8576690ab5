#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKCNDE_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKCNDE_H

// Real-time data exchange on UDP: input and output configurations of named
// variables, output frames every output period, input frames applied at
// once, messages and the version query. The peer is the sender of the last
// datagram received.

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#define CNDE_UDP_PORT 20006
#define CNDE_FRAME_HEAD 0x5A5A
#define CNDE_FRAME_END 0xA5A5
#define CNDE_MAX_DATA 4096
#define CNDE_REPLY_FRAME 1024  // every reply and message fits this frame
#define CNDE_RECV_SIZE 6144
#define CNDE_NAME_SIZE 30      // a stored name, 29 characters and the zero
#define CNDE_NAME_LIST_SIZE 1024
#define CNDE_OUTPUT_NAMES 80
#define CNDE_INPUT_NAMES 40
#define CNDE_RECIPES 256

// Frame types.
enum {
    CNDE_INPUT_CONFIG = 0,
    CNDE_OUTPUT_CONFIG = 1,
    CNDE_START = 2,
    CNDE_STOP = 3,
    CNDE_OUTPUT_FRAME = 4,
    CNDE_INPUT_FRAME = 5,
    CNDE_MESSAGE = 6,
    CNDE_VERSION = 7,
    CNDE_PROTOCOL = 8,
};

// Fills the input and output variable catalogues.
void CNDEInputInit(void);
void CNDEOutputInit(void);

// Lays out one frame (n + 8 bytes) of type with data[0..n) into frame;
// returns its length, -1 when n is above the data bound.
int MakeData_CNDE(uint8_t count, uint8_t type, const uint8_t *data, int n, uint8_t *frame);
// Size in bytes of a variable type; 0 for an unknown type. Always 0.
int CNDEGetVarSize(const char *type, int *size);
// which 0 input (the current recipe), 1 output. 0, -1 "NOT_FOUND", -2
// "config num is invalid", -3 "may be used again", -4 "TOO MUCH BYTES";
// text gets the answer (type list, or the list so far and the error).
int CNDECheckConfig(int which, const char *const *names, int count, char *text, size_t textSize);
// Applies one input frame (recipe byte and values): 0, or -1 with the text.
int jcmCNDEFrameRcvProc(const uint8_t *data, int len, char *text, size_t textSize);
// Handles one received datagram; answers go to the peer.
int ParseData_CNDE(const uint8_t *data, int len);

// Builds and sends one output frame when output variables are configured.
int CNDE_Frame_Proc(void);
// Type-6 message with kind in byte 0: 0, or -1 when sending fails.
int jcmSendCNDEMsg(uint8_t kind, const char *text);
int jcmRecvCNDEMsg(void);  // has no function; 0

// The output thread: started by the start command, ended and joined by the
// stop command (a stop flag cuts its timed wait short).
int CNDEFrameProcThreadCreate(void);
int CNDEFrameProcThreadRelease(void);
void *CNDEFrameProc(void *);
void CloseCNDEFrameThread(void);

// The receiver on CNDE_UDP_PORT, started and joined by the client link.
int RcvCNDECmdThreadCreate(void);
int RcvCNDECmdThreadRelease(void);
// The same on any port (0: an ephemeral one); the bound port is reported.
int cndeReceiverStart(uint16_t port);
uint16_t cndeReceiverPort(void);

// State as the tests and the benchmarks see it.
int cndeIsRunning(void);
unsigned cndeOutputPeriodMs(void);
int cndeOutputByteCount(void);
// Test seams: where frames go in place of the socket, and the thread start
// of the output thread (nullptr restores each).
typedef int (*CndeSendHook)(const uint8_t *frame, int len);
void cndeSetSendHook(CndeSendHook hook);
typedef int (*CndeThreadCreateHook)(pthread_t *tid, void *(*body)(void *));
void cndeSetThreadCreateHook(CndeThreadCreateHook hook);

#endif
