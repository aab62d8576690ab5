#ifndef PERIDRV_TESTS_PYSERVER_CHILD_H
#define PERIDRV_TESTS_PYSERVER_CHILD_H

// Independent peers written in Python (pymodbus servers) run as children of
// a test.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include "basetools/tests/test_paths.h"

// The Debian interpreter first: a python3 earlier on PATH may lack pymodbus.
inline std::string PymodbusPython()
{
    for (const char *python : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(python) + " -c 'import pymodbus.server.async_io' >/dev/null 2>&1";
        if (system(probe.c_str()) == 0) return python;
    }
    return "";
}

// Waits up to ms for fd to become readable.
inline bool Readable(int fd, int ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// A Python server script of this folder as a child: it prints "KEY PORT"
// lines, then "ready", and ends when its standard input is closed.
class PyServerChild {
public:
    explicit PyServerChild(const std::string &script) : script_(script) {}
    PyServerChild(const PyServerChild &) = delete;
    PyServerChild &operator=(const PyServerChild &) = delete;

    bool Start(const std::string &python, std::string *error)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return Fail("pipe failed", error);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::string script = SourcePath("/peridrv/tests/") + script_;
            execlp(python.c_str(), python.c_str(), script.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        if (pid_ < 0) return Fail("fork failed", error);
        std::string text;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (text.find("ready\n") == std::string::npos) {
            char buf[256];
            ssize_t n = -1;
            if (std::chrono::steady_clock::now() < until && Readable(stdout_, 500)) n = read(stdout_, buf, sizeof buf);
            if (n == 0 || std::chrono::steady_clock::now() >= until)
                return Fail("the server did not report its ports; it printed: " + text, error);
            if (n > 0) text.append(buf, (size_t)n);
        }
        std::istringstream lines(text);
        int key, port;
        while (lines >> key >> port) ports_[key] = port;
        return true;
    }

    int Port(int key) const
    {
        auto it = ports_.find(key);
        return it == ports_.end() ? -1 : it->second;
    }

    // Closing standard input ends the server; it is killed if it lingers.
    void Stop()
    {
        if (stdin_ >= 0) close(stdin_);
        if (stdout_ >= 0) close(stdout_);
        stdin_ = stdout_ = -1;
        if (pid_ <= 0) return;
        pid_t pid = pid_;
        pid_ = -1;
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ~PyServerChild() { Stop(); }

private:
    static bool Fail(const std::string &why, std::string *error)
    {
        *error = why;
        return false;
    }

    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    std::map<int, int> ports_;
    std::string script_;
};

#endif
