#ifndef PLCSRV_DATASHEET_LIBRARY_LOCK_H
#define PLCSRV_DATASHEET_LIBRARY_LOCK_H

// The one data lock of the PLC library. The cycle holds it from start to end
// and releases it only around bridge callbacks that work on records of their
// own; every other interface entry point holds it for its own work, so its
// reads and writes land whole between two steps of the cycle. Internal
// functions never take it.

#include "plcsrv_interface.h"

// Holds the data lock for its lifetime and marks this thread as its holder;
// on a thread that holds it already (a callback run under the lock calling
// an entry point) it leaves the lock as it is.
class RL_DataLockScope {
public:
    RL_DataLockScope();
    ~RL_DataLockScope();
    RL_DataLockScope(const RL_DataLockScope &) = delete;
    RL_DataLockScope &operator=(const RL_DataLockScope &) = delete;

private:
    bool nested_;
};

// Every bridge callback call of the library goes through these: no call
// (false) while the interface is switched off or the slot is null. The data
// lock is released around a callback with its own input and output records
// when this thread holds it, so the bridge may call feedback entry points
// from inside it; the enable callback with parameters reads and writes the
// library's system state itself and runs under the lock.
bool RL_CallBridge(interface_callbackfun callback, unsigned char *input, unsigned char *output, int *result);
bool RL_CallBridge(interface_callbackfun_enable_robot_param callback, Bool changed, LRob_typeServerCmdEnableRobot *cmd,
                   LRob_typeSystemState *state, UInt errorCode, UInt *errorOut);

#endif
