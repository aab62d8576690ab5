// Simulated devices behind the simulated bus of a running controller and the
// control socket through which a test drives them.

#include "robotctl/tm_simdevices.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "ecrtsim.h"
#include "ecrtsimtool.h"
#include "forcectl/forcesensor/sim_force_sensor.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/welding/simwelder.h"
#include "robotctl/taskmanager_testhooks.h"

namespace {

// Positions of the two slaves on the simulated bus. The hooks are attached to them, and their
// process words are read and written under these numbers.
constexpr int kCabinet = 0, kTool = 7;
constexpr uint16_t kInputWord = 0x5F00, kOutputWord = 0x5F01, kAnalogOut0 = 0x5020, kAnalogOut1 = 0x5021;
constexpr uint16_t kSensorWord0 = 0x5033;
constexpr uint32_t kSensorZero = 0x5A5A0000u;  // zero counts under the sensor's fixed upper half
constexpr size_t kLogMax = 64;
constexpr size_t kJobsKept = 256;
constexpr int kDelayMaxMs = 60000;
// The tool-end gripper's full stroke at speed 100, in bus cycles (ms).
constexpr int kGripperStrokeCycles = 250;

// ---- the welder's log ----
struct WeldEvent {
    char kind;  // 'n' ARCON on, 'd' arc done on, 'f' ARCON off, 'i' arc done off
    uint64_t cycle;
    int job;
};

// A fixed array, so that adding an event on the bus thread allocates nothing. The first 64 events
// are kept; a later one just sets overflow, which WELDLOG answers with a closing "more".
struct WeldLog {
    WeldEvent events[kLogMax];
    size_t count = 0;
    bool overflow = false;

    void Add(char kind, uint64_t cycle, int job)
    {
        if (count == kLogMax) {
            overflow = true;
            return;
        }
        events[count++] = WeldEvent{kind, cycle, job};
    }
};

// ---- settings handed to the bus thread, under g_lock ----
struct Shared {
    // Raised with each new setting. A hook compares the number with its own copy, so a repeated
    // identical command still counts as new, and of several commands between two cycles the last
    // one wins.
    unsigned welderSerial = 0, forceSerial = 0;
    bool welderOn = false;
    int arcDo = 0, job1 = 0, doneDi = 0;
    SimWelder welder;
    bool forceOn = false;
    double depth = 0;
    VECT normal{0, 0, 1};
    SimForceSensor sensor;
    WeldLog log;  // published by the cabinet hook
};

// ---- state of the bus thread only ----
struct Cabinet {
    // Starts equal to the shared serial, so nothing is taken over until a first WELDER command
    // comes.
    unsigned serial = 0;
    bool on = false;
    int arcDo = 0, job1 = 0, doneDi = 0;
    SimWelder welder;
    WeldLog log;
    // Stays set until a cycle gets the lock and copies the log out, so a busy lock delays events
    // but loses none.
    bool logChanged = false;
};

// place and clear are one-shot requests: place puts the contact plane under the arm once, clear
// writes zero counts once after the sensor is switched off.
struct Tool {
    unsigned serial = 0;
    bool on = false, place = false, clear = false;
    double depth = 0;
    VECT normal{0, 0, 1};
    SimForceSensor sensor;
};

// Guards g_shared. The hooks use g_cabinet and g_tool without it, which holds as long as no other
// thread touches them while the hooks are attached.
std::mutex g_lock;
Shared g_shared;
Cabinet g_cabinet;
Tool g_tool;
// The DIs a test drives and which of them are on; the hook reads them every cycle.
std::atomic<uint32_t> g_diDriven{0}, g_diOn{0};

void SetInputBit(int bit, bool active)
{
    // The board's inputs are active low.
    const int64_t in = ecrtSimGetInput(kCabinet, kInputWord, 0);
    // Changes one bit and leaves the others: with 0xFFFF in the word, switching input 3 on gives
    // 0xFFF7.
    ecrtSimSetInput(kCabinet, kInputWord, 0, active ? (in & ~(1 << bit)) : (in | (1 << bit)));
}

void CabinetHook(int, void *) { SimDevCabinetCycle(); }
void ToolHook(int, void *) { SimDevToolCycle(); }

// ---- parsing ----
const char *NextToken(const char **at, size_t *len)
{
    // The token is not copied or ended with a zero: the caller gets its start and length, and *at
    // moves behind it for the next call. nullptr means that the line has no more words.
    const char *p = *at;
    while (*p == ' ' || *p == '\t') ++p;
    const char *start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    *len = (size_t)(p - start);
    *at = p;
    return *len == 0 ? nullptr : start;
}

bool TokenIs(const char *token, size_t len, const char *word)
{
    // The lengths are compared first, so neither "D" nor "DIX" passes for "DI".
    return token != nullptr && strlen(word) == len && strncmp(token, word, len) == 0;
}

bool TokenInt(const char *token, size_t len, int low, int high, int *out)
{
    // The longest 32-bit number, "-2147483648", has 11 characters. The token is copied because
    // strtol needs an end of string to stop at.
    if (token == nullptr || len > 11) return false;
    char text[16];
    memcpy(text, token, len);
    text[len] = '\0';
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    // The whole token must be a number, so "12x" is refused, as is a value outside low..high. *out
    // is written only on success.
    if (errno != 0 || end != text + len || v < low || v > high) return false;
    *out = (int)v;
    return true;
}

bool TokenDouble(const char *token, size_t len, double *out)
{
    if (token == nullptr || len > 31) return false;
    char text[32];
    memcpy(text, token, len);
    text[len] = '\0';
    char *end = nullptr;
    const double v = strtod(text, &end);
    // strtod also accepts "nan" and "inf", and turns "1e999" into infinity. Refusing them here
    // lets the range checks of the callers work, since comparisons with NaN are false.
    if (end != text + len || !isfinite(v)) return false;
    *out = v;
    return true;
}

int Fail(char *error, size_t size, const char *why)
{
    snprintf(error, size, "%s", why);
    return -1;
}

}  // namespace

