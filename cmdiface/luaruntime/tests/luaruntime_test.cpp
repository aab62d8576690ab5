/*
 * Checks the state that InitLuaEnv builds and the conventions its built-ins share. The
 * registration tests compare the state's globals with those of a bare Lua state and with
 * g_luaBuiltinTable, entry by entry. The convention tests run short chunks and then read the
 * calling thread's result record, which carries either a text, an error with its line, or nothing.
 * Because that record stays until it is cleared or written again, tests call LuaCAPIErrorClear()
 * before a run whose record they inspect for leftovers.
 */
#include <string.h>

#include <set>
#include <string>
#include <thread>

#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluastandin.h"
#include "luaruntime_fixture.h"

namespace {

// Collects the string keys of the global table. The value is popped at once, while the key stays
// on the stack because lua_next() needs it to find the next entry. The type is tested before
// lua_tostring(), which would turn a number key into a string in place and upset the traversal.
std::set<std::string> globalNames(lua_State *L)
{
    std::set<std::string> names;
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) names.insert(lua_tostring(L, -1));
    }
    lua_pop(L, 1);
    return names;
}

}  // namespace

using LuaRegistrationTest = LuaRuntimeTest;

TEST_F(LuaRegistrationTest, StateHoldsEveryBuiltinOnceBeyondTheStandardLibrary)
{
    lua_State *bare = luaL_newstate();
    luaL_openlibs(bare);
    const std::set<std::string> standard = globalNames(bare);
    lua_close(bare);

    std::set<std::string> added;
    // What remains after removing the standard names is what InitLuaEnv added, aliases and helpers
    // included.
    for (const std::string &name : globalNames(L))
        if (standard.count(name) == 0) added.insert(name);
    EXPECT_EQ(added.size(), 858u);

    std::set<std::string> luaNames;
    std::set<lua_CFunction> natives;
    for (const LuaBuiltinEntry &e : g_luaBuiltinTable) {
        // insert() reports false for a value already present, so a name or a native function
        // listed twice fails here.
        EXPECT_TRUE(luaNames.insert(e.luaName).second) << e.luaName;
        EXPECT_TRUE(natives.insert(e.native).second) << e.luaName;
        // A count of 1 also shows that the built-in does not take the name of a standard library
        // function.
        EXPECT_EQ(added.count(e.luaName), 1u) << e.luaName;
        lua_getglobal(L, e.luaName);
        EXPECT_EQ(lua_tocfunction(L, -1), e.native) << e.luaName;
        lua_pop(L, 1);
    }
}

// The state is built with its collector held and its globals in a table of
// its own making: both must leave an ordinary state behind.
TEST_F(LuaRegistrationTest, StateCollectsGarbageAndSeesOneGlobalTable)
{
    // A chunk from load() takes its globals from the registry, so f() == _G shows that the
    // registry and _G name the same table. The count is in kilobytes: after a full collection, the
    // 20000 dropped tables may leave less than 64 KB behind.
    EXPECT_EQ(run("r = {collectgarbage('isrunning') and 1 or 0, _G == _ENV and 1 or 0}\n"
                  "local f = load('return _G')\n"
                  "r[3] = f() == _G and 1 or 0\n"
                  "r[4] = rawget(_G, 'SetDO') == SetDO and 1 or 0\n"
                  "local before = collectgarbage('count')\n"
                  "for i = 1, 20000 do local t = {i} end\n"
                  "collectgarbage('step', 0)\n"
                  "collectgarbage()\n"
                  "r[5] = collectgarbage('count') < before + 64 and 1 or 0"),
              "");
    EXPECT_EQ(results(), (std::vector<double>{1, 1, 1, 1, 1}));
    lua_pushglobaltable(L);
    lua_getfield(L, -1, "_G");
    // Compares the registry's global table with its own _G field by identity, without metamethods.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
}

// The function pointers must be equal, so an alias is the native function itself and not a wrapper
// around it.
TEST_F(LuaRegistrationTest, AliasesCallTheirNativeFunctions)
{
    const struct {
        const char *alias;
        lua_CFunction native;
    } aliases[] = {{"LTLaserOn", LaserTrackingLaserOn},         {"LTLaserOff", LaserTrackingLaserOff},
                   {"LTTrackOn", LaserTrackingTrackOn},         {"LTTrackOff", LaserTrackingTrackOff},
                   {"LTSearchStart", LaserTrackingSearchStart}, {"LTSearchStop", LaserTrackingSearchStop}};
    for (const auto &a : aliases) {
        lua_getglobal(L, a.alias);
        EXPECT_TRUE(lua_iscfunction(L, -1)) << a.alias;
        EXPECT_EQ(lua_tocfunction(L, -1), a.native) << a.alias;
        lua_pop(L, 1);
    }
}

namespace {
LUA_BUILTIN_STANDIN(NotYetBuiltForTest)
}  // namespace

