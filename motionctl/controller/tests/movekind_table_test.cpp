// Every move kind the planner accepts, crossed with what a user does while
// it runs: an override change (automatic and manual mode) and another at
// rest after it, a pause and a resume, a stop, and a move queued behind it.
// The arm is the simulated one on the default configuration, bus, IO
// buffers and motion cycle stepped a millisecond at a time; moves are given
// as the command lines of a program, the override from a second Lua state as
// a second client would, the pause, resume and stop as the controller's own
// requests. Each kind is first run undisturbed: its end and its duration are
// what every cell of the kind is held to. Every cell must end on that end
// (a stop: stand still), within twice that time plus the pause, with no
// error, the last override in force and the next joint move running out.
//
// Cells the system does not allow, and what it does instead:
// - a joint move behind a weaving move is refused (0x10000032): the weaves
//   queue a line;
// - a move given while a jog runs in the jog-cycle mode is refused with 14
//   and does not act;
// - the jog runs in the jog cycle, which the pause of the planner does not
//   reach: that cell runs to its end; a stop brakes it as StopJOG does.
// Kinds with no on-line speed change (the FIR moves, trajectory files,
// streams, the jog, which keeps the speed of its own command) keep their
// planned speed and refuse a change while they run (14).

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basetools/sharedword.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/tests/pick_window.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/controller/tests/saved_recording.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "ecrtsim.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcplanstate.h"

int SetLuaState(uint8_t state);

