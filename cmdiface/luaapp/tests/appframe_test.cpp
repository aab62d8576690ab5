// The application built-in frame, the gripper built-ins, the single settings
// and the tool-end board's Lua configuration, run as command lines run them.

#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecathal/tests/bus_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "exthal/kxexhalThread.h"
#include "ecrtsimtool.h"
#include "basetools/tests/test_paths.h"

namespace {

// Runs Lua chunks against the application built-ins and checks four things: the end of the error
// text, the value left in a global, the result text and the state behind it, such as the motion
// request or the saved configuration. Most cases sit in tables whose rows give a chunk, a
// preparation and the expected outcome. LuaAppTest works on a stepped arm, where a callback before
// each cycle changes the state while a built-in waits. LuaAppBoardTest works on a simulated bus,
// where transfers of chosen objects can be made to fail.
const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";
constexpr int kToolBoard = 7;  // bus position of the tool-end board

std::string defaultFile(const char *sysPath)
{
    std::ifstream in(std::string(SourcePath("/config/root")) + sysPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs chunk on L; the error text, or "" on success.
std::string runChunk(lua_State *L, const std::string &chunk)
{
    // A chunk that does not compile is reported in the same way as one that fails while running.
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        // The message is copied before the stack is cleared, because Lua may free the string once
        // nothing refers to it.
        std::string message = lua_tostring(L, -1);
        lua_settop(L, 0);
        return message;
    }
    return "";
}

std::string resultText()
{
    LUA_C_ERR_INFO info;
    // Clearing the record makes the text empty if the call below writes nothing.
    memset(&info, 0, sizeof info);
    GetLuaCErrorInfo(&info);
    return info.msgcontent;
}

// The built-ins over the stepped arm, with the default device configuration.
class LuaAppTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        // The default configuration is written anew for each test, so settings saved by one do not
        // show in the next.
        root.writeFile(kDeviceConfig, defaultFile(kDeviceConfig));
        kxHalGripperStateReset();
        how.gripperCtrl[0] = how.gripperCtrl[1] = 0;
    }
};

// One row of a table-driven test. An empty setUp, event or check is skipped; the cycle limits tell
// a call that returned at once from one that waited.
struct FrameCase {
    const char *name;
    const char *chunk;                // stores its result in r
    std::function<void()> setUp;
    std::function<void(long)> event;  // before each stepped cycle
    const char *error;                // tail of the error text, "" for success
    int line;                         // mpb.currentLine afterwards
    long minCycles, maxCycles;
    std::function<bool()> check;      // what the run did (or did not do)
};

