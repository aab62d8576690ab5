#ifndef CNCBRIDGE_FOCAS_THREAD_H
#define CNCBRIDGE_FOCAS_THREAD_H
// The bridge's three threads: control frames from the HAL, the cyclic state
// poll, and the heartbeat. Each body is one pass that tests call directly.

#include <stdint.h>

extern int start_connect;
extern int heartcnt;
extern int ret_connect_cmd, ret_connect_cyc;  // each thread's last connect result

// Every pause of the threads goes through here; tests replace it.
typedef void (*BridgePauseFn)(long us);
extern BridgePauseFn g_bridgePause;
void bridgePause(long us);

// Initial values of the process-wide data (start-up step 1).
void focasBridgeInitState(void);
// One received control frame; -1 when the receive failed (pass skipped).
int focas_ctrlCmd_pass(void);
// One pass of the cyclic state thread; prev is its remembered start_connect.
void focas_cycState_pass(int *prev);
// One heartbeat pass: note the count, pause 500 ms, report a stall.
void focas_heartdetect_pass(void);
// CRC and send of the state frame from a private copy.
void focasSendState(void);

void *focas_ctrlCmd_thread(void *);
void *focas_cycState_thread(void *);
void *focas_heartdetect_thread(void *);
int focas_thread_create(void);
int focas_thread_join(void);

#endif
