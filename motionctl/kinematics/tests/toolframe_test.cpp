/*
 * Checks how tool and external-tool frames reach the shared state in mpb and mcb, and what is
 * computed from them. The setter tests compare return code, error code, memory and, for the
 * current tool, the text of user.config. The conversion test fills ETCPList and TOOLList directly,
 * and the calibration tests build points from a known answer that the solver must recover.
 */
#include "kinematics_fixture.h"

#include <atomic>
#include <thread>

namespace kintest {
namespace {

// Each coordinate starts at 9, so a key rewritten with 0 can be told from one left alone.
const char kToolFile[] =
    "[USER_PARAM]\nTOOL_NUM = 0\nTOOL_X = 9\nTOOL_Y = 9\nTOOL_Z = 9\nTOOL_A = 9\nTOOL_B = 9\nTOOL_C = 9\n"
    "ETCP_X = 9\nETCP_Y = 9\nETCP_Z = 9\nETCP_A = 9\nETCP_B = 9\nETCP_C = 9\n"
    "ETOOL_X = 9\nETOOL_Y = 9\nETOOL_Z = 9\nETOOL_A = 9\nETOOL_B = 9\nETOOL_C = 9\n";

class ToolFrameTest : public KinematicsTest {
protected:
    std::string file() { return root.readFile("/usr/local/etc/controller/user.config"); }
    bool has(const std::string &line) { return file().find(line + "\n") != std::string::npos; }
};

TEST_F(ToolFrameTest, SetToolRefusesBadNumbersAndPersistsOnlyTheTool) {
    root.writeFile("/usr/local/etc/controller/user.config", kToolFile);
    const TOOL tool = toolOf(1, 2, 100, 0, 0, 90);
    for (int bad : {256, -1}) {
        mcb.paraError = kxCtlParaOK;
        EXPECT_EQ(jmcSetTool(bad, tool, 0), -1);
        EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlToolNumError);
    }
    // The load number is checked as well: 20 is refused with -2 and slot 3 stays unwritten, while
    // 19 is accepted.
    EXPECT_EQ(jmcSetTool(3, tool, 20), -2);
    EXPECT_TRUE(sameTrsf(mpb.TOOLList[3], poseTrsf(0, 0, 0, 0, 0, 0), 0));
    ASSERT_EQ(jmcSetTool(3, tool, 19), 0);
    EXPECT_EQ(mpb.loadNumList[3], 19);
    EXPECT_EQ(mpb.toolNum, 3);
    EXPECT_TRUE(sameTrsf(mpb.TOOL, poseTrsf(1, 2, 100, 0, 0, 90), 1e-9));
    EXPECT_TRUE(has("TOOL_NUM = 3.000000") && has("TOOL_Z = 100.000000") && has("TOOL_C = 90.000000"));
    EXPECT_TRUE(has("ETCP_X = 0.000000") && has("ETOOL_C = 0.000000"));