TEST_F(LuaAppTest, FrameAndGripperBuiltinsOverTheSteppedArm)
{
    // Gives a callback that changes the arm's state at one chosen cycle. The inner lambda captures
    // by value, since it outlives the call that made it.
    auto busyUntil = [](long cycle, int state) {
        return [cycle, state](long n) {
            if (n == cycle) mpb.state = state;
        };
    };
    auto errorAt = [](long cycle) {
        return [cycle](long n) {
            if (n == cycle) mcb.ioError = kxCtlIONOError;
        };
    };
    // A move is recognised by its request flag for the first gripper, so a row can prove both that
    // a move went out and that a refused one did not.
    auto moveIssued = [] { return mcb.gripperControl.motionReq[0] == 1; };
    auto nothingMoved = [] { return mcb.gripperControl.motionReq[0] == 0; };
    // Rewrites the mask of gripper 1 in the configuration file before the chunk runs. If the
    // default line were missing, replace would throw and the test would fail instead of passing
    // with the old mask.
    auto setFunc = [this](const char *mask) {
        return [this, mask] {
            std::string text = root.readFile(kDeviceConfig);
            const std::string key = "AXLE_LUA_GRIPPER1_FUNC = 0";
            text.replace(text.find(key), key.size(), std::string("AXLE_LUA_GRIPPER1_FUNC = ") + mask);
            root.writeFile(kDeviceConfig, text);
        };
    };
    const char *move9 = "\n\nr = MoveGripper(1, 50, 50, 50, 100, 0, 0, 50, 50)";
    const FrameCase cases[] = {
        // Line forms: set first reports the line of a refused call, handed on does not.
        {"count, line set first", "\n\nr = ActGripper(1)", nullptr, nullptr, "robot errcode:3", 3, 0, 0, nullptr},
        {"8 arguments act as id 0", "\n\nr = MoveGripper(1, 2, 3, 4, 5, 0, 0, 0)", nullptr, nullptr,
         "robot errcode:4", 0, 0, 0, nothingMoved},
        {"9 arguments: isBlock 0, line handed on", move9, nullptr, nullptr, "", 3, 0, 1, moveIssued},
        {"10 arguments", "r = MoveGripper(1, 50, 50, 50, 100, 1, 1, 0, 50, 50)", nullptr, nullptr, "", 1, 0, 1,
         moveIssued},
        // Reads: lenient takes a text as 0, strict gives the runtime's argument error.
        {"lenient read", "r = ActGripper('x', 1)", nullptr, nullptr, "", 1, 0, 0, nullptr},
        {"strict read", "r = MoveGripper('x', 50, 50, 50, 100, 0, 0, 50, 50)", nullptr, nullptr,
         "number expected, got string)", 0, 0, 0, nothingMoved},
        // Waits.
        {"acts only when idle", move9, [] { mpb.state = TGEN_SERVICE; }, busyUntil(40, TGEN_IDLE), "", 3, 40, 41,
         moveIssued},
        {"idle wait of a setter", "r = ActGripper(1, 1)", [] { mpb.state = TGEN_SERVICE; },
         busyUntil(40, TGEN_IDLE), "", 1, 40, 50, nullptr},
        {"error while waiting", move9, [] { mpb.state = TGEN_SERVICE; }, errorAt(20), "robot errcode:14", 0, 20, 21,
         nothingMoved},
        {"drag state proceeds at once", move9, [] { mpb.state = TGEN_DRAG; }, nullptr, "", 3, 0, 1, moveIssued},
        {"type 2 before any wait", "r = MoveGripper(1, 50, 50, 50, 100, 2, 0, 50, 50)",
         [] { mpb.state = TGEN_SERVICE; }, nullptr, "robot errcode:4", 0, 0, 0, nothingMoved},
        {"second move waits for the first", move9, [] { mcb.gripperControl.motionReq[0] = 1; },
         [](long n) {
             // The earlier request ends at cycle 50. With limits of 50 and 51, the row fails both
             // if the second move does not wait and if it waits on afterwards.
             if (n == 50) mcb.gripperControl.motionReq[0] = 0;
         },
         "", 3, 50, 51, moveIssued},
        {"gripper error word", move9, [] { mcb.gripperError = 0x17000001; }, nullptr, "robot errcode:73", 0, 0, 0,
         nothingMoved},
        // The motion issue blocked (a stop until the reset) holds the gripper as it holds the arm.
        {"motion issue blocked", move9, [] { SetLuaState(1); }, nullptr, "robot errcode:14", 0, 0, 0, nothingMoved},
        // A refused move is told as refused in block mode too; a NaN count never reaches the range check.
        {"range refused in block mode", "r = MoveGripper(1, 150, 50, 50, 100, 1, 0, 0, 50, 50)", nullptr, nullptr,
         "robot errcode:4", 1, 0, 1, nothingMoved},
        {"NaN rotation count", "r = MoveGripper(1, 50, 50, 50, 100, 1, 0, 0/0, 50, 50)", nullptr, nullptr,
         "robot errcode:4", 0, 0, 0, nothingMoved},
        {"queue wait of isBlock", "r = MoveGripper(1, 50, 50, 50, 100, 1, 0, 0, 50, 50)",
         [] { mpb.state = TGEN_SERVICE; }, nullptr, "", 1, 0, 1, moveIssued},
        // Rotating grippers have a command in bits 12 to 15 of their word.
        {"rotating activation", "r = ActGripper(1, 1)", setFunc("4096"), nullptr, "", 1, 0, 0,
         [] { return how.gripperCtrl[0] == 0; }},
        {"ordinary activation", "r = ActGripper(1, 1)", setFunc("65536"), nullptr, "", 1, 0, 0,
         [] { return how.gripperCtrl[0] != 0; }},
    };
    for (const FrameCase &k : cases) {
        SCOPED_TRACE(k.name);
        // The framework has already run SetUp once, so each row first takes that state down and
        // then builds a new one. No row sees what the one before it did.
        TearDown();
        SetUp();
        // The gates are opened before the row's own preparation, so that a row can close one
        // again.
        openMoveGates();
        if (k.setUp) k.setUp();
        onCycle() = k.event;
        const std::string error = run(k.chunk);
        // The callback is removed before the checks, so a late cycle cannot change the state they
        // look at. SetLuaState(0) likewise lifts the block that one row sets.
        onCycle() = nullptr;
        SetLuaState(0);
        EXPECT_TRUE(endsWith(error, k.error)) << error;
        // A call that raises never reaches the assignment to r, and a missing global reads as 0;
        // success leaves the setter's 1.
        EXPECT_EQ(*k.error == '\0' ? 1.0 : 0.0, global("r"));
        EXPECT_EQ(k.line, mpb.currentLine);
        EXPECT_GE(cycles(), k.minCycles);
        EXPECT_LE(cycles(), k.maxCycles);
        if (k.check) {
            EXPECT_TRUE(k.check());
        }
    }
}

