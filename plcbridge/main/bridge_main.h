#ifndef PLCBRIDGE_MAIN_BRIDGE_MAIN_H
#define PLCBRIDGE_MAIN_BRIDGE_MAIN_H

// Entry and thread layout of the PLC bridge: the two log files, the link
// threads, configuration loading, the fieldbus thread, the update threads,
// the library's log drain, and the stop on SIGINT, SIGTERM or SIGHUP.

#include "plcbridge/rcihal/clog.h"

namespace plcbridge {

// The main log ("/tmp/test.log") and the callbacks' log ("/tmp/kxpvltest.log").
extern CLogger_t logger;
extern CLogger_t kxpvl_logger;
// Run flag of the wait loop and the log drain.
extern volatile int mainThreadRun;

// Kernel thread id of the caller.
long BridgeThreadId(void);

// One pass of the log drain: the oldest library line into the main log.
// 1 when a line was moved, 0 when the library's log was empty.
int LogDrainPass(void);
void *thread_func(void *arg);

// The program: -1 when a log file cannot be opened; ends the process with 0
// on SIGINT, SIGTERM or SIGHUP.
int BridgeMain(void);

}  // namespace plcbridge

#endif