// Returns 0 with cmd filled, or -1 with the reason in error. After -1, cmd may be untouched or
// half filled and must not be executed.
int SimDevParse(const char *line, SimDevCommand *cmd, char *error, size_t errorSize)
{
    // The line end and a carriage return before it are not part of the command.
    char text[SIMDEV_LINE_MAX + 1];
    // Looks one character past the limit, enough to tell a line that is too long from one that
    // just fits.
    size_t n = strnlen(line, SIMDEV_LINE_MAX + 1);
    if (n > SIMDEV_LINE_MAX) return Fail(error, errorSize, "line too long");
    memcpy(text, line, n);
    text[n] = '\0';
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
    if (strchr(text, '\n') != nullptr || strchr(text, '\r') != nullptr)
        return Fail(error, errorSize, "more than one line");

    const char *at = text;
    // The tokens point into text and are not separate strings, so they are used with their
    // lengths. The longest commands have six words.
    size_t len[8];
    const char *tok[8];
    int count = 0;
    for (; count < 8; ++count) {
        tok[count] = NextToken(&at, &len[count]);
        if (tok[count] == nullptr) break;
    }
    // A ninth word is refused here; fewer surplus words are caught by the count check of the verb.
    if (count == 8 && NextToken(&at, &len[7]) != nullptr) return Fail(error, errorSize, "too many arguments");
    if (count == 0) return Fail(error, errorSize, "empty line");

    // Fields that a command does not set are 0, so WELDER OFF and FORCE OFF carry zeros into
    // SimDevExecute.
    memset(cmd, 0, sizeof *cmd);
    if (TokenIs(tok[0], len[0], "DI")) {
        cmd->verb = SIMDEV_DI;
        if (count != 3) return Fail(error, errorSize, "DI <n> <0|1>");
        if (!TokenInt(tok[1], len[1], 0, 15, &cmd->di)) return Fail(error, errorSize, "DI number 0..15");
        if (!TokenInt(tok[2], len[2], 0, 1, &cmd->on)) return Fail(error, errorSize, "DI state 0 or 1");
        return 0;
    }
    if (TokenIs(tok[0], len[0], "SLAVE")) {
        cmd->verb = SIMDEV_SLAVE;
        if (count != 3) return Fail(error, errorSize, "SLAVE <pos> <0|1>");
        // The slave position and its state travel in di and on, the same fields that the DI
        // command uses.
        if (!TokenInt(tok[1], len[1], 0, ECRTSIM_SLAVES - 1, &cmd->di)) return Fail(error, errorSize, "slave 0..7");
        if (!TokenInt(tok[2], len[2], 0, 1, &cmd->on)) return Fail(error, errorSize, "slave state 0 or 1");
        return 0;
    }
    if (TokenIs(tok[0], len[0], "HOLD")) {
        cmd->verb = SIMDEV_HOLD;
        if (count != 2) return Fail(error, errorSize, "HOLD <ms>");
        // The hold time shares onMs with the welder's switch-on delay.
        if (!TokenInt(tok[1], len[1], 1, kDelayMaxMs, &cmd->onMs)) return Fail(error, errorSize, "hold 1..60000 ms");
        return 0;
    }
    if (TokenIs(tok[0], len[0], "MHOLD")) {
        // Short enough to stay below the drives' staleness check; the
        // motion cycle drops the cycles it missed meanwhile.
        cmd->verb = SIMDEV_MOTION_HOLD;
        if (count != 2) return Fail(error, errorSize, "MHOLD <ms>");
        if (!TokenInt(tok[1], len[1], 1, 80, &cmd->onMs)) return Fail(error, errorSize, "hold 1..80 ms");
        return 0;
    }
    if (TokenIs(tok[0], len[0], "OUT")) {
        cmd->verb = SIMDEV_OUT;
        return count == 1 ? 0 : Fail(error, errorSize, "OUT takes no argument");
    }
    if (TokenIs(tok[0], len[0], "WELDLOG")) {
        cmd->verb = SIMDEV_WELDLOG;
        return count == 1 ? 0 : Fail(error, errorSize, "WELDLOG takes no argument");
    }
    if (TokenIs(tok[0], len[0], "WELDER")) {
        if (count == 2 && TokenIs(tok[1], len[1], "OFF")) {
            cmd->verb = SIMDEV_WELDER_OFF;
            return 0;
        }
        cmd->verb = SIMDEV_WELDER;
        if (count != 6) return Fail(error, errorSize, "WELDER <arcDo> <job1> <doneDi> <onMs> <offMs> or WELDER OFF");
        if (!TokenInt(tok[1], len[1], 0, 15, &cmd->arcDo)) return Fail(error, errorSize, "ARCON output 0..15");
        // The job takes three outputs from job1 on.
        if (!TokenInt(tok[2], len[2], 0, 13, &cmd->job1)) return Fail(error, errorSize, "first job output 0..13");
        if (!TokenInt(tok[3], len[3], 0, 15, &cmd->doneDi)) return Fail(error, errorSize, "arc-done input 0..15");
        if (!TokenInt(tok[4], len[4], 0, kDelayMaxMs, &cmd->onMs) ||
            !TokenInt(tok[5], len[5], 0, kDelayMaxMs, &cmd->offMs))
            return Fail(error, errorSize, "delays 0..60000 ms");
        // With job1 = 4 the job takes outputs 4, 5 and 6, so ARCON on 5 is refused and on 7
        // accepted.
        if (cmd->arcDo >= cmd->job1 && cmd->arcDo <= cmd->job1 + 2)
            return Fail(error, errorSize, "ARCON output among the job outputs");
        return 0;
    }
    if (TokenIs(tok[0], len[0], "FORCE")) {
        if (count == 2 && TokenIs(tok[1], len[1], "OFF")) {
            cmd->verb = SIMDEV_FORCE_OFF;
            return 0;
        }
        cmd->verb = SIMDEV_FORCE;
        if (count != 3 && count != 6) return Fail(error, errorSize, "FORCE <mm> <N/mm> [<nx> <ny> <nz>] or FORCE OFF");
        if (!TokenDouble(tok[1], len[1], &cmd->depth) || cmd->depth < 0 || cmd->depth > 10000)
            return Fail(error, errorSize, "depth 0..10000 mm");
        if (!TokenDouble(tok[2], len[2], &cmd->stiffness) || cmd->stiffness <= 0 || cmd->stiffness > 1e6)
            return Fail(error, errorSize, "stiffness above 0, at most 1e6 N/mm");
        // Without a normal the plane faces up along z.
        double v[3] = {0, 0, 1};
        if (count == 6) {
            for (int k = 0; k < 3; ++k)
                if (!TokenDouble(tok[3 + k], len[3 + k], &v[k]) || fabs(v[k]) > 1e6)
                    return Fail(error, errorSize, "normal: three numbers");
        }
        // The depth is later multiplied by the normal, so it must have length 1 for the depth to
        // be in mm: "0 0 2" becomes 0 0 1.
        const double norm = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (norm < 1e-9) return Fail(error, errorSize, "normal of length 0");
        for (int k = 0; k < 3; ++k) cmd->normal[k] = v[k] / norm;
        return 0;
    }
    return Fail(error, errorSize, "unknown command");
}