namespace {

enum Action { NONE, SPEED_AUTO, SPEED_MANUAL, PAUSE, STOP, QUEUE, SPEED_PAUSE };
const char *const kActionName[] = {"none", "speed-auto", "speed-manual", "pause", "stop", "queue", "speed+pause"};

// What the second client and the controller are asked, at a time of the move.
enum Step { SET_40, PAUSE_IT, RESUME_IT, STOP_IT };
struct Timed {
    long atMs;
    Step step;
};

std::string Joints(const JNTS &j)
{
    char text[128];
    snprintf(text, sizeof text, "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f", j.v[0], j.v[1], j.v[2], j.v[3], j.v[4], j.v[5]);
    return text;
}
JNTS Add(const JNTS &from, const double (&by)[6])
{
    JNTS j = from;
    for (int i = 0; i < 6; ++i) j.v[i] += by[i];
    return j;
}
// The joints nearest ref at which the flange stands shifted by (dx, dy, dz)
// mm in the base frame from where it stands at ref.
JNTS Moved(const JNTS &ref, double dx, double dy, double dz)
{
    TRSF t;
    unsigned long config = 0;
    newFwdKinematics(&t, &config, ref.v);
    t.p.x += dx, t.p.y += dy, t.p.z += dz;
    JNTS j = ref;
    unsigned long result = 0;
    newInvKinematics(1, ref.v, j.v, t, &result);
    return j;
}
std::string MoveJ(const JNTS &goal, int blend, int speed = 50, int acc = 50)
{
    return "MoveJ(" + JointsAndPose(goal) + ",0,0," + std::to_string(speed) + "," + std::to_string(acc) + ",100,0,0,0,0," +
           std::to_string(blend) + ",0,0,0,0,0,0,0)";
}
// A new-spline block of four points from the start, ended at once.
std::string NewSplineBlock(int type, const JNTS &s)
{
    const JNTS p[4] = {s, Add(s, {10, -5, 5, 0, 0, 5}), Add(s, {20, 0, 10, 5, 5, 10}), Add(s, {30, -5, 5, 5, 5, 15})};
    std::string c = "NewSplineStart(" + std::to_string(type) + ", 10) ";
    for (int k = 0; k < 4; ++k)
        c += "NewSplinePoint(" + JointsAndPose(p[k]) + ",0,0,50,50,100,10," + (k == 3 ? "1" : "0") + ") ";
    return c;
}

std::string MoveL(const JNTS &goal, int blend, int tool = 0)
{
    return "MoveL(" + JointsAndPose(goal) + "," + std::to_string(tool) + ",0,20,50,100," + std::to_string(blend) +
           ",0,0,0,0,0,0,0,0,0,0,0,0)";
}

// One move kind: what is run before it, the command lines that give it,
// what a program runs once it has run out, and what ends its set-up.
struct MoveKind {
    const char *name;
    std::function<std::string(const JNTS &start)> prepare, move, after, cleanup;
    // Files the kind replays: 1 a trajectory file, 2 a recording.
    int withFile;
    // The move queued behind it: a joint move, or a line where a joint move
    // is refused (weaving refuses it with 0x10000032).
    bool queueALine;
    // What the queued move answers: 1, or -1 for the refusal (14) of a move
    // given in the jog-cycle mode, which it leaves without acting.
    int queuedAnswer = 1;
    // A kind given by the controller's own calls in place of command lines:
    // it may wait(ms) for the arm before it queues its move, from which its
    // time then counts; "" or what failed. Its clean-up too.
    std::function<std::string(const JNTS &start, const std::function<void(int)> &wait)> native = nullptr;
    std::function<void()> nativeCleanup = nullptr;
    // A catch on the belt ends on the object, which the belt carries out of
    // reach while the table's pause holds the catch: the resume abandons the
    // catch where the arm stands, with the error of a catch that cannot be
    // planned, which fails the catch line until the errors are reset.
    bool pauseAbandonsIt = false;
};

// Conveyor tracking: a belt at 200 mm/s along base y 50 mm below the start,
// an object detected by DI 8, waited for in the window and caught by the
// catch line, which ends on the moving object.
std::string CatchOnTheBelt(const JNTS &start, const std::function<void(int)> &wait)
{
    jmcCtqClear();  // no object left over from an earlier test
    ecrtSimSetBeltSpeed(0, 20);
    if (jmcSetConveyorPara(0, 10000, 100, 1, 0, 50, 0, 0, 1000) != 0) return "conveyor parameters refused";
    mcb.diConfig[0] = 3;  // DI 8 is the object sensor
    wait(120);            // a whole speed sample of the running belt
    CONVEYOR_PARA &cv = mcb.conveyorPara;
    TRSF home;
    unsigned long config = 0;
    newFwdKinematics(&home, &config, start.v);
    SetPickWindow(home, cv.encoderPos);
    if (jmcConveyorTrackStartStop(1, 1) != 0 || jmcIODetect(10000, 2) != 0) return "tracking refused";
    wait(5);
    ecrtSimSetInput(0, 0x5F00, 0, 0x0100);  // the object passes the sensor
    wait(50);
    ecrtSimSetInput(0, 0x5F00, 0, 0);
    wait(1);
    for (int n = 0; n < 5000 && conveyorCountDiff(cv.encoderPos, cv.pointIOEncoder) < 7000; ++n) wait(1);
    if (jmcObjPosCheck(1, 3) != 0) return "no object in the window";
    ROBPOS catchPoint = {};
    float ovl = 100;
    if (jmcCatchPointInBase(&catchPoint, 100, &ovl) != 0) return "no catch point";
    const float acc = (float)(100 * mpb.defaultTransVel / mpb.defaultTransAccel);
    const DYNAMIC dyn = {100, 100, 100, acc, 100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    if (jmcLin(0, 1, catchPoint, noAxes, dyn, SPEED_ACC_SCALE{ovl, 100}, 0, 0, 0, 0, 0, 0, turns, 4) != 0)
        return "catch line refused";
    return "";
}

void EndTheBelt()
{
    jmcConveyorTrackStartStop(0, 7);
    ecrtSimSetBeltSpeed(0, 0);
    mcb.diConfig[0] = 0;
}

std::string Nothing(const JNTS &) { return ""; }

const std::vector<MoveKind> &Kinds()
{
    static const std::vector<MoveKind> kinds = {
        {"MoveJ", Nothing, [](const JNTS &s) { return MoveJ(Add(s, {25, -10, 10, 5, -5, 10}), -1, 10); }, Nothing,
         Nothing, 0, false},
        {"MoveL", Nothing,
         [](const JNTS &s) {
             return "MoveL(" + JointsAndPose(Add(s, {15, -5, 5, 0, 0, 5})) + ",0,0,20,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
         },
         Nothing, Nothing, 0, false},
        {"MoveC", Nothing,
         [](const JNTS &s) {
             return "MoveC(" + JointsAndPose(Add(s, {8, -4, 4, 0, 0, 4})) + ",0,0,50,50,0,0,0,0,0,0,0,0,0,0,0," +
                    JointsAndPose(Add(s, {15, 0, 8, 0, 0, 8})) + ",0,0,50,50,0,0,0,0,0,0,0,0,0,0,0,100,-1)";
         },
         Nothing, Nothing, 0, false},
        {"Circle", Nothing,
         [](const JNTS &s) {
             return "Circle(" + JointsAndPose(Moved(s, 30, 0, 0)) + ",0,0,10,100,0,0,0,0," +
                    JointsAndPose(Moved(s, 15, 15, 0)) + ",0,0,10,100,0,0,0,0,100,0,0,0,0,0,0,0)";
         },
         Nothing, Nothing, 0, false},
        {"NewSpiral", Nothing,
         [](const JNTS &s) {
             return "NewSpiral(" + JointsAndPose(s) + ",0,0,30,50,0,0,0,0,100,0,0,0,0,0,0,0,1,0,10,5,0,0)";
         },
         Nothing, Nothing, 0, false},
        {"MoveCart", Nothing,
         [](const JNTS &s) {
             return "local x, y, z, a, b, c = GetForwardKin(" + Joints(Add(s, {15, -10, 10, 5, -5, 10})) +
                    ") MoveCart({x, y, z, a, b, c}, 0, 0, 50, 50, 100, -1)";
         },
         Nothing, Nothing, 0, false},
        {"SplinePTP", Nothing,
         [](const JNTS &s) {
             std::string c = "SplineStart() ";
             for (const JNTS &p : {Add(s, {10, -5, 5, 0, 0, 5}), Add(s, {20, 0, 10, 5, -5, 10}),
                                   Add(s, {30, -5, 5, 5, -5, 15})})
                 c += "SplinePTP(" + JointsAndPose(p) + ",0,0,50,50,100) ";
             return c + "SplineEnd()";
         },
         Nothing, Nothing, 0, false},
        {"NewSplineLineCircle", Nothing, [](const JNTS &s) { return NewSplineBlock(0, s); },
         [](const JNTS &) { return std::string("NewSplineEnd()"); }, Nothing, 0, false},
        {"NewSplineBSpline", Nothing, [](const JNTS &s) { return NewSplineBlock(1, s); },
         [](const JNTS &) { return std::string("NewSplineEnd()"); }, Nothing, 0, false},
        {"TrajectoryFile", [](const JNTS &) { return std::string("LoadTrajectoryJ('t.txt', 100, 0)"); },
         [](const JNTS &) { return std::string("MoveTrajectoryJ()"); }, Nothing, Nothing, 1, false},
        {"MoveTPD", Nothing, [](const JNTS &) { return std::string("MoveTPD('rec', 0, 100)"); }, Nothing, Nothing, 2,
         false},
        {"ServoJ", Nothing,
         [](const JNTS &s) {
             return "ServoMoveStart() for i = 1, 150 do ServoJ(" + Joints(s) +
                    " + i * 0.04, 0, 0, 0.008, 0, 0) end ServoMoveEnd()";
         },
         Nothing, Nothing, 0, false},
        {"ServoCart", Nothing,
         [](const JNTS &) {
             return std::string("ServoMoveStart() for i = 1, 150 do "
                                "ServoCart(1,0.1,0,0,0,0,0,1,1,1,1,1,1,0,0,0.008,0,0) end ServoMoveEnd()");
         },
         Nothing, Nothing, 0, false},
        {"Jog", Nothing, [](const JNTS &) { return std::string("StartJOG(0, 1, 1, 30, 100, 20)"); }, Nothing,
         Nothing, 0, false, -1},
        {"WeaveLine",
         [](const JNTS &) {
             return std::string("SetToolCoord(1,0,0,0,0,0,0,0,0,0,0) WeaveSetPara(0,0,2,0,2,2,2,0,0,0,0,0,0) "
                                "WeaveStartSim(0)");
         },
         [](const JNTS &s) {
             return "MoveL(" + JointsAndPose(Add(s, {15, -5, 5, 0, 0, 5})) + ",1,0,20,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
         },
         Nothing, [](const JNTS &) { return std::string("WeaveEndSim(0) SetToolCoord(0,0,0,0,0,0,0,0,0,0,0)"); },
         0, true},
        {"WeaveArc",
         [](const JNTS &) {
             return std::string("SetToolCoord(1,0,0,0,0,0,0,0,0,0,0) WeaveSetPara(0,0,2,0,2,2,2,0,0,0,0,0,0) "
                                "WeaveStartSim(0)");
         },
         [](const JNTS &s) {
             return "MoveC(" + JointsAndPose(Add(s, {8, -4, 4, 0, 0, 4})) + ",1,0,50,50,0,0,0,0,0,0,0,0,0,0,0," +
                    JointsAndPose(Add(s, {15, 0, 8, 0, 0, 8})) + ",1,0,50,50,0,0,0,0,0,0,0,0,0,0,0,100,-1)";
         },
         Nothing, [](const JNTS &) { return std::string("WeaveEndSim(0) SetToolCoord(0,0,0,0,0,0,0,0,0,0,0)"); },
         0, true},
        {"Conveyor", Nothing, Nothing, Nothing, Nothing, 0, false, 1, CatchOnTheBelt, EndTheBelt, true},
        {"FirJoint", [](const JNTS &) { return std::string("PtpFIRPlanningStart(1000)"); },
         [](const JNTS &s) { return MoveJ(Add(s, {25, -10, 10, 5, -5, 10}), -1, 10); }, Nothing,
         [](const JNTS &) { return std::string("PtpFIRPlanningEnd()"); }, 0, false},
        {"FirLineArc", [](const JNTS &) { return std::string("LinArcFIRPlanningStart(1000, 1000, 5000, 5000)"); },
         [](const JNTS &s) {
             return "MoveL(" + JointsAndPose(Add(s, {15, -5, 5, 0, 0, 5})) + ",0,0,20,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
         },
         Nothing, [](const JNTS &) { return std::string("LinArcFIRPlanningEnd()"); }, 0, false},
    };
    return kinds;
}

// What one cell saw.
struct CellResult {
    bool ranOut = false;       // the motion was done within the bound
    long ms = 0;               // from the first command line to the end
    double offGoal = 0;        // degrees from the kind's end (or the queued goal)
    std::string moveError;     // what the move's command lines raised
    std::string actionError;   // what the action raised
    std::string restError;     // what the change at rest raised
    int mainCode = 0, subCode = 0;
    float overrideAfter = 0;
    long nextMs = -1;          // the next joint move's time, -1 when it did not run out
    int queuedAnswer = 0;      // what the queued move answered
    double nextOff = 0;
};

class MoveKindTableTest : public SteppedLuaArmTest, public ::testing::WithParamInterface<MoveKind> {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm();
        self = this;
        luaSetSleepFunction(ActingSleep);
        Millisecond();
        L = InitLuaEnv(nullptr);
        client = InitLuaEnv(nullptr);
        EnableDrives();
        // The wrist well clear of its straight position, room for arcs and
        // circles all round.
        const double pose[6] = {10, -80, 100, -110, -90, 0};
        for (int j = 0; j < 6; ++j) start.v[j] = pose[j];
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua/traj/"));
    }

    void TearDown() override
    {
        jmcSetRobotMode(0);
        LuaClose(client);
        LuaClose(L);
        luaSetSleepFunction(nullptr);
        self = nullptr;
        BusTest::TearDown();
    }

    // Steps a millisecond and carries out the action when its time has come.
    void Tick()
    {
        Millisecond();
        if (deadline > 0 && elapsed - t0 > deadline && !forcedStop) {
            // Frozen: a stop frees the command line that waits for it.
            forcedStop = true;
            jmcStop();
        }
        for (; next < plan.size() && elapsed - t0 >= plan[next].atMs; ++next) {
            switch (plan[next].step) {
                case SET_40:
                    result.actionError = RunChunk(client, "SetSpeed(40)");
                    break;
                case PAUSE_IT:
                    jmcPause();
                    break;
                case RESUME_IT:
                    jmcResume();
                    break;
                case STOP_IT:
                    jmcStop();
                    break;
            }
        }
    }

    // The steps of an action on a move of refMs: the change, the pause and
    // the stop come at 40 % of it, the pause lasting kPauseMs; a change
    // followed by a pause comes at 30 % and 55 %.
    static std::vector<Timed> PlanOf(Action what, long refMs)
    {
        const long at = std::max(20L, refMs * 4 / 10);
        switch (what) {
            case SPEED_AUTO:
            case SPEED_MANUAL:
                return {{at, SET_40}};
            case PAUSE:
                return {{at, PAUSE_IT}, {at + kPauseMs, RESUME_IT}};
            case STOP:
                return {{at, STOP_IT}};
            case SPEED_PAUSE: {
                const long pauseAt = std::max(40L, refMs * 55 / 100);
                return {{std::max(20L, refMs * 3 / 10), SET_40}, {pauseAt, PAUSE_IT}, {pauseAt + kPauseMs, RESUME_IT}};
            }
            default:
                return {};
        }
    }

    bool RanOut() const
    {
        return jmcCmdQueueIsFree() && jmcIdelState() && SharedLoad(mcb.jogControl.jogCycleFlag) == 0;
    }

    // Steps until the motion is done, at most until the bound.
    bool RunOutWithin(long bound)
    {
        while (!RanOut() && elapsed - t0 < bound) Tick();
        return RanOut() && !forcedStop;
    }

    // The kind's move and its clean-up, as command lines or the
    // controller's own calls.
    std::string Give(const MoveKind &kind)
    {
        if (!kind.native) return Run(kind.move(start));
        const std::string error = kind.native(start, [this](int ms) {
            for (int n = 0; n < ms; ++n) Millisecond();
        });
        // Its time, and the actions' times, count from the move it queued.
        t0 = elapsed;
        return error;
    }
    std::string Clean(const MoveKind &kind)
    {
        if (kind.nativeCleanup) kind.nativeCleanup();
        return Run(kind.cleanup(start));
    }

    // A command line of the program; the arm runs while it sleeps.
    std::string Run(const std::string &chunk) { return chunk.empty() ? "" : RunChunk(L, chunk); }

    static void ResetErrors()
    {
        uint8_t flag = 0;
        jmcResetAllError(&flag);
    }

    // Back to the start at full speed and acceleration in automatic mode,
    // every error reset. A third of the table's arm time went to these
    // returns, at the default speed.
    void Home()
    {
        plan.clear();
        jmcJogCycleStartStop(0);
        jmcSetRobotMode(0);
        SetLuaState(0);
        ResetErrors();
        ASSERT_EQ("", Run("SetSpeed(100)"));
        jmcSetRobotMode(1);
        ASSERT_EQ("", Run("SetSpeed(100)"));
        jmcSetRobotMode(0);
        // What a cell left standing is freed as a user frees it: a stop and
        // a reset of every error.
        jmcStop();
        for (int n = 0; n < 20; ++n) Millisecond();
        ResetErrors();
        t0 = elapsed;
        forcedStop = false;
        deadline = 20000;
        ASSERT_EQ("", Run(MoveJ(start, -1, 100, 100)));
        deadline = 0;
        for (int n = 0; n < 200 && Off(start) >= 0.01; ++n) Millisecond();
        ASSERT_LT(Off(start), 0.01);
    }

    // A recording from the start, a sample every 4 ms for 1.2 s, saved as
    // the recording thread saves one.
    void WriteRecording()
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua/"));
        ASSERT_TRUE(SaveSmoothRecording("rec", start, {15, -5, 5, 0, 5, 10}, 300, 4));
    }

