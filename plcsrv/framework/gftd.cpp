// Thread wrappers over POSIX threads.

#include "plcsrv/framework/gftd.h"

#include <errno.h>

#include "plcsrv/framework/gftm.h"
#include "plcsrv/framework/kelm.h"

// Wraps POSIX thread calls so that their failures are logged and come back as GFTD codes instead
// of error numbers. Results go through the caller's pointer only on success. The log call is a
// macro so that file and line are those of the failing check.
#define GFTD_LOG(code, ...) KELM_logging((code), __FILE__, __LINE__, __VA_ARGS__)

int GFTD_create(KELM_START_ROUTINE routine, void *arg, KELM_TID *tid)
{
    if (tid == nullptr) {
        GFTD_LOG(GFTD_INVALID_PARAM, "thread_id is NULL,please check parameter.");
        return GFTD_INVALID_PARAM;
    }
    // A thread without a routine would jump to address 0.
    if (routine == nullptr) {
        GFTD_LOG(GFTD_INVALID_PARAM, "start routine is NULL,please check parameter.");
        return GFTD_INVALID_PARAM;
    }
    pthread_t t;
    // The new thread may run before its id is stored in *tid, so the routine must not rely on
    // finding it there.
    int rc = pthread_create(&t, nullptr, routine, arg);
    if (rc != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "Create thread failure,errno=%d", rc);
        return GFTD_PLATFORM_FAILURE;
    }
    *tid = t;
    return 0;
}

// pthread_cancel only requests the end: by default the thread stops at its next cancellation
// point, and it still has to be joined with GFTD_wait.
int GFTD_terminate(KELM_TID tid)
{
    if (tid == GFTD_NO_THREAD) {
        GFTD_LOG(GFTD_INVALID_PARAM, "invalid thread id.");
        return GFTD_INVALID_PARAM;
    }
    GFTD_sleep(300);
    int rc = pthread_cancel(tid);
    if (rc != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "Can't terminate thread,errno=%d", rc);
        return GFTD_PLATFORM_FAILURE;
    }
    return 0;
}

// Takes at least half a second even when the thread has already ended, and otherwise blocks until
// it does. A thread can be joined only once.
int GFTD_wait(KELM_TID tid)
{
    if (tid == GFTD_NO_THREAD) {
        GFTD_LOG(GFTD_INVALID_PARAM, "invalid thread id.");
        return GFTD_INVALID_PARAM;
    }
    GFTD_sleep(500);
    int rc = pthread_join(tid, nullptr);
    if (rc != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "wait thread failure,errno=%d", rc);
        return GFTD_PLATFORM_FAILURE;
    }
    return 0;
}

// 1500 is passed on as 1 second and 500000000 nanoseconds.
void GFTD_sleep(unsigned int milliseconds)
{
    GFTM_wait(0, (long)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L);
}

int GFTD_create_key(KELM_KEY *key)
{
    if (key == nullptr) {
        GFTD_LOG(GFTD_INVALID_PARAM, "Parameter is invalid.");
        return GFTD_INVALID_PARAM;
    }
    pthread_key_t k;
    // No destructor is registered, so a value under the key is not freed when its thread ends.
    if (pthread_key_create(&k, nullptr) != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "Create pthread STD key fail.");
        return GFTD_PLATFORM_FAILURE;
    }
    *key = (KELM_KEY)k;
    return 0;
}

int GFTD_set_specific_data(KELM_KEY key, void *value)
{
    if (pthread_setspecific((pthread_key_t)key, value) != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "Pthread set STD data fail.");
        return GFTD_PLATFORM_FAILURE;
    }
    return 0;
}

int GFTD_get_specific_data(KELM_KEY key, void **value)
{
    if (value == nullptr) {
        GFTD_LOG(GFTD_INVALID_PARAM, "Parameter is invalid.");
        return GFTD_INVALID_PARAM;
    }
    // pthread_getspecific has no error result, so errno is cleared to detect one and the caller's
    // value put back afterwards. A null value with result 0 means nothing is stored for this
    // thread, which thread_handler relies on.
    const int saved = errno;
    errno = 0;
    void *v = pthread_getspecific((pthread_key_t)key);
    const int after = errno;
    errno = saved;
    if (after != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "Pthread get STD data fail.");
        errno = saved;
        return GFTD_PLATFORM_FAILURE;
    }
    *value = v;
    return 0;
}

// Threads that arrive while the routine runs wait for it. The routine returns nothing, so make_key
// leaves its result in s_key_result.
int GFTD_once_init(GFTD_ONCE_TYPE *once, GFTD_once_func routine)
{
    if (once == nullptr || routine == nullptr) {
        GFTD_LOG(GFTD_INVALID_PARAM, "Parameter is invalid.");
        return GFTD_INVALID_PARAM;
    }
    if (pthread_once(once, routine) != 0) {
        GFTD_LOG(GFTD_PLATFORM_FAILURE, "Pthread once fail.");
        return GFTD_PLATFORM_FAILURE;
    }
    return 0;
}
