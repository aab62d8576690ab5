// Interference zones, safety planes and the functional-safety settings, run
// as command lines run them, over the default user configuration.

#include <math.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "peridrv/tests/fsboard_fixture.h"
#include "basetools/tests/test_paths.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";

// Reads the whole shipped file at sysPath. A file that cannot be opened gives an empty string, and
// every key looked up in it would then be missing.
std::string defaultFile(const char *sysPath)
{
    std::ifstream in(std::string(SourcePath("/config/root")) + sysPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the text after "key = " up to the end of its line, or "" when the key is missing. The
// settings functions write numbers with six decimals while the shipped file has a plain "0", so
// "0" means never written and "0.000000" means a zero was saved.
std::string savedIn(const TestRoot &root, const std::string &key)
{
    const std::string text = root.readFile(kUserConfig);
    // The leading line break keeps a key from matching the tail of a longer one. It also means
    // that a key on the very first line is not found.
    const size_t at = text.find("\n" + key + " = ");
    if (at == std::string::npos) return "";
    // Skips the line break, the key and the three characters of " = ", hence the key's length plus
    // 4.
    const size_t start = at + key.size() + 4;
    return text.substr(start, text.find('\n', start) - start);
}

class LuaSafetySettingsTest : public LuaRuntimeTest {
protected:
    // The base class sets up the test root first, then the default configuration is written into
    // it. The joint limits of -170 and 170 are what the joint zone rows are checked against.
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        root.writeFile(kUserConfig, defaultFile(kUserConfig));
        for (int j = 0; j < 6; ++j) {
            jlc.jmin[j] = -170;
            jlc.jmax[j] = 170;
        }
    }
    std::string saved(const std::string &key) const { return savedIn(root, key); }
    // Naming the struct here also declares it in the surrounding namespace, so its definition can
    // follow the class.
    void runCase(const struct SettingCase &k);
};

// One command line and its expected outcome. results counts only when error is "", but check runs
// after refused calls too, which is how a row shows that nothing was stored.
struct SettingCase {
    const char *name;
    std::string chunk;        // leaves its results in r
    const char *error;        // tail of the error text, "" for success
    std::vector<double> results;
    std::function<bool()> check;  // what the call did or left alone
};

// Runs one row. The global r is set to nil first, because a chunk that fails never assigns it and
// would otherwise leave the results of the row before. Only the tail of an error text is compared.
void LuaSafetySettingsTest::runCase(const SettingCase &k)
{
    lua_pushnil(L);
    lua_setglobal(L, "r");
    const std::string error = run(k.chunk);
    if (k.error[0] == '\0') {
        EXPECT_EQ(error, "");
        EXPECT_EQ(results(), k.results);
    } else {
        EXPECT_TRUE(endsWith(error, k.error)) << error;
    }
    if (k.check) {
        EXPECT_TRUE(k.check());
    }
}

TEST_F(LuaSafetySettingsTest, InterferenceZonesAndPlanes)
{
    // These are the first 14 of the 20 arguments: one value, six minima, six maxima and one more
    // value. The six joint switches complete the call, and five of them give the row with 19.
    const std::string limits = "0, -10, -20, -30, -40, -50, -60, 10, 20, 30, 40, 50, 60, 1, ";
    const std::string joint2Only = "0, 1, 0, 0, 0, 0";
    // Makes a check that the key still has the shipped "0". It works only in rows that run before
    // the key is first saved.
    auto unchanged = [this](const char *key) { return [this, key] { return saved(key) == "0"; }; };
    // Two line breaks put the call on the third line of the chunk.
    const std::string line3 = "\n\nr = {JointInterfereParamSet(";
    // The order of the rows matters: the refused joint 2 zones come before the one that saves
    // INTERFERE_J2_MIN, and distance 101 before distance 100. Joint 2 gets 4 for a minimum of 30
    // above its maximum of 20, but 32 for -171, which is below the joint's limit of -170. An empty
    // result list with no error means the function pushes nothing.
    const SettingCase cases[] = {
        {"19 arguments report the line, then 3", line3 + limits + "0, 1, 0, 0, 0)}", "robot errcode:3", {},
         [] { return mpb.currentLine == 3; }},
        {"joint 2 min above max", ("r = {JointInterfereParamSet(0, -10, 30, -30, -40, -50, -60, 10, 20, 30, 40, 50, "
                                   "60, 1, " + joint2Only + ")}"),
         "robot errcode:4", {}, unchanged("INTERFERE_J2_MIN")},
        {"joint 2 below its lower limit", ("r = {JointInterfereParamSet(0, -10, -171, -30, -40, -50, -60, 10, 20, 30, "
                                           "40, 50, 60, 1, " + joint2Only + ")}"),
         "robot errcode:32", {}, unchanged("INTERFERE_J2_MIN")},
        {"joint zone saved", "r = {JointInterfereParamSet(" + limits + joint2Only + ")}", "", {1},
         [this] { return saved("INTERFERE_J2_MIN") == "-20.000000" && saved("INTERFERE_J2_MAX") == "20.000000"; }},
        {"lenient switch", "r = {JointInterfereOnOff('x')}", "", {1}, nullptr},
        {"switch 2", "r = {CubeInterfereOnOff(2)}", "robot errcode:4", {}, nullptr},
        {"work piece 20", "r = {CubeInterfereParamSet(1, 20, 0, 0, 0, 0, 0, 0, 0, 0)}", "robot errcode:4", {}, nullptr},
        {"cube corners swapped", "r = {CubeInterfereCalib_twoPoint(0, 0, 10, 5, 5, 5)}", "robot errcode:4", {},
         nullptr},
        {"cube from centre", "r = {CubeInterfereCalib_onePoint(100, 0, 50, 20, 20, 20)}", "", {1}, nullptr},
        {"negative length", "r = {CubeInterfereCalib_onePoint(100, 0, 50, 20, -1, 20)}", "robot errcode:4", {},
         nullptr},
        {"stop switch", "r = {InterfereStopSet(1)}", "", {1}, [this] { return saved("INTERFERE_STOP") != "0"; }},
        {"drag strategy pushes nothing", "r = {InterfereSetDragStrategy(2)}", "", {}, nullptr},
        {"drag strategy under the drag lock", "r = {InterfereSetDragStrategy(1)}", "robot errcode:111", {}, nullptr},
        {"drag strategy without a value", "r = {InterfereSetDragStrategy()}", "number expected, got no value)", {},
         nullptr},
        {"plane on, no value back", "r = {SafetyPlaneOnOff(7, 1)}", "", {},
         [this] { return saved("SAFETYPLANE7_ENABLE") == "1.000000"; }},
        {"plane 8", "r = {SafetyPlaneSetPara(8, 10)}", "robot errcode:4", {}, nullptr},
        {"distance 101", "r = {SafetyPlaneSetPara(0, 101)}", "robot errcode:4", {}, unchanged("SAFETYPLANE0_SAFE_DIS")},
        {"distance 100", "r = {SafetyPlaneSetPara(0, 100)}", "", {}, nullptr},
        {"point 0", "r = {SafetyPlaneSetRefPoint(0)}", "robot errcode:4", {}, nullptr},
        {"point 5", "r = {SafetyPlaneSetRefPoint(5)}", "robot errcode:4", {}, nullptr},
        {"point 4", "r = {SafetyPlaneSetRefPoint(4)}", "", {}, nullptr},
        {"plane count", "r = {SafetyPlaneSolve(1, 2)}", "robot errcode:3", {}, nullptr},
    };
    // With the lock on, drag strategy 1 is refused with 111 while strategy 2 still goes through.
    mcb.dragLockEnable = 1;
    for (const SettingCase &k : cases) {
        SCOPED_TRACE(k.name);
        mpb.currentLine = 0;
        runCase(k);
    }
}

TEST_F(LuaSafetySettingsTest, FunctionalSafetyLevelsAndStops)
{
    // Alternating levels show a shifted or reversed table: the first element must land in DI0 and
    // the second in DI1.
    const std::string eight = "{1, 0, 1, 0, 1, 0, 1, 0}";
    // As in the zone table, refused rows run before the row that saves the same key, so the
    // shipped "0" proves that they wrote nothing. A table that is too short fails at the first
    // missing element, which reads as nil. For the tool direction 5 is the lowest angle tried that
    // is accepted, and 4.9 is refused.
    const SettingCase cases[] = {
        {"standard DI levels", "r = {SetStandardDILevel(" + eight + ")}", "", {1},
         [this] { return saved("CTL_DI0_LEVEL") == "1.000000" && saved("CTL_DI1_LEVEL") == "0.000000"; }},
        {"safety DO levels", "r = {SetSafetyDOLevel({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})}", "", {1},
         [this] { return saved("CTL_DO15_SAFETY_LEVEL") == "1.000000"; }},
        {"safety DI table too short", "r = {SetSafetyDILevel({1, 1, 1})}", "number expected, got nil)", {}, nullptr},
        {"level count", "r = {SetStandardDOLevel(" "{0, 0, 0, 0, 0, 0, 0, 0}, 1)}", "robot errcode:3", {}, nullptr},
        {"emergency stop mode 4", "r = {SetEmergencyStopParam(4, 1, 1)}", "robot errcode:4", {},
         [this] { return saved("SAFETY_ESTOP_MODE") == "0"; }},
        {"emergency stop time 0", "r = {SetEmergencyStopParam(1, 0, 1)}", "robot errcode:4", {},
         [this] { return saved("SAFETY_ESTOP_TIMELIMIT") == "0"; }},
        {"emergency stop saved", "r = {SetEmergencyStopParam(1, 1, 1)}", "", {1},
         [this] {
             return saved("SAFETY_ESTOP_MODE") == "1.000000" && saved("SAFETY_ESTOP_TIMELIMIT") == "1.000000" &&
                    saved("SAFETY_ESTOP_DISLIMIT") == "1.000000";
         }},
        {"protective stop 3", "r = {SetProtectiveStopParam(3)}", "robot errcode:4", {}, nullptr},
        {"protective stop 2", "r = {SetProtectiveStopParam(2)}", "", {1},
         [this] { return saved("SAFETY_PSTOP_MODE") == "2.000000"; }},
        {"safety stop 3", "r = {SetSafetyStopPara(3)}", "robot errcode:4", {},
         [this] { return saved("SAFETYSTOP_ENABLE") == "0"; }},
        {"tool direction 4.9", "r = {SetToolDirectionParam(1, 0, 0, 1, 4.9)}", "robot errcode:4", {},
         [this] { return saved("TOOLDIRECTION_ANGLE") == "0"; }},
        {"tool direction 5", "r = {SetToolDirectionParam(1, 0, 0.5, 1, 5)}", "", {1},
         [this] {
             // The arguments are the switch, the three direction components and then the angle.
             // The components 0, 0.5 and 1 all differ, so swapped axes would show.
             return saved("TOOLDIRECTION_ENABLE") == "1.000000" && saved("TOOLDIRECTION_ANGLE") == "5.000000" &&
                    saved("TOOLDIRECTION_TOOL_RX") == "0.000000" && saved("TOOLDIRECTION_TOOL_RY") == "0.500000" &&
                    saved("TOOLDIRECTION_TOOL_RZ") == "1.000000";
         }},
        {"momentum switch 2", "r = {SetMomentumPowerOnOff(2, 10, 20)}", "robot errcode:4", {}, nullptr},
        {"momentum limits kept whatever the switch", "r = {SetMomentumPowerOnOff(0, 10, 20)}", "", {1},
         [this] { return saved("MOMENTUMPOWER_MOMENTUMLIMIT") == "10.000000"; }},
        {"strict read", "r = {SetProtectiveStopParam('x')}", "number expected, got string)", {}, nullptr},
    };
    for (const SettingCase &k : cases) {
        SCOPED_TRACE(k.name);
        runCase(k);
    }
}

// A refused level table stores nothing and leaves a parameter error that
// every later command sees.
TEST_F(LuaSafetySettingsTest, RefusedLevelTableLeavesTheParameterError)
{
    // All levels start at 1 and the bad 2 is the third element. If values were stored while they
    // were being checked, the leading 0 would already have replaced the 1 in the first level.
    memset(mcb.diCommonLevel, 1, sizeof mcb.diCommonLevel);
    EXPECT_TRUE(endsWith(run("SetStandardDILevel({0, 0, 2, 0, 0, 0, 0, 0})"), "robot errcode:4"));
    EXPECT_EQ(mcb.diCommonLevel[0], 1);
    EXPECT_EQ(saved("CTL_DI0_LEVEL"), "0");
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlDIConfigLevelError);
    EXPECT_NE(jmcGetAllError(), 0);
    // Here the bad level is the last of sixteen, so the whole table has to be checked.
    EXPECT_TRUE(endsWith(run("SetSafetyDOLevel({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})"),
                         "robot errcode:4"));
    // The new error code replaces the input one, since paraError holds a single code.
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlDOConfigLevelError);
}

