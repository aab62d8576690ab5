#ifndef CMDIFACE_XMLRPC_TESTS_XMLRPC_STEPPED_ARM_H
#define CMDIFACE_XMLRPC_TESTS_XMLRPC_STEPPED_ARM_H

// The simulated arm for handlers run with their real built-ins: arm up,
// command queues empty, no program running, built-ins stepping the arm.

#include "basetools/myqueue_command.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "exthal/kxexhalThread.h"

#include <xmlrpc-c/base.h>

class XmlrpcArmTest : public SteppedLuaArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm();
        InitMutex();
        initQueue_Command(&g_Qinstcmd);
        initQueue_Command(&g_Qseqcmd);
        initQueue_Command(&g_Qseqinstcmd);
        SetLuaState(0);
        StartSteppedSleep();
    }

    void TearDown() override
    {
        StopSteppedSleep();
        SetLuaState(0);
        unInstMutex();
        BusTest::TearDown();
    }

    // The parameters of one integer.
    static xmlrpc_value *Build(const char *format, int value)
    {
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value *v = xmlrpc_build_value(&env, format, value);
        xmlrpc_env_clean(&env);
        return v;
    }
};

#endif
