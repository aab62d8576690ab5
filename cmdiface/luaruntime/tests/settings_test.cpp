// The setting built-ins: argument counts, refusals and their codes, pushed
// results and result texts, over the motion library with recording fakes of
// the callees whose calls matter.

#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "callee_fakes.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/luaruntime/kxcmdluaframes.h"
#include "cmdiface/luaruntime/kxcmdluasettings.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalThread.h"
#include "luaruntime_fixture.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"

// The four-point teaching case fills these poses and picks one for each taught point through the
// "flangePose" stub, which holds the index 0 to 3. They take effect only while g_fakeFlangesOn is
// set.
extern TRSF g_fakeFlanges[4];
extern bool g_fakeFlangesOn;

namespace {

// Every case runs Lua chunks against control blocks and stores that belong to the process and
// outlive a Lua state. The fixture therefore puts the stores back to known values before each
// case, and a case that changes further fields of mcb or mpb has to restore them if later cases
// depend on them.
class LuaSettingsTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        kintest::setArmAtRest();
        fakes::reset();
        RegVarInit();
        // The first GetCustSpeedManualToAuto row of the table expects "0,0.000000", which holds
        // only if no earlier case left a pair behind.
        jciCustSpeedMTAUpdate(0, 0);
        // One zero for each of the twenty system variables; SysVarsValueInit takes the whole set
        // from a bare pointer, so the array must not get shorter.
        const float zeros[20] = {0};
        SysVarsValueInit(zeros);
    }
    // A failed ASSERT leaves a case before its last lines, so the fakes, the flange switch and the
    // rename hook are put back here and not in the cases that set them. The base tear-down comes
    // last.
    void TearDown() override
    {
        fakes::reset();
        g_fakeFlangesOn = false;
        luaSetSysVarRename(nullptr);
        LuaRuntimeTest::TearDown();
    }

    // Flag 2 marks a record that carries a text. With any other flag the placeholder is returned,
    // so a message left in the buffer cannot pass for the result of the latest call.
    std::string text() { return resultRecord().flag == 2 ? resultRecord().msgcontent : "<no text>"; }

    // Runs the chunk; "" for success or the code of "robot errcode:<code>".
    std::string outcome(const std::string &chunk)
    {
        LuaCAPIErrorClear();
        const std::string error = run(chunk);
        // The last marker counts, since Lua may put the chunk name and position in front of the
        // message. The marker is 14 characters long, so "...robot errcode:34" gives "34". An error
        // without the marker, such as a syntax error, comes back whole and shows up in the failed
        // comparison.
        const size_t at = error.rfind("robot errcode:");
        if (error.empty()) return "";
        return at == std::string::npos ? error : error.substr(at + 14);
    }
};

// In the last two fields nullptr and "" differ: nullptr skips the check, while "" demands an empty
// r or an empty text. GetCustSpeedManualToAuto uses "" because it pushes nothing and answers by
// text alone.
struct Row {
    const char *chunk;
    const char *code;     // "" for success
    const char *results;  // the numbers left in r, comma-joined, or nullptr
    const char *text;     // the result text, or nullptr
};

// Whole numbers print without decimals under %g, so {0, 1} becomes "0,1" and an empty list becomes
// "". The result has at most six significant digits, which keeps each piece well inside the 32
// bytes.
std::string joined(const std::vector<double> &v)
{
    std::string s;
    char b[32];
    for (size_t i = 0; i < v.size(); i++) {
        snprintf(b, sizeof b, i == 0 ? "%g" : ",%g", v[i]);
        s += b;
    }
    return s;
}

