#ifndef PLCBRIDGE_PORTTESTS_CONTROLLER_PROCESSES_H
#define PLCBRIDGE_PORTTESTS_CONTROLLER_PROCESSES_H

// The programs of a PLC road started as processes on one temporary root
// (robotctl on the simulated arm, plcbridge on a simulated card), and a
// reader of a controller state port that keeps every state frame.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basetools/inheritlock.h"
#include "basetools/tests/child_program.h"
#include "clientlink_types.h"

inline int ConnectLoopback(int port, int tries)
{
    for (int i = 0; i < tries; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// A listening socket on the address and port, or -1.
inline int ListenOn(const char *address, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address, &a.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Up to size bytes of the connection within a poll of 50 ms: 0 when none
// came, -1 once the connection is gone.
inline ssize_t ReceiveSome(int fd, char *buf, size_t size)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) != 1) return 0;
    const ssize_t n = recv(fd, buf, size, 0);
    return n > 0 ? n : -1;
}

// One command frame on a controller command port and its reply's text
// ("" when none comes within the limit).
inline std::string CommandCall(int fd, int id, const std::string &text, int ms = 5000)
{
    std::string out = "/f/bIII1III" + std::to_string(id) + "III" + std::to_string(text.size()) + "III" + text +
                      "III/b/f";
    if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return "";
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && got.find("III/b/f") == std::string::npos) {
        char buf[4096];
        const ssize_t n = ReceiveSome(fd, buf, sizeof buf);
        if (n < 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    // head III id III length III text III/b/f
    size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; ++i) at = got.find("III", at + (i ? 3 : 0));
    size_t end_ = got.find("III/b/f");
    if (at == std::string::npos || end_ == std::string::npos || end_ < at + 3) return "";
    return got.substr(at + 3, end_ - at - 3);
}

// A controller port read by a thread of its own: the bytes not yet taken
// and the time of the read that brought the last of them go to the taker,
// which erases what it has used.
class PortReader {
public:
    typedef std::function<void(std::string &, std::chrono::steady_clock::time_point)> Taker;
    ~PortReader() { stop(); }
    bool start(int port, int tries, Taker take)
    {
        fd_ = ConnectLoopback(port, tries);
        if (fd_ < 0) return false;
        take_ = std::move(take);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    void run()
    {
        std::string buf;
        while (running_) {
            char chunk[16384];
            const ssize_t n = ReceiveSome(fd_, chunk, sizeof chunk);
            if (n < 0) break;
            if (n == 0) continue;
            buf.append(chunk, static_cast<size_t>(n));
            take_(buf, std::chrono::steady_clock::now());
        }
    }
    std::atomic<bool> running_{true};
    int fd_ = -1;
    std::thread thread_;
    Taker take_;
};

// Every state frame of a state port, kept in order by a thread of its own.
// A frame is 10 kB and a road runs for minutes: the frames sit in a deque,
// which never copies the ones it holds while the lock is taken.
class StateFrames {
public:
    ~StateFrames() { stop(); }
    bool start(int port)
    {
        // A minute: robotctl under the checkers on a loaded machine starts slowly.
        return reader_.start(port, 1200, [this](std::string &buf, std::chrono::steady_clock::time_point at) {
            take(buf, at);
        });
    }
    void stop() { reader_.stop(); }
    size_t count()
    {
        std::lock_guard<InheritingLock> g(mu_);
        return frames_.size();
    }
    // The first frame from index `from` on for which the test holds, and
    // its index.
    bool waitFor(const std::function<bool(const CTRL_STATE &)> &test, std::chrono::milliseconds limit,
                 size_t from = 0, CTRL_STATE *found = nullptr, size_t *index = nullptr)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        size_t seen = from;
        while (true) {
            {
                std::lock_guard<InheritingLock> g(mu_);
                for (; seen < frames_.size(); ++seen)
                    if (test(frames_[seen])) {
                        if (found != nullptr) *found = frames_[seen];
                        if (index != nullptr) *index = seen;
                        return true;
                    }
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // When the frame of that index was cut out of the stream.
    std::chrono::steady_clock::time_point receivedAt(size_t index)
    {
        std::lock_guard<InheritingLock> g(mu_);
        return index < times_.size() ? times_[index] : std::chrono::steady_clock::time_point();
    }
    // The newest frame after the ones seen so far.
    bool next(CTRL_STATE *st, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        return waitFor([](const CTRL_STATE &) { return true; }, limit, count(), st);
    }

private:
    void take(std::string &buf, std::chrono::steady_clock::time_point at)
    {
        const size_t size = sizeof(CTRL_STATE) + 14;
        while (true) {
            size_t start = buf.find("/f/bIII");
            if (start == std::string::npos || buf.size() < start + size) break;
            if (buf.compare(start + size - 7, 7, "III/b/f") == 0) {
                const char *frame = buf.data() + start + 7;
                {
                    std::lock_guard<InheritingLock> g(mu_);
                    frames_.emplace_back();
                    memcpy(&frames_.back(), frame, sizeof(CTRL_STATE));
                    times_.push_back(at);
                }
                buf.erase(0, start + size);
            } else {
                buf.erase(0, start + 1);
            }
        }
    }
    PortReader reader_;
    InheritingLock mu_;
    std::deque<CTRL_STATE> frames_;
    std::deque<std::chrono::steady_clock::time_point> times_;
};

#endif
