// robotctl as a process on the simulated arm: each termination signal ends it
// with exit 0 and the release order bus, motion, task. The process serves the
// client ports, so it runs with the other tests of the fixed ports, on loopback.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "test_root.h"

namespace fs = std::filesystem;

namespace {

std::string programPath()
{
    return (fs::read_symlink("/proc/self/exe").parent_path() / "robotctl").string();
}

std::string defaultConfig()
{
    return (fs::path(__FILE__).parent_path().parent_path().parent_path() / "config" / "root").string();
}

std::string readLog(const std::string &root)
{
    std::string all;
    fs::path dir = fs::path(root) / "usr/local/etc/controller/rblog";
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

pid_t start(const std::string &root)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ROBOT_ROOT", root.c_str(), 1);
        setenv("ROBOT_START_WAIT_SCALE", "0", 1);
        setenv("ROBOT_HAL_WAIT_SCALE", "0.05", 1);
        setenv("ROBOT_BIND_LOOPBACK", "1", 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(programPath().c_str(), "robotctl", (char *)nullptr);
        _exit(127);
    }
    return pid;
}

TEST(RobotctlProcess, EachTerminationSignalShutsDownInOrder)
{
    ASSERT_TRUE(fs::exists(programPath()));
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        TestRoot root;
        fs::copy(defaultConfig(), root.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        pid_t pid = start(root.dir());
        ASSERT_GT(pid, 0);
        bool up = false;
        for (int i = 0; i < 300 && !up; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            up = readLog(root.dir()).find("robot soft version:Robot 3.8.1.0") != std::string::npos;
        }
        ASSERT_TRUE(up);
        kill(pid, sig);
        // A second signal during the release must not cut it short.
        if (sig == SIGTERM) kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        std::string log = readLog(root.dir());
        size_t bus = log.find("release bus"), motion = log.find("release motion"), task = log.find("release task");
        ASSERT_NE(std::string::npos, bus);
        ASSERT_NE(std::string::npos, motion);
        ASSERT_NE(std::string::npos, task);
        EXPECT_LT(bus, motion);
        EXPECT_LT(motion, task);
        EXPECT_NE(std::string::npos, log.find("shutdown done"));
    }
}

}  // namespace
