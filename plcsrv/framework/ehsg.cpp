// Per-thread signal recovery points and the process's fatal-signal handler.

#include "plcsrv/framework/ehsg.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <new>

#include "plcsrv/framework/eh4a.h"

// Turns a signal into a jump back to a point recorded by the thread it hit. Buffers belong to
// threads, while the replaced handlers, the holder count and the lock are shared by the process:
// the first holder's install saves the old handlers and the last release puts them back. A thread
// must call signal_install and then record the point with sigsetjmp before it can be recovered.
int EHSignalHandler::signal_number = 0;

namespace {

const int kLastSignal = 31;

pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
struct sigaction s_replaced[kLastSignal + 1];
bool s_saved[kLastSignal + 1];
int s_holders;  // threads holding a recovery buffer

void install_all()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = EHSignalHandler::singnal_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int s = 1; s <= kLastSignal; s++) {
        if (s == SIGCHLD) continue;
        struct sigaction old;
        if (sigaction(s, &sa, &old) != 0) continue;  // kill and stop cannot be caught
        // A repeated install finds singnal_handler here; saving that would lose the handler
        // restore_all has to put back.
        if (!s_saved[s]) {
            s_replaced[s] = old;
            s_saved[s] = true;
        }
    }
}

void restore_all()
{
    for (int s = 1; s <= kLastSignal; s++) {
        if (!s_saved[s]) continue;
        sigaction(s, &s_replaced[s], nullptr);
        s_saved[s] = false;
    }
}

}  // namespace

int EHSignalHandler::signal_install()
{
    EH4A_CURR_EVENT *buffer = new (std::nothrow) EH4A_CURR_EVENT[1];
    if (buffer == nullptr) return EHSG_NO_JUMP_BUFFER;
    memset(buffer, 0, sizeof(EH4A_CURR_EVENT));
    pthread_mutex_lock(&s_lock);
    // A second install by the same thread swaps the buffer without counting the thread again, so
    // one uninstall releases it. Pointers got earlier from get_current_event are then no longer
    // valid.
    if (current_event != nullptr)
        delete[] current_event;
    else
        s_holders++;
    current_event = buffer;
    install_all();
    pthread_mutex_unlock(&s_lock);
    return 0;
}

int EHSignalHandler::signal_uninstall()
{
    pthread_mutex_lock(&s_lock);
    if (current_event != nullptr) {
        delete[] current_event;
        current_event = nullptr;
        if (--s_holders == 0) restore_all();
    }
    pthread_mutex_unlock(&s_lock);
    return 0;
}

EH4A_CURR_EVENT *EHSignalHandler::get_current_event() { return current_event; }

int EHSignalHandler::get_signal_number() { return signal_number; }

void EHSignalHandler::set_signal_number(int number) { signal_number = number; }

void EHSignalHandler::singnal_handler(int number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    EHSignalHandler *self = EH4A_thread_handler_if_any();
    if (self == nullptr || self->current_event == nullptr) {
        signal(number, SIG_DFL);
        // The signal is blocked while its handler runs; without this, raise would leave it pending
        // until the return.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(number);
        return;
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // Signal 11 comes out of sigsetjmp as 720896. The function that called sigsetjmp must not have
    // returned yet.
    siglongjmp(*self->current_event, number << 16);
}
