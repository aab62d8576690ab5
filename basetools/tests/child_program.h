#ifndef BASETOOLS_TESTS_CHILD_PROGRAM_H
#define BASETOOLS_TESTS_CHILD_PROGRAM_H

// A program of the tree started by a test or benchmark as a child process:
// its environment, its working folder and its output (stdout and stderr) in
// a file. The child goes with the test process, also when that is killed,
// so a failed test cannot leave a controller holding the fixed ports.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The child's pid, or -1 when fork failed. Exit 126: the folder or the
// output file could not be had; 127: the program could not be run.
inline pid_t StartProgram(const std::string &path, const std::string &workdir, const std::string &outFile,
                          const std::vector<std::pair<std::string, std::string>> &env)
{
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        if (chdir(workdir.c_str()) != 0) _exit(126);
        if (freopen(outFile.c_str(), "w", stdout) == nullptr) _exit(126);
        dup2(fileno(stdout), 2);
        const std::string name = path.substr(path.rfind('/') + 1);
        execl(path.c_str(), name.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// SIGTERM, then SIGKILL when the child has not ended within graceMs; the
// pid reads -1 afterwards. Returns the wait status (-1 when there was no child).
inline int StopProgram(pid_t *pid, int graceMs = 6000)
{
    if (*pid <= 0) return -1;
    kill(*pid, SIGTERM);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (waitpid(*pid, &status, WNOHANG) != *pid) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(*pid, SIGKILL);
            waitpid(*pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *pid = -1;
    return status;
}

#endif
