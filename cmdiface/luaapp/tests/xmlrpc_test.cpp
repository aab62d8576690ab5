// The robot programs' outgoing XML-RPC call against Python's xmlrpc.server
// on a free loopback port.

#include <poll.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "peridrv/tests/pyserver_child.h"
#include "peridrv/tests/tcppeer_sim.h"

namespace {

// Loads and runs one chunk and gives the error text, so "" stands for success. The text is copied
// into a std::string before the stack is cleared, because the pointer from lua_tostring is good
// only while Lua still holds the value.
std::string runOn(lua_State *L, const std::string &chunk)
{
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, 0);
        return message;
    }
    return "";
}

// The error text matched as one line: only its final line break is kept.
bool matches(std::string error, const char *pattern)
{
    // The bound stops one short of the end, so "a\nb\n" becomes "a b\n". The dot of std::regex
    // does not match a line break, so inner breaks would defeat ".*". Writing i + 1 < size also
    // keeps an empty text from wrapping around.
    for (size_t i = 0; i + 1 < error.size(); i++)
        if (error[i] == '\n') error[i] = ' ';
    // regex_match must cover the whole text, hence the leading ".*" in the patterns.
    return std::regex_match(error, std::regex(pattern));
}

class XmlrpcCallTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        std::string error;
        // A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_TRUE(server.Start("/usr/bin/python3", &error)) << error;
        url = "http://127.0.0.1:" + std::to_string(server.Port(1)) + "/RPC2";
    }
    void TearDown() override
    {
        // The time limit is set without a Lua state, so it would outlive this test's L. Resetting
        // it here covers tests that end early too.
        XmlrpcClientCallSetTimeout(0);
        server.Stop();
        LuaRuntimeTest::TearDown();
    }
    // XmlrpcClientCall(url, method, type, values) into r; the error text or "".
    std::string call(const std::string &method, int type, const std::string &values, lua_State *on = nullptr)
    {
        // The arguments are pasted in as Lua source, so url and method must hold no single quote
        // and values brings its own braces. When the call raises, the assignment never happens and
        // r keeps its former value, so check for "" before reading texts().
        return runOn(on ? on : L, "r = XmlrpcClientCall('" + url + "', '" + method + "', " + std::to_string(type) +
                                      ", " + values + ")");
    }
    // The table r as texts, each element by Lua's own conversion.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        lua_getglobal(L, "r");
        // -1 keeps a missing table apart from an empty one: the first gives "<no table>", the
        // second an empty vector.
        const int n = lua_istable(L, -1) ? (int)lua_rawlen(L, -1) : -1;
        for (int i = 1; i <= n; i++) {
            lua_rawgeti(L, -1, i);
            // lua_isstring also accepts numbers. lua_tostring converts the pushed copy in place,
            // so the table itself keeps its number.
            out.push_back(lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not text>");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (n < 0) out.push_back("<no table>");
        return out;
    }
    // The calls the server has seen, as it logged them.
    std::vector<std::string> seen()
    {
        // Reading the log is itself a call and overwrites r, so look at an earlier result before
        // calling this.
        if (call("calls", 2, "{}") != "") return {"<log not readable>"};
        return texts();
    }

    PyServerChild server{"../../cmdiface/luaapp/tests/xmlrpcpeer.py"};
    std::string url;
};

TEST_F(XmlrpcCallTest, NumbersAndTextsBothWays)
{
    ASSERT_EQ("", call("echo", 1, "{1.5, -2, 1e300}"));
    EXPECT_EQ((std::vector<std::string>{"1.5", "-2", "1e+300"}), texts());
    ASSERT_EQ("", call("sum", 1, "{1, 2}"));
    EXPECT_EQ(std::vector<std::string>{"3"}, texts());
    // A number in a text table goes as Lua's text of it.
    ASSERT_EQ("", call("echo", 2, "{'abc', 5, ''}"));
    EXPECT_EQ((std::vector<std::string>{"abc", "5", ""}), texts());
    // Empty both ways.
    ASSERT_EQ("", call("echo", 1, "{}"));
    EXPECT_EQ(std::vector<std::string>{}, texts());
    ASSERT_EQ("", call("empty", 2, "{'a'}"));
    EXPECT_EQ(std::vector<std::string>{}, texts());
    // The address's scheme in any case.
    std::string upper = url;
    upper.replace(0, 4, "HTTP");
    ASSERT_EQ("", runOn(L, "r = XmlrpcClientCall('" + upper + "', 'echo', 1, {7})"));

    // Type 1 values arrive as Python floats (7 as 7.0), type 2 values as strings (5 as '5').
    EXPECT_EQ((std::vector<std::string>{"echo [1.5, -2.0, 1e+300]", "sum [1.0, 2.0]", "echo ['abc', '5', '']",
                                        "echo []", "empty ['a']", "echo [7.0]"}),
              seen());
}

