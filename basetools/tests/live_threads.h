#ifndef BASETOOLS_TESTS_LIVE_THREADS_H
#define BASETOOLS_TESTS_LIVE_THREADS_H

// Threads of the test process still alive under a name: a test that ends
// with detached threads of the code under test waits for this to reach 0
// before the next test resets the records those threads read.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

inline int LiveThreadsNamed(const std::string &name)
{
    int live = 0;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (std::getline(comm, taskName) && taskName == name) live++;
    }
    return live;
}

// Whether no thread of that name is left within the bound: polled every
// millisecond, ten seconds at most (a checked build on a loaded machine
// ends its threads slowly).
inline bool NoThreadLeftNamed(const std::string &name)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LiveThreadsNamed(name) > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif
