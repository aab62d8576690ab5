/*
 * Two threads run between start() and stop(): one turns the bytes of a command connection into
 * recorded frames and replies, the other sends the current state over and over. One mutex guards
 * the state and both recordings, which the test reads as copies, and atomics carry the switches.
 * Each thread serves one connection at a time and accepts again when it ends, so the bridge can
 * reconnect.
 */
#ifndef PLCBRIDGE_RCIHAL_PORTTESTS_FAKE_CONTROLLER_H
#define PLCBRIDGE_RCIHAL_PORTTESTS_FAKE_CONTROLLER_H

// A fake controller on the fixed ports of loopback: it records the frames
// that arrive on 8080, answers each by its id and streams a settable state
// frame on 8081.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plcbridge/porttests/controller_processes.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcbridge/rcihal/rci_utils.h"

namespace fake_controller {

using namespace plcbridge;
using namespace std::chrono_literals;

inline int Listen(int port) { return ListenOn("127.0.0.1", port); }

// Gives -1 on a timeout as on an error; the bounded wait lets the serving loops look at running_
// again.
inline int AcceptWithin(int lfd, int ms)
{
    pollfd p{lfd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    return accept(lfd, nullptr, nullptr);
}

struct Frame {
    int head, id;
    std::string text;
};

// The fake controller.
class Controller {
public:
    ~Controller() { stop(); }
    bool start()
    {
        cmdListen_ = Listen(8080);
        stateListen_ = Listen(8081);
        if (cmdListen_ < 0 || stateListen_ < 0) return false;
        cmdThread_ = std::thread([this] { serveCommands(); });
        stateThread_ = std::thread([this] { serveStates(); });
        return true;
    }
    // The flag goes first, or the joins would wait for ever; the listeners close only after the
    // joins, as the threads still poll them. A second call, such as the destructor's, finds
    // nothing left to do.
    void stop()
    {
        running_ = false;
        if (cmdThread_.joinable()) cmdThread_.join();
        if (stateThread_.joinable()) stateThread_.join();
        if (cmdListen_ >= 0) close(cmdListen_);
        if (stateListen_ >= 0) close(stateListen_);
        cmdListen_ = stateListen_ = -1;
    }
    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> g(mu_);
        return frames_;
    }
    std::vector<std::string> raw()
    {
        std::lock_guard<std::mutex> g(mu_);
        return raw_;
    }
    void setState(const CTRL_STATE &st)
    {
        std::lock_guard<std::mutex> g(mu_);
        state_ = st;
    }
    CTRL_STATE state()
    {
        std::lock_guard<std::mutex> g(mu_);
        return state_;
    }
    std::atomic<bool> answer{true};
    std::atomic<int> cmdAccepts{0};
    // Ends the current command connection, or the next one if none is open; the serving thread
    // clears it after the close.
    std::atomic<bool> dropCmd{false};

private:
    void serveCommands()
    {
        while (running_) {
            int fd = AcceptWithin(cmdListen_, 100);
            if (fd < 0) continue;
            ++cmdAccepts;
            std::vector<char> pending(SOCKET_RECV_BUF_SIZE, 0);
            std::vector<char> frame(SOCKET_RECV_BUF_SIZE);
            while (running_ && !dropCmd) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) != 1) continue;
                char buf[4096];
                ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
                if (n <= 0) break;
                {
                    std::lock_guard<std::mutex> g(mu_);
                    // Built with the received length, so a zero byte on the wire stays visible to
                    // the test.
                    raw_.emplace_back(buf, static_cast<size_t>(n));
                }
                size_t have = strlen(pending.data());
                memcpy(pending.data() + have, buf, static_cast<size_t>(n));
                pending[have + static_cast<size_t>(n)] = '\0';
                // TCP keeps no frame bounds: one recv may bring several frames or part of one, so
                // pending lives across reads.
                while (socket_pkg_handle(pending.data(), frame.data(), frame.size()) == 1) {
                    char **list = nullptr;
                    if (socket_check_frame(frame.data(), &list) != 0) continue;
                    // For /f/bIII8III102III4IIISTOPIII/b/f the fields give head 8, id 102 and text
                    // STOP; they are copied before the list is freed.
                    Frame f{atoi(list[1]), atoi(list[2]), list[4]};
                    string_list_free(&list, 6);
                    {
                        std::lock_guard<std::mutex> g(mu_);
                        frames_.push_back(f);
                    }
                    if (answer) reply(fd, f);
                }
            }
            close(fd);
            dropCmd = false;
        }
    }
    static void reply(int fd, const Frame &f)
    {
        // The ninth of the 19 values, 10, is what the test expects as the first joint position.
        std::string content = f.id == 855 ? "0,0,1,2,3,4,5,6,10,20,30,40,50,60,0,0,0,0,1" : "1";
        std::string out = "/f/bIII" + std::to_string(f.head) + "III" + std::to_string(f.id) + "III" +
                          std::to_string(content.size()) + "III" + content + "III/b/f";
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    void serveStates()
    {
        while (running_) {
            int fd = AcceptWithin(stateListen_, 100);
            if (fd < 0) continue;
            while (running_) {
                CTRL_STATE st = state();
                std::string out = "/f/bIII";
                // The record goes out as raw bytes with its size given, since it may hold zeros.
                out.append(reinterpret_cast<const char *>(&st), sizeof st);
                out += "III/b/f";
                // A partly sent frame would put the stream out of step, so a short send ends the
                // connection too.
                if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) break;
                std::this_thread::sleep_for(20ms);
            }
            close(fd);
        }
    }

    std::atomic<bool> running_{true};
    int cmdListen_ = -1, stateListen_ = -1;
    std::thread cmdThread_, stateThread_;
    std::mutex mu_;
    std::vector<Frame> frames_;
    std::vector<std::string> raw_;
    CTRL_STATE state_{};
};

}  // namespace fake_controller

#endif
