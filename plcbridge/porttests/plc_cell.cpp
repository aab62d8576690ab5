// The simulated PLC of a running cell: robotctl, and plcbridge on the
// simulated fieldbus card whose PLC side is the loopback port given. It
// initializes the link, takes the controller under remote control with
// operation mode 4, enables the arm and moves it with absolute joint moves,
// reading the arm's joints from the state frames of 8061 apart from the
// bridge's own link. The PLC cycles through every wait: a still lifesign
// would drop the remote interface and the bridge would disable the arm.
//
//   plc_cell --card-port N
//       the road's checks, one line each; exit 0 when all hold.
//   plc_cell --card-port N --bench MOVES --samples FILE [--relay ADDRESS]
//       MOVES small moves timed in 8 ms PLC cycles: from the telegram with
//       the move to the "MoveAxes" frame reaching the controller, and from
//       the arm's arrival, seen in the real-time packets of 20004, to DONE
//       at the PLC. The first figure needs the
//       bridge's frames: with --relay the program listens on ADDRESS:8080
//       and :8081 (the address the bridge's robot.config names) and passes
//       each connection on to the controller on 127.0.0.1, noting when each
//       "MoveAxes(" frame goes through.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "controller_processes.h"
#include "plcbridge/tests/plc_side.h"
#include "plcsrv/datasheet/tests/hex_payloads.h"
#include "basetools/tests/test_paths.h"

