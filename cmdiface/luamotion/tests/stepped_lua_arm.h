#ifndef CMDIFACE_LUAMOTION_TESTS_STEPPED_LUA_ARM_H
#define CMDIFACE_LUAMOTION_TESTS_STEPPED_LUA_ARM_H

// The simulated arm on the default configuration for tests of the Lua
// built-ins: the bus, two IO buffer cycles and the motion cycle are stepped
// one millisecond per millisecond that a built-in sleeps.

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

class SteppedLuaArmTest : public BusTest {
protected:
    // The arm brought up on the default configuration, motion blocks set.
    void StartArm()
    {
        InstallDefaultArm();
        BringUpOperational();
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
        Step();
        haldata_cycle();
        haldata_cycle();
        jmctimeout();
        ++elapsed;
    }

    void EnableDrives()
    {
        jmcEnable();
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
    }

    long elapsed = 0;  // milliseconds stepped

private:
    static void SteppedSleep(unsigned int us)
    {
        static unsigned int rest = 0;
        rest += us;
        for (; rest >= 1000; rest -= 1000) current->Millisecond();
    }

    static inline SteppedLuaArmTest *current = nullptr;
};

#endif