// One table covers calls that need no set-up of their own. The rows share the state of the process
// and run from top to bottom, so a row may rest on an earlier one: the second
// GetCustSpeedManualToAuto reads the 1 and 50 that the refused write before it kept in memory.
TEST_F(LuaSettingsTest, CountsRefusalsResultsAndTexts)
{
    // The rows keep only the pointer from c_str(), so this string must live, unchanged, as long as
    // the table does.
    const std::string zeros6 = "0,0,0,0,0,0";
    // Code 3 stands in the rows with a wrong number of arguments and code 4 in most rows with a
    // value out of range; other codes belong to single settings, such as 34 for a work-piece
    // number. A new row that changes stored state can alter what the rows below it read.
    const Row rows[] = {
        // mounting, friction, drag, stop settings
        {"r = {SetRobotInstallAngle(90, 0)}", "", "1", nullptr},
        {"r = {SetRobotInstallAngle(400, 0)}", "4", nullptr, nullptr},
        {"r = {SetRobotInstallAngle(90)}", "3", nullptr, nullptr},
        {"g = {1, 1, 1, 1, 1, 1} r = {SetJointFrictionGain(g, g, g, {1, 1, 1, 1, 1, 1.6})}", "4", nullptr, nullptr},
        {"r = {DragTeachSwitch(2)}", "", "0", nullptr},
        {"r = {SetPosCmdDoneTime(5)}", "", "1", nullptr},
        {"r = {SetFrictionValue_wall(1, 2, 3, 4, 5)}", "3", nullptr, nullptr},
        {"r = {SetFrictionValue_level()}", "", "1", nullptr},
        {"r = {RTDEFrameUnload()}", "17", nullptr, nullptr},
        {"r = {SetPLCCustVar('Real', 21, 1)}", "4", nullptr, nullptr},
        {"r = {SetPLCCustVar('Real', 0, 1)}", "4", nullptr, nullptr},
        {"r = {GetPLCCustVar('Float', 1)}", "89", nullptr, nullptr},
        {"r = {GetPLCCustVar('Real', 21)}", "4", nullptr, nullptr},
        {"r = {GetPLCCustVar('Real')}", "3", nullptr, nullptr},
        // calibration
        {"r = {GetDHCompensation(1)}", "3", nullptr, nullptr},
        {"r = {SetDHCompenMode(2)}", "4", nullptr, nullptr},
        {"r = {SetDHCompenMode(1)}", "", "1", nullptr},
        {"t = {0, 0, 0, 0, 0, 0} r = {AllParamCalibration(1, 1, t, t)}", "14", nullptr, nullptr},
        // safety, mode, limits, speeds
        {"r = {Mode(2)}", "4", nullptr, nullptr},
        {"r = {SetLimitPositive(170, 86, 160, 85, 360, 360)}", "4", nullptr, nullptr},
        {"r = {SetOaccScale(150)}", "30", nullptr, nullptr},
        {"r = {SetMaxCartVelAcc(2500, 100)}", "4", nullptr, nullptr},
        {"r = {SetCollisionDetectionMethod(1)}", "3", nullptr, nullptr},
        {"r = {SetRobotTestTrigger(1)}", "", "1", nullptr},
        {"r = {GetCustSpeedManualToAuto()}", "", "", "0,0.000000"},
        // no robot.config under the test root: the values stay in memory
        {"r = {SetCustSpeedManualToAuto(1, 50)}", "14", nullptr, nullptr},
        {"r = {GetCustSpeedManualToAuto()}", "", "", "1,50.000000"},
        // program control and variables
        {"r = {RegisterVar('table', 'x')}", "89", nullptr, nullptr},
        {"r = {RegisterVar('number')}", "4", nullptr, nullptr},
        {"r = {RegisterVar()}", "3", nullptr, nullptr},
        {"r = {SetSysVarValue(0, 1)}", "4", nullptr, nullptr},
        {"r = {SetSysVarValue(21, 1)}", "4", nullptr, nullptr},
        {"r = {SetSysVarValue(3, 0/0)}", "4", nullptr, nullptr},
        {"r = {SetSysVarValue(3, math.huge)}", "4", nullptr, nullptr},
        {"r = {GetSysVarValue(21)}", "4", nullptr, nullptr},
        {"r = {SetAxleLEDColour(8)}", "4", nullptr, nullptr},
        {"r = {SetAccFeedForwardRatio(1, 1, 1, 3.5, 1, 1)}", "4", nullptr, nullptr},
        {"r = {Pause()}", "3", nullptr, nullptr},
        {"r = {Pause(3)}", "", "1", nullptr},
        // payloads and tool frames
        {"r = {SetToolCoord(1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0)}", "4", nullptr, nullptr},
        {"r = {SetToolCoord(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)}", "4", nullptr, nullptr},
        {"r = {SetToolCoord(256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)}", "4", nullptr, nullptr},
        {"r = {SetToolCoord(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20)}", "4", nullptr, nullptr},
        {"r = {SetToolCoord(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19)}", "", "1", nullptr},
        {"r = {SetToolList(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0)}", "4", nullptr, nullptr},
        {"r = {SetToolPoint(7)}", "4", nullptr, nullptr},
        {"r = {SetTcp4RefPoint()}", "3", nullptr, nullptr},
        {"r = {RCMEnable(1)}", "109", nullptr, nullptr},
        {"r = {ComputeToolCoordWithPoints(2, {}, {}, {}, {}, {}, {})}", "", zeros6.c_str(),
         "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000"},
        // work-piece frames, laser, focus, touch points
        {"r = {SetWObjList(25, 0, 0, 0, 0, 0, 0, 0)}", "34", nullptr, nullptr},
        {"r = {SetWObjCoord(25, 0, 0, 0, 0, 0, 0, 0)}", "34", nullptr, nullptr},
        {"r = {SetWObjCoord(-1, 0, 0, 0, 0, 0, 0, 0)}", "34", nullptr, nullptr},
        {"r = {SetWObjCoord(19, 0, 0, 0, 0, 0, 0, 0)}", "", "1", nullptr},
        {"r = {SetWObjCoord(1, 0, 0, 0, 0, 0, 0, 25)}", "4", nullptr, nullptr},
        {"r = {SetWObjList(1, 0, 0, 0, 0, 0, 0, -1)}", "4", nullptr, nullptr},
        {"r = {ComputeWObjCoord(2, 0)}", "4", nullptr, nullptr},
        {"r = {ComputeFocusCalib(9)}", "4", nullptr, nullptr},
        {"r = {ComputeFocusCalib(2)}", "4", nullptr, nullptr},
        {"r = {FocusEnd(1)}", "3", nullptr, nullptr},
        {"r = {SetLaserPoint(1)}", "17", nullptr, nullptr},
        {"r = {SetLaserOffsetPoint(1, 1, 0, 0, 0, 0, 0, 0, 0)}", "17", nullptr, nullptr},
        {"r = {GetSearchPoint('missing')}", "", zeros6.c_str(), nullptr},
        // conversions
        {"r = {TCFToJoint(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)}", "3", nullptr, nullptr},
        {"r = {VelActualToVelScale(50)}", "3", nullptr, nullptr},
        // A point percent out of range is not refused: the scale reads 0.
        {"r = {VelActualToVelScale(0, 100)}", "", "1", "0.000000"},
        {"r = {VelActualToVelScale(100, 1e9)}", "40", nullptr, nullptr},
        {"r = {VelActualToVelScale(100, 0/0)}", "40", nullptr, nullptr},
        // IO configuration, state query, checks
        {"r = {SetCTLStateQueryParam(21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20)}",
         "4", nullptr, nullptr},
        {"r = {SetCFGValid(2)}", "4", nullptr, nullptr},
        {"r = {SetDragLockParam(11, 1, 1, 1, 1, 1)}", "4", nullptr, nullptr},
        {"r = {CheckCFG(6)}", "4", nullptr, nullptr},
        {"r = {SetEncoderType(7)}", "", "1", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.chunk);
        uint8_t latched = 0;
        jmcResetAllError(&latched);  // a refused setting may set an error word
        // A refused call raises an error before r is assigned. Without this reset r would still
        // hold the table of an earlier row, and the results check could pass on old numbers.
        lua_pushnil(L);
        lua_setglobal(L, "r");
        EXPECT_EQ(row.code, outcome(row.chunk));
        if (row.results != nullptr) {
            EXPECT_EQ(row.results, joined(results()));
        }
        if (row.text != nullptr) {
            EXPECT_EQ(row.text, text());
        }
    }
    // The table's SetLimitPositive row has 86 for joint 2 and is refused before anything reaches
    // the motion library, so no part of a refused set of limits is applied.
    EXPECT_FALSE(fakes::calledName("jmcSetJointLimitMax"));
    uint8_t pauseAction = 0;
    GetPauseParam(&pauseAction);
    // Pause(3) is the last Pause row, so its argument must still be stored after all the rows that
    // follow it.
    EXPECT_EQ(3, pauseAction);
}

TEST_F(LuaSettingsTest, MountingAnglesSetTheMountingPosition)
{
    // Starting from 0 makes the 1 below the work of SetRobotInstallAngle(90, 0). The refused 400
    // must then leave that 1 in place, and the getter must still report 90 and 0.
    mcb.robotInstallPos = 0;
    EXPECT_EQ("", outcome("SetRobotInstallAngle(90, 0)"));
    EXPECT_EQ(1, mcb.robotInstallPos);
    EXPECT_EQ("4", outcome("SetRobotInstallAngle(400, 0)"));
    EXPECT_EQ(1, mcb.robotInstallPos);
    EXPECT_EQ("", outcome("GetRobotInstallAngle()"));
    EXPECT_EQ("90.000000,0.000000", text());
}

