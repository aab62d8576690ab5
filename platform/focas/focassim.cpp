#include "focassim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace {

const char kLetters[] = "GFYX?R?K";  // address-type code to letter

int CodeOf(char letter)
{
    for (int i = 0; i < 8; ++i)
        if (kLetters[i] == letter && letter != '?') return i;
    return -1;
}

}  // namespace

FocasSim::FocasSim(uint16_t port)
{
    // A machine at rest: stop and emergency-stop bits released, door
    // closed, chuck open, automatic mode.
    areas_[0][8] = 0x30;
    areas_[0][29] = 0x40;
    areas_[3][26] = 0x40;
    areas_[5][1400] = 0x10;
    status_.aut = 1;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, (sockaddr *)&addr, sizeof addr) == 0 && listen(listenFd_, 8) == 0) {
        socklen_t len = sizeof addr;
        getsockname(listenFd_, (sockaddr *)&addr, &len);
        port_ = ntohs(addr.sin_port);
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }
}

FocasSim::~FocasSim()
{
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    dropLink();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(lock_);
        threads.swap(connThreads_);
    }
    for (auto &t : threads) t.join();
    if (listenFd_ >= 0) close(listenFd_);
}

void FocasSim::AcceptLoop()
{
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (refuse_) {
            close(fd);
            continue;
        }
        std::lock_guard<std::mutex> g(lock_);
        conns_.push_back(fd);
        connThreads_.emplace_back([this, fd] { Serve(fd); });
    }
}

void FocasSim::Serve(int fd)
{
    std::string buf;
    char c;
    for (;;) {
        ssize_t n = recv(fd, &c, 1, 0);
        if (n <= 0) break;
        if (c != '\n') {
            buf += c;
            continue;
        }
        int delay = delayMs_;
        if (delay > 0) usleep((useconds_t)delay * 1000);
        std::string reply = answer(buf) + "\n";
        buf.clear();
        if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) <= 0) break;
    }
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < conns_.size(); ++i) {
        if (conns_[i] == fd) {
            conns_.erase(conns_.begin() + (long)i);
            close(fd);
            break;
        }
    }
}

uint8_t *FocasSim::Area(int code, int addr)
{
    if (code < 0 || code > 7 || addr < 0 || addr >= 2048) return nullptr;
    return &areas_[code][addr];
}

// The machine's answers to the control bits.
void FocasSim::ApplyWrite(int code, int addr, uint8_t v)
{
    char area = kLetters[code];
    if (area == 'G' && addr == 7 && (v & 0x04)) status_.run = 3;
    if (area == 'G' && addr == 8 && !(v & 0x20)) status_.run = 0;
    if (area == 'G' && addr == 29 && !(v & 0x40)) status_.run = 0;
    if (area == 'G' && addr == 8) status_.emergency = (v & 0x10) ? 0 : 1;
    if (area == 'X' && addr == 26) {
        if (v & 0x40) areas_[3][8] &= (uint8_t)~0x01;
        else areas_[3][8] |= 0x01;
    }
    if (area == 'K' && addr == 30) {
        if (v & 0x04) areas_[5][1400] &= (uint8_t)~0x10;
        if (v & 0x08) areas_[5][1400] |= 0x10;
    }
}

std::string FocasSim::answer(const std::string &line)
{
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    std::lock_guard<std::mutex> g(lock_);
    if (kind == "CTL") {
        std::string what;
        in >> what;
        if (what == "REFUSE") {
            int on = 0;
            in >> on;
            refuse_ = on != 0;
        } else if (what == "FAIL") {
            in >> failKind_ >> failCount_ >> failResult_;
        } else if (what == "DELAY") {
            int ms = 0;
            in >> ms;
            delayMs_ = ms;
        } else if (what == "BYTE") {
            std::string area;
            int addr = 0, value = 0;
            in >> area >> addr >> value;
            uint8_t *p = area.empty() ? nullptr : Area(CodeOf(area[0]), addr);
            if (p == nullptr) return "-1";
            *p = (uint8_t)value;
        } else if (what == "STATUS") {
            std::string field;
            int value = 0;
            in >> field >> value;
            const char *names[] = {"hdck", "tmmode", "aut", "run", "motion",
                                   "mstb", "emergency", "alarm", "edit"};
            for (int i = 0; i < 9; ++i)
                if (field == names[i]) (&status_.hdck)[i] = (int16_t)value;
        } else if (what == "WRITES") {
            std::ostringstream out;
            out << "0";
            for (auto &w : writes_) out << ' ' << w.area << w.addr << '=' << (int)w.value;
            return out.str();
        } else if (what == "DROP") {
            refuse_ = true;
            for (int fd : conns_) shutdown(fd, SHUT_RDWR);
        } else {
            return "-1";
        }
        return "0";
    }
    if (kind == "HELLO") return refuse_ ? "-16" : "0";
    if (!failKind_.empty() && kind == failKind_ && failCount_ > 0) {
        if (--failCount_ == 0) failKind_.clear();
        return std::to_string(failResult_);
    }
    if (kind == "FREE") return "0";
    if (kind == "ST") {
        std::ostringstream out;
        out << "0";
        for (int i = 0; i < 9; ++i) out << ' ' << (&status_.hdck)[i];
        return out.str();
    }
    if (kind == "SY") return "0 0 6 " + std::to_string((int)' ') + " " + std::to_string((int)'M');
    int code = -1, type = 0, s = 0, e = 0, n = 0;
    in >> code >> type >> s >> e >> n;
    if (n < 0 || n > 40 || Area(code, s) == nullptr || Area(code, s + (n > 0 ? n - 1 : 0)) == nullptr)
        return "-2";
    if (kind == "RD") {
        std::ostringstream out;
        out << "0" << std::hex;
        for (int i = 0; i < n; ++i) out << ' ' << (int)areas_[code][s + i];
        return out.str();
    }
    if (kind == "WR") {
        for (int i = 0; i < n; ++i) {
            int v = 0;
            in >> std::hex >> v;
            areas_[code][s + i] = (uint8_t)v;
            if (i == 0) writes_.push_back({kLetters[code], s, (uint8_t)v, n});
            ApplyWrite(code, s + i, (uint8_t)v);
        }
        return "0";
    }
    return "-1";
}

uint8_t FocasSim::byteAt(char area, int addr)
{
    std::lock_guard<std::mutex> g(lock_);
    uint8_t *p = Area(CodeOf(area), addr);
    return p != nullptr ? *p : 0;
}

void FocasSim::setByte(char area, int addr, uint8_t value)
{
    answer("CTL BYTE " + std::string(1, area) + " " + std::to_string(addr) + " " +
           std::to_string(value));
}

ODBST FocasSim::status()
{
    std::lock_guard<std::mutex> g(lock_);
    return status_;
}

void FocasSim::setStatus(const std::string &field, int value)
{
    answer("CTL STATUS " + field + " " + std::to_string(value));
}

std::vector<FocasSimWrite> FocasSim::writes()
{
    std::lock_guard<std::mutex> g(lock_);
    return writes_;
}

void FocasSim::clearWrites()
{
    std::lock_guard<std::mutex> g(lock_);
    writes_.clear();
}

void FocasSim::refuseConnections(bool on) { refuse_ = on; }

void FocasSim::failCalls(const std::string &kind, int count, int result)
{
    answer("CTL FAIL " + kind + " " + std::to_string(count) + " " + std::to_string(result));
}

void FocasSim::dropLink() { answer("CTL DROP"); }

void FocasSim::delayAnswers(int ms) { delayMs_ = ms; }
