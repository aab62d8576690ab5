#ifndef PERIDRV_TESTS_UDPPEER_SIM_H
#define PERIDRV_TESTS_UDPPEER_SIM_H

// A simulated auxiliary controller on a loopback UDP socket (ephemeral
// port): every output frame it receives is checked with its own bitwise CRC
// and answered with a 160-byte input frame carrying its settable inputs and
// welding values. Fault injection applies to the next answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace udpsim {

// CRC-16/MODBUS, bit by bit.
inline uint16_t Crc(const uint8_t *p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

// The CRC over the low bytes of words 1 to words.
inline uint16_t FrameCrc(const uint8_t *frame, int words)
{
    std::vector<uint8_t> lows;
    for (int w = 1; w <= words; ++w) lows.push_back(frame[2 * w]);
    return Crc(lows.data(), lows.size());
}

inline void Put16(uint8_t *f, int at, uint16_t v)
{
    f[at] = (uint8_t)v;
    f[at + 1] = (uint8_t)(v >> 8);
}
inline void Put32(uint8_t *f, int at, uint32_t v)
{
    Put16(f, at, (uint16_t)v);
    Put16(f, at + 2, (uint16_t)(v >> 16));
}
inline uint16_t Get16(const uint8_t *f, int at) { return (uint16_t)(f[at] | f[at + 1] << 8); }
inline uint32_t Get32(const uint8_t *f, int at) { return Get16(f, at) | (uint32_t)Get16(f, at + 2) << 16; }

struct Inputs {
    uint16_t status[4] = {};
    int32_t pos[4] = {};
    uint16_t homeStatus[4] = {};
    float search[4] = {}, latch[4] = {};
    uint16_t error[4] = {};
    uint16_t din[8] = {};
    uint16_t ain[4] = {};
    float current = 0, voltage = 0;
};

// One input frame with counter and its CRC.
inline std::vector<uint8_t> InputFrame(const Inputs &in, uint16_t counter, uint16_t errorWord = 0)
{
    std::vector<uint8_t> f(160, 0);
    Put16(f.data(), 0, 0x5A5A);
    for (int k = 0; k < 4; ++k) {
        const int b = 2 + 30 * k;
        Put16(f.data(), b, in.status[k]);
        Put32(f.data(), b + 2, (uint32_t)in.pos[k]);
        Put16(f.data(), b + 6, in.homeStatus[k]);
        uint32_t bits;
        memcpy(&bits, &in.search[k], 4);
        Put32(f.data(), b + 8, bits);
        memcpy(&bits, &in.latch[k], 4);
        Put32(f.data(), b + 12, bits);
        Put16(f.data(), b + 16, in.error[k]);
    }
    for (int i = 0; i < 8; ++i) Put16(f.data(), 122 + 2 * i, in.din[i]);
    for (int i = 0; i < 4; ++i) Put16(f.data(), 138 + 2 * i, in.ain[i]);
    uint32_t bits;
    memcpy(&bits, &in.current, 4);
    Put32(f.data(), 146, bits);
    memcpy(&bits, &in.voltage, 4);
    Put32(f.data(), 150, bits);
    Put16(f.data(), 154, errorWord);
    Put16(f.data(), 156, counter);
    Put16(f.data(), 158, FrameCrc(f.data(), 77));
    return f;
}

class Peer {
public:
    // Faults of the next answers.
    enum Fault { NONE, SILENT, BAD_CRC, COUNTER_JUMP, ERROR_WORD, WRONG_HEAD, SHORT, OTHER_ADDRESS };

    Peer()
    {
        fd_ = Bound("127.0.0.1");
        other_ = Bound("127.0.0.2");
        thread_ = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
        close(other_);
    }

    int port() const
    {
        struct sockaddr_in a;
        socklen_t n = sizeof a;
        getsockname(fd_, (struct sockaddr *)&a, &n);
        return ntohs(a.sin_port);
    }

    void setInputs(const Inputs &in)
    {
        std::lock_guard<std::mutex> l(lock_);
        in_ = in;
    }
    // The next n answers get fault f.
    void inject(Fault f, int n = 1)
    {
        std::lock_guard<std::mutex> l(lock_);
        if (n > 0) faults_.push_back({f, n});
    }
    void clearFaults()
    {
        std::lock_guard<std::mutex> l(lock_);
        faults_.clear();
    }
    // An input frame sent now, unasked, to the last sender.
    void sendNow()
    {
        std::lock_guard<std::mutex> l(lock_);
        Answer(NONE);
    }

    int frames() const { return frames_; }
    // Frames taken and answered (or left silent on purpose).
    int answered() const { return answered_; }
    int badFrames() const { return bad_; }
    std::vector<uint8_t> lastFrame()
    {
        std::lock_guard<std::mutex> l(lock_);
        return last_;
    }

private:
    static int Bound(const char *ip)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        struct sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        bind(fd, (struct sockaddr *)&a, sizeof a);
        return fd;
    }

    void Run()
    {
        uint8_t buf[512];
        while (!stop_) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            struct sockaddr_in from;
            socklen_t n = sizeof from;
            const ssize_t got = recvfrom(fd_, buf, sizeof buf, 0, (struct sockaddr *)&from, &n);
            if (got <= 0) continue;
            std::lock_guard<std::mutex> l(lock_);
            to_ = from;
            haveSender_ = true;
            last_.assign(buf, buf + got);
            if (got != 154 || Get16(buf, 152) != FrameCrc(buf, 74)) ++bad_;
            ++frames_;
            Fault f = NONE;
            if (!faults_.empty()) {
                f = faults_.front().first;
                if (--faults_.front().second == 0) faults_.erase(faults_.begin());
            }
            Answer(f);
            // Counted once answered, so that a count seen means its answer is
            // already in the sender's socket.
            ++answered_;
        }
    }

    // Caller holds lock_.
    void Answer(Fault f)
    {
        if (!haveSender_ || f == SILENT) return;
        if (f == COUNTER_JUMP) counter_ = (uint16_t)((counter_ + 1) % 256);
        std::vector<uint8_t> frame = InputFrame(in_, counter_, f == ERROR_WORD ? 1 : 0);
        counter_ = (uint16_t)((counter_ + 1) % 256);
        if (f == BAD_CRC) frame[158] ^= 0x55;
        if (f == WRONG_HEAD) frame[0] = 0x11;
        if (f == SHORT) frame.resize(100);
        if (f == OTHER_ADDRESS) {
            Inputs other = in_;
            for (auto &d : other.din) d = 0xDEAD;
            std::vector<uint8_t> stray = InputFrame(other, counter_);
            sendto(other_, stray.data(), stray.size(), 0, (struct sockaddr *)&to_, sizeof to_);
        }
        sendto(fd_, frame.data(), frame.size(), 0, (struct sockaddr *)&to_, sizeof to_);
    }

    int fd_ = -1, other_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    Inputs in_;
    std::vector<std::pair<Fault, int>> faults_;  // each fault for its count of answers
    std::vector<uint8_t> last_;
    struct sockaddr_in to_ = {};
    bool haveSender_ = false;
    uint16_t counter_ = 0;
    std::atomic<int> frames_{0}, answered_{0}, bad_{0};
};

}  // namespace udpsim

#endif