    JNTS QueuedGoal() const { return Add(start, {-15, 5, -5, 0, 0, -5}); }

    void WriteTrajectory()
    {
        std::ofstream out(root.path("/usr/local/etc/controller/lua/traj/t.txt"));
        for (int i = 0; i < 40; ++i) {
            const double f = i / 39.0;
            const JNTS j = Add(start, {20 * f, -8 * f, 10 * f, 0, 5 * f, 15 * f});
            ASSERT_EQ("", Run("return GetForwardKin(" + Joints(j) + ")"));
            for (int k = 1; k <= 6; ++k) out << lua_tonumber(L, k) << (k < 6 ? " " : "\n");
        }
    }

    // One cell: the kind with the steps of an action.
    CellResult RunCell(const MoveKind &kind, Action what, long refMs, const JNTS &refEnd)
    {
        result = CellResult();
        Home();
        if (what == SPEED_MANUAL) jmcSetRobotMode(1);
        EXPECT_EQ("", Run(kind.prepare(start))) << kind.name << " set-up";
        plan = PlanOf(what, refMs);
        next = 0;
        t0 = elapsed;
        // The queued move is given twice the time it takes from the start.
        const bool paused = what == PAUSE || what == SPEED_PAUSE;
        const long bound = 2 * refMs + 500 + (paused ? kPauseMs : 0) + (what == QUEUE ? 2 * queuedRefMs : 0);
        forcedStop = false;
        deadline = bound;
        const JNTS queuedGoal = QueuedGoal();
        if (what == QUEUE) {
            // The joint move is given as soon as the kind's lines return.
            result.moveError = Give(kind);
            if (result.moveError.empty())
                result.moveError = Run("return " + (kind.queueALine ? MoveL(queuedGoal, 0, 1) : MoveJ(queuedGoal, 0)));
            static const std::string kRefused = "robot errcode:14";
            const std::string &e = result.moveError;
            if (e.empty()) {
                result.queuedAnswer = (int)lua_tonumber(L, -1);
            } else if (kind.queuedAnswer == -1 && e.size() >= kRefused.size() &&
                       e.compare(e.size() - kRefused.size(), kRefused.size(), kRefused) == 0) {
                result.queuedAnswer = -1;
                result.moveError.clear();
            }
        } else {
            result.moveError = Give(kind);
        }
        result.ranOut = RunOutWithin(bound);
        if (result.moveError.empty()) result.moveError = Run(kind.after(start));
        result.ranOut = result.ranOut && RunOutWithin(bound);
        result.ms = elapsed - t0;
        const bool frozen = forcedStop;
        for (int n = 0; n < 100; ++n) Millisecond();
        result.offGoal = Off(what == QUEUE && kind.queuedAnswer == 1 ? queuedGoal : refEnd);
        jmcGetMCErrorCode(&result.mainCode, &result.subCode);
        if (paused && kind.pauseAbandonsIt) ResetErrors();
        if (what == STOP) {
            // Stopped: the arm stands; the program resets and goes on.
            const JNTS a = Measured();
            for (int n = 0; n < 50; ++n) Millisecond();
            result.offGoal = 0;
            for (int j = 0; j < 6; ++j) result.offGoal = std::max(result.offGoal, fabs(Measured().v[j] - a.v[j]));
            jmcJogCycleStartStop(0);
            SetLuaState(0);
            ResetErrors();
        }
        EXPECT_EQ("", Clean(kind)) << kind.name << " clean-up";
        jmcJogCycleStartStop(0);
        plan.clear();
        if (what == SPEED_AUTO || what == SPEED_MANUAL || what == SPEED_PAUSE) result.restError = Run("SetSpeed(100)");
        result.overrideAfter = what == SPEED_MANUAL ? mcb.speedScaleManual : mcb.speedScaleAuto;
        // The next joint move, at the override in force.
        t0 = elapsed;
        forcedStop = false;
        deadline = 2 * nextRefMs + 500;
        const JNTS next = Add(start, {20, 0, 0, 0, 0, 0});
        const std::string nextError = Run(MoveJ(next, 0, 30));
        if (nextError.empty() && RunOutWithin(2 * nextRefMs + 500)) result.nextMs = elapsed - t0;
        for (int n = 0; n < 100; ++n) Millisecond();
        result.nextOff = Off(next);
        if (forcedStop) ResetErrors();
        result.ranOut = result.ranOut && !frozen;
        deadline = 0;
        forcedStop = false;
        jmcSetRobotMode(0);
        return result;
    }

