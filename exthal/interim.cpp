// Threads of the library whose servers are not in place yet: each creator
// marks its id slot "not started" (all bits set), so the releasers skip it.

#include "exthal/kxexhalThread.h"

namespace {

int NotStarted(pthread_t *slot)
{
    *slot = EXHAL_THREAD_NOT_STARTED;
    return 0;
}

int Release(pthread_t *slot)
{
    exhalJoinSlot(slot);
    return 0;
}

pthread_t g_cncLinkTid = EXHAL_THREAD_NOT_STARTED;

}  // namespace

// CNC link.
int exDeviceIPC_thread_create(void) { return NotStarted(&g_cncLinkTid); }
int exDeviceIPC_thread_join(void) { return Release(&g_cncLinkTid); }

// Polishing head until it is built: nothing is connected, so there is
// nothing to clear.
void jexhPolishResetWarningState(void) {}

