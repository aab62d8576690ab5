// The TCP calibration built-ins over the stepped arm: the flange recording at
// the detector's edges, the computations and the two-stage calibration frame.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_testhooks.h"
#include "cmdiface/luaapp/tests/builtin_cases.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "basetools/tests/test_paths.h"

namespace {

// The same path serves twice: under the source tree's config/root for the original, and under the
// test's own root for the copy the built-ins write to.
const char kUserConfig[] = "/usr/local/etc/controller/user.config";

// Four positions on two beams that cross at (0, 0, 100): one along y, one along x.
const char kBeams[] = "p1, p2, p3, p4 = {0, -10, 100}, {0, 10, 100}, {-10, 0, 100}, {10, 0, 100}\n";

// Each test starts with no first stage remembered and with an unchanged copy of the user
// configuration, so a key that differs from the shipped file was saved by that test.
class LuaTcpCalibTest : public LuaAppCaseTest {
protected:
    void SetUp() override
    {
        LuaAppCaseTest::SetUp();
        luaAppTcpCalibResetForTest();  // an earlier case may have run a first stage
        // Read in binary so that the copy is byte for byte the same. A source that cannot be
        // opened gives an empty copy, not a failure here.
        std::ifstream in(std::string(SourcePath("/config/root")) + kUserConfig, std::ios::binary);
        root.writeFile(kUserConfig, std::string(std::istreambuf_iterator<char>(in), {}));
    }

