#ifndef PLCBRIDGE_TESTS_PLC_PORT_H
#define PLCBRIDGE_TESTS_PLC_PORT_H

// The PLC's end of the simulated cards' loopback port: the 256-byte image
// exchanged once per PLC cycle, the link initialized, and commands sent in
// sequences of fragments whose answers are put back together per command id.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/server/tests/plc_sim.h"

inline uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct PlcLink {
    int fd = -1;
    uint32_t writeCount = 0;
    bool connect(uint16_t port, int tries = 1000)
    {
        for (int i = 0; i < tries; ++i) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return true;
            close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The image out, the card's answer and its write count back.
    bool exchange(const uint8_t *in, uint8_t *out)
    {
        if (send(fd, in, 256, MSG_NOSIGNAL) != 256) return false;
        uint8_t reply[260];
        size_t got = 0;
        while (got < sizeof reply) {
            ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        memcpy(out, reply, 256);
        writeCount = (uint32_t(reply[256]) << 24) | (uint32_t(reply[257]) << 16) | (uint32_t(reply[258]) << 8) |
                     reply[259];
        return true;
    }
    ~PlcLink()
    {
        if (fd >= 0) close(fd);
    }
};

// One PLC cycle over the port, then the PLC's period.
inline void PlcCycle(PlcLink &link, PlcSim &plc)
{
    plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
    plc.writeHeader();
    ASSERT_TRUE(link.exchange(plc.in, plc.out));
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
}

// Cycles until the bridge answers, then until the link is initialized.
inline void PlcInitializeLink(PlcLink &link, PlcSim &plc)
{
    for (int i = 0; i < 1000 && link.writeCount == 0; ++i) ASSERT_NO_FATAL_FAILURE(PlcCycle(link, plc));
    ASSERT_GT(link.writeCount, 0u);
    for (int i = 0; i < 200 && plc.telegramState() != 255; ++i) {
        plc.control = plc.telegramState() == 253 ? 2 : 1;
        ASSERT_NO_FATAL_FAILURE(PlcCycle(link, plc));
    }
    plc.control = 0;
}

// A host-order command record in telegram order, at its own size, with the
// execution mode in its header.
template <typename T>
std::vector<uint8_t> CommandWire(T cmd, uint8_t executionMode)
{
    cmd.Header.Reserved_ExecutionMode = executionMode;
    const T wire = ex_big_little_endian(&cmd);
    std::vector<uint8_t> bytes(sizeof wire);
    memcpy(bytes.data(), &wire, sizeof wire);
    return bytes;
}

// Commands over the port: each goes whole in one fragment of a new
// sequence, which is held in the image until the library echoes its number;
// the answer's fragments are put back together by command id.
class PlcCommander {
public:
    static const int kSeqIn = 18, kSeqOut = 10;
    static const uint8_t kComplete = 1, kWhole = 3;

    PlcCommander(PlcLink &link, PlcSim &plc) : link_(link), plc_(plc) {}

    // One sequence with the command (id 0: none, to poll the answers). A
    // new command resets its entry; new data for a running one (an update)
    // must not, as its entry is in use.
    void send(uint16_t id, const std::vector<uint8_t> &payload, bool update = false)
    {
        memset(plc_.in + kSeqIn, 0, 256 - kSeqIn - 1);
        int length = 0;
        if (id != 0) {
            plc_.putFragment(kSeqIn + 4, id, update ? kComplete : kWhole, 0, payload);
            length = 8 + static_cast<int>(payload.size());
        }
        plc_.putSeqHeader(kSeqIn, ++seq_, static_cast<uint16_t>(length));
        for (int i = 0; i < 250; ++i) {
            ASSERT_NO_FATAL_FAILURE(PlcCycle(link_, plc_));
            if (PlcSim::get16(plc_.out + kSeqOut) == seq_) {
                collect();
                return;
            }
        }
        FAIL() << "sequence " << seq_ << " not echoed";
    }
    // Polls until the answer of the command has the state (low nibble of its
    // first byte: 4 active, 10 done, 15 error), within about the time given;
    // an error ends the wait.
    bool waitState(uint16_t id, int state, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (responseState(id) == state) return true;
            if (responseState(id) == 15) return false;
            send(0, {});
            if (::testing::Test::HasFatalFailure()) return false;
        }
        return responseState(id) == state;
    }
    // Keeps the PLC cycling (its lifesign running) until the test holds.
    bool cycleUntil(const std::function<bool()> &test, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!test()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            send(0, {});
            if (::testing::Test::HasFatalFailure()) return false;
        }
        return true;
    }
    int responseState(uint16_t id) const
    {
        auto it = responses_.find(id);
        return it == responses_.end() || it->second.empty() ? -1 : it->second[0] & 0x0F;
    }
    // The alarm code of the answer's header, for failure texts.
    int responseCode(uint16_t id)
    {
        const std::vector<uint8_t> &r = responses_[id];
        return r.size() < 4 ? -1 : PlcSim::get16(r.data() + 2);
    }

private:
    void collect() { plc_.collectFragments(kSeqOut, &partial_, &responses_); }
    PlcLink &link_;
    PlcSim &plc_;
    uint16_t seq_ = 0;
    std::map<uint16_t, std::vector<uint8_t>> partial_, responses_;
};

#endif
