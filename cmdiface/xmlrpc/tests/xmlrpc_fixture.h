/*
 * Runs XML-RPC handlers in-process and turns both their replies and the arguments of the Lua
 * functions they call into text that tests can compare. A test names a Lua function to stub(),
 * builds parameters with params() and hands them to call(). RecordingStub then notes the arguments
 * in the record behind Stub() and runs its act, whose results the handler makes into the reply.
 * That record is shared by the whole process, so SetUp() replaces it before each test.
 */
#ifndef CMDIFACE_XMLRPC_TESTS_XMLRPC_FIXTURE_H
#define CMDIFACE_XMLRPC_TESTS_XMLRPC_FIXTURE_H

// Calls handlers directly with values built as the server library builds
// them, with a recording stub in place of the Lua built-in.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <xmlrpc-c/base.h>
#include <xmlrpc-c/server.h>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "test_root.h"

// What the stub saw and what it does. args holds each argument as text:
// numbers "%g", strings quoted, tables "{a,b,...}".
struct StubRecord {
    // Holds the latest call only, while calls adds up until a test or SetUp() resets it.
    std::vector<std::string> args;
    int calls = 0;
    std::function<int(lua_State *)> act;  // pushes results (or raises); returns their count
};

inline StubRecord &Stub()
{
    static StubRecord record;
    return record;
}

inline std::string LuaArgText(lua_State *L, int index)
{
    char buf[64];
    switch (lua_type(L, index)) {
    // "%g" keeps six significant digits: 4294967295 reads 4.29497e+09.
    case LUA_TNUMBER: snprintf(buf, sizeof buf, "%g", lua_tonumber(L, index)); return buf;
    case LUA_TSTRING: return std::string("\"") + lua_tostring(L, index) + "\"";
    case LUA_TTABLE: {
        std::string text = "{";
        // Counts the sequence part only, so fields under text keys don't show.
        const int n = (int)lua_rawlen(L, index);
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, index, k);
            text += (k > 1 ? "," : "") + LuaArgText(L, lua_gettop(L));
            // Keeps the stack level: RecordingStub asks for lua_gettop again on each pass of its
            // loop.
            lua_pop(L, 1);
        }
        return text + "}";
    }
    default: return lua_typename(L, lua_type(L, index));
    }
}

// A reply as text: ints bare, doubles with a 'd', strings quoted, arrays in [].
inline std::string ValueText(xmlrpc_value *v)
{
    xmlrpc_env e;
    xmlrpc_env_init(&e);
    char buf[64];
    std::string text;
    switch (xmlrpc_value_type(v)) {
    case XMLRPC_TYPE_INT: {
        int i = 0;
        xmlrpc_read_int(&e, v, &i);
        text = std::to_string(i);
        break;
    }
    case XMLRPC_TYPE_DOUBLE: {
        double d = 0;
        xmlrpc_read_double(&e, v, &d);
        snprintf(buf, sizeof buf, "%gd", d);
        text = buf;
        break;
    }
    case XMLRPC_TYPE_BOOL: {
        xmlrpc_bool b = 0;
        xmlrpc_read_bool(&e, v, &b);
        text = b ? "true" : "false";
        break;
    }
    case XMLRPC_TYPE_STRING: {
        const char *s = nullptr;
        xmlrpc_read_string(&e, v, &s);
        text = std::string("\"") + s + "\"";
        // xmlrpc_read_string hands out a copy that the caller must free.
        free((void *)s);
        break;
    }
    case XMLRPC_TYPE_ARRAY: {
        text = "[";
        const int n = xmlrpc_array_size(&e, v);
        for (int k = 0; k < n; ++k) {
            xmlrpc_value *item = nullptr;
            xmlrpc_array_read_item(&e, v, k, &item);
            text += (k > 0 ? "," : "") + ValueText(item);
            // xmlrpc_array_read_item took a reference for us.
            xmlrpc_DECREF(item);
        }
        text += "]";
        break;
    }
    default: text = "?";
    }
    xmlrpc_env_clean(&e);
    return text;
}

inline int RecordingStub(lua_State *L)
{
    StubRecord &rec = Stub();
    ++rec.calls;
    rec.args.clear();
    for (int k = 1; k <= lua_gettop(L); ++k) rec.args.push_back(LuaArgText(L, k));
    // With the arguments gone, act starts on an empty stack. They are already recorded, so they
    // survive an act that raises an error and never returns here.
    lua_settop(L, 0);
    return rec.act ? rec.act(L) : 0;
}

class XmlrpcHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        SetLogLevel(LOG_INFO);
        // Also drops the act of the test before, which may refer to locals that no longer exist.
        Stub() = StubRecord();
        xmlrpc_env_init(&env);
    }
    void TearDown() override
    {
        for (const std::string &name : stubbed) XmlrpcLuaBindingOverride(name.c_str(), nullptr);
        xmlrpc_env_clean(&env);
        LogModuleResetForTest(1);
    }

    // Code that overrides a binding directly must add the name to stubbed itself, or TearDown()
    // won't reset it.
    void stub(const char *luaName)
    {
        XmlrpcLuaBindingOverride(luaName, RecordingStub);
        stubbed.push_back(luaName);
    }

    // Builds the parameter array from an xmlrpc-c build format.
    template <typename... Args>
    xmlrpc_value *params(const char *format, Args... args)
    {
        // The arguments pass through C varargs, so their types must match the format: 1.0 for a
        // 'd', 1 for an 'i'.
        xmlrpc_value *v = xmlrpc_build_value(&env, format, args...);
        EXPECT_FALSE(env.fault_occurred) << env.fault_string;
        built.push_back(v);
        return v;
    }

    // Calls a handler; the reply as text ("fault" when it ended with one).
    std::string call(xmlrpc_method2 handler, xmlrpc_value *p)
    {
        // An environment of its own keeps a handler's fault out of env, where the next params()
        // would report it.
        xmlrpc_env callEnv;
        xmlrpc_env_init(&callEnv);
        xmlrpc_value *reply = handler(&callEnv, p, nullptr, nullptr);
        std::string text = callEnv.fault_occurred ? "fault" : ValueText(reply);
        if (reply != nullptr) xmlrpc_DECREF(reply);
        xmlrpc_env_clean(&callEnv);
        return text;
    }

    // Empty both for a call without arguments and when the stub never ran; Stub().calls tells them
    // apart.
    std::string args() const
    {
        std::string text;
        for (const std::string &a : Stub().args) text += (text.empty() ? "" : " ") + a;
        return text;
    }

    std::string logText()
    {
        LogWriterCycle();
        std::string all;
        std::error_code ec;
        // With ec, a directory that can't be opened gives an empty text instead of an exception.
        for (const auto &e : std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog/"), ec)) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    ~XmlrpcHandlerTest() override
    {
        // Handlers only borrow these values, so one may be passed to several calls within a test.
        for (xmlrpc_value *v : built) xmlrpc_DECREF(v);
    }

    TestRoot root;
    xmlrpc_env env;
    std::vector<std::string> stubbed;
    std::vector<xmlrpc_value *> built;
};

#endif
