#ifndef PLCSRV_FRAMEWORK_EHSG_H
#define PLCSRV_FRAMEWORK_EHSG_H

// Signal recovery of the PLC library's framework: a fatal signal resumes the
// thread it hit at the recovery point that thread set beforehand, with the
// value signal number << 16. Each thread keeps its own recovery point in its
// own handler object.

#include <setjmp.h>

// The recovery point: record it with sigsetjmp(*buffer, 1).
typedef sigjmp_buf EH4A_CURR_EVENT;

#define EHSG_NO_JUMP_BUFFER 0x45480601

class EHSignalHandler {
public:
    EHSignalHandler() = default;
    ~EHSignalHandler() = default;

    // Gives this thread a new recovery buffer and installs singnal_handler
    // for the signals 1 to 31 but 17, with an empty mask and no flags (those
    // that cannot be caught are passed over). The handlers found by the
    // first install are kept for signal_uninstall. 0 or EHSG_NO_JUMP_BUFFER.
    int signal_install();
    // Releases this thread's buffer; when no thread holds one any more, the
    // handlers that install replaced are put back. 0.
    int signal_uninstall();
    EH4A_CURR_EVENT *get_current_event();
    static int get_signal_number();
    static void set_signal_number(int number);

    // Unblocks the signal and jumps to the calling thread's recovery point
    // with number << 16. A thread without one gets the signal's default
    // action: the default handler is put back and the signal raised again.
    static void singnal_handler(int number);

    EH4A_CURR_EVENT *current_event;  // this thread's recovery point; null while none
    static int signal_number;
};

#endif