// Relies on the ranges that SimDevParse checked, for example for the shift by di. The answer has
// no line end; ServeClient adds it.
void SimDevExecute(const SimDevCommand *cmd, char *answer, size_t answerSize)
{
    switch (cmd->verb) {
    case SIMDEV_DI: {
        // The state is written before the input is marked as driven. The other order would let a
        // cycle in between drive a first "DI 3 1" as off. Once marked, an input stays driven until
        // the hooks are attached anew.
        const uint32_t bit = 1u << cmd->di;
        if (cmd->on)
            g_diOn.fetch_or(bit);
        else
            g_diOn.fetch_and(~bit);
        g_diDriven.fetch_or(bit);
        snprintf(answer, answerSize, "OK");
        return;
    }
    case SIMDEV_SLAVE:
        ecrtSimSetOnline(cmd->di, cmd->on);
        snprintf(answer, answerSize, "OK");
        return;
    case SIMDEV_HOLD:
        if (TaskCycleHoldForTest(cmd->onMs) == 0)
            snprintf(answer, answerSize, "OK");
        else
            snprintf(answer, answerSize, "ERR the task cycle did not begin the hold");
        return;
    case SIMDEV_MOTION_HOLD:
        if (jmcMotionHoldForTest(cmd->onMs) == 0)
            snprintf(answer, answerSize, "OK");
        else
            snprintf(answer, answerSize, "ERR the motion thread did not begin the hold");
        return;
    case SIMDEV_OUT:
        // Answers three decimal numbers: the digital output word, then the two analog outputs.
        snprintf(answer, answerSize, "OK %lld %lld %lld", (long long)ecrtSimGetOutput(kCabinet, kOutputWord, 0),
                 (long long)ecrtSimGetOutput(kCabinet, kAnalogOut0, 0),
                 (long long)ecrtSimGetOutput(kCabinet, kAnalogOut1, 0));
        return;
    case SIMDEV_WELDER:
    case SIMDEV_WELDER_OFF: {
        // The model is made here, so that the bus thread only swaps it in.
        SimWelder model;
        // The room for the jobs is allocated before the lock is taken, which keeps the locked part
        // short.
        model.jobs.reserve(kJobsKept);
        model.onDelay = cmd->onMs;
        model.offDelay = cmd->offMs;
        std::lock_guard<std::mutex> hold(g_lock);
        g_shared.welderOn = cmd->verb == SIMDEV_WELDER;
        g_shared.arcDo = cmd->arcDo;
        g_shared.job1 = cmd->job1;
        g_shared.doneDi = cmd->doneDi;
        // The model replaced here is freed when the function ends. hold is declared after model
        // and so is destroyed first: the memory is released after the lock.
        std::swap(g_shared.welder, model);
        ++g_shared.welderSerial;
        snprintf(answer, answerSize, "OK");
        return;
    }
    case SIMDEV_WELDLOG: {
        WeldLog log;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            // Copied under the lock and turned into text afterwards, so the hook is not kept from
            // publishing while the answer is written.
            log = g_shared.log;
        }
        size_t used = (size_t)snprintf(answer, answerSize, "OK");
        // An arc start at cycle 1200 with job 3 reads "on:1200:3"; the other events have no job.
        // snprintf returns the length it needed, even when it cut the text, so used can pass
        // answerSize and must be tested before the subtraction.
        for (size_t i = 0; i < log.count && used < answerSize; ++i) {
            const WeldEvent &e = log.events[i];
            const char *name = e.kind == 'n' ? "on" : e.kind == 'd' ? "done" : e.kind == 'f' ? "off" : "idle";
            if (e.kind == 'n')
                used += (size_t)snprintf(answer + used, answerSize - used, " %s:%llu:%d", name,
                                         (unsigned long long)e.cycle, e.job);
            else
                used += (size_t)snprintf(answer + used, answerSize - used, " %s:%llu", name,
                                         (unsigned long long)e.cycle);
        }
        if (log.overflow && used < answerSize) snprintf(answer + used, answerSize - used, " more");
        return;
    }
    case SIMDEV_FORCE:
    case SIMDEV_FORCE_OFF: {
        SimForceSensor sensor;
        // The tool point is read when the command comes; a later tool change reaches the sensor
        // with the next FORCE command.
        sensor.tcp = jmcLoadFrame(mpb.TOOL).p;  // the active tool's point on the flange
        sensor.stiffness = cmd->stiffness;
        std::lock_guard<std::mutex> hold(g_lock);
        // On FORCE OFF the hook looks at this flag alone and leaves the other values unused.
        g_shared.forceOn = cmd->verb == SIMDEV_FORCE;
        g_shared.depth = cmd->depth;
        g_shared.normal = VECT{cmd->normal[0], cmd->normal[1], cmd->normal[2]};
        g_shared.sensor = sensor;
        ++g_shared.forceSerial;
        snprintf(answer, answerSize, "OK");
        return;
    }
    }
    snprintf(answer, answerSize, "ERR unknown command");
}