// The frame steps that later built-ins take, run through one probe built-in:
// probe(0) jog guard, probe(1) queue wait, probe(2) completion wait ended by
// a program stop, probe(3) leave without action.
int frameProbe(lua_State *L)
{
    // The probe ends with 7 when it went on to act. Chunks that expect this subtract 6, so 7 - 6 =
    // 1, and the same check for 1 fits both those rows and the ones that expect the plain setter
    // result.
    switch ((int)lua_tonumber(L, 1)) {
    case 0:
        if (luaAppJogCycleGuard(L)) return 1;
        break;
    case 1: luaAppQueueWait(L); break;
    // The condition given here is never true, so only the stop raised by the row can end the wait.
    case 2: luaAppCompletionWait(L, [] { return false; }, true); break;
    case 3:
        if (luaAppLeaveWithoutAction()) return luaAppSetterDone(L);
        break;
    }
    lua_pushnumber(L, 7);  // went on to act
    return 1;
}

TEST_F(LuaAppTest, FrameGuardsAndWaits)
{
    lua_register(L, "probe", frameProbe);
    const FrameCase cases[] = {
        {"jog cycle running", "r = probe(0)", [] { jmcJogCycleStartStop(1); }, nullptr, "robot errcode:14", 0, 0, 0,
         nullptr},
        {"no jog cycle", "r = probe(0) - 6", [] { jmcJogCycleStartStop(0); }, nullptr, "", 0, 0, 0, nullptr},
        {"queue wait for the next motion", "r = probe(1) - 6", [] { mpb.hasNextMotionOn = 1; },
         [](long n) {
             // Clearing the flag at cycle 30 lets the wait finish; the limits of 30 and 31 show
             // that it held until then.
             if (n == 30) mpb.hasNextMotionOn = 0;
         },
         "", 0, 30, 31, nullptr},
        {"error in the queue wait", "r = probe(1)", [] { mpb.hasNextMotionOn = 1; },
         [](long n) {
             // The flag for the next motion stays set, so it is the error that ends this wait, and
             // it must come out as code 14.
             if (n == 30) mcb.ioError = kxCtlIONOError;
         },
         "robot errcode:14", 0, 30, 31, nullptr},
        {"completion wait ends at a stop", "r = probe(2) - 6", nullptr,
         [](long n) {
             // The stop ends the wait without an error: the probe goes on and returns 7. Up to ten
             // further cycles are allowed for the stop to be noticed.
             if (n == 50) jciSetLuaStopFlag(1);
         },
         "", 0, 50, 60, nullptr},
        {"leave in drag", "r = probe(3)", [] { mpb.state = TGEN_DRAG; }, nullptr, "", 0, 0, 0, nullptr},
        {"leave while motion issue is blocked", "r = probe(3)", [] { SetLuaState(1); }, nullptr, "", 0, 0, 0, nullptr},
        {"act when neither", "r = probe(3) - 6", nullptr, nullptr, "", 0, 0, 0, nullptr},
    };
    for (const FrameCase &k : cases) {
        SCOPED_TRACE(k.name);
        // The fixture is not rebuilt between rows here, so the cycle counter and each state a row
        // may change are put back by hand, before the row's own preparation.
        cycles() = 0;
        mcb.ioError = kxCtlIOOK;
        mpb.state = TGEN_IDLE;
        mpb.hasNextMotionOn = 0;
        jciSetLuaStopFlag(0);
        SetLuaState(0);
        if (k.setUp) k.setUp();
        onCycle() = k.event;
        const std::string error = run(k.chunk);
        onCycle() = nullptr;
        EXPECT_TRUE(endsWith(error, k.error)) << error;
        // r keeps its value from earlier rows, so it says something only when the chunk succeeded.
        if (*k.error == '\0') {
            EXPECT_EQ(1.0, global("r"));
        }
        EXPECT_GE(cycles(), k.minCycles);
        EXPECT_LE(cycles(), k.maxCycles);
    }
    // The flags live outside the Lua state and are cleared after the last row for the sake of
    // later tests.
    jmcJogCycleStartStop(0);
    jciSetLuaStopFlag(0);
    SetLuaState(0);
}

