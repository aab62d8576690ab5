#ifndef PLCSRV_FRAMEWORK_GFTD_H
#define PLCSRV_FRAMEWORK_GFTD_H

// Thread wrappers of the PLC library's framework: create, cancel and join,
// a millisecond sleep, thread-specific data slots and one-time set-up. Every
// refusal is also written to the event log.

#include <pthread.h>

#include "plcsrv/framework/kelm_type.h"

#define GFTD_PLATFORM_FAILURE 0x47460E00
#define GFTD_INVALID_PARAM 0x47460E01
#define GFTD_NO_THREAD ((KELM_TID) ~(KELM_TID)0)  // the all-ones id: no thread

typedef pthread_once_t GFTD_ONCE_TYPE;
#define GFTD_ONCE_INIT PTHREAD_ONCE_INIT
typedef void (*GFTD_once_func)(void);

// Starts a joinable thread running routine(arg) and stores its id.
int GFTD_create(KELM_START_ROUTINE routine, void *arg, KELM_TID *tid);
// Sleeps 300 ms, then asks the thread to cancel.
int GFTD_terminate(KELM_TID tid);
// Sleeps 500 ms, then joins the thread.
int GFTD_wait(KELM_TID tid);
// Whole seconds and the remaining milliseconds; a signal cuts it short.
void GFTD_sleep(unsigned int milliseconds);

// A slot without a clean-up routine.
int GFTD_create_key(KELM_KEY *key);
int GFTD_set_specific_data(KELM_KEY key, void *value);
// The calling thread's value (null when it set none); errno is kept.
int GFTD_get_specific_data(KELM_KEY key, void **value);
// Runs routine once per once-flag in the whole process.
int GFTD_once_init(GFTD_ONCE_TYPE *once, GFTD_once_func routine);

#endif