void SimDevHandleLine(const char *line, char *answer, size_t answerSize)
{
    SimDevCommand cmd;
    char why[128];
    if (SimDevParse(line, &cmd, why, sizeof why) != 0) {
        snprintf(answer, answerSize, "ERR %s", why);
        return;
    }
    SimDevExecute(&cmd, answer, answerSize);
}

// Runs once per bus cycle in a fixed order: take over settings and publish the log, force the
// driven inputs, then let the welder read and answer the board.
void SimDevCabinetCycle(void)
{
    Cabinet &c = g_cabinet;
    // Never waits for the control side: a busy lock leaves the settings for
    // the next cycle.
    if (g_lock.try_lock()) {
        if (g_shared.welderSerial != c.serial) {
            c.serial = g_shared.welderSerial;
            const bool wasOn = c.on;
            // Kept because doneDi is about to be replaced, and the old input still has to be
            // switched off below.
            const int oldDone = c.doneDi;
            c.on = g_shared.welderOn;
            c.arcDo = g_shared.arcDo;
            c.job1 = g_shared.job1;
            c.doneDi = g_shared.doneDi;
            if (c.on) {
                // The swap hands the used model back to g_shared, so its memory is freed later by
                // the control side and not on the bus thread.
                std::swap(c.welder, g_shared.welder);
                // A new welder starts with an empty log. WELDER OFF skips this, so the events of
                // the last run can still be read.
                c.log = WeldLog();
                c.logChanged = true;
            }
            // Otherwise the arc-done input of the previous welder could stay on after WELDER OFF
            // or after a move to another input.
            if (wasOn) SetInputBit(oldDone, false);
        }
        // Events are added further down, so they are published in the next cycle at the earliest.
        if (c.logChanged) {
            g_shared.log = c.log;
            c.logChanged = false;
        }
        g_lock.unlock();
    }

    const uint32_t driven = g_diDriven.load(std::memory_order_relaxed);
    if (driven != 0) {
        const uint32_t on = g_diOn.load(std::memory_order_relaxed);
        const int64_t in = ecrtSimGetInput(kCabinet, kInputWord, 0);
        // The driven bits are cleared, then those that are off are set, as the inputs are active
        // low. After "DI 3 1" driven and on are both 8 and bit 3 ends as 0; after "DI 3 0" it ends
        // as 1.
        ecrtSimSetInput(kCabinet, kInputWord, 0, (in & ~(int64_t)driven) | (int64_t)(~on & driven & 0xFFFFu));
    }

    if (!c.on) return;
    SimWelder &w = c.welder;
    // The jobs list keeps its reserved room: the hook never allocates.
    if (w.jobs.size() == w.jobs.capacity()) w.jobs.clear();
    // Events are found by comparing the states before and after BoardCycle. The jobs list is
    // emptied before that call and not after it, because the newest job is read from its end
    // below.
    const bool arcBefore = w.arcCmd, doneBefore = w.arcDone;
    w.BoardCycle(c.arcDo, c.job1, c.doneDi);
    const uint64_t cycle = ecrtSimCycles();
    if (w.arcCmd != arcBefore) {
        c.log.Add(w.arcCmd ? 'n' : 'f', cycle, w.arcCmd ? w.jobs.back() : 0);
        c.logChanged = true;
    }
    if (w.arcDone != doneBefore) {
        c.log.Add(w.arcDone ? 'd' : 'i', cycle, 0);
        c.logChanged = true;
    }
}