TEST_F(LuaAppTest, GettersWriteTheirTextAndTheLastOneStays)
{
    mcb.gripperControl.faultStatus = 3;
    // With a fault present the call still succeeds, and both returned values and the text are
    // expected to be zero.
    ASSERT_EQ("", run("f, v = GetGripperCurPosition()"));
    EXPECT_EQ("0,0", resultText());
    EXPECT_EQ(0, global("f") + global("v"));

    mcb.gripperControl.faultStatus = 0;
    appSetGripperPosThreshold(5);
    // Both getters write to the same result text, so after the chunk it holds only what the second
    // one wrote. The values returned to Lua are untouched by this: b is still 5.
    ASSERT_EQ("", run("a, b = GetGripperPosThreshold() c = GetGripperDataDisplayFlag()"));
    EXPECT_EQ("0", resultText());
    EXPECT_EQ(5, global("b"));
    // With the order reversed, the threshold's text is the one that remains.
    ASSERT_EQ("", run("GetGripperDataDisplayFlag() GetGripperPosThreshold()"));
    EXPECT_EQ("1,5", resultText());

    // 300 taken as an unsigned byte; saved in the file.
    ASSERT_EQ("", run("r = SetGripperPosThreshold(300)"));
    ASSERT_EQ("", run("GetGripperPosThreshold()"));
    // 300 keeps only its low eight bits, 300 - 256 = 44. The file stores the same number with six
    // decimals.
    EXPECT_EQ("1,44", resultText());
    EXPECT_NE(std::string::npos, root.readFile(kDeviceConfig).find("GRIPPER_POS_THRESHOLD = 44.000000\n"));
    EXPECT_TRUE(endsWith(run("SetGripperPosThreshold()"), "robot errcode:3"));
}

TEST_F(LuaAppTest, SettingsAndTheirLimits)
{
    // The values given here are accepted, yet none of the five comes back; the reader is expected
    // to give 2,1,256,5,30.
    ASSERT_EQ("", run("r = SetRbLogParam(9, 3, 50, 2, 200)"));
    ASSERT_EQ("", run("GetRbLogParam()"));
    EXPECT_EQ("2,1,256,5,30", resultText());
    EXPECT_TRUE(endsWith(run("SetRbLogParam(1, 1, 256, 5)"), "robot errcode:3"));

    ASSERT_EQ("", run("a = SetErrorDataSaveFlag(1) GetErrorDataSaveFlag()"));
    // Unlike the setters that return 1, this one returns 0 on success; the flag itself reads back
    // as 1.
    EXPECT_EQ(0, global("a"));
    EXPECT_EQ("1", resultText());

    // The variables start with values other than zero, so the zeros checked below must have been
    // written by the call.
    uint8_t flag = 9;
    double offset[6] = {1, 1, 1, 1, 1, 1};
    WireSearchGetOffset(&flag, offset);
    EXPECT_EQ(0, flag);
    for (double v : offset) EXPECT_EQ(0, v);
}