    // Text that does not begin with a number makes std::stod throw, which fails the test.
    double saved(const std::string &key) { return std::stod(savedValue(key)); }
};

TEST_F(LuaTcpCalibTest, EdgeCasesOfTheCalibrationBuiltins)
{
    // Three coordinates, then three angles. Selector 0 below takes its reference from here: the
    // expected z is 300 - 100 = 200, while x and y stay 100 and 200 because the beams cross at x =
    // y = 0.
    const double frame[6] = {100, 200, 300, 1, 2, 3};
    // The three values after the expected error text are the script line reported, the cycles the
    // call waits, and a check of the results. A leading newline in a chunk moves its line to 2,
    // and idleAt(30) goes with 30 cycles.
    const BuiltinCase cases[] = {
        // Runs first: the assembled frame is still all zeros.
        {"second stage before the first", "r = TCPComputeXYZ(2, 0, p1, p2, p3, p4)", nullptr, nullptr, "", 1, 0,
         [](const std::vector<double> &r) {
             // Without a first stage the position half stays zero, yet the angles are still
             // computed and stored in the second half.
             ASSERT_EQ(3u, r.size());
             for (int k = 0; k < 3; k++) EXPECT_EQ(0, mpb.tcpCalibCoord[k]);
             for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(r[k], mpb.tcpCalibCoord[3 + k]);
         }},
        {"selector 5 refused after the wait", "\nr = TCPComputeXYZ(5, 0, p1, p2, p3, p4)", busy, idleAt(30),
         "robot errcode:4", 2, 30, nullptr},
        {"orientation mode 3 refused", "r = TCPComputeXYZ(1, 3, p1, p2, p3, p4)", nullptr, nullptr,
         "robot errcode:4", 1, 0, nullptr},
        {"five arguments, line set first", "\n\nr = TCPComputeXYZ(1, 0, p1, p2, p3)", nullptr, nullptr,
         "robot errcode:3", 3, 0, nullptr},
        {"short position table", "r = TCPComputeXYZ(1, 0, p1, p2, p3, {1, 2})", nullptr, nullptr,
         "number expected, got nil)", 1, 0, nullptr},
        {"selector 0 takes the reference from the calibration frame", "r = TCPComputeXYZ(0, 0, p1, p2, p3, p4)",
         [frame] { jmcSetTCPCalibCoord(frame); }, nullptr, "", 1, 0, gives({100, 200, 200})},
        {"negative radius", "r = TCPComputeCircleCenter(-1)", nullptr, nullptr, "robot errcode:4", 1, 0, nullptr},
        {"negative radius of the tilt", "r = TCPComputeRPY(-1, 5, {0, 0}, {1, 1})", nullptr, nullptr,
         "robot errcode:4", 1, 0, nullptr},
        {"tilt with three arguments", "r = TCPComputeRPY(1, 5, {0, 0})", nullptr, nullptr, "robot errcode:3", 1, 0,
         nullptr},
        {"recording waits for the idle arm", "r = {TCPRecordFlangePosStart()}", busy, idleAt(20), "", 1, 20,
         gives({1})},
        {"error while waiting", "r = TCPGetRecordFlangePos()", busy, errorAt(10), "robot errcode:14", 1, 10,
         nullptr},
    };
    runCases(cases, sizeof cases / sizeof cases[0], kBeams);
}

// Stage 1 yields the position and only keeps it in memory; stage 2 yields the angles and saves all
// six values. The stages must run in this order for the saved frame to be complete.
TEST_F(LuaTcpCalibTest, TwoStagesAssembleAndSaveTheCalibrationFrame)
{
    // The points are Lua globals, so they last from this chunk to the later ones.
    ASSERT_EQ("", run(kBeams));
    ASSERT_EQ("", run("r = TCPComputeXYZ(1, 0, p1, p2, p3, p4)"));
    // Copied now, because the second stage puts its angles into the same r.
    const std::vector<double> position = results();
    // The beams' crossing, 52 mm above the detector's reference.
    EXPECT_EQ((std::vector<double>{0, 0, 48}), position);
    EXPECT_EQ("0.000000,0.000000,48.000000", std::string(resultRecord().msgcontent));
    EXPECT_EQ(0, saved("TCP_COORD_Z"));  // nothing set by the first stage

    ASSERT_EQ("", run("r = TCPComputeXYZ(2, 1, p1, p2, p3, p4)"));
    const std::vector<double> angles = results();
    ASSERT_EQ(3u, angles.size());
    const char *keys[6] = {"TCP_COORD_X", "TCP_COORD_Y", "TCP_COORD_Z", "TCP_COORD_A", "TCP_COORD_B", "TCP_COORD_C"};
    for (int k = 0; k < 6; k++) {
        // The first three keys expect the position, the rest the angles: k = 4, TCP_COORD_B,
        // expects angles[1].
        const double expected = k < 3 ? position[k] : angles[k - 3];
        // The saved value has been through decimal text, hence the tolerance; the frame in memory
        // is compared as a double.
        EXPECT_NEAR(expected, saved(keys[k]), 1e-5) << keys[k];
        EXPECT_DOUBLE_EQ(expected, mpb.tcpCalibCoord[k]) << keys[k];
    }
    // Another second stage keeps the first stage's position.
    ASSERT_EQ("", run("r = TCPComputeXYZ(2, 1, {0, -10, 50}, {0, 10, 50}, {-10, 0, 50}, {10, 0, 50})"));
    // These beams cross at height 50 instead of 100, so a position computed anew would not give
    // 48.
    EXPECT_EQ(48, mpb.tcpCalibCoord[2]);
}

// The position of the rising edge, never that of the falling one.
TEST_F(LuaTcpCalibTest, FlangeRecordingAnswersTheRisingEdge)
{
    double first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
    ASSERT_EQ("", run("TCPRecordFlangePosStart()"));
    // The signal goes 1, 1, 0. Only the first call is a rising edge; storing at each high level,
    // or at the fall, would answer {4, 5, 6}.
    kxmcrecordendpos(1, first);
    kxmcrecordendpos(1, second);
    kxmcrecordendpos(0, second);
    ASSERT_EQ("", run("TCPRecordFlangePosEnd() r = TCPGetRecordFlangePos()"));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), results());
    // Arming again forgets it.
    ASSERT_EQ("", run("TCPRecordFlangePosStart() r = TCPGetRecordFlangePos()"));
    // No edge follows this start, so zeros show that the start itself cleared the stored {1, 2,
    // 3}.
    EXPECT_EQ((std::vector<double>{0, 0, 0}), results());
}

TEST_F(LuaTcpCalibTest, TiltQueryAnswersTheAnglesOfTheLastComputation)
{
    ASSERT_EQ("", run("TCPComputeRPY(10, 5, {0, 0}, {1, 1})"));
    // With 10000 as second argument the call answers the stored angles and ignores its points: {7,
    // 7}, {0, 3} here and the zeros below give the same three numbers.
    ASSERT_EQ("", run("r = TCPComputeRPY(10, 10000, {7, 7}, {0, 3})"));
    const std::vector<double> kept = results();
    ASSERT_EQ(3u, kept.size());
    ASSERT_EQ("", run("r = TCPComputeRPY(10, 10000, {0, 0}, {0, 0})"));
    EXPECT_EQ(kept, results());
    char text[128];
    snprintf(text, sizeof text, "%lf,%lf,%lf", kept[0], kept[1], kept[2]);
    EXPECT_EQ(text, std::string(resultRecord().msgcontent));

    // Other points must change the stored angles; otherwise a query with a constant answer would
    // pass the checks above.
    ASSERT_EQ("", run("TCPComputeRPY(10, 5, {0, 0}, {-2, 1})"));
    ASSERT_EQ("", run("r = TCPComputeRPY(10, 10000, {0, 0}, {0, 0})"));
    EXPECT_NE(kept, results());
}

}  // namespace
