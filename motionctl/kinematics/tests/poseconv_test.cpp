/*
 * Checks the conversion of joints to Cartesian poses through tool, work piece, external TCP and
 * rail, and the position queries built on it. The fixture fills table entries for tool 3 and work
 * piece 2 and keeps its own copies, from which the tests build the expected matrix products. Tests
 * select frames by setting the current numbers in mpb or by passing numbers to the call.
 */
#include "kinematics_fixture.h"

namespace kintest {
namespace {

class PoseConversionTest : public KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        tool3 = poseTrsf(10, -20, 120, 5, -10, 30);
        wp2 = poseTrsf(400, -150, 50, 0, 0, 60);
        mpb.TOOLList[3] = tool3;
        mpb.WPList[2] = wp2;
    }

    ::testing::AssertionResult sameCart(const ROBCARTPOS &got, const TRSF &want) {
        // Angles are compared directly, without folding full turns, so the expected pose must be
        // converted with the same reference angles as the tested code.
        const ROBCARTPOS w = cartOf(want, mpb.rpyRef);
        const float a[6] = {got.x, got.y, got.z, got.a, got.b, got.c};
        const float b[6] = {w.x, w.y, w.z, w.a, w.b, w.c};
        for (int i = 0; i < 6; i++) {
            if (std::fabs(a[i] - b[i]) > 1e-3) {
                return ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
            }
        }
        return ::testing::AssertionSuccess();
    }

    TRSF tool3, wp2;
};

TEST_F(PoseConversionTest, TcpPoseGoesThroughToolThenWorkPiece) {
    const TRSF flange = flangeOf(kStart);
    ROBCARTPOS pos = {};
    // A leading 1 asks for the pose in the base, 0 for the pose in the current work piece.
    jointTrsfToToolCartTCF_RT(1, kStart, &pos);
    EXPECT_TRUE(sameCart(pos, flange)) << "tool 0 in base is the flange";

    mpb.toolNum = 3;
    mpb.TOOL = tool3;
    mpb.workPieceNum = 2;
    jointTrsfToToolCartTCF_RT(1, kStart, &pos);
    EXPECT_TRUE(sameCart(pos, mult(flange, tool3)));
    jointTrsfToToolCartTCF_RT(0, kStart, &pos);
    EXPECT_TRUE(sameCart(pos, mult(inverse(wp2), mult(flange, tool3))));

    // The list variant takes the tool from the table, not the current one.
    mpb.TOOL = poseTrsf(0, 0, 0, 0, 0, 0);
    jointTrsfToToolCartTCF_ToolWorkPiece(0, kStart, 3, 2, mpb.rpyRef, &pos);
    EXPECT_TRUE(sameCart(pos, mult(inverse(wp2), mult(flange, tool3))));
    // The end variant leaves the tool out and gives the flange in the work piece.
    jointTrsfToEndCartTCF_RT(0, kStart, &pos);
    EXPECT_TRUE(sameCart(pos, mult(inverse(wp2), flange)));
}

TEST_F(PoseConversionTest, ExternalTcpIgnoresWorkPieceAndRail) {
    mpb.ETCPList[25] = poseTrsf(800, 100, 300, 180, 0, 0);
    mpb.TOOLList[25] = poseTrsf(0, 0, 50, 0, 0, 0);
    mpb.toolNum = 25;
    ROBCARTPOS inBase = {}, inWorkPiece = {};
    jointTrsfToToolCartTCF_RT(1, kStart, &inBase);
    // Set after the first conversion, so that the second would differ if the work piece or the
    // rail shift of 300 entered the result.
    mpb.workPieceNum = 2;
    mcb.exAxisControl.exAxisNum = 1;
    mcb.exAxisControl.exAxisCalibFlag = 1;
    mpb.externalAxisInBase_RT = poseTrsf(300, 0, 0, 0, 0, 0);
    jointTrsfToToolCartTCF_RT(0, kStart, &inWorkPiece);
    // With tool 25 the roles are swapped: the result is the fixed external TCP as seen from the
    // frame carried on the flange, hence the inverses of tool and flange.
    const TRSF want = mult(mult(inverse(mpb.TOOLList[25]), inverse(flangeOf(kStart))), mpb.ETCPList[25]);
    EXPECT_TRUE(sameCart(inBase, want));
    EXPECT_TRUE(sameCart(inWorkPiece, want));
}

