// Command path of a running robotctl: a command frame sent to 8080 over
// loopback until its reply frame is back. robotctl runs as a process on a
// temporary root holding the default configuration (short start-up pauses,
// servers on loopback). It opens the controller's fixed ports: run it while
// nothing else uses them (make bench takes the ports lock).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "basetools/tests/child_program.h"
#include "bench/xmlrpc_rate.h"
#include "basetools/tests/test_paths.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCommandPort = 8080;
constexpr int kQueryId = 377;
constexpr int kMoveId = 201;
constexpr int kEnableId = 301;
constexpr int kReplyWaitMs = 2000;

struct Reply {
    bool ok = false;
    std::string head;
    int id = 0;
    std::string text;
};

// One client of the command port.
class CommandLink {
public:
    bool Connect()
    {
        for (int attempt = 0; attempt < 600; ++attempt) {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(kCommandPort);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
                int one = 1;
                setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return true;
            }
            close(fd_);
            fd_ = -1;
            usleep(50000);
        }
        return false;
    }
    ~CommandLink()
    {
        if (fd_ >= 0) close(fd_);
    }

    bool Send(const std::string &content, int id)
    {
        const std::string frame = "/f/bIII1III" + std::to_string(id) + "III" + std::to_string(content.size()) +
                                  "III" + content + "III/b/f";
        return send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }

    // Next reply frame, or ok false when none came within the wait.
    Reply Next(int waitMs = kReplyWaitMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        Reply r;
        while (!Take(&r)) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0) return r;
            timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[8192];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n == 0) return r;
            if (n > 0) pending_.append(buf, static_cast<size_t>(n));
        }
        return r;
    }

    Reply Call(const std::string &content, int id)
    {
        if (!Send(content, id)) return Reply{};
        return Next();
    }

private:
    // Takes one whole "/f/bIII head III id III length III text III/b/f".
    bool Take(Reply *r)
    {
        const size_t start = pending_.find("/f/bIII");
        if (start == std::string::npos) return false;
        size_t pos = start + 7;
        std::string fields[3];
        for (std::string &field : fields) {
            const size_t sep = pending_.find("III", pos);
            if (sep == std::string::npos) return false;
            field = pending_.substr(pos, sep - pos);
            pos = sep + 3;
        }
        const size_t len = std::strtoul(fields[2].c_str(), nullptr, 10);
        if (pending_.size() < pos + len + 7) return false;
        r->ok = pending_.compare(pos + len, 7, "III/b/f") == 0;
        r->head = fields[0];
        r->id = std::atoi(fields[1].c_str());
        r->text = pending_.substr(pos, len);
        pending_.erase(0, pos + len + 7);
        return true;
    }

    int fd_ = -1;
    std::string pending_;
};

// robotctl started once for the whole program and ended by SIGTERM at exit.
class Controller {
public:
    static Controller &Get()
    {
        static Controller c;
        return c;
    }
    bool Up() const { return link_ != nullptr; }
    CommandLink &Link() { return *link_; }
    std::string error;

    ~Controller()
    {
        delete link_;
        StopProgram(&pid_, 15000);
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

private:
    Controller()
    {
        const fs::path source = ROBOT_SOURCE_DIR;
        const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "robotctl";
        char tmpl[] = "/tmp/robot-cmdpath.XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            error = "no temporary folder";
            return;
        }
        dir_ = tmpl;
        const std::string root = dir_ + "/root", work = dir_ + "/work";
        fs::create_directories(work);
        const std::string install = (source / "scripts/install_config.sh").string() + " '" + root + "'";
        if (system(install.c_str()) != 0) {
            error = "cannot install the default configuration";
            return;
        }
        // Its own working folder: the segment keys are made from ".".
        pid_ = StartProgram(program.string(), work, work + "/robotctl.out",
                            {{"ROBOT_ROOT", root}, {"ROBOT_START_WAIT_SCALE", "0"}, {"ROBOT_HAL_WAIT_SCALE", "0.05"},
                             {"ROBOT_BIND_LOOPBACK", "1"}});
        link_ = new CommandLink;
        if (!link_->Connect()) {
            delete link_;
            link_ = nullptr;
            error = "robotctl did not open 8080";
            return;
        }
        enableReply_ = link_->Call("RobotEnable(1)", kEnableId).text;
    }