void SimDevToolCycle(void)
{
    // The gripper answers on the board's serial words, the force sensor in
    // its own sensor words: one hook serves both.
    ecrtSimToolCycle();
    Tool &t = g_tool;
    if (g_lock.try_lock()) {
        if (g_shared.forceSerial != t.serial) {
            t.serial = g_shared.forceSerial;
            // Set only on the change from on to off, so FORCE OFF without an active sensor leaves
            // its words alone.
            t.clear = t.on && !g_shared.forceOn;
            t.on = g_shared.forceOn;
            if (t.on) {
                t.sensor = g_shared.sensor;
                t.depth = g_shared.depth;
                t.normal = g_shared.normal;
                t.place = true;
            }
        }
        g_lock.unlock();
    }
    if (t.clear) {
        // The sensor stops writing once it is off, so without this its last force would stay in
        // the six words.
        for (int i = 0; i < 6; ++i) ecrtSimSetInput(kTool, (uint16_t)(kSensorWord0 + i), 0, (int32_t)kSensorZero);
        t.clear = false;
    }
    if (!t.on) return;
    // Done once for a FORCE command: the plane then stays in place while the arm moves.
    if (t.place) {
        // The plane below the TCP where the arm is now.
        const TRSF flange = SimForceSensor::MeasuredFlange();
        VECT tcpBase;
        // Takes the tool point from flange to base coordinates, the frame in which the plane is
        // given.
        multTrsfVect(&tcpBase, &flange, &t.sensor.tcp);
        t.sensor.contact = true;
        t.sensor.planeNormal = t.normal;
        // Steps back from the TCP against the normal: with the TCP at z = 300, depth 2 and normal
        // 0 0 1, the plane lies at z = 298.
        t.sensor.planePoint = VECT{tcpBase.x - t.depth * t.normal.x, tcpBase.y - t.depth * t.normal.y,
                                   tcpBase.z - t.depth * t.normal.z};
        // The tool inputs stay as the board had them.
        t.sensor.toolInputs = (uint16_t)ecrtSimGetInput(kTool, kInputWord, 0);
        t.place = false;
    }
    t.sensor.Write();
}