TEST_F(PoseConversionTest, SiemensQueryReportsNumbersAndCommandedJoints) {
    mpb.toolNum = 3;
    mpb.workPieceNum = 2;
    // Moves the commanded joint 1 to 15 while the measured one stays at 10, so the two sources can
    // be told apart. The getters read the published joints, so the change shows after publishing.
    mpb.jC.v[0] = kStart[0] + 5;
    jmcPublishCycleState();
    ROBPOS pos = {}, actual = {};
    EXAXIS_POS axes;
    // -1 stands for the current tool and work piece, here 3 and 2; explicit numbers such as the 0,
    // 0 below are reported as given.
    ASSERT_EQ(jmcGetRobotPos_Siemens(-1, -1, &pos), 0);
    jmcGetRobotPos(&actual, &axes);
    EXPECT_EQ(pos.toolNum, 3);
    EXPECT_EQ(pos.workPieceNum, 2);
    EXPECT_FLOAT_EQ(pos.j1, kStart[0] + 5);
    EXPECT_FLOAT_EQ(actual.j1, kStart[0]);
    // Mode 1 switches the query from commanded to measured joints, so joint 1 reads 10 again.
    mcb.posBackMode = 1;
    jmcGetRobotPos_Siemens(0, 0, &pos);
    EXPECT_FLOAT_EQ(pos.j1, kStart[0]);
    EXPECT_EQ(pos.toolNum, 0);
}

TEST_F(PoseConversionTest, NumbersOutsideTheTablesAreRefused) {
    ROBCARTPOS pos = {};
    EXPECT_EQ(jointTrsfToToolCartTCF_ToolWorkPiece(0, kStart, 256, 0, mpb.rpyRef, &pos), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlToolNumError);
    EXPECT_EQ(jointTrsfToToolCartTCF_ToolWorkPiece(0, kStart, 0, 20, mpb.rpyRef, &pos), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlWorkPieceNumError);
    ROBPOS robPos = {};
    // -1 would mean the current tool, so -2 is the number to refuse; trsfToTOOL below has no such
    // meaning for -1 and refuses it.
    EXPECT_EQ(jmcGetRobotPos_Siemens(-2, 0, &robPos), -1);
    double x, y, z, r, p, w;
    EXPECT_EQ(trsfToTOOL(flangeOf(kStart), -1, &x, &y, &z, &r, &p, &w), -1);
}

TEST_F(PoseConversionTest, PreviousGoalFollowsAWorkPieceChange) {
    mpb.toolNum = 3;
    mpb.TOOL = tool3;
    mpb.lastWorkPieceNum = 2;
    mpb.workPieceNum = 4;
    mpb.WPList[4] = poseTrsf(-100, 300, 0, 0, 0, -45);
    mpb.preGoalPos = poseTrsf(100, 50, 20, 10, 0, 0);
    mpb.goalPos = poseTrsf(120, 40, 10, 0, 5, 0);
    TRSF preEnd, end;
    getMotionPreEndTrsfEndTrsf(&preEnd, &end);
    // The previous goal was given in work piece 2. Going through wp2 to the base and back through
    // the inverse of work piece 4 expresses it in the new one, so both ends share a frame; goalPos
    // is already in it and just gets the tool.
    EXPECT_TRUE(sameTrsf(preEnd, mult(mult(inverse(mpb.WPList[4]), wp2), mult(mpb.preGoalPos, tool3)), 1e-9));
    EXPECT_TRUE(sameTrsf(end, mult(mpb.goalPos, tool3), 1e-9));
}

}  // namespace
}  // namespace kintest