// The safety-stop mode 2 hands the safety status on to the functional-safety
// boards, in their next configuration frame.
class LuaSafetyBoardTest : public LuaSafetySettingsTest {
protected:
    // The boards are attached after the base class has made the test root and before the UART
    // device is initialised.
    void SetUp() override
    {
        LuaSafetySettingsTest::SetUp();
        AttachSafetyBoards(root, b1, b2);
        ASSERT_EQ(0, UartDevInit());
    }
    // The boards are detached while the test root they were attached to still exists.
    void TearDown() override
    {
        DetachSafetyBoards(b1, b2);
        LuaSafetySettingsTest::TearDown();
    }
    std::unique_ptr<fssim::Board> b1, b2;
};

TEST_F(LuaSafetyBoardTest, SafetyStopModeTwoReachesTheBoard)
{
    ASSERT_EQ(run("SetSafetyStopPara(2)"), "");
    EXPECT_EQ(saved("SAFETYSTOP_ENABLE"), "2.000000");
    EXPECT_EQ(1, (int)g_is_fs_frame);
    // Frames may already have arrived, so the count is taken before the update, and waiting for
    // one more makes sure that the frame examined was sent after the setting changed.
    const size_t before = b2->count();
    FuncSafetyFrameOutputUpdate();
    ASSERT_TRUE(b2->waitFrames(before + 1));
    const fssim::Frame f = b2->frames().back();
    ASSERT_EQ(2, f.cmd());
    EXPECT_EQ(f.at<int32_t>(103), 2);
}

