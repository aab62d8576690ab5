#ifndef CMDIFACE_LUAMOTION_TESTS_STEPPED_LUA_ARM_H
#define CMDIFACE_LUAMOTION_TESTS_STEPPED_LUA_ARM_H

// The simulated arm on the default configuration for tests of the Lua
// built-ins: the bus, two IO buffer cycles and the motion cycle are stepped
// one millisecond per millisecond that a built-in sleeps.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// The joints and the pose of the bare flange (tool 0, work piece 0) at j,
// as the move built-ins take them: twelve numbers joined by commas.
inline std::string JointsAndPose(const JNTS &j)
{
    const ROBPOS p = RobPosAt(j);
    char text[256];
    snprintf(text, sizeof text, "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f", p.j1, p.j2, p.j3,
             p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
    return text;
}

// The joints that put the bare flange at the pose {x, y, z, rx, ry, rz},
// solved near from by the command line's inverse kinematics; false when
// there is no solution.
inline bool JointsAtPose(lua_State *L, const JNTS &from, const double pose[6], JNTS *to)
{
    const ROBPOS p = RobPosAt(from);
    char line[512];
    snprintf(line, sizeof line, "return GetInverseKinRef(0,{%f,%f,%f,%f,%f,%f},{%f,%f,%f,%f,%f,%f})", pose[0],
             pose[1], pose[2], pose[3], pose[4], pose[5], p.j1, p.j2, p.j3, p.j4, p.j5, p.j6);
    lua_settop(L, 0);
    if (luaL_loadstring(L, line) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK || !lua_istable(L, -1)) {
        lua_settop(L, 0);
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        lua_rawgeti(L, -1, i + 1);
        to->v[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return true;
}

// The joints that put the bare flange at the pose of from moved by dx, dy
// and dz mm with its orientation kept; false when there is no solution.
inline bool JointsMovedBy(lua_State *L, const JNTS &from, double dx, double dy, double dz, JNTS *to)
{
    const ROBPOS p = RobPosAt(from);
    const double pose[6] = {p.a1 + dx, p.a2 + dy, p.a3 + dz, p.a4, p.a5, p.a6};
    return JointsAtPose(L, from, pose, to);
}

// The joints that keep the bare flange where it is at from, its orientation
// angles turned by drx, dry and drz degrees; false when there is no solution.
inline bool JointsTurnedBy(lua_State *L, const JNTS &from, double drx, double dry, double drz, JNTS *to)
{
    const ROBPOS p = RobPosAt(from);
    const double pose[6] = {p.a1, p.a2, p.a3, p.a4 + drx, p.a5 + dry, p.a6 + drz};
    return JointsAtPose(L, from, pose, to);
}

// The jog coordinate moved from one set of joints to another: the joint for
// a joint jog, the flange's x in the base for a base-frame jog, its way along
// its own z for a tool-frame jog (tool 0), its x in the present work-piece
// frame for a work-piece jog.
inline double JogCoordinate(uint8_t code, const JNTS &from, const JNTS &to)
{
    if (code == 0) return to.v[0] - from.v[0];
    TRSF a, b;
    unitTrsf(&a);
    unitTrsf(&b);
    unsigned long config = 0;
    newFwdKinematics(&a, &config, from.v);
    newFwdKinematics(&b, &config, to.v);
    if (code == 8) {
        TRSF wa = a, wb = b;
        baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), a, &wa);
        baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), b, &wb);
        return wb.p.x - wa.p.x;
    }
    const VECT d = {b.p.x - a.p.x, b.p.y - a.p.y, b.p.z - a.p.z};
    return code == 2 ? d.x : d.x * a.a.x + d.y * a.a.y + d.z * a.a.z;
}

// The set-point watched one cycle at a time: its nearest approach to each
// of a list of joint positions, its largest step in one cycle over the
// joint's speed limit, and its largest change of speed in one cycle over
// the joint's acceleration limit, with the joint and when.
struct SetpointWatch {
    explicit SetpointWatch(std::vector<JNTS> at) : points(std::move(at)), closest(points.size(), 1e9) {}
    void Cycle(long ms)
    {
        for (size_t k = 0; k < points.size(); ++k) {
            double off = 0;
            for (int j = 0; j < 6; ++j) off = std::max(off, fabs(mpb.jC.v[j] - points[k].v[j]));
            closest[k] = std::min(closest[k], off);
        }
        for (int j = 0; j < 6; ++j) {
            const double now = mpb.jC.v[j] - was.v[j];
            const double limit = mpb.defaultJointAccel.v[j] * mpb.sampleTime * mpb.sampleTime;
            const double ratio = fabs(now - step.v[j]) / limit;
            if (ratio > worst) worst = ratio, worstJoint = j + 1, worstAt = ms;
            fastest = std::max(fastest, fabs(now) / (mpb.defaultJointVel.v[j] * mpb.sampleTime));
            step.v[j] = now;
        }
        was = mpb.jC;
    }
    std::vector<JNTS> points;
    std::vector<double> closest;
    JNTS was = mpb.jC, step = {};
    double worst = 0;
    int worstJoint = 0;
    long worstAt = 0;
    double fastest = 0;
};