TEST_F(LuaAppTest, OpenFileNameIsAProgramOfTheProgramFolder)
{
    const std::string folder = "/usr/local/etc/controller/lua/";
    std::filesystem::create_directories(root.path(folder + "sub"));
    // The link lies inside the program folder but leads out of it. The name out/passwd therefore
    // looks harmless as text and can be refused only by resolving it.
    std::filesystem::create_symlink("/etc", root.path(folder + "out"));
    // The name is filled up to exactly 255 characters including the folder, which is the longest
    // accepted; one more "a" raises 36.
    const std::string longName = folder + std::string(255 - folder.size(), 'a');
    const struct {
        std::string name;
        const char *error;
    } cases[] = {
        {folder + "sub/weld.lua", ""},
        {longName, ""},
        {longName + "a", "robot errcode:36"},
        {folder + "a\nTM_AUTO_LOAD_PROG_FLAG = 1", "robot errcode:4"},
        {folder + "../x.lua", "robot errcode:4"},
        {folder + "/etc/x.lua", "robot errcode:4"},
        {"/tmp/x.lua", "robot errcode:4"},
        {folder + "out/passwd", "robot errcode:4"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = root.readFile(kDeviceConfig);
        lua_getglobal(L, "SetOpenFileName");
        // The name is pushed with its length instead of being written into a chunk, so the line
        // break in one of the cases needs no escaping.
        lua_pushlstring(L, k.name.data(), k.name.size());
        const bool ok = lua_pcall(L, 1, 1, 0) == LUA_OK;
        const std::string message = ok ? "" : lua_tostring(L, -1);
        lua_settop(L, 0);
        EXPECT_TRUE(endsWith(message, k.error)) << message;
        const std::string after = root.readFile(kDeviceConfig);
        if (*k.error != '\0') {
            // A refused name must leave the file byte for byte as it was; the name with a line
            // break would otherwise add a setting of its own.
            EXPECT_EQ(before, after);
        } else {
            // A line of the configuration file holds at most 101 characters.
            const std::string line = "TM_LAST_PROG_NAME = " + k.name + "\n";
            // "TM_LAST_PROG_NAME = " has 20 characters. The name of sub/weld.lua has 42, so its
            // line has 63 with the line break and must be found. The name of 255 gives 276 and
            // must not be found, although it is still accepted and held in memory.
            EXPECT_EQ(line.size() <= 101, after.find(line) != std::string::npos);
            EXPECT_EQ(k.name, GetFileInfo()->filename);
        }
    }
}

TEST_F(LuaAppTest, PointsGoToTheDatabaseAsGiven)
{
    const char db[] = "/usr/local/etc/controller/kx_controller_data.db";
    std::filesystem::remove(root.path(db));
    // No folder for the database yet: it cannot be opened.
    std::filesystem::remove_all(root.path("/usr/local/etc/controller/lua"));
    const std::string folder = root.path("/usr/local/etc/controller");
    // The whole folder is removed next, and the device configuration lies in it, so its text is
    // kept and written back afterwards.
    const std::string saved = root.readFile(kDeviceConfig);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(endsWith(run("SetPointToDatabase('p1', {1, 2, 3, 4, 5, 6})"), "splite3 open failed"));
    root.writeFile(kDeviceConfig, saved);

    // The quote inside the name would end an SQL literal early if it were pasted into the
    // statement as it stands.
    ASSERT_EQ("", run("r = SetPointToDatabase(\"p'1\", {1, 2, 3, 4, 5, 6})"));
    // The same name a second time adds a row and does not replace the first, which is why two rows
    // are expected below.
    ASSERT_EQ("", run("SetPointToDatabase(\"p'1\", {-1.5, 0, 0, 0, 0, 90})"));
    EXPECT_EQ(1, global("r"));
    const std::string command =
        "sqlite3 '" + root.path(db) + "' \"SELECT name, x, rz FROM point_variables ORDER BY rowid\"";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, p);
    char out[256] = "";
    // One byte of the buffer is left unread, so the text stays terminated by the zeros it started
    // with.
    const size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    EXPECT_EQ("p'1|1.0|6.0\np'1|-1.5|90.0\n", std::string(out, n));
    // The third entry is missing, and the strict read reports it as nil instead of taking it as 0.
    EXPECT_TRUE(endsWith(run("SetPointToDatabase('p', {1, 2})"), "number expected, got nil)"));
}

