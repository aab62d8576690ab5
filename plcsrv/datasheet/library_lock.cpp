// The library's data lock and the one path by which callbacks are called.

#include "plcsrv/datasheet/library_lock.h"

#include "basetools/inheritlock.h"
#include "plcsrv/datasheet/robot_sim_data.h"

// The fieldbus cycle runs at a real-time priority and takes this lock every
// cycle; the bridge's ordinary threads take it for each entry point. The
// bridge's link threads live as long as the process and may still take it
// while the process exits, after the exit has run the destructors of static
// objects: the lock is made at its first use and never destroyed.
static InheritingLock &DataLock()
{
    static InheritingLock *const lock = new InheritingLock;
    return *lock;
}
// Whether this thread holds the data lock (a handler called by a test without
// the cycle runs without it).
static thread_local bool rl_dataLockHeld = false;

RL_DataLockScope::RL_DataLockScope() : nested_(rl_dataLockHeld)
{
    if (nested_)
        return;
    DataLock().lock();
    rl_dataLockHeld = true;
}

RL_DataLockScope::~RL_DataLockScope()
{
    if (nested_)
        return;
    rl_dataLockHeld = false;
    DataLock().unlock();
}

namespace {
// Releases the data lock for the duration of one callback when held.
class UnlockedCall {
public:
    UnlockedCall() : held_(rl_dataLockHeld)
    {
        if (held_) {
            rl_dataLockHeld = false;
            DataLock().unlock();
        }
    }
    ~UnlockedCall()
    {
        if (held_) {
            DataLock().lock();
            rl_dataLockHeld = true;
        }
    }

private:
    bool held_;
};
}  // namespace

bool RL_CallBridge(interface_callbackfun callback, unsigned char *input, unsigned char *output, int *result)
{
    if (!RobotSimData::instance()->m_open_interface || callback == nullptr)
        return false;
    UnlockedCall unlocked;
    callback(input, output, result);
    return true;
}

bool RL_CallBridge(interface_callbackfun_enable_robot_param callback, Bool changed, LRob_typeServerCmdEnableRobot *cmd,
                   LRob_typeSystemState *state, UInt errorCode, UInt *errorOut)
{
    if (!RobotSimData::instance()->m_open_interface || callback == nullptr)
        return false;
    // The state is the library's own: other threads copy it whole under the
    // lock, so the bridge's writes to it must land under the lock as well.
    callback(changed, cmd, state, errorCode, errorOut);
    return true;
}
