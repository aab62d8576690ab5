#ifndef PERIDRV_TESTS_FSBOARD_SIM_H
#define PERIDRV_TESTS_FSBOARD_SIM_H

// One simulated controller of the safety board on the master side of a
// pseudo-terminal whose slave side is linked at a serial path of the test
// root. It parses the controller's frames with a CRC of its own, records them
// and answers them, with faults to inject into its link answers.

#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fssim {

typedef std::vector<uint8_t> Bytes;

// Bitwise CRC-16/KERMIT, written apart from the driver's.
inline uint16_t Kermit(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const int mix = (crc ^ (p[i] >> bit)) & 1;
            crc >>= 1;
            if (mix) crc ^= 0x8408;
        }
    return crc;
}

// A board's frame: its length goes out high byte first.
inline Bytes BoardFrame(uint8_t slave, uint8_t cmd, const Bytes &payload)
{
    Bytes f = {0x7D, slave, 1, cmd, (uint8_t)(payload.size() >> 8), (uint8_t)(payload.size() & 0xFF)};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint16_t crc = Kermit(f.data(), f.size());
    f.push_back((uint8_t)(crc & 0xFF));
    f.push_back((uint8_t)(crc >> 8));
    f.push_back(0x0E);
    return f;
}

enum class Fault { None, Silence, Garbage, Half, LengthLowFirst, Length3, OtherAddress, FlippedCodeBit };

struct Frame {
    Bytes bytes;
    bool crcOk;
    uint8_t cmd() const { return bytes[3]; }
    uint16_t length() const { return (uint16_t)(bytes[4] | (bytes[5] << 8)); }
    template <typename T> T at(size_t offset) const
    {
        T v;
        memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
};

class Board {
public:
    // Opens the pseudo-terminal and links hostLink at its slave side.
    Board(uint8_t slave, const std::string &hostLink) : slave_(slave), link_(hostLink)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        struct termios t;
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        std::filesystem::create_directories(std::filesystem::path(link_).parent_path());
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(ptsname(master_), link_);
        thread_ = std::thread([this] { Run(); });
    }
    ~Board() { Close(); }
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // The master side goes away: the controller's writes fail from now on.
    void Close()
    {
        if (master_ < 0) return;
        stop_ = true;
        thread_.join();
        close(master_);
        master_ = -1;
    }

