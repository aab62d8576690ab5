#ifndef PERIDRV_TESTS_TCPPEER_SIM_H
#define PERIDRV_TESTS_TCPPEER_SIM_H

// A simulated TCP peer on a free loopback port: it accepts one connection
// at a time and hands each reception to the test's answer function, which
// records it and says what goes back (or that the peer stays silent or
// closes its side).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tcpsim {

// A TCP socket bound to a free loopback port, which goes into *port.
inline int BoundLoopback(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (struct sockaddr *)&addr, sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, (struct sockaddr *)&addr, &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// A TCP connection to a loopback port with a 1 s receive time-out; -1 when
// nothing listens there.
inline int ConnectLoopback(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0) {
        struct timeval tv = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }
    close(fd);
    return -1;
}

struct Answer {
    std::string bytes;   // sent back (nothing when empty)
    bool close = false;  // then the peer closes the connection
};

class Peer {
public:
    using Responder = std::function<Answer(const std::string &request)>;

    explicit Peer(Responder responder = nullptr) : responder_(std::move(responder))
    {
        listen_ = BoundLoopback(&port_);
        listen(listen_, 4);
        thread_ = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        stop_ = true;
        thread_.join();
        close(listen_);
        if (conn_ >= 0) close(conn_);
    }

    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return requests_;
    }

    // Sends bytes on the current connection from the test's thread.
    bool Send(const std::string &bytes)
    {
        int fd = conn_.load();
        return fd >= 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }

    // Closes the current connection from the test's thread.
    void Drop()
    {
        int fd = conn_.exchange(-1);
        if (fd >= 0) close(fd);
    }

private:
    void Run()
    {
        while (!stop_) {
            int fd = conn_.load();
            struct pollfd pfd = {fd >= 0 ? fd : listen_, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0) continue;
            if (fd < 0) {
                int c = accept(listen_, nullptr, nullptr);
                if (c >= 0) {
                    conn_ = c;
                    ++accepted_;
                }
                continue;
            }
            char buf[8192];
            ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got <= 0) {
                Drop();
                continue;
            }
            std::string request(buf, (size_t)got);
            {
                std::lock_guard<std::mutex> lock(lock_);
                requests_.push_back(request);
            }
            Answer a = responder_ ? responder_(request) : Answer{};
            if (!a.bytes.empty()) send(fd, a.bytes.data(), a.bytes.size(), MSG_NOSIGNAL);
            if (a.close) Drop();
        }
    }

    Responder responder_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<int> conn_{-1};
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A loopback port on which nothing listens.
inline int ClosedPort()
{
    int port = 0;
    close(BoundLoopback(&port));
    return port;
}

inline std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back((char)b);
    return s;
}

}  // namespace tcpsim

#endif