// A refused tool or work-piece number changes nothing, and the answer tells
// of the error word the refusal leaves for the next move to find.
TEST_F(LuaSettingsTest, RefusedFrameNumbersKeepTheCurrentFrameAndAnswerTheirError)
{
    struct {
        const char *good, *bad, *code;
        uint32_t paraError;
        // A pointer into the live parameter block, not a copy: the loop reads it before and after
        // the refused call and so sees any change the call makes.
        int *current;
    } cases[] = {
        {"SetToolCoord(3, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0)", "SetToolCoord(-1, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0)", "4",
         kxCtlToolNumError, &mpb.toolNum},
        {"SetWObjCoord(4, 10, 0, 0, 0, 0, 0, 0)", "SetWObjCoord(-1, 20, 0, 0, 0, 0, 0, 0)", "34",
         kxCtlWorkPieceNumError, &mpb.workPieceNum},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bad);
        uint8_t latched = 0;
        // The error word is cleared first, so the paraError compared at the end of the round can
        // only come from the refused call of this round.
        jmcResetAllError(&latched);
        // The accepted call selects a frame first, 3 or 4. If it failed, comparing the number
        // before and after the refusal would prove little, so the case ends here.
        ASSERT_EQ("", outcome(c.good));
        const int before = *c.current;
        EXPECT_EQ(c.code, outcome(c.bad));
        EXPECT_EQ(before, *c.current);
        EXPECT_EQ(c.paraError, mcb.paraError);
    }
    // The last refusal leaves its error word in mcb, which outlives the case; a later case that
    // commands a move would find it.
    uint8_t latched = 0;
    jmcResetAllError(&latched);
}

// SetSpeed over the whole range of a Lua number: a finite percent is clamped
// to 0..100 and cut to a whole percent; a non-finite one is refused with 4
// and leaves the override as it was. Fixed seeds; a failure prints the call
// that replays it.
TEST_F(LuaSettingsTest, SpeedOverrideClampsEveryFinitePercentAndRefusesTheRest)
{
    // The mode and the override as they were for the cases after this one.
    struct Restore {
        unsigned int mode = mcb.mode;
        float scale = mcb.speedScaleAuto, last = mcb.speedScaleAutoLast;
        // Runs on every way out of the case, since the values were copied when the object was
        // built and the destructor writes them back.
        ~Restore()
        {
            mcb.mode = mode;
            mcb.speedScaleAuto = scale;
            mcb.speedScaleAutoLast = last;
        }
    } restore;
    // In mode 0 SetSpeed changes speedScaleAuto, the field that all the checks below read.
    mcb.mode = 0;
    // Written to the scale before a call as a marker. A refused call must leave exactly this
    // value, and an accepted one must replace it, as 40 does with 0.4.
    const float kUntouched = 0.37f;
    // Pushes the number straight onto the Lua stack instead of writing it into a chunk, so that
    // NaN, the infinities and every bit of a double reach SetSpeed unchanged.
    auto speed = [this](double percent) {
        lua_settop(L, 0);
        lua_getglobal(L, "SetSpeed");
        lua_pushnumber(L, percent);
        std::string code;
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            // The text is copied into a std::string before lua_settop empties the stack, because
            // Lua may free the message once nothing on its side refers to it.
            const std::string error = lua_tostring(L, -1);
            const size_t at = error.rfind("robot errcode:");
            code = at == std::string::npos ? error : error.substr(at + 14);
        }
        lua_settop(L, 0);
        return code;
    };
    // Takes a whole chunk where speed() takes a number, so SetSpeed can be given a Lua string. A
    // chunk that fails to load and one that fails to run both leave their message on top of the
    // stack, so one branch reads either.
    auto RunCode = [this](const std::string &chunk) {
        lua_settop(L, 0);
        std::string code;
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            const std::string error = lua_tostring(L, -1);
            const size_t at = error.rfind("robot errcode:");
            code = at == std::string::npos ? error : error.substr(at + 14);
        }
        lua_settop(L, 0);
        return code;
    };
    auto check = [&](double percent, const std::string &where) {
        // The marker is written anew for each percent, so no check depends on the one before and a
        // single printed call can be replayed alone.
        mcb.speedScaleAuto = kUntouched;
        const std::string code = speed(percent);
        char replay[96];
        // Seventeen significant digits are enough to read back the same double, so the printed
        // call repeats the failing value exactly.
        snprintf(replay, sizeof replay, "replay: SetSpeed(%.17g)%s", percent, where.c_str());
        if (!std::isfinite(percent)) {
            EXPECT_EQ("4", code) << replay;
            EXPECT_EQ(kUntouched, mcb.speedScaleAuto) << replay;
            return;
        }
        // The order is clamp first, then cut: 50.9 gives 50 and a scale of 0.5, 150 gives 100 and
        // 1.0, and -0.5 gives 0. The comparison is made in float because the scale is stored as
        // one.
        const double whole = std::trunc(std::min(std::max(percent, 0.0), 100.0));
        EXPECT_EQ("", code) << replay;
        EXPECT_FLOAT_EQ((float)(whole / 100.0), mcb.speedScaleAuto) << replay;
    };

    // A text that reads as no number is refused as well; one that reads as
    // a number is that number.
    for (const char *text : {"fast", "", "50%", "nan", "inf"}) {
        mcb.speedScaleAuto = kUntouched;
        EXPECT_EQ("4", RunCode(std::string("SetSpeed('") + text + "')")) << "replay: SetSpeed('" << text << "')";
        EXPECT_EQ(kUntouched, mcb.speedScaleAuto) << text;
    }
    mcb.speedScaleAuto = kUntouched;
    EXPECT_EQ("", RunCode("SetSpeed('40')"));
    EXPECT_FLOAT_EQ(0.4f, mcb.speedScaleAuto);
    // A change the running motion cannot take (a servo stream) is an error.
    {
        const int state = mpb.state, interMode = mpb.interMode;
        const uint8_t flag = mcb.speedAutoChangeFlag;
        // Together with the SERVOJOINT mode this makes the planner look busy with a servo stream.
        // SetSpeed(70) must then fail with 14 and leave the 0.4 set just above.
        mpb.state = TGEN_SERVICE;
        mpb.interMode = SERVOJOINT;
        EXPECT_EQ("14", RunCode("SetSpeed(70)"));
        EXPECT_FLOAT_EQ(0.4f, mcb.speedScaleAuto);
        // The planner state has to go back before the examples run, since all their finite
        // percents are expected to be accepted.
        mpb.state = state, mpb.interMode = interMode;
        mcb.speedAutoChangeFlag = flag;
    }

    // The large values catch a conversion to a narrow integer before the clamp: 65556 is 65536 +
    // 20, so a 16-bit cut would give 20 percent where 100 is right. The value 4.9e-324 is the
    // smallest positive double and must read as 0, as 0.99 does.
    const double examples[] = {-10,  0,    -0.5, 0.99, 50.9, 100, 100.5, 150, 65556, 65536,
                               4294967396.0, -4294967296.0, 1e308, -1e308, 4.9e-324,
                               NAN,  INFINITY, -INFINITY};
    for (double percent : examples) check(percent, "");

    // Draws from three mixtures: any bit pattern of a double (the whole
    // range, non-finite ones among them), percents near the bounds, and
    // whole numbers around the 16- and 32-bit wraps.
    for (uint32_t seed : {1u, 2u, 3u}) {
        // The C++ standard fixes the output of this engine for a seed but not the results of the
        // distributions, which may differ between libraries. The percent in the replay text is
        // therefore the sure way to repeat a failure; seed and draw only locate it.
        std::mt19937_64 rng(seed);
        for (int draw = 0; draw < 400; draw++) {
            double percent = 0;
            // Drawn in every round, even when the branch taken does not use it. Moving it into
            // case 0 would shift the sequence, and a seed and draw noted earlier would then name
            // another value.
            const uint64_t bits = rng();
            switch (draw % 3) {
                // Copying the bytes is the defined way to read the 64 bits as a double; a pointer
                // cast would break the aliasing rules.
                case 0: memcpy(&percent, &bits, sizeof percent); break;
                case 1: percent = std::uniform_real_distribution<double>(-150.0, 250.0)(rng); break;
                default:
                    percent = (double)std::uniform_int_distribution<int64_t>(-(1ll << 33), 1ll << 33)(rng);
                    // This branch sees draws 2, 5, 8, 11 and so on, and the odd ones among them
                    // are folded to within 140000 of zero. That range crosses the 16-bit wraps at
                    // 65536 and 131072, which draws from the full span of 2^33 would seldom come
                    // near.
                    if (draw % 2) percent = std::fmod(percent, 140000.0);
                    break;
            }
            check(percent, " (seed " + std::to_string(seed) + ", draw " + std::to_string(draw) + ")");
        }
    }
}

