#ifndef CMDIFACE_LUAAPP_TESTS_BUILTIN_CASES_H
#define CMDIFACE_LUAAPP_TESTS_BUILTIN_CASES_H

// Tables of built-in calls over the stepped arm: each case runs in a fresh
// state and is checked for its error, its reported line, the cycles its
// waits took and what it left in the table r.

#include <functional>
#include <string>
#include <vector>

#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"

struct BuiltinCase {
    const char *name;
    const char *chunk;  // leaves its results in the table r
    std::function<void()> setUp;
    std::function<void(long)> event;  // before each stepped cycle
    const char *error;  // tail of the error text, "" for success
    int line;  // the line reported afterwards
    long minCycles;  // cycles the waits took at least
    std::function<void(const std::vector<double> &)> check;  // on r
};

class LuaAppCaseTest : public LuaRuntimeTest {
protected:
    void runCases(const BuiltinCase *cases, size_t count, const char *prelude = "")
    {
        for (size_t i = 0; i < count; i++) {
            const BuiltinCase &k = cases[i];
            SCOPED_TRACE(k.name);
            TearDown();
            SetUp();
            if (k.setUp) k.setUp();
            ASSERT_EQ("", run(prelude));
            onCycle() = k.event;
            const std::string error = run(k.chunk);
            onCycle() = nullptr;
            EXPECT_TRUE(endsWith(error, k.error)) << error;
            EXPECT_EQ(k.line, mpb.currentLine);
            EXPECT_GE(cycles(), k.minCycles);
            if (*k.error != '\0') {
                EXPECT_TRUE(results().empty());
            }
            if (k.check) k.check(results());
        }
    }

    // Waits see a busy planner until cycle n.
    static void busy() { mpb.state = TGEN_SERVICE; }
    static std::function<void(long)> idleAt(long cycle)
    {
        return [cycle](long n) {
            if (n == cycle) mpb.state = TGEN_IDLE;
        };
    }
    static std::function<void(long)> errorAt(long cycle)
    {
        return [cycle](long n) {
            if (n == cycle) mcb.ioError = kxCtlIONOError;
        };
    }
    static std::function<void(const std::vector<double> &)> gives(std::vector<double> expected)
    {
        return [expected](const std::vector<double> &r) { EXPECT_EQ(expected, r); };
    }
};

#endif
