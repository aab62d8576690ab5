#ifndef PLCBRIDGE_TESTS_PLC_SIDE_H
#define PLCBRIDGE_TESTS_PLC_SIDE_H

// The PLC's side of the road, free of any test framework so that the cell's
// simulated PLC program shares it with the tests: zeroed records, the
// absolute joint move, commands in telegram order, the 256-byte image
// exchanged over the simulated cards' loopback port once per PLC cycle, the
// link initialized, and commands sent in sequences of fragments whose
// answers are put back together per command id. Failures come back as false
// with a text; plc_port.h turns them into test failures.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/server/tests/plc_sim.h"

template <typename T>
T Zeroed()
{
    T r;
    memset(static_cast<void *>(&r), 0, sizeof r);
    return r;
}

// An absolute joint move to the joints given. The controller has no
// deceleration or jerk of its own: both rates stay "not given" (65535).
inline LRob_typeServerCmdMoveAxesAbs AxesMoveRecord(const Real joints[6], UInt velocityRate, UInt accelerationRate)
{
    LRob_typeServerCmdMoveAxesAbs move = Zeroed<LRob_typeServerCmdMoveAxesAbs>();
    move.Header.Type = 2101;
    move.Header.ParSeq_Priority = 0x30;
    move.DynamicParameter.VelocityRate = velocityRate;
    move.DynamicParameter.AccelerationRate = accelerationRate;
    move.DynamicParameter.DecelerationRate = 0xFFFF;
    move.DynamicParameter.JerkRate = 0xFFFF;
    move.BlendingMode = 0;
    move.Joint.J1 = joints[0];
    move.Joint.J2 = joints[1];
    move.Joint.J3 = joints[2];
    move.Joint.J4 = joints[3];
    move.Joint.J5 = joints[4];
    move.Joint.J6 = joints[5];
    return move;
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

// A cell's PLC cycles in a real-time task. The thread that links cycles at a
// real-time priority below the bridge's fieldbus thread where the system
// grants it: on a loaded machine an ordinary thread can be held back for
// the 25 bridge cycles after which the bridge takes the PLC for lost.
struct PlcLink {
    static const int kCyclePriority = 80;
    int fd = -1;
    uint32_t writeCount = 0;
    bool connect(uint16_t port, int tries = 1000)
    {
        if (!raised_ && pthread_getschedparam(pthread_self(), &policy_, &param_) == 0) {
            struct sched_param rt = {};
            rt.sched_priority = kCyclePriority;
            raised_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &rt) == 0;
        }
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
        if (raised_) pthread_setschedparam(pthread_self(), policy_, &param_);
    }

private:
    bool raised_ = false;
    int policy_ = SCHED_OTHER;
    struct sched_param param_ = {};
};

// One PLC cycle over the port, then the PLC's period; false when the port
// is gone.
inline bool PlcStep(PlcLink &link, PlcSim &plc)
{
    plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
    plc.writeHeader();
    if (!link.exchange(plc.in, plc.out)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    return true;
}

// Cycles until the bridge answers, then until the link is initialized
// (telegram state 255, which the caller checks).
inline bool PlcLinkUp(PlcLink &link, PlcSim &plc, std::string *why)
{
    for (int i = 0; i < 1000 && link.writeCount == 0; ++i)
        if (!PlcStep(link, plc)) {
            *why = "the card's port closed";
            return false;
        }
    if (link.writeCount == 0) {
        *why = "the bridge never wrote to the card";
        return false;
    }
    for (int i = 0; i < 200 && plc.telegramState() != 255; ++i) {
        plc.control = plc.telegramState() == 253 ? 2 : 1;
        if (!PlcStep(link, plc)) {
            *why = "the card's port closed";
            return false;
        }
    }
    plc.control = 0;
    return true;
}

// Commands over the port: each goes whole in one fragment of a new
// sequence, which is held in the image until the library echoes its number;
// the answer's fragments are put back together by command id. Once the
// port fails every call is false and error() says why.
class PlcCommands {
public:
    static const int kSeqIn = 18, kSeqOut = 10;
    static const uint8_t kComplete = 1, kWhole = 3;
    typedef std::chrono::steady_clock Clock;

    PlcCommands(PlcLink &link, PlcSim &plc) : link_(link), plc_(plc) {}

    // One sequence with the command (id 0: none, to poll the answers). A
    // new command resets its entry; new data for a running one (an update)
    // must not, as its entry is in use.
    bool send(uint16_t id, const std::vector<uint8_t> &payload, bool update = false)
    {
        if (!error_.empty()) return false;
        // A command id used again starts with no answer.
        if (id != 0 && !update) {
            partial_.erase(id);
            responses_.erase(id);
        }
        memset(plc_.in + kSeqIn, 0, 256 - kSeqIn - 1);
        int length = 0;
        if (id != 0) {
            plc_.putFragment(kSeqIn + 4, id, update ? kComplete : kWhole, 0, payload);
            length = 8 + static_cast<int>(payload.size());
        }
        plc_.putSeqHeader(kSeqIn, ++seq_, static_cast<uint16_t>(length));
        // About 10 s of PLC cycles: a loaded machine may hold the bridge's
        // answer back for seconds while it hands a command on.
        for (int i = 0; i < 1250; ++i) {
            const Clock::time_point at = Clock::now();
            if (i == 0) sentAt_ = at;
            if (!PlcStep(link_, plc_)) {
                error_ = "the card's port closed";
                return false;
            }
            lastCycleAt_ = at;
            if (PlcSim::get16(plc_.out + kSeqOut) == seq_) {
                collect();
                return true;
            }
        }
        error_ = "sequence " + std::to_string(seq_) + " not echoed";
        return false;
    }
    // Polls until the answer of the command has the state (low nibble of its
    // first byte: 4 active, 10 done, 14 aborted, 15 error), within about the
    // time given; an error ends the wait.
    bool waitState(uint16_t id, int state, std::chrono::milliseconds limit)
    {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (responseState(id) == state) return true;
            if (responseState(id) == 15) return false;
            if (!send(0, {})) return false;
        }
        return responseState(id) == state;
    }
    // Keeps the PLC cycling (its lifesign running) until the test holds.
    bool cycleUntil(const std::function<bool()> &test, std::chrono::milliseconds limit)
    {
        auto end = Clock::now() + limit;
        while (!test()) {
            if (Clock::now() >= end) return false;
            if (!send(0, {})) return false;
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
    const std::string &error() const { return error_; }
    // When the telegram of the last sequence first went out, and when the
    // cycle whose answer was read last began.
    Clock::time_point sentAt() const { return sentAt_; }
    Clock::time_point lastCycleAt() const { return lastCycleAt_; }

private:
    void collect() { plc_.collectFragments(kSeqOut, &partial_, &responses_); }
    PlcLink &link_;
    PlcSim &plc_;
    uint16_t seq_ = 0;
    std::string error_;
    Clock::time_point sentAt_, lastCycleAt_;
    std::map<uint16_t, std::vector<uint8_t>> partial_, responses_;
};

#endif