    std::atomic<uint16_t> alarm{0};
    std::atomic<Fault> fault{Fault::None};
    std::atomic<bool> lateAnswerBeforeErase{false};
    std::atomic<int> eraseDelayMs{0};
    std::atomic<bool> answerServices{true};
    // How long a link answer that the board counts as sent takes to reach
    // the controller's side, as a loaded machine's terminal can take.
    std::atomic<int> linkAnswerDelayMs{0};
    void setVersion(const std::string &text)
    {
        std::lock_guard<std::mutex> g(mutex_);
        version_ = text;
    }
    void setLog(const std::deque<Bytes> &chunks)
    {
        std::lock_guard<std::mutex> g(mutex_);
        logChunks_ = chunks;
    }

    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return frames_;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return frames_.size();
    }
    std::vector<Frame> withCommand(uint8_t cmd)
    {
        std::vector<Frame> out;
        for (const Frame &f : frames())
            if (f.cmd() == cmd) out.push_back(f);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(mutex_);
        frames_.clear();
    }
    // Clears once the link has been quiet for 20 ms (within a second): the
    // last frame of a driver just stopped can still be on its way through
    // the terminal and must not count as the first of the next start.
    void clearOnceQuiet()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto quietSince = std::chrono::steady_clock::now();
        size_t seen = readCount_;
        while (std::chrono::steady_clock::now() < end &&
               std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (readCount_ != seen) {
                seen = readCount_;
                quietSince = std::chrono::steady_clock::now();
            }
        }
        clear();
    }
    // Until n frames are in and answered; false after the time.
    bool waitFrames(size_t n, int ms = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (count() >= n && answered_ >= n) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

private:
    void Send(const Bytes &b)
    {
        size_t off = 0;
        while (off < b.size()) {
            ssize_t n = write(master_, b.data() + off, b.size() - off);
            if (n <= 0) return;
            off += (size_t)n;
        }
    }

    void AnswerLink(uint8_t cmd)
    {
        const uint16_t code = cmd == 1 ? alarm.load() : 0;
        Bytes a = BoardFrame(slave_, cmd, {(uint8_t)(code & 0xFF), (uint8_t)(code >> 8)});
        switch (fault.load()) {
        case Fault::None: Send(a); break;
        case Fault::Silence: break;
        case Fault::Garbage: Send(Bytes(11, 0x55)); break;
        case Fault::Half: Send(Bytes(a.begin(), a.begin() + 5)); break;
        case Fault::LengthLowFirst: a[4] = 2; a[5] = 0; Send(a); break;
        case Fault::Length3: a[4] = 0; a[5] = 3; Send(a); break;
        case Fault::OtherAddress: Send(BoardFrame(slave_ == 1 ? 2 : 1, cmd, Bytes(a.begin() + 6, a.begin() + 8))); break;
        case Fault::FlippedCodeBit: a[6] ^= 0x04; Send(a); break;  // after the check word was made
        }
    }

    void Answer(const Frame &f)
    {
        const uint8_t cmd = f.cmd();
        if (cmd == 1 || cmd == 2) return AnswerLink(cmd);
        if (!answerServices) return;
        switch (cmd) {
        case 0x12: {
            std::unique_lock<std::mutex> g(mutex_);
            const Bytes text(version_.begin(), version_.end());
            g.unlock();
            Send(BoardFrame(slave_, cmd, text));
            break;
        }
        case 0xE2: {
            std::unique_lock<std::mutex> g(mutex_);
            Bytes chunk;
            if (!logChunks_.empty()) {
                chunk = logChunks_.front();
                logChunks_.pop_front();
            }
            g.unlock();
            Send(BoardFrame(slave_, cmd, chunk));
            break;
        }
        case 0xF0:
            if (lateAnswerBeforeErase) Send(BoardFrame(slave_, 1, {0, 0}));
            std::this_thread::sleep_for(std::chrono::milliseconds(eraseDelayMs.load()));
            Send(BoardFrame(slave_, cmd, {}));
            break;
        case 0xF1:
        case 0xF2:
            Send(BoardFrame(slave_, cmd, {}));
            break;
        default:
            break;
        }
    }

    void Run()
    {
        Bytes pending;
        uint8_t buf[4096];
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            pending.insert(pending.end(), buf, buf + n);
            ++readCount_;
            for (;;) {
                while (!pending.empty() && pending[0] != 0x7D) pending.erase(pending.begin());
                if (pending.size() < 6) break;
                const size_t len = (size_t)(pending[4] | (pending[5] << 8)) + 9;  // low byte first from the controller
                if (pending.size() < len) break;
                Frame f{Bytes(pending.begin(), pending.begin() + (long)len), false};
                pending.erase(pending.begin(), pending.begin() + (long)len);
                const uint16_t crc = Kermit(f.bytes.data(), len - 3);
                f.crcOk = f.bytes[len - 3] == (crc & 0xFF) && f.bytes[len - 2] == (crc >> 8) && f.bytes[len - 1] == 0x0E;
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    frames_.push_back(f);
                }
                if ((f.cmd() == 1 || f.cmd() == 2) && linkAnswerDelayMs > 0) {
                    ++answered_;
                    std::this_thread::sleep_for(std::chrono::milliseconds(linkAnswerDelayMs.load()));
                    Answer(f);
                    continue;
                }
                Answer(f);
                ++answered_;
            }
        }
    }

    uint8_t slave_;
    std::string link_;
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> answered_{0};
    std::atomic<size_t> readCount_{0};  // reads that brought bytes
    std::mutex mutex_;  // guards the records below
    std::vector<Frame> frames_;
    std::string version_;
    std::deque<Bytes> logChunks_;
    std::thread thread_;
};

}  // namespace fssim

#endif