TEST_F(XmlrpcCallTest, FailuresAndRefusals)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(tcpsim::ClosedPort()) + "/RPC2";
    const struct {
        const char *name;
        std::string chunk;
        std::string pattern;  // the whole error text
    } cases[] = {
        {"integers for doubles", "XmlrpcClientCall(U, 'ints', 1, {1})", ".*ERROR: .+ \\(-?[0-9]+\\)\n"},
        {"a double for a text", "XmlrpcClientCall(U, 'mixed', 2, {'a'})", ".*ERROR: .+ \\(-?[0-9]+\\)\n"},
        {"no array", "XmlrpcClientCall(U, 'scalar', 1, {1})", ".*ERROR: .+ \\(-?[0-9]+\\)\n"},
        {"fault answer", "XmlrpcClientCall(U, 'fault', 1, {1})", ".*ERROR: .*no such screw.* \\(42\\)\n"},
        {"nothing listening", "XmlrpcClientCall('" + closed + "', 'echo', 1, {1})", ".*ERROR: .+ \\(-?[0-9]+\\)\n"},
        {"table type 3", "XmlrpcClientCall(U, 'echo', 3, {1})", ".*robot errcode:4"},
        {"table type 0", "XmlrpcClientCall(U, 'echo', 0, {1})", ".*robot errcode:4"},
        {"file address", "XmlrpcClientCall('file:///etc/passwd', 'echo', 1, {1})", ".*robot errcode:4"},
        {"other scheme", "XmlrpcClientCall('FTP://127.0.0.1/', 'echo', 1, {1})", ".*robot errcode:4"},
        {"three arguments", "XmlrpcClientCall(U, 'echo', 1)", ".*robot errcode:3"},
        {"address not a text", "XmlrpcClientCall({}, 'echo', 1, {1})", ".*arg#1,arg#2 expected string"},
        {"element not a text", "XmlrpcClientCall(U, 'echo', 2, {'a', {}})", ".*arg#4 expected string"},
        {"element not a number", "XmlrpcClientCall(U, 'echo', 1, {1, 'x'})", ".*number expected, got string.*"},
    };
    // The first four cases get an answer from the server and so appear in its log; the others fail
    // before reaching it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = runOn(L, "local U = '" + url + "' " + c.chunk);
        EXPECT_TRUE(matches(error, c.pattern.c_str())) << error;
        // A leading ".*" would also swallow a "robot errcode" prefix, so its absence is checked
        // separately.
        if (c.pattern.find("errcode") == std::string::npos) {
            EXPECT_EQ(std::string::npos, error.find("robot errcode"));
        }
    }
    // Only the calls that got past the checks reached the server.
    EXPECT_EQ((std::vector<std::string>{"ints [1.0]", "mixed ['a']", "scalar [1.0]", "fault [1.0]"}), seen());
}

TEST_F(XmlrpcCallTest, SilentServerRunsIntoTheTimeLimit)
{
    XmlrpcClientCallSetTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    const std::string error = call("silent", 1, "{1}");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(matches(error, ".*ERROR: .+ \\(-?[0-9]+\\)\n")) << error;
    // The bound is loose on purpose of load: it only shows that the call ends by itself.
    EXPECT_LT(took, std::chrono::seconds(10));
    // With the limit reset, the next call shows that a timed-out call leaves the client usable.
    XmlrpcClientCallSetTimeout(0);
    ASSERT_EQ("", call("echo", 1, "{4}"));
}

TEST_F(XmlrpcCallTest, SecondCallWhileOneRunsFailsAndTheFirstCompletes)
{
    // The server's slow method connects to this port when the call has
    // reached it, then answers after a second.
    int port = 0;
    const int listener = tcpsim::BoundLoopback(&port);
    // Listening starts before the thread does, so the server's connection cannot be refused.
    listen(listener, 1);
    // Two threads must not run one lua_State at once, so the first call gets its own.
    lua_State *other = InitLuaEnv(nullptr);
    // A start value other than "" keeps a call that never ran from passing as a success.
    std::string firstError = "<not run>";
    std::thread first([&] {
        firstError = runOn(other, "r = XmlrpcClientCall('" + url + "', 'slow', 1, {" + std::to_string(port) + ", 9})");
    });
    struct pollfd p = {listener, POLLIN, 0};
    // Waits up to 10 seconds for the server's connection, which proves the first call is under way
    // before the second starts.
    const bool reached = poll(&p, 1, 10000) == 1;
    // Not an ASSERT: returning here would destroy a thread that is still joinable and end the
    // process.
    EXPECT_TRUE(reached);
    // Without a pending connection accept would block forever.
    if (reached) close(accept(listener, nullptr, nullptr));
    const std::string error = call("echo", 1, "{1}");
    // The join must come before firstError and the other state are read, since the thread writes
    // both.
    first.join();
    close(listener);
    EXPECT_TRUE(matches(error, ".*ERROR: .*already in progress.* \\(-?[0-9]+\\)\n")) << error;
    EXPECT_EQ("", firstError);
    lua_getglobal(other, "r");
    ASSERT_TRUE(lua_istable(other, -1));
    // Element 2 is the 9 sent after the port, so the first call got its own answer despite the
    // refused one.
    lua_rawgeti(other, -1, 2);
    EXPECT_EQ(9, lua_tonumber(other, -1));
    LuaClose(other);
    // The client is free again.
    ASSERT_EQ("", call("echo", 1, "{5}"));
    EXPECT_EQ(std::vector<std::string>{"5"}, texts());
}

}  // namespace
