// The writers of the program stop's three requests (the stop state, the
// program stop and the command-line stop) against a thread that takes their
// lock as the task cycle does.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <xmlrpc-c/base.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc_testhooks.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "detectors_fixture.h"
#include "motionctl/iofault/jmcerror.h"

int SetLuaState(uint8_t state);

namespace {

// The three request words as digits: stop state, program, command line.
std::string requestWords(void)
{
    uint8_t stop = 9, file = 9, line = 9;
    jciGetStopState(&stop);
    jciGetLuaFileInterpreterCmd(&file);
    jciGetLuaCmdInterpreterCmd(&line);
    return std::to_string(stop) + std::to_string(file) + std::to_string(line);
}

// Every writer raises its words under their lock, so that the task cycle,
// which serves them under it, and a stop's withdrawal meet all of a writer's
// words up or none: the watcher, serving what it finds as the cycle does,
// only ever sees a writer's whole set. Each raise is also checked as it is
// made: under the lock, all of a writer's words in one hold of it.
TEST_F(DetectorTest, EveryWriterRaisesTheStopRequestsWholeUnderTheirLock)
{
    lua_State *L = InitLuaEnv(nullptr);
    ASSERT_NE(nullptr, L);
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    // The records this test changes go back on every way out.
    struct Restored {
        lua_State *L;
        xmlrpc_env &env;
        ~Restored()
        {
            LuaClose(L);
            xmlrpc_env_clean(&env);
            mcb.paraError = 0;
            mcb.stopReq = 0;
            SetLuaState(0);
        }
    } restored{L, env};
    struct Writer {
        const char *name;
        std::function<void(void)> raise;
        const char *raised;  // the words it raises, as requestWords() shows them
    } writers[] = {
        {"StopMotion", [] { XmlrpcStopAllMotion("StopMotion"); }, "111"},
        {"reduced-mode-3 input", [this] {
             Coil(509, 1);
             Cycle();
             Coil(509, 0);
             Cycle();
         }, "111"},
        {"ResetAllError over a standing error", [&env] {
             mcb.paraError = kxCtlToolNumError;
             xmlrpc_DECREF(xmlrpc_ResetAllError(&env, nullptr, nullptr, nullptr));
         }, "011"},
        {"the program's Stop", [L] { luaL_dostring(L, "Stop(1)"); }, "010"},
    };

    std::atomic<bool> watching{true};
    std::mutex seenMutex;
    std::set<std::string> seen;
    // Ended on every way out, a failed assertion's return included: a thread
    // left joinable would abort the process instead of failing the test.
    struct Joined {
        std::atomic<bool> &watching;
        std::thread thread;
        ~Joined()
        {
            watching = false;
            if (thread.joinable()) thread.join();
        }
    } watcher{watching, std::thread([&] {
        while (watching) {
            if (!jciStopRequestsTryLock()) continue;
            const std::string words = requestWords();
            if (words != "000") {
                {
                    std::lock_guard<std::mutex> hold(seenMutex);
                    seen.insert(words);
                }
                jciSetStopState(0);
                jciSetLuaFileInterpreterCmd(0);
                jciSetLuaCmdInterpreterCmd(0);
            }
            jciStopRequestsUnlock();
        }
    })};

    Cycle();
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        {
            std::lock_guard<std::mutex> hold(seenMutex);
            seen.clear();
        }
        const uint8_t set = (uint8_t)((w.raised[0] - '0') * 4 + (w.raised[1] - '0') * 2 + (w.raised[2] - '0'));
        for (int raise = 0; raise < 40; ++raise) {
            const uint32_t unlocked = jciStopRequestsRaisedUnlockedForTest();
            const uint32_t holds = jciStopRequestRaisingHoldsForTest();
            w.raise();
            ASSERT_EQ(unlocked, jciStopRequestsRaisedUnlockedForTest()) << "a request raised without the lock";
            ASSERT_EQ(holds + 1, jciStopRequestRaisingHoldsForTest()) << "the requests raised in one hold";
            ASSERT_EQ(set, jciLastStopRequestSetForTest());
            // Served, as the cycle would: the words are down again.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (requestWords() != "000" && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
            ASSERT_EQ("000", requestWords());
        }
        std::lock_guard<std::mutex> hold(seenMutex);
        EXPECT_EQ(std::set<std::string>{w.raised}, seen);
    }
}

}  // namespace
