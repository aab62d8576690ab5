// robotctl as a process on the simulated arm: each termination signal ends it
// with exit 0 and the release order bus, motion, task.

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

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

TEST(RobotctlProcess, EachTerminationSignalShutsDownInOrder)
{
    ASSERT_TRUE(fs::exists(RobotctlPath()));
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Each signal gets a root of its own, so the log searched below holds the lines of this
        // run only.
        TestRoot root;
        // Without overwrite_existing the copy would throw on a file that the root already has.
        fs::copy(DefaultConfigDir(), root.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        pid_t pid = StartRobotctl(root.dir());
        ASSERT_GT(pid, 0);
        RobotctlReaper reaper{pid};
        bool up = false;
        // Polls for up to 60 s (1200 times 50 ms) and ends early once the log shows the version
        // line, so the signal meets a controller that has got that far.
        for (int i = 0; i < 1200 && !up; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            up = ReadRobotLog(root.dir()).find("robot soft version:Robot 3.8.1.0") != std::string::npos;
        }
        ASSERT_TRUE(up);
        kill(pid, sig);
        // A second signal during the release must not cut it short.
        if (sig == SIGTERM) kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // A process killed by the signal itself fails here; WEXITSTATUS means something only after
        // a normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        std::string log = ReadRobotLog(root.dir());
        size_t bus = log.find("release bus"), motion = log.find("release motion"), task = log.find("release task");
        // A missing line gives npos, the largest size_t, so without these checks a lost "release
        // task" would still pass as coming after motion.
        ASSERT_NE(std::string::npos, bus);
        ASSERT_NE(std::string::npos, motion);
        ASSERT_NE(std::string::npos, task);
        EXPECT_LT(bus, motion);
        EXPECT_LT(motion, task);
        EXPECT_NE(std::string::npos, log.find("shutdown done"));
    }
}

}  // namespace
