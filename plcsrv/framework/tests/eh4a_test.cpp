/*
 * Exercises the exception report and the signal recovery of eh4a.h. The report cases write records
 * with EH4A_show_exception inside a WorkFolder, then compare the log text and the line handed back
 * by EH4A_get_exception. The signal cases run in a forked child, since they install handlers and
 * cause a real fault; exit code 0 means success and another code tells which step went wrong. In a
 * child, EH4A_signal_install comes first, then sigsetjmp on the buffer from EH4A_current_event,
 * and only then the fault.
 */
#include "plcsrv/framework/eh4a.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "plcsrv/framework/gftm.h"
#include "work_folder.h"

namespace {

const char kFile[] = "Log/EH/EH_exception_log";

std::string error_text(int code)
{
    char buf[32];
    // A fatal ASSERT cannot be used here, because it needs a function that returns void.
    EXPECT_EQ(error_to_string(code, buf, 1), 0);
    return buf;
}

// Runs body in a child process; returns its wait status.
template <typename F>
int in_child(F body)
{
    // Empties the stdio buffers first, so the child does not inherit pending output that could be
    // written twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGSEGV, SIG_DFL);  // not a sanitizer's handler
        // _exit skips exit handlers and static destructors, which belong to the parent's test run.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A real fault: a write to a page without access.
void fault()
{
    // The volatile store keeps the compiler from dropping the write. The page stays mapped, which
    // is harmless as callers run in a child that ends soon.
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *(volatile int *)page = 1;
}

}  // namespace

TEST(PlcExceptionReport, ErrorTextTable)
{
    // The number is padded to five places and the sign takes one of them, so -5 becomes -0005.
    // Longer numbers are not cut, and 0 gives OK without the trailing blank.
    EXPECT_EQ(error_text(7), "ER-00007 ");
    EXPECT_EQ(error_text(0), "OK");
    EXPECT_EQ(error_text(123456), "ER-123456 ");
    EXPECT_EQ(error_text(-5), "ER--0005 ");
}

TEST(PlcExceptionReport, LinesAndLastException)
{
    // The linked codes end at the first 0, so {0, 16100, 0} prints an empty list. A null pointer
    // drops the bracketed part, and code 0 prints an event line without it.
    struct Case {
        int code;
        int linked[3];
        bool withLinked;
        const char *path;
        const char *errorLine;
    } cases[] = {
        {16102, {16100, 0, 0}, true, "a/b/LOG", "SYSTEM_ERROR: ER-16102 ( linked to ER-16100 )"},
        {16102, {0, 16100, 0}, true, "LOG", "SYSTEM_ERROR: ER-16102 ( linked to )"},
        {16102, {0}, false, "LOG", "SYSTEM_ERROR: ER-16102 "},
        {0, {16100, 0, 0}, true, "LOG", "SYSTEM_EVENT: OK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errorLine);
        WorkFolder work;
        EXPECT_EQ(EH4A_show_exception(c.code, c.withLinked ? c.linked : nullptr, c.path, 42,
                                      "value %d", 5),
                  0);
        const std::string text = WorkFolder::read(kFile);
        EXPECT_EQ(text.substr(0, 14), "TIME        : ");
        // The time changes from run to run, so only its label is checked and the comparison starts
        // after the first newline. The path a/b/LOG must come out as LOG.
        const std::string rest = text.substr(text.find('\n') + 1);
        EXPECT_EQ(rest, std::string("FILE_INFO   : LOG: 42\n") + c.errorLine +
                            "\nDETAIL      : value 5\n" + std::string(57, '-') + "\n");
        int code = -1;
        char last[512];
        EXPECT_EQ(EH4A_get_exception(&code, last), 0);
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(last, "DETAIL      : value 5");
    }
    WorkFolder work;
    EH4A_show_exception(1, nullptr, "f", 1, "%s", std::string(400, 'd').c_str());
    char last[512];
    int code = 0;
    EH4A_get_exception(&code, last);
    // The stored line, label included, stops at 256 characters, so the 400-character value is cut.
    EXPECT_EQ(strlen(last), 256u);
}

TEST(PlcExceptionReport, SizeLimitAndLink)
{
    WorkFolder work;
    // A log of exactly the limit is still appended to; one byte more and it is emptied before the
    // new record goes in.
    WorkFolder::sized(kFile, EH4A_EXCEPTION_LIMIT);
    EH4A_show_exception(0, nullptr, "f", 1, "kept");
    EXPECT_GT(WorkFolder::size(kFile), EH4A_EXCEPTION_LIMIT);
    WorkFolder::sized(kFile, EH4A_EXCEPTION_LIMIT + 1);
    EH4A_show_exception(0, nullptr, "f", 1, "emptied");
    EXPECT_LT(WorkFolder::size(kFile), 512);

    const std::string target = work.dir() + "/victim";
    // The target is over the limit, so following the link would empty it or append to it. An
    // unchanged size rules out both, while the call still returns 0.
    WorkFolder::sized(target, EH4A_EXCEPTION_LIMIT + 1);
    unlink(kFile);
    ASSERT_EQ(symlink(target.c_str(), kFile), 0);
    EXPECT_EQ(EH4A_show_exception(0, nullptr, "f", 1, "through the link"), 0);
    EXPECT_EQ(WorkFolder::size(target), EH4A_EXCEPTION_LIMIT + 1);
}

TEST(PlcSignalRecovery, FaultResumesAtRecoveryPoint)
{
    int status = in_child([] {
        if (EH4A_signal_install() != 0) return 1;
        // Returns 0 when the point is set and a second time, with the handler's value, after the
        // fault. The 1 saves the signal mask, so the jump also restores it. The value is the
        // signal number times 65536: 11 * 65536 = 720896.
        int value = sigsetjmp(*EH4A_current_event(), 1);
        if (value == 0) {
            fault();
            return 2;
        }
        return value == 720896 && value / 65536 == SIGSEGV ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Lives on the creating thread's stack, so that thread must join before it returns. resumed stays
// 0 unless the fault came back to the second thread.
struct Second {
    int resumed;
    int go;
};

void *second_thread(void *arg)
{
    Second *s = (Second *)arg;
    EH4A_signal_install();
    int value = sigsetjmp(*EH4A_current_event(), 1);
    if (value != 0) {
        s->resumed = value;
        return nullptr;
    }
    while (!__atomic_load_n(&s->go, __ATOMIC_SEQ_CST)) usleep(1000);
    fault();
    return nullptr;
}

}  // namespace

TEST(PlcSignalRecovery, FaultResumesTheThreadItHit)
{
    int status = in_child([] {
        if (EH4A_signal_install() != 0) return 1;
        // Arriving here with a nonzero value would mean that the second thread's fault resumed the
        // wrong thread.
        if (sigsetjmp(*EH4A_current_event(), 1) != 0) return 2;  // the first thread's point
        Second s = {0, 0};
        pthread_t t;
        if (pthread_create(&t, nullptr, second_thread, &s) != 0) return 4;
        usleep(20000);
        // The second thread reads go only after its own sigsetjmp, so the fault cannot come before
        // its recovery point, whatever the sleep above does.
        __atomic_store_n(&s.go, 1, __ATOMIC_SEQ_CST);
        pthread_join(t, nullptr);
        return s.resumed == 720896 ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PlcSignalRecovery, UninstallPutsBackTheDefault)
{
    int status = in_child([] {
        if (EH4A_signal_install() != 0) return 1;
        EH4A_signal_uninstall();
        if (EH4A_current_event() != nullptr) return 3;
        fault();
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    // A thread without a recovery point takes the signal's default action
    // even while another thread holds one.
    status = in_child([] {
        if (EH4A_signal_install() != 0) return 1;
        pthread_t t;
        pthread_create(&t, nullptr, [](void *) -> void * {
            fault();
            return nullptr;
        }, nullptr);
        // The default action ends the whole process, so the join returns only if the thread
        // outlived its fault.
        pthread_join(t, nullptr);
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

namespace {
volatile sig_atomic_t g_alarm;
void on_alarm(int) { g_alarm = 1; }
}  // namespace

TEST(PlcSignalRecovery, TimerStillRunsAfterInstall)
{
    int status = in_child([] {
        if (EH4A_signal_install() != 0) return 1;
        EH4A_set_nr_sigsegv(11);
        if (EH4A_nr_sigsegv() != 11) return 4;
        KELM_TIMER_ID id = 0;
        if (GFTM_create_timer(&id) != 0 || GFTM_timer_start(id, 20, on_alarm, nullptr) != 0)
            return 2;
        // Waits up to 200 * 5 ms = 1 s for a 20 ms timer, leaving room for a loaded machine.
        for (int i = 0; i < 200 && !g_alarm; i++) usleep(5000);
        return g_alarm ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