    std::string dir_;
    pid_t pid_ = -1;
    CommandLink *link_ = nullptr;
    std::string enableReply_;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

void Report(benchmark::State &state, const std::vector<double> &ms, int lost, const std::string &lastText)
{
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["lost"] = lost;
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    state.SetItemsProcessed(static_cast<int64_t>(ms.size()));
    state.SetLabel("last reply: " + lastText.substr(0, 60));
}

// Times one command line after another, frame out to reply in: line(n)
// gives the n-th line, between() runs untimed after each reply.
template <typename Line, typename Between>
void TimeLines(benchmark::State &state, int id, Line line, Between between)
{
    Controller &c = Controller::Get();
    if (!c.Up()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(state.max_iterations));
    int lost = 0;
    std::string lastText;
    size_t n = 0;
    for (auto _ : state) {
        const std::string &text = line(n++);
        const auto t0 = Clock::now();
        const Reply r = c.Link().Call(text, id);
        const auto t1 = Clock::now();
        if (!r.ok || r.head != "1") {
            ++lost;
        } else {
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            lastText = r.text;
        }
        state.PauseTiming();
        between();
        state.ResumeTiming();
    }
    Report(state, ms, lost, lastText);
}

const std::string kQueryLine = "GetActualJointPosDegree(1)";

void BM_QueryCommandLine(benchmark::State &state)
{
    TimeLines(state, kQueryId, [](size_t) -> const std::string & { return kQueryLine; }, [] {});
}
BENCHMARK(BM_QueryCommandLine)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Small joint moves with blend 0, each into an idle queue: after each reply
// a query without the no-wait flag returns once the motion has finished.
void BM_SmallMoveJ(benchmark::State &state)
{
    Controller &c = Controller::Get();
    if (!c.Up()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    double j[6] = {0, 0, 0, 0, 0, 0};
    const Reply here = c.Link().Call(kQueryLine, kQueryId);
    if (here.ok) sscanf(here.text.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &j[0], &j[1], &j[2], &j[3], &j[4], &j[5]);
    // There and back by 0.2 degrees on joint 1, with the pose of each target.
    std::string moves[2];
    for (int k = 0; k < 2; ++k) {
        char joints[256];
        snprintf(joints, sizeof joints, "%f,%f,%f,%f,%f,%f", j[0] + (k == 0 ? 0.2 : 0.0), j[1], j[2], j[3], j[4], j[5]);
        const Reply pose = c.Link().Call(std::string("GetForwardKin(") + joints + ")", kQueryId);
        moves[k] = std::string("MoveJ(") + joints + "," + (pose.ok ? pose.text : "0,0,0,0,0,0") +
                   ",0,0,100,100,100,0,0,0,0,0,0,0,0,0,0,0,0)";
    }
    TimeLines(
        state, kMoveId, [&moves](size_t n) -> const std::string & { return moves[n % 2]; },
        [&c] { c.Link().Call("GetActualJointPosDegree()", kQueryId); });
}
BENCHMARK(BM_SmallMoveJ)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sustained rate: sequential command lines sent back to back with a few in
// flight, each reply matched to its line by the id.
void BM_SequentialLineRate(benchmark::State &state)
{
    Controller &c = Controller::Get();
    if (!c.Up()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    constexpr int kLines = 2000, kInFlight = 4;
    int lost = 0;
    for (auto _ : state) {
        int sent = 0, answered = 0;
        while (answered + lost < kLines) {
            while (sent < kLines && sent - answered - lost < kInFlight) {
                if (!c.Link().Send(kQueryLine, kQueryId)) break;
                ++sent;
            }
            const Reply r = c.Link().Next();
            if (r.ok && r.head == "1") {
                ++answered;
            } else {
                lost += sent - answered - lost;  // nothing more is coming for these
            }
        }
        state.counters["lines_per_s"] =
            benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsIterationInvariantRate);
    }
    state.counters["lost"] = lost;
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}
BENCHMARK(BM_SequentialLineRate)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The XML-RPC rates of the whole running controller: its server on 20003
// against a bare server with one empty method, same client, same run.
void BM_XmlrpcRateAgainstController(benchmark::State &state)
{
    Controller &c = Controller::Get();
    if (!c.Up()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    xmlrpcrate::BareServer bare;
    if (bare.server == nullptr || !xmlrpcrate::WaitForPort(xmlrpcrate::kBarePort) || !xmlrpcrate::WaitForPort(20003)) {
        state.SkipWithError("a server did not start (port in use?)");
        return;
    }
    xmlrpcrate::MeasureRates(state);
}
BENCHMARK(BM_XmlrpcRateAgainstController)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