class SteppedLuaArmTest : public BusTest {
protected:
    // The arm brought up on the default configuration, motion blocks set,
    // its inputs as a fresh process has them: an input image cleared by an
    // earlier case while its debouncing still held the bits it had accepted
    // would never take them again (both safety-stop inputs open for good).
    // The control block starts zeroed as well: its start-up init leaves
    // some words to the zeroed memory of a fresh process (a collision an
    // earlier case had reported would still be reported).
    void StartArm()
    {
        memset(&mcb, 0, sizeof mcb);
        InstallDefaultArm();
        BringUpOperational();
        memset(&howInputBuf, 0, sizeof howInputBuf);
        jmcCycleStateReset();
        jmcInitMotionStruct();
    }

    // From here on a built-in's sleep steps the arm.
    void StartSteppedSleep()
    {
        current = this;
        luaSetSleepFunction(SteppedSleep);
        Millisecond();
    }

    void StopSteppedSleep()
    {
        luaSetSleepFunction(nullptr);
        current = nullptr;
    }

    // One millisecond: the bus cycle, two IO buffer cycles, the motion cycle.
    void Millisecond()
    {
        // The cycles run as the real-time threads they stand for: a cycle
        // that finds the log ring full drops its line instead of waiting for
        // a writer that only this thread would run (a stall for good).
        const int wasRealtime = SysThreadIsRealtime();
        SysThreadMarkRealtime(1);
        Step();
        haldata_cycle();
        haldata_cycle();
        jmctimeout();
        SysThreadMarkRealtime(wasRealtime);
        ++elapsed;
        // No writer thread runs here: the stepped cycles drain the log ring
        // themselves, or a cycle logging every millisecond would fill it and
        // block its writer for good.
        if (elapsed % 100 == 0) LogWriterCycle();
        if (everyMillisecond) everyMillisecond(elapsed);
    }

    // Runs a command line; "" (results left on the stack) or its error.
    static std::string RunChunk(lua_State *L, const std::string &chunk)
    {
        lua_settop(L, 0);
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }

    void EnableDrives()
    {
        jmcEnable();
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
    }

    // The measured joints in degrees, a shifted copy, and the largest joint
    // distance of the arm from a goal.
    static JNTS Measured()
    {
        JNTS j = {};
        jmcGetActualJointPos_degree(j.v, 0);
        return j;
    }
    static JNTS Shifted(const JNTS &from, const double (&by)[6])
    {
        JNTS j = from;
        for (int i = 0; i < 6; ++i) j.v[i] += by[i];
        return j;
    }
    static double Off(const JNTS &goal)
    {
        const JNTS now = Measured();
        double d = 0;
        for (int j = 0; j < 6; ++j) d = std::max(d, fabs(now.v[j] - goal.v[j]));
        return d;
    }

    long elapsed = 0;  // milliseconds stepped
    // Called after each stepped millisecond with elapsed: what happens
    // while a built-in waits.
    std::function<void(long)> everyMillisecond;

private:
    static void SteppedSleep(unsigned int us)
    {
        static unsigned int rest = 0;
        rest += us;
        for (; rest >= 1000; rest -= 1000) current->Millisecond();
    }

    static inline SteppedLuaArmTest *current = nullptr;
};

// The arm up, built-ins stepping it, and one Lua state for command lines.
class SteppedCommandLineTest : public SteppedLuaArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm();
        StartSteppedSleep();
        L = InitLuaEnv(nullptr);
    }

    void TearDown() override
    {
        LuaClose(L);
        StopSteppedSleep();
        luaSplineBlockForget();  // no block this case left open or refused
        BusTest::TearDown();
    }

    // Runs a command line; "" (results left on the stack) or its error.
    std::string Run(const std::string &chunk) { return RunChunk(L, chunk); }

    lua_State *L = nullptr;
};

#endif
