// The robot side's synchronisation state of the stored data, recomputed by
// the configuration exchange from the change flags as they stand.

#include "plcsrv/server/write_data_handlers.h"

namespace {

// The lowest changed entry of a table, or -1 when none changed.
template <typename Entry, int N>
int lowestChanged(const Entry (&table)[N])
{
    for (int i = 0; i < N; i++)
        if (table[i].dataChanged)
            return i;
    return -1;
}

// In sync while no entry changed (reported as entry 0), else the first.
template <typename Entry, int N>
void tableSync(const Entry (&table)[N], uint8_t *inSync, USInt *noUnSync)
{
    const int changed = lowestChanged(table);
    *inSync = changed < 0 ? 1 : 0;
    *noUnSync = static_cast<USInt>(changed < 0 ? 0 : changed);
}

}  // namespace

void RL_Server_WriteDataSyncHelper(LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState)
{
    LRob_typeServerSyncStateRC &sync = systemState->syncStateServer;
    sync.InSync.SwLimits = persistentData->swLimits.dataChanged ? 0 : 1;
    sync.InSync.DefaultDynamic = persistentData->defaultDynamics.dataChanged ? 0 : 1;
    sync.InSync.ReferenceDynamic = persistentData->referenceDynamics.dataChanged ? 0 : 1;
    // Bit-fields cannot be pointed at: go through a byte.
    uint8_t inSync = 0;
    tableSync(persistentData->frames, &inSync, &sync.NoUnSync.Frame);
    sync.InSync.Frame = inSync;
    tableSync(persistentData->tools, &inSync, &sync.NoUnSync.Tool);
    sync.InSync.Tool = inSync;
    tableSync(persistentData->loads, &inSync, &sync.NoUnSync.Load);
    sync.InSync.Load = inSync;
    tableSync(persistentData->workAreas, &inSync, &sync.NoUnSync.WorkArea);
    sync.InSync.WorkArea = inSync;
}