// Every built-in of the list is built; the stand-in form the generator writes
// for one that is not refuses with code 14, every call.
TEST_F(LuaRegistrationTest, EveryBuiltInIsBuiltAndAStandInRefusesWithCode14)
{
    for (const LuaBuiltinEntry &e : g_luaBuiltinTable) {
        EXPECT_FALSE(e.standIn) << e.luaName;
    }
    lua_register(L, "NotYetBuiltForTest", NotYetBuiltForTest);
    for (int call = 0; call < 2; ++call) {
        EXPECT_TRUE(endsWith(run("NotYetBuiltForTest()"), "robot errcode:14")) << call;
    }
}

using LuaConventionTest = LuaRuntimeTest;

TEST_F(LuaConventionTest, ErrorTextCarriesTheChunkPositionOnlyFromLua)
{
    // SetDO(1) has too few arguments, which gives code 3.
    EXPECT_EQ(run("SetDO(1)"), "[string \"SetDO(1)\"]:1: robot errcode:3");

    // Called straight from C, as a remote call does, the text is exact.
    lua_pushcfunction(L, SetDO);
    ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "robot errcode:3");
    lua_pop(L, 1);
}

TEST_F(LuaConventionTest, QueryLeavesItsTextAndSetterLeavesNothing)
{
    // Input 4 is bit 4 of the first word, so GetDI(4) reads 1.
    howInputBuf.pioInput[0] = 1u << 4;
    LuaCAPIErrorClear();
    ASSERT_EQ(run("v = GetDI(4)"), "");
    LUA_C_ERR_INFO info = resultRecord();
    EXPECT_EQ(info.flag, 2);
    EXPECT_STREQ(info.msgcontent, "1");
    EXPECT_EQ(global("v"), 1);

    LuaCAPIErrorClear();
    ASSERT_EQ(run("SetDO(2, 1, 0)"), "");
    info = resultRecord();
    EXPECT_EQ(info.flag, 0);
    EXPECT_STREQ(info.msgcontent, "");
}

TEST_F(LuaConventionTest, ResultTextReadIntoAnUsedRecordEndsWithIt)
{
    // The reader's record still holds a longer text of an earlier command.
    LUA_C_ERR_INFO info;
    // The filler has no zero byte, so a text copied without its terminator would run on into the x
    // characters.
    memset(&info, 'x', sizeof info);
    luaResultBegin();
    luaResultAppend("%s", "1.5,2");
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ(info.msgcontent, "1.5,2");
}

TEST_F(LuaConventionTest, CurrentLineIsZeroWithoutACallingLuaFunction)
{
    EXPECT_EQ(CurrentLine(L), 0);
}

TEST_F(LuaConventionTest, ErrorRecordCarriesCodeLineAndReplyType)
{
    lua_register(L, "Fail", [](lua_State *S) { return luaRaiseErrorRecord(S, 101); });
    EXPECT_EQ(run("\n\nFail()"), "[string \"...\"]:3: robot errcode:101");
    LUA_C_ERR_INFO info = resultRecord();
    EXPECT_EQ(info.flag, 1);
    EXPECT_EQ(info.error_code, 101);
    EXPECT_EQ(info.parse_line, 3);
    EXPECT_EQ(info.cmd_id, FBK_CMD_LUAERROR);
}

TEST_F(LuaConventionTest, EachThreadReadsBackItsOwnResult)
{
    // Two runs at once, each a query with its own value: with one shared
    // record the later run would overwrite the earlier one's text.
    std::atomic<int> ready{0};
    // Each worker writes its result, announces it through ready and reads back after both have
    // written. Reading earlier could let a shared record pass unnoticed. The value 1.0 goes into
    // the chunk as 1.000000 and %g prints it as "1".
    auto worker = [&](double value, std::string *text) {
        lua_State *S = InitLuaEnv(nullptr);
        lua_register(S, "Answer", [](lua_State *T) {
            luaResultBegin();
            luaResultAppend("%g", lua_tonumber(T, 1));
            return 0;
        });
        lua_register(S, "Rendezvous", [](lua_State *) { return 0; });
        LuaCAPIErrorClear();
        luaL_dostring(S, ("Answer(" + std::to_string(value) + ")").c_str());
        ready++;
        while (ready.load() < 2) std::this_thread::yield();
        *text = resultRecord().msgcontent;
        LuaClose(S);
    };
    std::string first, second;
    std::thread a(worker, 1.0, &first), b(worker, 2.0, &second);
    a.join();
    b.join();
    EXPECT_EQ(first, "1");
    EXPECT_EQ(second, "2");
}

TEST_F(LuaConventionTest, DoneChunkSetsADoReadsADiAndWaits)
{
    howInputBuf.pioInput[0] = 1u << 6;
    ASSERT_EQ(run("SetDO(5, 1, 0) d = GetDI(6) WaitMs(30)"), "");
    EXPECT_TRUE((howOutputBuf.pioOutput[0] >> 5) & 1u);
    EXPECT_EQ(global("d"), 1);
    // WaitMs(30) steps at least 30 cycles, as one stepped cycle stands for a millisecond.
    EXPECT_GE(cycles(), 30);
}