    // The times of the two moves every cell may give after its kind, from
    // the start on a fresh arm: the same for every kind, so measured once in
    // a process.
    void MeasureNextMove()
    {
        if (queuedRefMs > 0) return;
        Home();
        t0 = elapsed;
        const JNTS next = Add(start, {20, 0, 0, 0, 0, 0});
        ASSERT_EQ("", Run(MoveJ(next, 0, 30)));
        deadline = 20000;
        ASSERT_TRUE(RunOutWithin(20000));
        deadline = 0;
        const long nextMs = elapsed - t0;
        t0 = elapsed;
        deadline = 20000;
        ASSERT_EQ("", Run(MoveL(QueuedGoal(), -1)));
        ASSERT_TRUE(RunOutWithin(20000));
        deadline = 0;
        nextRefMs = nextMs;
        queuedRefMs = elapsed - t0;
    }

    static constexpr long kPauseMs = 300;

    lua_State *L = nullptr;
    lua_State *client = nullptr;
    JNTS start = {};
    std::vector<Timed> plan;  // the steps of the running cell
    size_t next = 0;          // the first not yet taken
    bool forcedStop = false;
    long t0 = 0;
    static inline long nextRefMs = 0, queuedRefMs = 0;
    long deadline = 0;  // ms after t0 at which a frozen motion is stopped, 0: none
    CellResult result;

private:
    static void ActingSleep(unsigned int us)
    {
        static unsigned int rest = 0;
        rest += us;
        for (; rest >= 1000; rest -= 1000) self->Tick();
    }

