#ifndef FORCECTL_FORCESENSOR_TESTS_STEPPED_SENSOR_ARM_H
#define FORCECTL_FORCESENSOR_TESTS_STEPPED_SENSOR_ARM_H

// The stepped simulated arm on the default configuration with the
// simulated flange sensor (maker 18, model 0) written before every
// millisecond; a Lua built-in's sleep steps both.

#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "forcectl/forcesensor/sim_force_sensor.h"
#include "fresh_force_blocks.h"

class SteppedSensorArmTest : public SteppedLuaArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        FreshForceBlocks();
        StartArm();
        mcb.fsCompanyID = 18;
        mcb.fsDeviceID = 0;
        current = this;
        luaSetSleepFunction(Sleep);
        // A cycle with the sensor off restarts the filters of an earlier test.
        mcb.forceControl.forceSensorAct = 0;
        Ms();
    }
    void TearDown() override
    {
        luaSetSleepFunction(nullptr);
        current = nullptr;
        FreshForceBlocks();
        BusTest::TearDown();
    }

    void Ms(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            sensor.Write();
            Millisecond();
        }
    }

    SimForceSensor sensor;

private:
    static void Sleep(unsigned int us)
    {
        static unsigned int rest = 0;
        rest += us;
        for (; rest >= 1000; rest -= 1000) current->Ms();
    }
    static inline SteppedSensorArmTest *current = nullptr;
};

#endif