// A plane taught from four tool poses of the arm: its coefficients are those
// of the plane through the first three positions, its normal towards the
// fourth.
class LuaSafetyPlaneTeachTest : public SteppedCommandLineTest {};

TEST_F(LuaSafetyPlaneTeachTest, PlaneFromFourTaughtPoses)
{
    // The first three poses must not lie on one line and the fourth must lie off their plane. The
    // two distance checks below guard this if the angles are changed.
    const double joints[4][6] = {{0, -90, 90, -90, -90, 0},
                                 {30, -80, 80, -90, -90, 0},
                                 {-20, -100, 70, -80, -90, 10},
                                 {10, -60, 100, -90, -80, 0}};
    double p[4][3];
    for (int k = 0; k < 4; ++k) {
        // The pose goes into both joint records before the status is refreshed, so the position
        // read next belongs to this pose. It is kept to work out the expected plane independently
        // of the controller.
        for (int j = 0; j < 6; ++j) mpb.jC.v[j] = mpb.j6.v[j] = joints[k][j];
        readStatus();
        STATUS_FBK s;
        memset(&s, 0, sizeof s);
        jmcReadStatus(&s);
        p[k][0] = s.cartPos.x;
        p[k][1] = s.cartPos.y;
        p[k][2] = s.cartPos.z;
        // Reference points are numbered from 1, and no plane is named here: only SafetyPlaneSolve
        // chooses the plane, 3 in this test, that takes the points.
        ASSERT_EQ(Run("return SafetyPlaneSetRefPoint(" + std::to_string(k + 1) + ")"), "");
        // The chunk returns whatever the call pushes, so an empty stack shows that it pushes
        // nothing.
        EXPECT_EQ(lua_gettop(L), 0);
    }
    ASSERT_EQ(Run("return SafetyPlaneSolve(3)"), "");

    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    // The cross product of the two edges from the first point is perpendicular to the plane.
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The length is twice the area of the triangle, close to 0 when the points are nearly in line,
    // and it is the divisor below.
    ASSERT_GT(len, 1.0) << "the poses span a plane";
    double side = 0;
    for (int i = 0; i < 3; ++i) {
        n[i] /= len;
        // Adds up the signed distance of the fourth pose from the plane, using each component only
        // after it has been scaled to unit length.
        side += n[i] * (p[3][i] - p[0][i]);
    }
    // A distance near 0 would leave the sign of the normal to rounding.
    ASSERT_GT(fabs(side), 1.0) << "the fourth pose lies off the plane";
    // The normal is turned before d is computed, because d changes sign with it.
    if (side < 0)
        for (double &c : n) c = -c;
    // Chosen so that n * p + d is 0 at the first point, which makes it positive at the fourth.
    const double d = -(n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2]);
    const double expected[4] = {n[0], n[1], n[2], d};
    const char *keys[4] = {"SAFETYPLANE3_PLANE_A", "SAFETYPLANE3_PLANE_B", "SAFETYPLANE3_PLANE_C",
                           "SAFETYPLANE3_PLANE_D"};
    for (int i = 0; i < 4; ++i) {
        const std::string text = savedIn(root, keys[i]);
        // A missing key has to fail here: atof gives 0 for empty text, which would pass for a
        // coefficient close to 0.
        ASSERT_FALSE(text.empty()) << keys[i];
        // The relative part covers a large d, for example 0.05 at 500, and the fixed 1e-4 covers
        // coefficients near 0, which are saved with limited decimals.
        EXPECT_NEAR(atof(text.c_str()), expected[i], fabs(expected[i]) * 1e-4 + 1e-4) << keys[i];
    }
}

}  // namespace