// A maximum speed or acceleration of 0 is refused wherever it stands: the
// planners divide by it. The values set before stay.
TEST_F(LuaSettingsTest, ZeroMaximumSpeedsAndAccelerationsAreRefusedAndTheOldValuesKept)
{
    // The accepted settings below overwrite these defaults in the shared control blocks. The
    // destructor puts them back even when an ASSERT ends the case early.
    struct Restore {
        float vel = mpb.defaultTransVel, acc = mpb.defaultTransAccel;
        JNTS jointAcc = mpb.defaultJointAccel;
        double ratio = mcb.maxAccRatio;
        ~Restore()
        {
            mpb.defaultTransVel = vel;
            mpb.defaultTransAccel = acc;
            mpb.defaultJointAccel = jointAcc;
            mcb.maxAccRatio = ratio;
        }
    } restore;
    struct Case {
        const char *set;    // accepted first
        const char *zero;   // refused with 4
        const char *get;    // the values kept, as the getter prints them
        // With nullptr only the texts before and after the refusal are compared. The joint getter
        // uses this, as its text is not spelled out here.
        const char *kept;
    };
    // Zero stands in the first place, in the second and in both, since a check of one argument
    // would miss the other. Negative zero has a row of its own: it equals 0 but is not less than
    // 0.
    const Case cases[] = {
        {"SetMaxCartVelAcc(800, 1600)", "SetMaxCartVelAcc(0, 1600)", "GetMaxCartVelAcc()", "800.000000,1600.000000"},
        {"SetMaxCartVelAcc(800, 1600)", "SetMaxCartVelAcc(800, 0)", "GetMaxCartVelAcc()", "800.000000,1600.000000"},
        {"SetMaxCartVelAcc(800, 1600)", "SetMaxCartVelAcc(0, 0)", "GetMaxCartVelAcc()", "800.000000,1600.000000"},
        {"SetMaxCartVelAcc(800, 1600)", "SetMaxCartVelAcc(-0.0, 1600)", "GetMaxCartVelAcc()",
         "800.000000,1600.000000"},
        {"SetRobotJointMaxAccValue(720)", "SetRobotJointMaxAccValue(0)", "GetJointMaxVelAcc()", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zero);
        ASSERT_EQ("", outcome(std::string("r = {") + c.set + "}"));
        ASSERT_EQ("", outcome(std::string("r = {") + c.get + "}"));
        const std::string before = text();
        if (c.kept != nullptr) {
            EXPECT_EQ(c.kept, before);
        }
        // The zero comes after an accepted setting, so a call that stored one argument before
        // refusing the other would show in the getter's text.
        EXPECT_EQ("4", outcome(std::string("r = {") + c.zero + "}"));
        ASSERT_EQ("", outcome(std::string("r = {") + c.get + "}"));
        EXPECT_EQ(before, text());
    }
}

// Stop(1) returns at once during a motion; Stop() waits for the idle planner.
TEST_F(LuaSettingsTest, StopWaitsUnlessAskedNotTo)
{
    for (const char *chunk : {"Stop(1)", "Stop()"}) {
        SCOPED_TRACE(chunk);
        // Marks the planner as busy. The hook below turns it idle at cycle 40, and that is the
        // only thing here that lets a waiting Stop() come back.
        mpb.state = TGEN_SERVICE;
        // The hook gets the cycle number, so the count must start again for each chunk; otherwise
        // the second pass could begin beyond 40 and never turn idle.
        cycles() = 0;
        onCycle() = [](long n) {
            if (n == 40) mpb.state = TGEN_IDLE;
        };
        EXPECT_EQ("", outcome(chunk));
        const bool waits = strcmp(chunk, "Stop()") == 0;
        // Both sides are truth values: Stop() must have stepped at least 40 cycles, and Stop(1)
        // must have returned before that many.
        EXPECT_EQ(waits, stepped() >= 40) << stepped();
        uint8_t cmd = 0;
        jciGetLuaFileInterpreterCmd(&cmd);
        EXPECT_EQ(1, cmd);
        // Both forms must leave command 1, so it is cleared between the passes; otherwise the
        // second pass could read the 1 of the first.
        jciSetLuaFileInterpreterCmd(0);
    }
    // The hook is shared state too: left in place, it would force the planner idle at cycle 40 of
    // a later case.
    onCycle() = nullptr;
}