// Resets the state before the hooks are set, so the first cycle finds fresh values. The hooks read
// their own state without the lock, so this expects that none is running yet.
void SimDevAttachHooks(void)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_shared = Shared();
        g_cabinet = Cabinet();
        g_tool = Tool();
    }
    g_diDriven.store(0);
    g_diOn.store(0);
    ecrtSimToolInit();
    ecrtSimToolSetModel(ECRTSIM_TOOL_MODEL_MAKER0);
    ecrtSimToolSetStroke(kGripperStrokeCycles);
    ecrtSimSetCycleHook(kCabinet, CabinetHook, nullptr);
    ecrtSimSetCycleHook(kTool, ToolHook, nullptr);
}

// Takes away the cycle hooks only; SimDevStop ends the socket and leaves them attached.
void SimDevDetachHooks(void)
{
    ecrtSimSetCycleHook(kCabinet, nullptr, nullptr);
    ecrtSimSetCycleHook(kTool, nullptr, nullptr);
}

// ---- the control socket ----
namespace {

int g_listen = -1;
// The connection being served, or -1. SimDevStop reads it to wake a thread that waits in recv.
std::atomic<int> g_client{-1};
std::atomic<bool> g_stopping{false};
pthread_t g_thread;
bool g_threadRunning = false;
char g_socketPath[512];

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// One connection: one answer line per command line, until it closes.
void ServeClient(int fd)
{
    // Room for the longest line, its line end and the closing zero.
    char buf[SIMDEV_LINE_MAX + 2];
    size_t have = 0;
    bool skipping = false;  // inside a line that was too long
    while (!g_stopping.load()) {
        const ssize_t n = recv(fd, buf + have, sizeof buf - 1 - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        have += (size_t)n;
        buf[have] = '\0';
        char *start = buf;
        // One recv may bring several lines or part of one: complete lines are answered in order,
        // and the rest waits for more data.
        for (char *end; (end = (char *)memchr(start, '\n', have - (size_t)(start - buf))) != nullptr;
             start = end + 1) {
            *end = '\0';
            char answer[1024];
            // This is the tail of a line whose start was dropped, so the whole line gets one error
            // answer and the next is read normally.
            if (skipping)
                snprintf(answer, sizeof answer, "ERR line too long");
            else
                SimDevHandleLine(start, answer, sizeof answer);
            skipping = false;
            strcat(answer, "\n");
            if (!WriteAll(fd, answer, strlen(answer))) return;
        }
        have -= (size_t)(start - buf);
        memmove(buf, start, have);
        // A full buffer without a line end cannot become a valid line. Emptying it also keeps the
        // next recv from asking for 0 bytes, whose result 0 would look like a closed connection.
        if (have == sizeof buf - 1) {
            skipping = true;
            have = 0;
        }
    }
}

void *ServeThread(void *)
{
    // Serves one client at a time; further ones wait in the listen queue until it disconnects.
    while (!g_stopping.load()) {
        const int fd = accept(g_listen, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (g_stopping.load()) break;
            // The pause keeps a lasting accept error from turning this into a busy loop.
            usleep(10000);
            continue;
        }
        g_client.store(fd);
        ServeClient(fd);
        // Withdrawn before the close, because the number can be given to another descriptor
        // afterwards.
        g_client.store(-1);
        close(fd);
    }
    return nullptr;
}

}  // namespace

int SimDevStart(void)
{
    // The arm's own devices are there with or without the control socket.
    SimDevAttachHooks();
    const char *name = getenv(SIMDEV_ENV);
    // With no socket asked for, the start still succeeds and the hooks stay attached.
    if (name == nullptr || *name == '\0') return 0;
    if (SysPath(name, g_socketPath, sizeof g_socketPath) != 0) {
        Write_Log(LOG_ERR, "simulated devices: socket path %s too long", name);
        return -1;
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A path longer than a socket address holds is reached through its folder.
    int folder = -1;
    if (strlen(g_socketPath) < sizeof addr.sun_path) {
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", g_socketPath);
    } else {
        const char *slash = strrchr(g_socketPath, '/');
        const std::string dir(g_socketPath, slash == nullptr ? 0 : (size_t)(slash - g_socketPath));
        // With the folder open as descriptor 7, a socket named sim.sock gets the short address
        // "/proc/self/fd/7/sim.sock". The descriptor must stay open until bind has used that path.
        folder = open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY);
        if (folder < 0 || snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", folder,
                                   slash == nullptr ? g_socketPath : slash + 1) >= (int)sizeof addr.sun_path) {
            Write_Log(LOG_ERR, "simulated devices: cannot reach %s", g_socketPath);
            if (folder >= 0) close(folder);
            return -1;
        }
    }
    // A socket file left by an earlier run would make bind fail.
    unlink(addr.sun_path);
    g_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = g_listen >= 0 && bind(g_listen, (struct sockaddr *)&addr, sizeof addr) == 0 &&
                    listen(g_listen, 4) == 0;
    if (folder >= 0) close(folder);
    if (!ok) {
        Write_Log(LOG_ERR, "simulated devices: socket %s: %s", g_socketPath, strerror(errno));
        if (g_listen >= 0) close(g_listen);
        g_listen = -1;
        return -1;
    }
    // Cleared before the thread starts, or a start after a stop would end the thread at once.
    g_stopping.store(false);
    if (pthread_create(&g_thread, nullptr, ServeThread, nullptr) != 0) {
        close(g_listen);
        g_listen = -1;
        return -1;
    }
    g_threadRunning = true;
    Write_Log(LOG_INFO, "simulated devices on %s", g_socketPath);
    return 0;
}

void SimDevStop(void)
{
    // Makes a second stop, or a stop without a control socket, do nothing.
    if (!g_threadRunning) return;
    // The flag goes first: the shutdowns wake the thread from accept or recv, and it must then
    // find the flag set to leave its loops.
    g_stopping.store(true);
    shutdown(g_listen, SHUT_RDWR);
    const int client = g_client.load();
    if (client >= 0) shutdown(client, SHUT_RDWR);
    pthread_join(g_thread, nullptr);
    g_threadRunning = false;
    // Closed after the join, so the thread cannot call accept on a number that has been reused.
    close(g_listen);
    g_listen = -1;
    // Uses the full path, since the form through the folder descriptor ended when that was closed.
    unlink(g_socketPath);
}