    static inline MoveKindTableTest *self = nullptr;
};

TEST_P(MoveKindTableTest, EveryActionWhileItRuns)
{
    const MoveKind &kind = GetParam();
    MeasureNextMove();
    ASSERT_FALSE(HasFatalFailure());
    if (kind.withFile == 1) WriteTrajectory();
    if (kind.withFile == 2) WriteRecording();

    // The conveyor's first catch in a process may meet the belt's records as
    // tests before it left them: one catch undisturbed sets them as every
    // cell meets them.
    if (kind.native) {
        Home();
        ASSERT_EQ("", Give(kind));
        ASSERT_TRUE(RunOutWithin(30000));
        Clean(kind);
    }

    // The kind undisturbed: its end and its time.
    Home();
    ASSERT_EQ("", Run(kind.prepare(start)));
    t0 = elapsed;
    deadline = 30000;
    {
        const std::string error = Give(kind);
        int mainCode = 0, subCode = 0;
        jmcGetMCErrorCode(&mainCode, &subCode);
        ASSERT_EQ("", error) << kind.name << " error " << mainCode << "," << subCode;
    }
    ASSERT_TRUE(RunOutWithin(30000)) << kind.name;
    ASSERT_EQ("", Run(kind.after(start)));
    ASSERT_TRUE(RunOutWithin(30000)) << kind.name;
    const long refMs = elapsed - t0;
    deadline = 0;
    for (int n = 0; n < 100; ++n) Millisecond();
    const JNTS refEnd = Measured();
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    ASSERT_EQ(0, mainCode) << kind.name << " undisturbed";
    ASSERT_EQ("", Clean(kind));
    EXPECT_GT(refMs, 100) << kind.name << ": the move ran";

    for (Action what : {SPEED_AUTO, SPEED_MANUAL, PAUSE, STOP, QUEUE, SPEED_PAUSE}) {
        const CellResult r = RunCell(kind, what, refMs, refEnd);
        printf("CELL %-20s %-12s ranOut=%d ms=%ld/%ld off=%.3f move='%s' act='%s' rest='%s' err=%d,%d ovl=%.2f "
               "next=%ld/%ld nextOff=%.3f\n",
               kind.name, kActionName[what], r.ranOut, r.ms, refMs, r.offGoal, r.moveError.c_str(),
               r.actionError.c_str(), r.restError.c_str(), r.mainCode, r.subCode, r.overrideAfter, r.nextMs,
               nextRefMs, r.nextOff);
        SCOPED_TRACE(std::string(kind.name) + " / " + kActionName[what]);
        const bool paused = what == PAUSE || what == SPEED_PAUSE;
        const bool abandoned = paused && kind.pauseAbandonsIt;
        if (abandoned) {
            EXPECT_EQ(1, r.mainCode) << "the abandoned catch fails its line";
            EXPECT_EQ(2, r.subCode);
        } else {
            EXPECT_TRUE(r.ranOut) << "frozen: not done within twice its time";
            EXPECT_LT(r.offGoal, 0.1) << (what == STOP ? "still moving after the stop" : "degrees from its end");
        }
        // A kind that cannot follow a new speed refuses it.
        const std::string name = kind.name;
        const bool refusesSpeed = name == "ServoJ" || name == "ServoCart" || name == "TrajectoryFile" ||
                                  name == "FirJoint" || name == "FirLineArc" || name == "Jog";
        const bool speedAsked = what == SPEED_AUTO || what == SPEED_MANUAL || what == SPEED_PAUSE;
        if (refusesSpeed && speedAsked) {
            EXPECT_NE(std::string::npos, r.actionError.find("robot errcode:14")) << r.actionError;
        } else {
            EXPECT_EQ("", r.actionError);
        }
        EXPECT_EQ("", r.restError);
        EXPECT_FLOAT_EQ(1.0f, r.overrideAfter) << "the override last set";
        EXPECT_GE(r.nextMs, 0) << "the next joint move did not run out";
        EXPECT_LT(r.nextOff, 0.1);
        if (what == QUEUE) {
            EXPECT_EQ(kind.queuedAnswer, r.queuedAnswer) << "the queued move's answer";
        }
        if (what != STOP) { EXPECT_EQ("", r.moveError); }
        if (what != STOP && !abandoned) { EXPECT_EQ(0, r.mainCode); }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MoveKindTableTest, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<MoveKind> &info) { return std::string(info.param.name); });

}  // namespace