TEST_F(LuaSettingsTest, DataExchangeFrameLoadState)
{
    EXPECT_EQ("", outcome("RTDEFrameLoad()"));
    uint8_t request = 0;
    jciGetRTDEFrameProcFlag(&request);
    // The request flag tells the two calls apart: 1 asks for the load and 2, further down, for the
    // unload. A repeated load is refused with 16 and a repeated unload with 17.
    EXPECT_EQ(1, request);
    EXPECT_EQ("16", outcome("RTDEFrameLoad()"));
    // The loaded state belongs to the process, not to the state that set it.
    LuaClose(L);
    // L is replaced by the new state because everything after this, outcome() included, runs on L.
    L = InitLuaEnv(nullptr);
    EXPECT_EQ("", outcome("RTDEFrameUnload()"));
    jciGetRTDEFrameProcFlag(&request);
    EXPECT_EQ(2, request);
    // The case ends with the frame unloaded. The table's RTDEFrameUnload row expects 17 and would
    // fail if a loaded state were left in the process.
    EXPECT_EQ("17", outcome("RTDEFrameUnload()"));
}

TEST_F(LuaSettingsTest, PlcCustomVariableReachesTheSetSentToThePlc)
{
    memset(&plc_cust_var_set, 0, sizeof plc_cust_var_set);
    // Variable numbers start at 1 and the arrays at 0, so number 3 lands in r32[2]. The type name
    // is taken in any of these letter cases, a bit turns 7 into true, and INT cuts -3.9 towards
    // zero to -3.
    EXPECT_EQ("", outcome("SetPLCCustVar('Real', 3, 1.5) SetPLCCustVar('bit', 2, 7) SetPLCCustVar('INT', 1, -3.9)"));
    EXPECT_FLOAT_EQ(1.5f, plc_cust_var_set.r32[2]);
    EXPECT_TRUE(plc_cust_var_set.b8[1]);
    EXPECT_EQ(-3, plc_cust_var_set.i16[0]);
    EXPECT_EQ(0.0f, plc_cust_var_set.r32[0]);
}