// The tool-end board on the simulated bus, with the default configuration.
class LuaAppBoardTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        // The gripper state and the Lua error record are kept outside the fixture, so both are
        // reset before the Lua state is created.
        kxHalGripperStateReset();
        ecrtSimToolAttach();
        LuaCAPIErrorClear();
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        // The Lua state was created last and is closed first, while the bus it works on still
        // exists.
        LuaClose(L);
        BusTest::TearDown();
    }
    // bits(t): t filled up with zeros to the 32 entries of a command mask.
    std::string run(const std::string &chunk)
    {
        // The helper is put in front of each chunk because a local function is known only in the
        // chunk that declares it.
        return runChunk(L, "local function bits(t) for i = #t + 1, 32 do t[i] = 0 end return t end " + chunk);
    }
    std::string config() { return root.readFile(kDeviceConfig); }
    // Gives the text from the key up to the end of its line, without the line break, or "" when
    // the key is not in the file.
    std::string line(const std::string &key)
    {
        const std::string text = config();
        const size_t at = text.find(key + " = ");
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    double global(const char *name)
    {
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    lua_State *L = nullptr;
};

TEST_F(LuaAppBoardTest, GripperConfigurationThroughTheMailbox)
{
    ASSERT_EQ("", run("r = SetGripperConfig(3, 1, 0, 0)"));
    ASSERT_EQ("", run("id, c, d, s = GetGripperConfig()"));
    // The first value comes back one lower than it was set, 3 as 2, both in the hexadecimal text
    // and in the number returned to Lua.
    EXPECT_EQ("02 01 00 00 ", resultText());
    EXPECT_EQ(2, global("c"));
    EXPECT_EQ(1, global("d"));
    EXPECT_TRUE(endsWith(run("SetGripperConfig(3, 1, 0)"), "robot errcode:3"));

    // The board aborts the transfers.
    ecrtSimFailSdo(kToolBoard, 0x2004, -1, 1);
    EXPECT_TRUE(endsWith(run("GetGripperConfig()"), "robot errcode:0"));
    EXPECT_TRUE(endsWith(run("SetGripperConfig(3, 1, 0, 0)"), "robot errcode:0"));
    ecrtSimFailSdo(kToolBoard, 0x2004, -1, 0);
}

TEST_F(LuaAppBoardTest, DeviceTypesAndGripperCommandMasks)
{
    const struct {
        const char *name;
        const char *chunk;
        const char *error;
        const char *text;  // result text afterwards, or null
        uint16_t refusedObject;  // the board aborts its transfers, or 0
    } cases[] = {
        {"device types saved", "SetAxleLuaEnableDeviceType({1, 1, 0}) GetAxleLuaEnableDeviceType()", "", "1,1,0", 0},
        {"enable above 1", "SetAxleLuaEnableDeviceType({0, 2, 0})", "robot errcode:4", nullptr, 0},
        {"type count", "GetAxleLuaEnableDeviceType(1)", "robot errcode:3", nullptr, 0},
        {"mask from a table", "SetAxleLuaGripperFunc(3, bits({1, 0, 1})) GetAxleLuaGripperFunc(3)", "",
         "1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", 0},
        {"gripper 9", "SetAxleLuaGripperFunc(9, bits({1}))", "robot errcode:4", nullptr, 0},
        {"strict table", "SetAxleLuaGripperFunc(1, {'x'})", "number expected, got string)", nullptr, 0},
        {"24 positions", "SetAxleLuaGripperFunc(1, bits({1})) t = GetAxleLuaEnableDevice()", "",
         "{1,0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0}", 0},
        {"board refuses", "SetAxleLuaEnable(1)", "robot errcode:14", nullptr, 0x2007},
        {"board status refused", "GetAxleLuaEnableStatus()", "robot errcode:14", nullptr, 0x2007},
    };
    // The rows share one board and one configuration file, so what a row saves is still there for
    // the following ones. Changing their order can change the expected texts.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = config();
        if (k.refusedObject) ecrtSimFailSdo(kToolBoard, k.refusedObject, -1, 1);
        const std::string error = run(k.chunk);
        // The failure is lifted before anything is checked, so a failed check cannot leave it on
        // for the next row.
        if (k.refusedObject) ecrtSimFailSdo(kToolBoard, k.refusedObject, -1, 0);
        EXPECT_TRUE(endsWith(error, k.error)) << error;
        if (k.text != nullptr) {
            EXPECT_EQ(k.text, resultText());
        }
        if (*k.error != '\0') {
            // A refused call must not save anything, whether the arguments or the board caused the
            // refusal.
            EXPECT_EQ(before, config());
        }
    }
    // These lines were saved by the first and fourth rows and have outlasted the refused ones
    // between and after them. The device type is stored with six decimals, the mask as a whole
    // number.
    EXPECT_EQ("AXLE_LUA_FORCE_ENABLE = 1.000000", line("AXLE_LUA_FORCE_ENABLE"));
    EXPECT_EQ("AXLE_LUA_GRIPPER3_FUNC = 5", line("AXLE_LUA_GRIPPER3_FUNC"));
    // Entries 1, 0, 1 stand for 1 + 4 = 5, and the flags in memory must agree with the number in
    // the file.
    EXPECT_EQ(5u, (unsigned)(GripperCommandFlag[2][0] + 2 * GripperCommandFlag[2][1] + 4 * GripperCommandFlag[2][2]));
    lua_getglobal(L, "t");
    // Lua receives the list without the braces that the result text puts around it.
    EXPECT_STREQ("1,0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0", lua_tostring(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaAppBoardTest, AllMasksAndTheirRestart)
{
    ASSERT_EQ("", run("SetAxleLuaGripperFunc(2, bits({1}))"));
    ASSERT_EQ("", run("t = GetAllAxleLuaGripperFunc()"));
    lua_getglobal(L, "t");
    int ones = 0;
    // Eight grippers with 32 flags each make 256 entries in one flat table. The first flag of
    // gripper 2 follows the 32 of gripper 1 and so has key 33.
    for (int key = 1; key <= 256; ++key) {
        lua_rawgeti(L, -1, key);
        if (lua_tonumber(L, -1) != 0) {
            ++ones;
            EXPECT_EQ(33, key);
        }
        // Each lua_rawgeti pushes a value; without this pop the stack would grow by 256 entries
        // and index -1 would no longer be the table.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(1, ones);
    const std::string text = resultText();
    // The 32 digits of gripper 1 and the 31 commas between them take 63 characters, so position 63
    // is where gripper 2 begins. Its first entry stands after a comma and four spaces.
    EXPECT_EQ(std::string(",    1,0"), text.substr(63, 8));

    // Every bit survives a restart; a zero mask (and an old six-decimal text)
    // sets the flags from the file alone.
    std::string all = "{";
    for (int i = 0; i < 32; ++i) all += i ? ",1" : "1";
    ASSERT_EQ("", run("SetAxleLuaGripperFunc(8, " + all + "})"));
    std::string file = config();
    // The old text is 26 characters long. The new value 6 is binary 110, so only bits 1 and 2 of
    // gripper 2 may be set after the restart.
    file.replace(file.find("AXLE_LUA_GRIPPER2_FUNC = 1"), 26, "AXLE_LUA_GRIPPER2_FUNC = 6.000000");
    root.writeFile(kDeviceConfig, file);
    // Filling the flags with ones first means that a zero found later must have been written by
    // AxleLuaModuleInit.
    memset(GripperCommandFlag, 1, sizeof GripperCommandFlag);
    ASSERT_EQ(0, AxleLuaModuleInit());
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(1, GripperCommandFlag[7][bit]);
        EXPECT_EQ(0, GripperCommandFlag[0][bit]);
        EXPECT_EQ(bit == 1 || bit == 2 ? 1 : 0, GripperCommandFlag[1][bit]);
    }
    // All 32 bits together are 4294967295, the largest unsigned 32-bit value; a signed or float
    // step on the way would not keep it.
    EXPECT_EQ(4294967295u, luaAppGripperFuncMask(8));
}

TEST_F(LuaAppBoardTest, CommunicationParametersOfTheBoard)
{
    // 115200 does not fit in 16 bits, so the chunk passes the remainder 115200 - 65536 = 49664,
    // and that is the number read back.
    ASSERT_EQ("", run("SetAxleCommunicationParam(115200 % 65536, 8, 1, 0, 100, 3, 10)"));
    EXPECT_TRUE(endsWith(run("SetAxleCommunicationParam(1, 2, 3)"), "robot errcode:3"));
    ASSERT_EQ("", run("GetAxleCommunicationParam()"));
    EXPECT_EQ("49664,8,1,0,100,3,10", resultText());
    ecrtSimFailSdo(kToolBoard, 0x2005, -1, 1);
    EXPECT_TRUE(endsWith(run("SetAxleCommunicationParam(1, 2, 3, 4, 5, 6, 7)"), "robot errcode:14"));
    ecrtSimFailSdo(kToolBoard, 0x2005, -1, 0);
}

}  // namespace
