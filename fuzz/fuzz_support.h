#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

// Set-up shared by the fuzz programs: a temporary root with the log folder,
// the thread mutexes, the command queues and a private reply queue that a
// thread keeps empty, as the reply thread of the controller does.

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basetools/myqueue_command.h"
#include "basetools/publicfunc.h"
#include "basetools/ringbuffer.h"
#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalThread.h"
#include "exthal/msg_queue_ops.h"
#include "plcsrv_interface.h"

// Ends the program when a property of the code under test does not hold, so
// that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond)                                                            \
    do {                                                                            \
        if (!(cond)) {                                                              \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                \
        }                                                                           \
    } while (0)

inline void *FuzzDrainReplies(void *arg)
{
    const int queue = *static_cast<int *>(arg);
    static msg_data msg;  // this thread only
    for (;;) {
        if (msgrcv(queue, &msg, MSG_SEND_SIZE, 0, MSG_NOERROR) < 0) return nullptr;
    }
}

// A temporary root for the whole run, in memory where the machine has a
// memory file system: the settings writers force every file to storage.
class FuzzRoot {
public:
    FuzzRoot()
    {
        std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/robotfuzz.XXXXXX"
                                                                      : "/tmp/robotfuzz.XXXXXX";
        if (mkdtemp(&tmpl[0]) == nullptr) abort();
        dir_ = tmpl;
        SysRootSet(dir_.c_str());
        std::filesystem::create_directories(path("/usr/local/etc/controller/rblog/"));
    }
    ~FuzzRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Host path of a system path under this root.
    std::string path(const char *sysPath) const { return SysPath(sysPath); }

    void writeFile(const char *sysPath, const void *data, size_t size) const
    {
        FILE *f = fopen(path(sysPath).c_str(), "wb");
        if (f == nullptr) abort();
        if (size > 0 && fwrite(data, 1, size, f) != size) abort();
        fclose(f);
    }

private:
    std::string dir_;
};

// The world of one fuzz program, made on the first input and kept for all.
// Only lines at logLevel and above reach the log.
inline FuzzRoot &FuzzWorld(severity_e logLevel = LOG_ERR)
{
    static FuzzRoot root;
    static bool made = [logLevel] {
        InitMutex();
        static int replyQueue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        if (replyQueue < 0) abort();
        // The queue outlives the process unless removed; its drainer then
        // ends with the failed receive.
        atexit([] { msgctl(replyQueue, IPC_RMID, nullptr); });
        cmdRpyMsgID = replyQueue;
        pthread_t drainer;
        if (pthread_create(&drainer, nullptr, FuzzDrainReplies, &replyQueue) != 0) abort();
        pthread_detach(drainer);
        initQueue_Command(&g_Qinstcmd);
        initQueue_Command(&g_Qseqcmd);
        initQueue_Command(&g_Qseqinstcmd);
        ring_buffer_init(&g_send_ring_buffer);
        // The first line starts the log module with its settings; the level
        // is set after it.
        Write_Log(LOG_INFO, "fuzz program started");
        SetLogLevel(logLevel);
        return true;
    }();
    (void)made;
    return root;
}

// What a port's server reads in one receive: at most 2048 bytes into a
// zeroed buffer, used as text up to the first zero byte.
inline const char *FuzzReceivedText(const uint8_t *data, size_t size)
{
    constexpr size_t kReceiveSize = 2048;
    static char buffer[kReceiveSize + 1];
    memset(buffer, 0, sizeof buffer);
    memcpy(buffer, data, size < kReceiveSize ? size : kReceiveSize);
    return buffer;
}

// What the command server of a port does with one received text: split the
// joined frames and post each as one message of its channel to the task
// side, whose receive thread handles it (here in the same call).
inline void FuzzDeliverReceived(const char *text, long channel)
{
    char **pieces = nullptr;
    int count = 0;
    ParseStickData(text, (int)strlen(text), &pieces, &count);
    static msg_data msg;
    for (int i = 0; i < count; ++i) {
        memset(&msg, 0, sizeof msg);
        msg.msg_type = channel;
        size_t len = strlen(pieces[i]);
        memcpy(msg.msg, pieces[i], len < MSG_BODY_SIZE ? len : MSG_BODY_SIZE);
        RcvCmdHandleMessage(&msg);
        free(pieces[i]);
    }
    free(pieces);
}

// Takes every routed command off the three command queues.
inline std::vector<COMMAND_INTERACTION> FuzzTakeCommands()
{
    std::vector<COMMAND_INTERACTION> taken;
    COMMAND_INTERACTION cmd;
    for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) {
        while (outQueue_Command(q, &cmd) == 1) taken.push_back(cmd);
    }
    return taken;
}

// Empties the PLC library's log queue, so that it never decides what runs.
inline void FuzzDrainPlcLog()
{
    char line[256];
    do {
        line[0] = 0;
        pvl_get_log(line);
    } while (line[0] != 0);
}

#endif