namespace {

using namespace std::chrono_literals;
typedef std::chrono::steady_clock Clock;

enum { EXEC_PRIMARY = 0, EXEC_PARALLEL = 2, EXEC_STOP = 9 };
enum { CMD_ACTIVE = 4, CMD_DONE = 10, CMD_ABORTED = 14, CMD_ERROR = 15 };
enum { STATE_PORT = 8061 };
const double kAtTarget = 0.01;  // degrees
const double kCycleMs = 8.0;
// A bound on the road's waits for a frame or a bit the PLC sees: the bridge
// and the controller lag on a loaded machine, so it is only a bound.
const std::chrono::milliseconds kWaitLimit = 10000ms;
// The slow move that a stop meets on its way: 1 % of the joints' speed.
const UInt kSlowRate = 100;
// How far joint 1 has gone when the move counts as on its way, in degrees.
const double kUnderWay = 0.5;

bool Fail(const std::string &why)
{
    printf("FAILED: %s\n", why.c_str());
    fflush(stdout);
    return false;
}

void Check(const std::string &what)
{
    printf("ok: %s\n", what.c_str());
    fflush(stdout);
}

std::string Joints(const double *j)
{
    char text[160];
    snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f %.3f %.3f", j[0], j[1], j[2], j[3], j[4], j[5]);
    return text;
}

// The frame's record is packed: its joints are copied out one by one.
std::string Joints(const CTRL_STATE &s)
{
    double j[6];
    for (int i = 0; i < 6; ++i) j[i] = s.jt_cur_pos[i];
    return Joints(j);
}

// Passes the bridge's connections to the controller's 8080 and 8081 through
// and notes when each "MoveAxes(" frame towards the controller was read.
class Relay {
public:
    ~Relay() { stop(); }
    bool start(const std::string &address)
    {
        for (int port : {8080, 8081}) {
            int fd = ListenOn(address.c_str(), port);
            if (fd < 0) return false;
            listeners_.push_back({fd, port});
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        for (const Listener &l : listeners_) close(l.fd);
        listeners_.clear();
        for (const Pair &p : pairs_) {
            close(p.from);
            close(p.to);
        }
        pairs_.clear();
    }
    // The first frame seen at or after the time, if one has come.
    bool frameAfter(Clock::time_point after, Clock::time_point *at)
    {
        std::lock_guard<std::mutex> g(mu_);
        for (Clock::time_point t : moves_)
            if (t >= after) {
                *at = t;
                return true;
            }
        return false;
    }

private:
    struct Listener {
        int fd, port;
    };
    // One direction of a connection; the bytes kept back let a name split
    // between two reads be found.
    struct Pair {
        int from, to;
        bool watch;
        std::string tail;
    };
    void accept(const Listener &l)
    {
        int client = ::accept(l.fd, nullptr, nullptr);
        if (client < 0) return;
        int up = ConnectLoopback(l.port, 20);
        if (up < 0) {
            close(client);
            return;
        }
        pairs_.push_back({client, up, l.port == 8080, ""});
        pairs_.push_back({up, client, false, ""});
    }
    // False when the connection is gone.
    bool pass(Pair &p, Clock::time_point at)
    {
        char buf[65536];
        ssize_t n = recv(p.from, buf, sizeof buf, 0);
        if (n <= 0 || send(p.to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return false;
        if (p.watch) {
            static const std::string kName = "MoveAxes(";
            std::string seen = p.tail + std::string(buf, static_cast<size_t>(n));
            for (size_t i = seen.find(kName); i != std::string::npos; i = seen.find(kName, i + 1)) {
                std::lock_guard<std::mutex> g(mu_);
                moves_.push_back(at);
            }
            p.tail = seen.substr(seen.size() > kName.size() - 1 ? seen.size() - (kName.size() - 1) : 0);
        }
        return true;
    }
    void run()
    {
        while (running_) {
            std::vector<pollfd> fds;
            for (const Listener &l : listeners_) fds.push_back({l.fd, POLLIN, 0});
            for (const Pair &p : pairs_) fds.push_back({p.from, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            const Clock::time_point at = Clock::now();
            for (size_t i = 0; i < listeners_.size(); ++i)
                if (fds[i].revents & POLLIN) accept(listeners_[i]);
            std::vector<int> gone;
            for (size_t i = 0; i < fds.size() - listeners_.size(); ++i)
                if ((fds[listeners_.size() + i].revents & (POLLIN | POLLHUP | POLLERR)) && !pass(pairs_[i], at))
                    gone.push_back(pairs_[i].from);
            // A connection that ends takes both of its directions along.
            for (int fd : gone)
                for (size_t i = 0; i < pairs_.size(); ++i)
                    if (pairs_[i].from == fd) {
                        size_t first = i - i % 2;
                        close(pairs_[first].from);
                        close(pairs_[first].to);
                        pairs_.erase(pairs_.begin() + first, pairs_.begin() + first + 2);
                        break;
                    }
        }
    }
    std::atomic<bool> running_{true};
    std::vector<Listener> listeners_;
    std::vector<Pair> pairs_;
    std::thread thread_;
    std::mutex mu_;
    std::vector<Clock::time_point> moves_;
};

// The controller's real-time state packets of 20004, one every 8 ms: the
// time each was read and its joints, from the first on.
class RealtimeFrames {
public:
    ~RealtimeFrames() { reader_.stop(); }
    bool start()
    {
        return reader_.start(kPort, 200, [this](std::string &buf, Clock::time_point at) { take(buf, at); });
    }
    // When the first packet read at or after `after` with the joints within
    // kAtTarget of the target was read.
    bool firstAt(const double *target, Clock::time_point after, Clock::time_point *at)
    {
        std::lock_guard<InheritingLock> g(mu_);
        for (const Packet &p : packets_) {
            if (p.at < after) continue;
            bool there = true;
            for (int i = 0; i < 6 && there; ++i) there = fabs(p.joints[i] - target[i]) <= kAtTarget;
            if (there) {
                *at = p.at;
                return true;
            }
        }
        return false;
    }

private:
    static const int kPort = 20004;
    static const size_t kSize = sizeof(ROBOT_REALTIME_STATE_PKG);
    struct Packet {
        Clock::time_point at;
        double joints[6];
    };
    // A packet starts with the head 0x5A5A, a count byte and its data length.
    static bool packetAt(const std::string &buf, size_t i)
    {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(buf.data()) + i;
        return p[0] == 0x5A && p[1] == 0x5A && (p[3] | p[4] << 8) == static_cast<int>(kSize - 7);
    }
    void take(std::string &buf, Clock::time_point at)
    {
        size_t used = 0;
        while (buf.size() - used >= kSize) {
            if (!packetAt(buf, used)) {
                ++used;
                continue;
            }
            ROBOT_REALTIME_STATE_PKG pkg;
            memcpy(&pkg, buf.data() + used, kSize);
            Packet one{at, {}};
            for (int i = 0; i < 6; ++i) one.joints[i] = pkg.jt_cur_pos[i];
            {
                std::lock_guard<InheritingLock> g(mu_);
                packets_.push_back(one);
            }
            used += kSize;
        }
        buf.erase(0, used);
    }
    PortReader reader_;
    InheritingLock mu_;
    std::deque<Packet> packets_;
};

// The PLC on the card's port and the controller's state frames.
class Plc {
public:
    Plc() : cmd_(link_, plc_) {}

    // The arm's bus up, the link initialized.
    bool connect(uint16_t cardPort)
    {
        if (!states_.start(STATE_PORT)) return Fail("no state frames on 8061");
        if (!states_.waitFor([](const CTRL_STATE &s) { return s.aliveSlaveNumFeedback == 8; }, 30000ms, 0, &st_))
            return Fail("the 8 slaves of the arm's bus are not up in the frames");
        Check("the arm's 8 slaves up in the frames of 8061");
        from_ = states_.count();
        if (!link_.connect(cardPort, 3000)) return Fail("the card's port " + std::to_string(cardPort) + " does not open");
        std::string why;
        if (!PlcLinkUp(link_, plc_, &why)) return Fail(why);
        if (plc_.telegramState() != 255)
            return Fail("telegram state " + std::to_string(plc_.telegramState()) + ", not 255");
        Check("link initialized: telegram state 255");
        return true;
    }

    // ExchangeConfiguration, operation mode 4 from the local control the
    // default configuration starts in, the arm enabled by the PLC.
    bool takeControl()
    {
        std::ifstream in(SourcePath("/plcsrv/server/tests/road_payloads.txt"));
        std::stringstream text;
        text << in.rdbuf();
        auto payloads = parseHexLines(text.str());
        if (payloads.count("ExchangeConfiguration") != 1) return Fail("no ExchangeConfiguration in road_payloads.txt");
        std::vector<uint8_t> exchange = payloads["ExchangeConfiguration"];
        exchange[2] = EXEC_PARALLEL;
        if (!command("ExchangeConfiguration", 1, exchange, CMD_ACTIVE, 5000ms)) return false;
        Check("ExchangeConfiguration active");

        if (!frameFrom([](const CTRL_STATE &) { return true; }, kWaitLimit)) return Fail("no state frame");
        const int before = st_.remote_ctrl_state.robot_ctrl_mode;
        if (before != 0) return Fail("robot_ctrl_mode " + std::to_string(before) + " before the switch, not local (0)");
        auto mode = Zeroed<LRob_typeServerCmdSetOperationMode>();
        mode.Header.Type = 1003;
        mode.Header.ParSeq_Priority = 0x20;
        mode.OperationMode = 4;
        if (!command("SetOperationMode 4", 2, CommandWire(mode, EXEC_PARALLEL), CMD_DONE, 5000ms)) return false;
        // The bridge disables the arm at the switch; the PLC's enable must
        // come after that, with two more frames through.
        if (!frameFrom([](const CTRL_STATE &s) {
                return s.remote_ctrl_state.robot_ctrl_mode == 1 && s.robot_mode == 0 && s.rbtEnableState == 0;
            }, 10000ms))
            return Fail("the frames never showed remote control in automatic mode with the arm disabled "
                        "(robot_ctrl_mode " + std::to_string(st_.remote_ctrl_state.robot_ctrl_mode) + ", robot_mode " +
                        std::to_string(st_.robot_mode) + ", enabled " + std::to_string(st_.rbtEnableState) + ")");
        if (!frameFrom([](const CTRL_STATE &) { return true; }, kWaitLimit) ||
            !frameFrom([](const CTRL_STATE &) { return true; }, kWaitLimit))
            return Fail("no state frames after the switch");
        Check("SetOperationMode 4 done: the frames show robot_ctrl_mode 1 (remote, was 0) in automatic mode");

        auto enable = Zeroed<LRob_typeServerCmdEnableRobot>();
        enable.Header.Type = 1000;
        enable.Header.ParSeq_Priority = 0x20;
        enable.Enable = 1;
        // The enable stays active while the robot is enabled.
        if (!command("EnableRobot", 3, CommandWire(enable, EXEC_PARALLEL), CMD_ACTIVE, 10000ms)) return false;
        if (!frameFrom([](const CTRL_STATE &s) { return s.rbtEnableState == 1; }, 10000ms))
            return Fail("the frames never showed the arm enabled");
        if (!cmd_.cycleUntil([&] { return (plc_.statusBytes()[0] & 0x80) != 0; }, kWaitLimit))
            return Fail("the PLC never saw the enabled bit");
        Check("EnableRobot active: the frames and the PLC's status show the arm enabled");
        return true;
    }

    // The joints of the newest frame.
    bool joints(double *j)
    {
        if (!frameFrom([](const CTRL_STATE &) { return true; }, kWaitLimit)) return Fail("no state frame");
        for (int i = 0; i < 6; ++i) j[i] = st_.jt_cur_pos[i];
        return true;
    }

    bool sendMove(uint16_t id, const double *target, UInt velocityRate)
    {
        Real joints[6];
        for (int i = 0; i < 6; ++i) joints[i] = static_cast<Real>(target[i]);
        if (!cmd_.send(id, CommandWire(AxesMoveRecord(joints, velocityRate, 10000), EXEC_PRIMARY)))
            return Fail(cmd_.error());
        return true;
    }

    // The first frame from the index on with the joints at the target, and
    // its index; the PLC cycles meanwhile.
    bool atTarget(const double *target, size_t from, std::chrono::milliseconds limit, size_t *index)
    {
        auto there = [&](const CTRL_STATE &s) {
            for (int i = 0; i < 6; ++i)
                if (fabs(s.jt_cur_pos[i] - target[i]) > kAtTarget) return false;
            return true;
        };
        return cmd_.cycleUntil([&] { return states_.waitFor(there, 0ms, from, &st_, index); }, limit);
    }

    // An absolute move of the joints to the target: DONE reassembled at the
    // PLC and the frames at the target.
    bool moveTo(uint16_t id, const double *target)
    {
        const size_t begin = states_.count();
        if (!sendMove(id, target, 5000)) return false;
        if (!cmd_.waitState(id, CMD_DONE, 30000ms)) return Fail(answer("MoveAxesAbsolute", id));
        size_t index = 0;
        if (!atTarget(target, begin, kWaitLimit, &index))
            return Fail("joints at " + Joints(st_) + ", target " + Joints(target));
        from_ = states_.count();
        return true;
    }

    // A slow move, a GroupStop once the arm is on its way: the stop done,
    // the move aborted, the arm standing short of the target. The move runs
    // at 1 % of the joints' speed for tens of seconds, so it is still on its
    // way however late the frames of 8061 and the answers reach the PLC on a
    // loaded machine; no state of the answer that a cycle may pass by is
    // waited for. The answer's states as the PLC saw them go with every
    // failure.
    bool stopOnTheWay(uint16_t moveId, uint16_t stopId, const double *target)
    {
        const double start = st_.jt_cur_pos[0];
        watch(moveId);
        if (!sendMove(moveId, target, kSlowRate)) return false;
        const Clock::time_point sent = Clock::now();
        if (!frameFrom([&](const CTRL_STATE &s) { return fabs(s.jt_cur_pos[0] - start) > kUnderWay; }, 20000ms))
            return Fail("joint 1 never left " + std::to_string(start) + ": " + answer("the slow move", moveId) +
                        seen());
        const double away = st_.jt_cur_pos[0];
        const double after = std::chrono::duration<double>(Clock::now() - sent).count();
        // An answer that is final while the frames show the arm far from the
        // target is the bridge's fault: DONE reported before the arrival.
        const int state = cmd_.responseState(moveId);
        if (state == CMD_DONE || state == CMD_ABORTED || state == CMD_ERROR)
            return Fail(answer("the slow move on its way", moveId) + " with joint 1 at " + std::to_string(away) +
                        ", " + std::to_string(fabs(target[0] - away)) + " deg short of the target" + seen());
        auto stop = Zeroed<LRob_typeServerCmdGroupStop>();
        stop.Header.Type = 2003;
        stop.Header.ParSeq_Priority = 0x10;
        if (!command("GroupStop", stopId, CommandWire(stop, EXEC_STOP), CMD_DONE, 10000ms))
            return Fail("the stop of the slow move" + seen());
        if (!cmd_.waitState(moveId, CMD_ABORTED, kWaitLimit)) return Fail(answer("the stopped move", moveId) + seen());
        // Standing still: two frames a few hundred milliseconds apart agree.
        double last[6];
        if (!joints(last)) return false;
        bool still = false;
        for (int i = 0; i < 30 && !still; ++i) {
            if (!cmd_.cycleUntil([] { return false; }, 300ms) && !cmd_.error().empty()) return Fail(cmd_.error());
            double now[6];
            if (!joints(now)) return false;
            still = true;
            for (int j = 0; j < 6; ++j) {
                still = still && fabs(now[j] - last[j]) < 1e-6;
                last[j] = now[j];
            }
        }
        if (!still) return Fail("the arm still moves after the stop: " + Joints(last));
        if (fabs(last[0] - target[0]) < 1.0)
            return Fail("joint 1 stands at " + std::to_string(last[0]) + ", at the target: the stop came too late" +
                        seen());
        char text[160];
        snprintf(text, sizeof text, "joint 1 on its way at %.3f %.1f s after the move was sent", away, after);
        Check(std::string(text) + "; GroupStop done, the move aborted (state 14), joint 1 stands at " +
              std::to_string(last[0]) + " short of " + std::to_string(target[0]) + seen());
        return true;
    }

    bool linkHolds()
    {
        if (plc_.telegramState() != 255)
            return Fail("telegram state " + std::to_string(plc_.telegramState()) + " at the end, not 255");
        return true;
    }

    StateFrames &states() { return states_; }
    PlcCommands &commands() { return cmd_; }

private:
    // The first frame from the last one seen on for which the test holds;
    // the PLC cycles while it waits.
    bool frameFrom(const std::function<bool(const CTRL_STATE &)> &test, std::chrono::milliseconds limit)
    {
        bool ok = cmd_.cycleUntil([&] {
            note();
            return states_.waitFor(test, 0ms, from_, &st_);
        }, limit);
        from_ = states_.count();
        return ok;
    }
    // A command sent and its answer in the state within the limit; the
    // watched command's states are noted on the way.
    bool command(const std::string &what, uint16_t id, const std::vector<uint8_t> &wire, int state,
                 std::chrono::milliseconds limit)
    {
        if (!cmd_.send(id, wire) ||
            !cmd_.cycleUntil([&] {
                note();
                const int now = cmd_.responseState(id);
                return now == state || now == CMD_ERROR;
            }, limit) ||
            cmd_.responseState(id) != state)
            return Fail(answer(what, id));
        note();
        return true;
    }
    // The answer states of one command as the PLC reads them, each change
    // with the time since the watch began, for the failure texts.
    void watch(uint16_t id)
    {
        watched_ = id;
        watchedSince_ = Clock::now();
        states_seen_.clear();
        lastSeen_ = -2;
    }
    void note()
    {
        if (watched_ == 0) return;
        const int now = cmd_.responseState(watched_);
        if (now == lastSeen_) return;
        lastSeen_ = now;
        char text[48];
        snprintf(text, sizeof text, "%s%d at %.2f s", states_seen_.empty() ? "" : ", ", now,
                 std::chrono::duration<double>(Clock::now() - watchedSince_).count());
        states_seen_ += text;
    }
    std::string seen()
    {
        note();
        if (watched_ == 0) return "";
        return " (the answer states of command " + std::to_string(watched_) + " seen at the PLC: " + states_seen_ +
               "; -1 is no answer yet)";
    }
    std::string answer(const std::string &what, uint16_t id)
    {
        if (!cmd_.error().empty()) return what + ": " + cmd_.error();
        char text[128];
        snprintf(text, sizeof text, ": answer state %d, alarm code 0x%04X", cmd_.responseState(id),
                 static_cast<unsigned>(cmd_.responseCode(id)) & 0xFFFF);
        return what + text;
    }
    StateFrames states_;
    PlcLink link_;
    PlcSim plc_;
    PlcCommands cmd_;
    size_t from_ = 0;
    CTRL_STATE st_{};
    uint16_t watched_ = 0;
    Clock::time_point watchedSince_;
    std::string states_seen_;
    int lastSeen_ = -2;
};

bool Road(Plc &plc)
{
    double start[6];
    if (!plc.joints(start)) return false;
    const double offsets[6] = {5, -3, 3, 0, 0, 5};
    double target[6];
    for (int i = 0; i < 6; ++i) target[i] = start[i] + offsets[i];
    if (!plc.moveTo(4, target)) return false;
    Check("MoveAxesAbsolute: DONE reassembled at the PLC, the frames show the joints at " + Joints(target) +
          " within 0.01 deg");
    double far[6];
    for (int i = 0; i < 6; ++i) far[i] = target[i];
    far[0] += 30;
    if (!plc.stopOnTheWay(5, 6, far)) return false;
    return plc.linkHolds();
}

// Small moves there and back; each timed from the telegram to the relay's
// "MoveAxes(" and from the arm's arrival to DONE at the PLC, in PLC cycles,
// one line a move in the file (-1 for the first figure without the relay).
// The arrival is the first real-time packet of 20004 with the joints at the
// target: those come every 8 ms, where the frames of 8061 come every 100 ms.
bool Bench(Plc &plc, Relay *relay, int moves, const std::string &samples)
{
    RealtimeFrames realtime;
    if (!realtime.start()) return Fail("no real-time packets on 20004");
    double home[6];
    if (!plc.joints(home)) return false;
    std::vector<double> toFrame, toDone;
    for (int m = 0; m < moves; ++m) {
        double target[6];
        for (int i = 0; i < 6; ++i) target[i] = home[i];
        if (m % 2 == 0) target[0] += 2.0;
        // Ids 4 to 50 in turn: a done command's entry takes a new one.
        const uint16_t id = static_cast<uint16_t>(4 + m % 47);
        const size_t begin = plc.states().count();
        if (!plc.sendMove(id, target, 5000)) return false;
        const Clock::time_point sent = plc.commands().sentAt();
        if (!plc.commands().waitState(id, CMD_DONE, 30000ms))
            return Fail("move " + std::to_string(m) + " not done, state " +
                        std::to_string(plc.commands().responseState(id)));
        const Clock::time_point done = plc.commands().lastCycleAt();
        size_t index = 0;
        if (!plc.atTarget(target, begin, 2000ms, &index)) return Fail("move " + std::to_string(m) + " short of its target");
        Clock::time_point arrived;
        if (!plc.commands().cycleUntil([&] { return realtime.firstAt(target, sent, &arrived); }, 2000ms))
            return Fail("move " + std::to_string(m) + ": no real-time packet with the joints at the target");
        toDone.push_back(std::chrono::duration<double, std::milli>(done - arrived).count() / kCycleMs);
        if (relay != nullptr) {
            Clock::time_point frame;
            if (!relay->frameAfter(sent, &frame)) return Fail("no MoveAxes frame went through the relay");
            toFrame.push_back(std::chrono::duration<double, std::milli>(frame - sent).count() / kCycleMs);
        }
    }
    FILE *out = fopen(samples.c_str(), "w");
    if (out == nullptr) return Fail("cannot write " + samples);
    for (size_t m = 0; m < toDone.size(); ++m)
        fprintf(out, "%.3f %.3f\n", toFrame.empty() ? -1.0 : toFrame[m], toDone[m]);
    fclose(out);
    printf("%d moves timed\n", moves);
    return true;
}

int Usage()
{
    fprintf(stderr, "usage: plc_cell --card-port N [--bench MOVES --samples FILE [--relay ADDRESS]]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    int cardPort = 0, moves = 0;
    std::string samples, relayAddress;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--card-port")
            cardPort = atoi(argv[i + 1]);
        else if (key == "--bench")
            moves = atoi(argv[i + 1]);
        else if (key == "--samples")
            samples = argv[i + 1];
        else if (key == "--relay")
            relayAddress = argv[i + 1];
        else
            return Usage();
    }
    if (argc % 2 != 1 || cardPort <= 0 || cardPort > 65535 || moves < 0 || (moves > 0) != !samples.empty())
        return Usage();
    Relay relay;
    if (!relayAddress.empty() && !relay.start(relayAddress)) {
        Fail("the relay cannot listen on " + relayAddress + ":8080 and :8081");
        return 1;
    }
    Plc plc;
    if (!plc.connect(static_cast<uint16_t>(cardPort)) || !plc.takeControl()) return 1;
    bool ok = moves > 0 ? Bench(plc, relayAddress.empty() ? nullptr : &relay, moves, samples) : Road(plc);
    return ok ? 0 : 1;
}