// Joint bounds of the soft limits by robot type: 2 and 4 wider on type 3,
// 6 one-signed on type 702; the bounds themselves pass.
TEST_F(LuaSettingsTest, SoftLimitBoundsByRobotType)
{
    // With these stubs the two limit setters answer 0 and are recorded, so an accepted chunk can
    // be told from a refused one by the number of calls.
    fakes::record().stubs["jmcSetJointLimitMax"] = 0;
    fakes::record().stubs["jmcSetJointLimitMin"] = 0;
    struct Case {
        int type;
        const char *chunk;
        bool accepted;
    };
    // The wide side of joints 2 and 4 depends on the type. Type 1 takes at most 85 upwards but
    // -265 downwards; type 3 takes 265 upwards and already refuses -86 downwards. Changing one
    // bound without its counterpart breaks one of these rows.
    const Case cases[] = {
        {1, "SetLimitPositive(170, 85, 160, 85, 360, 360)", true},
        {1, "SetLimitPositive(170, 86, 160, 85, 360, 360)", false},
        {3, "SetLimitPositive(170, 86, 160, 85, 360, 360)", true},
        {3, "SetLimitPositive(170, 265, 160, 265, 360, 360)", true},
        {3, "SetLimitPositive(170, 265.01, 160, 85, 360, 360)", false},
        {1, "SetLimitPositive(-360, -360, -360, -360, -360, -360)", true},
        {1, "SetLimitPositive(170, 85, 160.5, 85, 360, 360)", false},
        {702, "SetLimitPositive(170, 85, 160, 85, 360, -1)", false},
        {702, "SetLimitNegative(-170, -85, -160, -85, -360, -10)", true},
        {702, "SetLimitNegative(-170, -85, -160, -85, -360, 10)", false},
        {1, "SetLimitNegative(-170, -85, -160, -85, -360, 10)", true},
        {3, "SetLimitNegative(-170, -86, -160, -85, -360, -360)", false},
        {1, "SetLimitPositive(0/0, 0, 0, 0, 0, 0)", false},
        {1, "SetLimitPositive(0, 0, 0, 0, 0, math.huge)", false},
        {1, "SetLimitNegative(-math.huge, 0, 0, 0, 0, 0)", false},
        {1, "SetLimitNegative(-170, -265, -160, -265, -360, -360)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        mcb.robotType = c.type;
        // Cleared before each row, so an accepted one must show exactly one call and a refused one
        // none. After the loop the record still holds the call of the last row.
        fakes::record().calls.clear();
        EXPECT_EQ(c.accepted ? "" : "4", outcome(c.chunk));
        EXPECT_EQ(c.accepted ? 1u : 0u, fakes::record().calls.size());
    }
    // Reads the call left by the last row of the table, so that row must stay an accepted
    // SetLimitNegative with these six values.
    EXPECT_TRUE(fakes::called("jmcSetJointLimitMin(-170,-265,-160,-265,-360,-360)"));
}

TEST_F(LuaSettingsTest, SystemVariableFileRoundTrip)
{
    const char *file = "/usr/local/etc/controller/sysvar.config";
    EXPECT_EQ("", outcome("SetSysVarValue(3, 1.5)"));
    std::string expected = "system_var = {0.000000,0.000000,1.500000";
    // Variables 1 to 3 are already in the text, so this adds the other seventeen zeros. The file
    // always holds the whole set of twenty, also when a single variable was written.
    for (int i = 3; i < 20; i++) expected += ",0.000000";
    expected += "}";
    EXPECT_EQ(expected, root.readFile(file));
    // Refusals leave the file as it was.
    EXPECT_EQ("4", outcome("SetSysVarValue(21, 1)"));
    EXPECT_EQ("4", outcome("SetSysVarValue(1, 0/0)"));
    EXPECT_EQ(expected, root.readFile(file));
    // 257 addresses variable 1.
    EXPECT_EQ("", outcome("SetSysVarValue(257, 2)"));
    // The start-up loader reads the file back.
    SysVarsValueInit(std::vector<float>(20, 9.0f).data());
    // Memory was filled with 9 just before, so the 1.5 and 2 read below can only have come from
    // the file.
    SystemConfigInit();
    EXPECT_EQ("", outcome("a = GetSysVarValue(3) b = GetSysVarValue(1)"));
    EXPECT_DOUBLE_EQ(1.5, global("a"));
    EXPECT_DOUBLE_EQ(2.0, global("b"));
}

TEST_F(LuaSettingsTest, SystemVariablesWrittenFromTwoThreadsBothLand)
{
    // Two threads write a variable each, as two clients do: every write
    // changes one of the twenty and stores all of them, so a write that takes
    // the set while the other thread changes it brings the other's old value
    // back. Each thread reads its own variable back after every write.
    const char *file = "/usr/local/etc/controller/sysvar.config";
    // Each thread opens its own Lua state, because one state may not be used by two threads at
    // once; what they share is the set of variables behind it. A failure goes into a string that
    // the main thread checks after the join, and it also ends the loop.
    auto writer = [](int variable, int writes, std::string *failure) {
        lua_State *S = InitLuaEnv(nullptr);
        for (int n = 1; n <= writes && failure->empty(); n++) {
            const std::string chunk = "SetSysVarValue(" + std::to_string(variable) + ", " + std::to_string(n) + ")";
            // A refused file write (see below) still changes the memory.
            if (luaL_dostring(S, chunk.c_str()) != LUA_OK && strstr(lua_tostring(S, -1), "errcode:14") == nullptr)
                *failure = lua_tostring(S, -1);
            float values[20];
            GetSysVarsValue(values);
            // Only this thread writes the variable, so any other value means that the other
            // thread's write brought an old one back. The counts stay far below 2^24, so the
            // conversion to float is exact.
            if (values[variable - 1] != (float)n) *failure = "write " + std::to_string(n) + " lost";
        }
        LuaClose(S);
    };
    auto both = [&](int writes) {
        std::string failA, failB;
        std::thread a(writer, 4, writes, &failA), b(writer, 9, writes, &failB);
        // Both threads are joined before the strings are read, as the writers change them without
        // a lock.
        a.join();
        b.join();
        EXPECT_EQ("", failA);
        EXPECT_EQ("", failB);
    };
    // Many rounds in memory alone: a folder where the new file would go
    // makes each file write fail at once.
    const std::string blocked = root.path(std::string(file) + ".new");
    ASSERT_EQ(0, mkdir(blocked.c_str(), 0755));
    both(60000);
    // The folder has to go before the second run, or its writes would fail as well and there would
    // be nothing for the loader to read.
    ASSERT_EQ(0, rmdir(blocked.c_str()));
    // Then through the file: a start reads both last values back.
    both(30);
    // Zeros in memory first, so that the two 30s below prove a load from the file. Variables 4 and
    // 9 are found at indexes 3 and 8.
    SysVarsValueInit(std::vector<float>(20, 0.0f).data());
    SystemConfigInit();
    float values[20];
    GetSysVarsValue(values);
    EXPECT_EQ(30, values[3]);
    EXPECT_EQ(30, values[8]);
}

TEST_F(LuaSettingsTest, SystemVariableWriteFailureKeepsTheOldFile)
{
    const char *file = "/usr/local/etc/controller/sysvar.config";
    EXPECT_EQ("", outcome("SetSysVarValue(1, 4)"));
    const std::string old = root.readFile(file);
    // The new content is moved over the old file by a rename. Making that last step fail shows
    // that the old file is not touched before it.
    luaSetSysVarRename([](const char *, const char *) { return -1; });
    EXPECT_EQ("14", outcome("SetSysVarValue(1, 5)"));
    EXPECT_EQ(old, root.readFile(file));
    EXPECT_EQ("", outcome("v = GetSysVarValue(1)"));
    EXPECT_DOUBLE_EQ(5, global("v"));  // kept in memory
    // A folder that takes no new file: the value stays in memory, 14.
    luaSetSysVarRename(nullptr);
    // mkdir fails on a name that exists, so this also requires that the failed rename above left
    // no ".new" file behind.
    ASSERT_EQ(0, mkdir(root.path(std::string(file) + ".new").c_str(), 0755));
    EXPECT_EQ("14", outcome("SetSysVarValue(2, 6)"));
    EXPECT_EQ(old, root.readFile(file));
    EXPECT_EQ("", outcome("v = GetSysVarValue(2)"));
    EXPECT_DOUBLE_EQ(6, global("v"));
}

TEST_F(LuaSettingsTest, RegisteredVariables)
{
    // Registering a name again updates its entry instead of adding one: the count stays 1 and the
    // value goes from 3 to 4.
    EXPECT_EQ("", outcome("speed = 3 RegisterVar('number', 'speed') speed = 4 RegisterVar('number', 'speed')"));
    REG_VAR var;
    GetRegisterVar(&var);
    EXPECT_EQ(1, var.num_cnt);
    // EXPECT_EQ takes its arguments by reference, and a reference to a member of a packed record
    // may be misaligned; comparing a copy avoids that.
    const double first = var.num[0];  // the record is packed
    EXPECT_EQ(4, first);
    // Together with "speed" these nineteen names fill the twenty number entries, so "n21" is
    // refused with 168. Strings are counted apart: ten fit, and the eleventh gives 169.
    EXPECT_EQ("", outcome("for i = 2, 20 do RegisterVar('number', 'n' .. i) end"));
    EXPECT_EQ("168", outcome("RegisterVar('number', 'n21')"));
    EXPECT_EQ("", outcome("s = string.rep('a', 150) RegisterVar('string', 's') "
                          "for i = 2, 10 do RegisterVar('string', 's' .. i) end"));
    EXPECT_EQ("169", outcome("RegisterVar('string', 's11')"));
    GetRegisterVar(&var);
    EXPECT_EQ(20, var.num_cnt);
    EXPECT_EQ(10, var.str_cnt);
    // The 150 letters are cut to the 100 that the field holds. The length is given explicitly, so
    // the comparison does not rely on a terminating zero.
    EXPECT_EQ(std::string(100, 'a'), std::string(var.str[0], 100));
    RegVarInit();
    GetRegisterVar(&var);
    EXPECT_EQ(0, var.num_cnt);
    // A name longer than twenty characters takes a new entry each call.
    EXPECT_EQ("", outcome("RegisterVar('number', string.rep('x', 21)) RegisterVar('number', string.rep('x', 21))"));
    GetRegisterVar(&var);
    EXPECT_EQ(2, var.num_cnt);
}

// The state frames copy the register while a start clears it and the program
// registers again: every copy holds either nothing or the whole entry.
TEST_F(LuaSettingsTest, RegisterCopiedWhileAStartClearsIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    // This thread only copies the register and never touches L, which stays with the main thread.
    // It counts the torn copies in an atomic, and the check follows after the join.
    std::thread frames([&] {
        REG_VAR var;
        while (!stop.load()) {
            GetRegisterVar(&var);
            const double value = var.num[0];
            // With one entry the name and the value must both be there; with none, as the next
            // line checks, both must be cleared. A copy taken halfway through would mix the two.
            if (var.num_cnt == 1 && (strncmp(var.num_name[0], "speed", 20) != 0 || value != 5)) ++mixed;
            if (var.num_cnt == 0 && (var.num_name[0][0] != 0 || value != 0)) ++mixed;
        }
    });
    for (int i = 0; i < 20; ++i) {
        RegVarInit();
        // An EXPECT and not an ASSERT: leaving the case here would destroy a thread that is still
        // running, which ends the whole process.
        EXPECT_EQ("", outcome("speed = 5 RegisterVar('number', 'speed')"));
    }
    // Must come before the join, since the reader loops until it sees the flag.
    stop = true;
    frames.join();
    EXPECT_EQ(0, mixed.load());
}

TEST_F(LuaSettingsTest, DefaultProgramName)
{
    const char *file = "/usr/local/etc/controller/ex_device.config";
    const std::string start = "[TM_INIT]\nTM_AUTO_LOAD_PROG_FLAG = 0\nTM_AUTO_LOAD_PROG_NAME = none\n";
    // Writing this file creates the program folder, which must exist before the link can be placed
    // in it.
    root.writeFile("/usr/local/etc/controller/lua/keep.lua", "");
    // The name ".../lua/out/passwd" starts with the right folder but leads to /etc through this
    // link. It must be refused with 4, so comparing the start of the name is not enough.
    ASSERT_EQ(0, symlink("/etc", root.path("/usr/local/etc/controller/lua/out").c_str()));
    struct Case {
        const char *name;
        const char *code;
    };
    // The folder part has 30 characters, so the name has 330, and it is refused with 36, not 4.
    // The table keeps a pointer into this string, which therefore has to outlive it.
    const std::string longName = "/usr/local/etc/controller/lua/" + std::string(300, 'p');
    // The double backslash leaves \n for Lua to read, so that name holds a real line break, which
    // would split the entry in the configuration file. A subfolder of the program folder is
    // accepted.
    const Case cases[] = {
        {"/usr/local/etc/controller/lua/a.lua", ""},
        {"/usr/local/etc/controller/lua/sub/b.lua", ""},
        {"/usr/local/etc/controller/lua/a\\n.lua", "4"},
        {"/usr/local/etc/controller/lua/../x", "4"},
        {"../x", "4"},
        {"/tmp/a.lua", "4"},
        {"/usr/local/etc/controller/lua/out/passwd", "4"},
        {longName.c_str(), "36"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // File and flag are reset for every name, so a refused one can be compared with the
        // untouched start text and the flag of 1 is known to come from this call.
        root.writeFile(file, start);
        GetFileInfo()->autoload_flag = 0;
        EXPECT_EQ(c.code, outcome(std::string("LoadDefaultProgConfig(1, \"") + c.name + "\")"));
        EXPECT_EQ(1, GetFileInfo()->autoload_flag);  // stored in every case
        const std::string saved = root.readFile(file);
        if (*c.code == '\0') {
            EXPECT_NE(std::string::npos, saved.find("TM_AUTO_LOAD_PROG_NAME = " + std::string(c.name)));
            EXPECT_STREQ(c.name, GetFileInfo()->default_prog_name);
        } else {
            EXPECT_EQ(start, saved);
        }
    }
}

TEST_F(LuaSettingsTest, StateQuerySwitchAndConfigurationCheck)
{
    // Switching on twice is accepted, but switching off what is already off is refused with 71.
    EXPECT_EQ("", outcome("SetCTLStateQuery(1) SetCTLStateQuery(1)"));
    EXPECT_EQ(1, GetCTLQueryState());
    EXPECT_EQ("", outcome("SetCTLStateQuery(0)"));
    EXPECT_EQ(0, GetCTLQueryState());
    EXPECT_EQ("71", outcome("SetCTLStateQuery(0)"));
    // The first number says how many of the ids after it count. With 2, only 7 and 9 are taken;
    // the 5 in the last place is dropped and slot 19 reads 0.
    EXPECT_EQ("", outcome("SetCTLStateQueryParam(2, 7, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5)"));
    CTL_QUERY_PARAM param;
    GetCTLStateQueryParam(&param);
    EXPECT_EQ(2, param.cnt_id);
    EXPECT_EQ(7, param.var_id[0]);
    EXPECT_EQ(9, param.var_id[1]);
    EXPECT_EQ(0, param.var_id[19]);

    const char *web = "/usr/local/etc/web/controller/ex_device.config";
    // Three answers for one check: 92 while the file does not exist, 91 for a version that
    // differs, and success with the checked number as text once the version matches.
    EXPECT_EQ("92", outcome("CheckCFG(3)"));
    root.writeFile(web, "[JDEV]\nVERSION = 000-000-021\n");
    EXPECT_EQ("91", outcome("CheckCFG(3)"));
    root.writeFile(web, "[JDEV]\nVERSION = 000-000-022\n");
    EXPECT_EQ("", outcome("CheckCFG(3)"));
    EXPECT_EQ("3", text());
}

TEST_F(LuaSettingsTest, DhComputeHandsTheSameSamplesTwice)
{
    // The fake prints only part of its input: the first three of the 60 point values and the last
    // six of the 120 joint values. These are twenty samples of three and of six numbers. The first
    // two arguments, 1 and 2, arrive in the order 2,1.
    EXPECT_EQ("", outcome("p = {} for i = 1, 60 do p[i] = 1000 + i end TrackerDHPointRecord(p, {10, 20, 30}) "
                          "q = {} for i = 1, 120 do q[i] = i end "
                          "RobotDHCompute(1, 2, q) RobotDHCompute(1, 2, q)"));
    const std::string call = "kxmcglobalcomputerdh(1001,1002,1003;10,20,30;115,116,117,118,119,120;2,1)";
    ASSERT_EQ(2u, fakes::record().calls.size());
    EXPECT_EQ(call, fakes::record().calls[0]);
    // The second computation must receive the same samples, so the first may neither use up nor
    // change the recorded points.
    EXPECT_EQ(call, fakes::record().calls[1]);
    EXPECT_EQ(0, text().find("0.000000,1.000000,"));
}

TEST_F(LuaSettingsTest, AllParameterCalibrationFilesAndText)
{
    std::string tracker, robot;
    // Only the last number or the first one varies by line. The recorded call shows 24 on both
    // sides, which proves that all 25 lines were read and that tracker and robot lines stay
    // paired.
    for (int i = 0; i < 25; i++) {
        tracker += std::to_string(i) + " 1.5 2.5\n";
        robot += "1 2 3 4 5 " + std::to_string(i) + "\n";
    }
    root.writeFile("/tmp/tracker_all.txt", tracker);
    root.writeFile("/tmp/robot_point_all.txt", robot);
    EXPECT_EQ("", outcome("t = {0, 0, 0, 0, 0, 0} AllParamCalibration(1, 1, t, t)"));
    EXPECT_TRUE(fakes::called("kxmcAllParamCalibration(24,1.5,2.5;1,2,3,4,5,24)"));
    const std::string t = text();
    int numbers = 0, tabs = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\t') tabs++;
        // A digit counts as the start of a number unless it follows a digit, a point or a minus
        // sign, so 12.5 is counted once, at its 1.
        if (isdigit((unsigned char)t[i]) && (i == 0 || !(isdigit((unsigned char)t[i - 1]) || t[i - 1] == '.' || t[i - 1] == '-')))
            numbers++;
    }
    EXPECT_EQ(68, numbers);
    EXPECT_EQ(8, tabs);
    // A link at a point-file name is refused as a missing file.
    unlink(root.path("/tmp/tracker_all.txt").c_str());
    // The link leads to a file that exists and can be read, so the 14 is due to the link itself.
    // The empty call record then shows that the calibration was not started.
    ASSERT_EQ(0, symlink(root.path("/tmp/robot_point_all.txt").c_str(), root.path("/tmp/tracker_all.txt").c_str()));
    fakes::record().calls.clear();
    EXPECT_EQ("14", outcome("t = {0, 0, 0, 0, 0, 0} AllParamCalibration(1, 1, t, t)"));
    EXPECT_TRUE(fakes::record().calls.empty());
}

TEST_F(LuaSettingsTest, EnableAndModeSwitching)
{
    // While the drag state reads 1, Mode(1) is refused with 123. Disabling the robot must also
    // switch dragging off and set the LED colour.
    fakes::record().stubs["jmcDragState"] = 1;
    EXPECT_EQ("123", outcome("Mode(1)"));
    EXPECT_EQ("", outcome("RobotEnable(0)"));
    EXPECT_TRUE(fakes::called("jmcDisable()"));
    EXPECT_TRUE(fakes::called("jmcDragSwitch(0)"));
    EXPECT_TRUE(fakes::called("jmcManualModeAxleLEDColour()"));
    // Without the stub the drag state no longer reads 1, which the enable and mode calls below
    // rely on.
    fakes::record().stubs.erase("jmcDragState");
    EXPECT_EQ("", outcome("RobotEnable(1)"));
    EXPECT_TRUE(fakes::called("jmcEnable()"));
    EXPECT_EQ("4", outcome("RobotEnable(2)"));

    // Automatic mode with disabled drives: enabled first only when the
    // safety-stop mode asks for it, and the switch follows 500 ms later.
    fakes::record().stubs["jmcGetEnableDone"] = 0;
    fakes::record().stubs["jmcEnable"] = 0;
    fakes::record().stubs["jmcSetRobotMode"] = 0;
    for (int stopMode : {0, 1}) {
        SCOPED_TRACE(stopMode);
        jciSetSafetyStopMode(stopMode);
        fakes::record().calls.clear();
        // atCycle is compared with 0 or 500 below, so the count has to start again for each
        // safety-stop mode. One cycle stands for one millisecond.
        cycles() = 0;
        EXPECT_EQ("", outcome("Mode(0)"));
        EXPECT_EQ(stopMode == 1, fakes::calledName("jmcEnable"));
        EXPECT_TRUE(fakes::called("jmcSetRobotMode(0)"));
        EXPECT_EQ(stopMode == 1 ? 500 : 0, fakes::record().atCycle["jmcSetRobotMode"]);
    }
    // The safety-stop mode belongs to the process; left at 1, it would delay a mode switch in a
    // later case.
    jciSetSafetyStopMode(0);
}

TEST_F(LuaSettingsTest, ToolTeachingRefusals)
{
    // Teaching is refused with 37 while tool 2 is active and accepted with tool 0.
    fakes::record().stubs["jmcGetToolNum"] = 2;
    EXPECT_EQ("37", outcome("SetToolPoint(1)"));
    EXPECT_EQ("37", outcome("SetTcp4RefPoint(1)"));
    fakes::record().stubs["jmcGetToolNum"] = 0;
    EXPECT_EQ("", outcome("SetToolPoint(1)"));
    // An angle of exactly 180 is out of range; the frame is kept all the same.
    fakes::record().stubs["solveTcfZX"] = 0;
    EXPECT_EQ("4", outcome("ComputeTool()"));
    // Filled from the current tool after the refusal, to show that code 4 does not mean here that
    // nothing was stored.
    TOOL kept;
    GetToolCoord(&kept);
    EXPECT_FLOAT_EQ(180, kept.a);
    EXPECT_FLOAT_EQ(3, kept.z);
}

// Four flange poses whose tool points meet in one place give that TCP.
TEST_F(LuaSettingsTest, FourPointTcpTeaching)
{
    const VECT tcp = {12, -7, 95};
    const VECT meet = {400, 50, 300};
    // The orientations must differ. With one rotation for all poses, the flange positions would
    // coincide and any tool offset would fit them.
    const double angles[4][3] = {{0, 0, 0}, {30, 0, 0}, {0, 35, 10}, {-20, -25, 40}};
    for (int k = 0; k < 4; k++) {
        TRSF &t = g_fakeFlanges[k];
        // The rotation comes first, as the position is worked out from its columns n, o and a. For
        // the first pose there is no rotation, so p is simply meet - tcp = (388, 57, 205).
        rpyToTrsf(&t, angles[k][0], angles[k][1], angles[k][2]);
        // p = meet - R * tcp
        t.p.x = meet.x - (t.n.x * tcp.x + t.o.x * tcp.y + t.a.x * tcp.z);
        t.p.y = meet.y - (t.n.y * tcp.x + t.o.y * tcp.y + t.a.y * tcp.z);
        t.p.z = meet.z - (t.n.z * tcp.x + t.o.z * tcp.y + t.a.z * tcp.z);
    }
    g_fakeFlangesOn = true;
    for (int k = 0; k < 4; k++) {
        // Selects the pose that the next teaching call sees. The index runs from 0 and the taught
        // points from 1, so pose 0 belongs to point 1.
        fakes::record().stubs["flangePose"] = k;
        ASSERT_EQ("", outcome("SetTcp4RefPoint(" + std::to_string(k + 1) + ")"));
    }
    EXPECT_EQ("", outcome("r = {ComputeTcp4()}"));
    const std::vector<double> r = results();
    ASSERT_EQ(6u, r.size());
    EXPECT_NEAR(tcp.x, r[0], 0.1);
    EXPECT_NEAR(tcp.y, r[1], 0.1);
    EXPECT_NEAR(tcp.z, r[2], 0.1);
    // The computed frame must not only be returned but also become the current tool, as it does
    // for ComputeTool.
    TOOL taught;
    GetToolCoord(&taught);
    EXPECT_NEAR(tcp.z, taught.z, 0.1);
}

}  // namespace
