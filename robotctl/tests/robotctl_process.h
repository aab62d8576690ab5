#ifndef ROBOTCTL_TESTS_ROBOTCTL_PROCESS_H
#define ROBOTCTL_TESTS_ROBOTCTL_PROCESS_H

// robotctl started as a child process on a temporary root with the default
// configuration and short start-up pauses, and its log read back.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "basetools/tests/test_paths.h"

inline std::string RobotctlPath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "robotctl").string();
}

inline std::string DefaultConfigDir()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "config" / "root").string();
}

inline std::string ReadRobotLog(const std::string &root)
{
    std::string all;
    std::filesystem::path dir = std::filesystem::path(root) / "usr/local/etc/controller/rblog";
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

inline pid_t StartRobotctl(const std::string &root)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ROBOT_ROOT", root.c_str(), 1);
        setenv("ROBOT_START_WAIT_SCALE", "0", 1);
        // The bus start-up waits as the port scripts' controllers take them
        // (HAL_WAIT_SCALE of robotctl/porttests/robotclient.py).
        setenv("ROBOT_HAL_WAIT_SCALE", "0.01", 1);
        setenv("ROBOT_BIND_LOOPBACK", "1", 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(RobotctlPath().c_str(), "robotctl", (char *)nullptr);
        _exit(127);
    }
    return pid;
}

// Kills a robotctl that a failed check left running, so that the test ends
// at its failure instead of waiting for the child at the test's time limit.
struct RobotctlReaper {
    pid_t pid;
    ~RobotctlReaper()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Runs a shell command and collects what it prints; its exit code, or -1
// when it did not end by itself.
inline int RunCapturing(const std::string &command, std::string *output)
{
    output->clear();
    FILE *out = popen(command.c_str(), "r");
    if (out == nullptr) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) output->append(buf, n);
    int status = pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command line that runs one of the end-to-end scripts of robotctl's
// port tests against this build's robotctl on root.
inline std::string PortScriptCommand(const std::string &script, const std::string &root, const std::string &extra)
{
    auto quoted = [](const std::string &s) { return "'" + s + "'"; };
    const std::string source = ROBOT_SOURCE_DIR;
    return "python3 " + quoted(source + "/robotctl/porttests/" + script) + " --program " + quoted(RobotctlPath()) +
           " --source " + quoted(source) + " --root " + quoted(root) + extra + " 2>&1";
}

#endif
