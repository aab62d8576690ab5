// Copies of the kernel log and the system messages into the log folder when
// a bus-slave fault starts. They run on a worker thread, never in the 10 ms
// cycle, and without a shell: the kernel log is `dmesg` written into the
// file, and /tmp/messages is copied only when it is a regular file reached
// without following a link (clients download the log folder).

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "robotctl/taskmanager.h"

extern char **environ;

namespace {

std::atomic<bool> s_busy{false};

const int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;

void writeKernelLog(void)
{
    const std::string out = SysPath("/usr/local/etc/controller/rblog/kernel_log.msg");
    int fd = open(out.c_str(), kCreateFlags, 0644);
    if (fd < 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char arg0[] = "dmesg";
    char *argv[] = {arg0, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "dmesg", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
}

void copyMessages(void)
{
    const std::string from = SysPath("/tmp/messages");
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return;
    }
    const std::string to = SysPath("/usr/local/etc/controller/rblog/messages");
    int out = open(to.c_str(), kCreateFlags, 0644);
    if (out >= 0) {
        char buf[8192];
        ssize_t n;
        while ((n = read(in, buf, sizeof buf)) > 0) {
            if (write(out, buf, (size_t)n) != n) break;
        }
        close(out);
    }
    close(in);
}

void *faultLogWorker(void *)
{
    writeKernelLog();
    copyMessages();
    s_busy = false;
    return nullptr;
}

}  // namespace

void jtmFaultLogCopyRequest(void)
{
    bool idle = false;
    if (!s_busy.compare_exchange_strong(idle, true)) return;  // a copy is under way
    pthread_t tid;
    if (SysThreadCreate(&tid, "faultlog", -1, 0, 1, faultLogWorker, nullptr) != 0) {
        s_busy = false;
        Write_Log(LOG_ERR, "failed to create fault log thread");
    }
}

void jtmFaultLogCopyWait(void)
{
    while (s_busy) usleep(1000);
}