    ASSERT_EQ(jmcSetExTool(25, toolOf(500, 0, 0, 0, 0, 0), toolOf(0, 0, 30, 0, 0, 0)), 0);
    EXPECT_TRUE(has("TOOL_NUM = 25.000000") && has("ETCP_X = 500.000000") && has("ETOOL_Z = 30.000000"));
    // An external tool zeroes the plain TOOL keys. ETOOL_Z is 30 by now, so this text can only
    // come from the TOOL_Z line.
    EXPECT_TRUE(has("TOOL_Z = 0.000000"));
    EXPECT_EQ(mpb.toolNum, 25);
}

TEST_F(ToolFrameTest, ListSettersStoreWithoutMakingCurrentAndAlwaysStampTheLine) {
    EXPECT_EQ(jmcSetToolList(300, toolOf(0, 0, 0, 0, 0, 0), 0, 41), -1);
    EXPECT_EQ(mpb.currentLine, 41);
    ASSERT_EQ(jmcSetToolList(7, toolOf(0, 0, 55, 0, 0, 0), 4, 42), 0);
    EXPECT_EQ(mpb.TOOLList[7].p.z, 55);
    EXPECT_EQ(mpb.toolNum, 0);
    EXPECT_EQ(jmcSetExToolList(-3, toolOf(0, 0, 0, 0, 0, 0), toolOf(0, 0, 0, 0, 0, 0), 43), -1);
    EXPECT_EQ(mpb.currentLine, 43);
}

// The motion cycle reads the frames while a setter rewrites them: every copy
// is one whole frame, never the words of two.
TEST_F(ToolFrameTest, AFrameRewrittenMeanwhileIsReadWhole) {
    std::atomic<bool> done{false};
    std::thread setter([&done] {
        // x, y and z get the same k in each write, so a copy that mixes two writes shows unequal
        // coordinates, for example 7, 7, 8.
        for (int k = 1; k <= 20000; k++) jmcSetToolList(5, toolOf(k, k, k, 0, 0, 0), 0, 44);
        done = true;
    });
    int copies = 0, torn = 0;
    while (!done) {
        const TRSF t = jmcLoadFrame(mpb.TOOLList[5]);
        if (t.p.x != t.p.y || t.p.y != t.p.z) torn++;
        copies++;
    }
    // After the join nothing writes the slot any more, so the last frame can be read without
    // jmcLoadFrame.
    setter.join();
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
    EXPECT_EQ(mpb.TOOLList[5].p.z, 20000);
}

TEST_F(ToolFrameTest, ToolTransformationModeSwitches) {
    EXPECT_EQ(jmcToolTrsfStartEnd(2, 3, 5), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlParaOK);
    EXPECT_EQ(jmcToolTrsfStartEnd(1, 256, 6), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlToolNumError);
    ASSERT_EQ(jmcToolTrsfStartEnd(1, 4, 7), 0);
    EXPECT_EQ(mcb.toolTrsfNum, 4);
    jmcResetToolTrsf();
    EXPECT_EQ(mcb.toolTrsfCtl, 0);
    EXPECT_EQ(mcb.toolTrsfNum, 0);
    // The reset acts only while toolTrsfCtl is set. It is 0 here, so the 9 survives.
    mcb.toolTrsfNum = 9;
    jmcResetToolTrsf();
    EXPECT_EQ(mcb.toolTrsfNum, 9) << "mode already off";
}

TEST_F(ToolFrameTest, ExternalTcpConversionsAreInverseToEachOther) {
    mpb.ETCPList[20] = poseTrsf(700, -50, 400, 180, 0, 30);
    mpb.TOOLList[20] = poseTrsf(5, 0, 80, 0, 10, 0);
    const TRSF flange = flangeOf(kStart);
    double x, y, z, c, b, a;
    // The angles come back in the order c, b, a, while poseTrsf takes a, b, c; mixing them up
    // breaks the round trip below.
    ASSERT_EQ(trsfToEtcpInEtool(20, flange, &x, &y, &z, &c, &b, &a), 0);
    TRSF back;
    ASSERT_EQ(trsfToEndInBase(20, poseTrsf(x, y, z, a, b, c), &back), 0);
    EXPECT_TRUE(sameTrsf(back, flange, 1e-6));

    for (int bad : {19, 40}) {
        x = 123;
        EXPECT_EQ(trsfToEtcpInEtool(bad, flange, &x, &y, &z, &c, &b, &a), -1);
        EXPECT_EQ(x, 123);
        EXPECT_EQ(trsfToEndInBase(bad, flange, &back), -1);
    }

    // The flange carrying an identity frame onto the ETCP sees the TCP at zero.
    unitTrsf(&mpb.TOOLList[20]);
    trsfToEtcpInEtool(20, mpb.ETCPList[20], &x, &y, &z, &c, &b, &a);
    for (double v : {x, y, z, c, b, a}) EXPECT_NEAR(v, 0, 1e-9);
}

TEST_F(ToolFrameTest, ThreePointExternalTcpFrame) {
    TRSF points[3] = {poseTrsf(10, 20, 30, 0, 0, 0), poseTrsf(15, 20, 30, 0, 0, 0), poseTrsf(10, 20, 38, 0, 0, 0)};
    TRSF frame;
    ASSERT_EQ(solveExTcfZX(&frame, points), 0);
    EXPECT_TRUE(sameTrsf(frame, poseTrsf(10, 20, 30, 0, 0, 0), 1e-12));

    // A z direction 45 degrees off x: y and z come out shorter than 1.
    points[2] = poseTrsf(11, 20, 31, 0, 0, 0);
    // The direction (1, 0, 1) becomes a = (0.707, 0, 0.707), and a cross n with n = (1, 0, 0) is
    // (0, 0.707, 0). The axes are not squared up, so this frame cannot be inverted by transposing.
    solveExTcfZX(&frame, points);
    EXPECT_NEAR(frame.o.y, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(frame.a.z, std::sqrt(0.5), 1e-12);
}

TEST_F(ToolFrameTest, FourFlangePosesOnOnePointGiveTheTcp) {
    const VECT tcp = {10, 20, 150};
    const VECT fixed = {500, 0, 300};
    const double turns[4][3] = {{0, 0, 0}, {30, 0, 0}, {0, 25, 10}, {-20, -15, 40}};
    TRSF flanges[4];
    for (int i = 0; i < 4; i++) {
        flanges[i] = poseTrsf(0, 0, 0, turns[i][0], turns[i][1], turns[i][2]);
        VECT moved;
        // The flange has no translation yet, so this only rotates the TCP. Subtracting the result
        // from the fixed point puts the flange where its TCP touches that point: without a turn
        // that is (500 - 10, 0 - 20, 300 - 150) = (490, -20, 150).
        multTrsfVect(&moved, &flanges[i], &tcp);
        flanges[i].p = {fixed.x - moved.x, fixed.y - moved.y, fixed.z - moved.z};
    }
    VECT got = {};
    ASSERT_EQ(jmcSolveTcp_FourPoint(&got, flanges), 0);
    EXPECT_NEAR(got.x, tcp.x, 1e-6);
    EXPECT_NEAR(got.y, tcp.y, 1e-6);
    EXPECT_NEAR(got.z, tcp.z, 1e-6);

    // One orientation for all four poses does not determine the point.
    for (TRSF &f : flanges) f = flanges[0];
    // Known values show that a failed solve leaves the output alone. With equal poses, rotation *
    // tcp + p = fixed is the same equation four times, so many TCPs fit.
    got = {1, 2, 3};
    EXPECT_EQ(jmcSolveTcp_FourPoint(&got, flanges), -1);
    EXPECT_EQ(got.x, 1);
}

}  // namespace
}  // namespace kintest
