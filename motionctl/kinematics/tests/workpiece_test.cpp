/*
 * Checks conversions between the robot base and work piece frames that may stand still, ride on a
 * conveyor or sit on an external axis. Each test sets mpb and mcb by hand, calls a conversion, and
 * compares it with the same chain built from mult and inverse, often converting back as well.
 * Further tests cover the rail frames, the three-point solvers and the setters with their
 * refusals.
 */
#include "kinematics_fixture.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace kintest {
namespace {

class WorkPieceTest : public KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        mpb.WPList[3] = poseTrsf(300, 100, 20, 0, 0, 90);
        pose = poseTrsf(450, -30, 200, 170, 5, -20);
    }

    // Puts a calibrated one-axis table at 0 degrees. The axis count and DH values must be in place
    // before the last call: with exAxisNum at 0, exAxisFwdKinematics leaves its output alone, and
    // the conversions rely on exAxisT6.
    void calibratedTable(uint8_t configure) {
        mcb.exAxisControl.exAxisNum = 1;
        mcb.exAxisControl.exAxisEnableState[0] = 1;
        mcb.exAxisControl.exAxisCalibFlag = 1;
        mcb.exAxisDHPara.exAxisConfigure = configure;
        mcb.exAxisDHPara.exAxisDH_d1 = 150;
        mcb.exAxisDHPara.exAxisDH_d2 = 80;
        mpb.externalAxisInBase_Origin = poseTrsf(900, 0, 0, 0, 0, 0);
        const double at0[4] = {0, 0, 0, 0};
        exAxisFwdKinematics(&mpb.exAxisT6, at0, mcb.exAxisDHPara);
    }

    void followingConveyor() {
        CONVEYOR_PARA &c = mcb.conveyorPara;
        c.conveyorTrack = 2;
        c.followType = 0;
        c.workPieceAxis = 1;
        // One count is 10 / 1000 = 0.01 mm of belt travel. Travel is measured from
        // conveyorIOEncoder plus the taught 300 counts, so it is zero at 1300.
        c.encoderLead = 10;
        c.resolution = 1000;
        c.pointAEncoder = 500;
        c.pointIOEncoder = 200;  // 300 counts between detection and point A
        c.cr.conveyorIOEncoder = 1000;
    }

    TRSF pose;
    EXAXIS_POS axes = {{30, 0, 0, 0}};
};

TEST_F(WorkPieceTest, FrameZeroIsTheBaseWhateverRuns) {
    followingConveyor();
    // This would shift a frame by 5000 - 1300 = 3700 counts, or 37 mm, and the 77 below would move
    // it too, so an unchanged pose proves that both are ignored.
    mcb.conveyorPara.encoderPos = 5000;
    unitTrsf(&mpb.WPList[0]);
    mpb.WPList[0].p.x = 77;
    for (bool axis : {false, true}) {
        if (axis) calibratedTable(4);
        TRSF out;
        baseTrsfToWorkPiece(0, pose, &out);
        EXPECT_TRUE(sameTrsf(out, pose, 0));
        workPieceTrsfToBase(0, pose, &out);
        EXPECT_TRUE(sameTrsf(out, pose, 0));
        baseTrsfToWorkPiece_Order(0, pose, axes, &out);
        EXPECT_TRUE(sameTrsf(out, pose, 0));
    }
}

TEST_F(WorkPieceTest, ConveyorShiftsTheFrameAlongItsOwnAxisByPositiveTravel) {
    followingConveyor();
    // 1000 counts past the taught distance either way: 10 mm along frame y.
    for (int64_t encoder : {1000 + 300 + 1000, 1000 + 300 - 1000}) {
        mcb.conveyorPara.encoderPos = encoder;
        TRSF out;
        baseTrsfToWorkPiece(3, pose, &out);
        // 2300 - 1300 is +1000 and 300 - 1300 is -1000; both report 10, because the sign of the
        // travel is dropped.
        EXPECT_DOUBLE_EQ(mcb.conveyorPara.workPiecePos, 10);
        const TRSF shifted = mult(mpb.WPList[3], poseTrsf(0, 10, 0, 0, 0, 0));
        EXPECT_TRUE(sameTrsf(out, mult(inverse(shifted), pose), 1e-9)) << encoder;
        TRSF back;
        workPieceTrsfToBase(3, out, &back);
        EXPECT_TRUE(sameTrsf(back, pose, 1e-9));
    }
    TRSF ordered;
    baseTrsfToWorkPiece_Order(3, pose, axes, &ordered);
    EXPECT_TRUE(sameTrsf(ordered, mult(inverse(mpb.WPList[3]), pose), 1e-9)) << "planned targets: no belt";
}

TEST_F(WorkPieceTest, FrameOnACalibratedTurntableTurnsWithTheTable) {
    calibratedTable(4);
    TRSF inFrame, back;
    baseTrsfToWorkPiece(3, pose, &inFrame);
    // The chain runs from the base to the table origin, through the turning part, to the work
    // piece, so WPList[3] is relative to the table here.
    const TRSF w = mult(mult(mpb.externalAxisInBase_Origin, mpb.exAxisT6), mpb.WPList[3]);
    EXPECT_TRUE(sameTrsf(inFrame, mult(inverse(w), pose), 1e-9));

    const double at90[4] = {90, 0, 0, 0};
    exAxisFwdKinematics(&mpb.exAxisT6, at90, mcb.exAxisDHPara);
    workPieceTrsfToBase(3, inFrame, &back);
    EXPECT_FALSE(sameTrsf(back, pose, 1e-3));

    // The ordered conversion takes the given positions instead of the current ones.
    TRSF ordered;
    const EXAXIS_POS at90Pos = {{90, 0, 0, 0}};
    baseTrsfToWorkPiece_Order(3, pose, at90Pos, &ordered);
    // exAxisT6 already stands at 90, so this conversion is the reference for the 90 passed in
    // above.
    baseTrsfToWorkPiece(3, pose, &inFrame);
    EXPECT_TRUE(sameTrsf(ordered, inFrame, 1e-9));

    mcb.exAxisControl.exAxisCalibFlag = 0;
    baseTrsfToWorkPiece(3, pose, &inFrame);
    EXPECT_TRUE(sameTrsf(inFrame, mult(inverse(mpb.WPList[3]), pose), 1e-9)) << "uncalibrated: plain frame";
}

TEST_F(WorkPieceTest, ExternalAxisEndFrames) {
    mcb.exAxisControl.exAxisNum = 1;
    EXTERNALAXIS_DH dh = {};
    dh.exAxisDH_d1 = 150;
    dh.exAxisDH_d2 = 80;
    TRSF t;
    dh.exAxisConfigure = 4;
    mcb.exAxisDHPara = dh;
    const double at90[4] = {90, 0, 0, 0};
    exAxisFwdKinematics(&t, at90, dh);
    TRSF want = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 150}};
    EXPECT_TRUE(sameTrsf(t, want, 1e-12));

    dh.exAxisConfigure = 1;
    mcb.exAxisDHPara = dh;
    const double at0[4] = {0, 0, 0, 0};
    exAxisFwdKinematics(&t, at0, dh);
    want = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, -80, 150}};
    EXPECT_TRUE(sameTrsf(t, want, 1e-12));

    // Without axes or for an uncalibrated rail the output stays as it was.
    dh.exAxisConfigure = 0;
    mcb.exAxisDHPara = dh;
    const TRSF before = t;
    exAxisFwdKinematics(&t, at90, dh);
    EXPECT_TRUE(sameTrsf(t, before, 0));
    // The two reasons are kept apart: configuration 0 was tried with one axis, and now
    // configuration 4, which would otherwise change the frame, is tried with none.
    mcb.exAxisControl.exAxisNum = 0;
    dh.exAxisConfigure = 4;
    exAxisFwdKinematics(&t, at90, dh);
    EXPECT_TRUE(sameTrsf(t, before, 0));
}

TEST_F(WorkPieceTest, CalibratedRailCarriesTheRobot) {
    mcb.exAxisControl.exAxisNum = 3;
    mcb.exAxisControl.exAxisEnableState[0] = 1;
    mcb.exAxisControl.exAxisEnableState[1] = 1;
    mcb.exAxisDHPara.exAxisConfigure = 0;
    TRSF out;
    toolInBaseTrsfToToolInExAxis_RealTime(pose, mcb.exAxisDHPara, poseTrsf(1, 2, 3, 0, 0, 0), &out);
    EXPECT_TRUE(sameTrsf(out, pose, 0)) << "uncalibrated rail";

    mcb.exAxisControl.exAxisCalibFlag = 1;
    mpb.externalAxisInBase_Origin = poseTrsf(100, 50, 0, 0, 0, 90);
    TRSF rail;
    externalAxisInBaseCalculate(250, &rail);
    // Adding the travel in the inverse frame makes the rail frame the origin times a shift of -250
    // along its own x.
    TRSF shifted = inverse(mpb.externalAxisInBase_Origin);
    shifted.p.x += 250;
    EXPECT_TRUE(sameTrsf(rail, inverse(shifted), 1e-9));

    // Into the rail frame with the last enabled axis, back with the first.
    const EXAXIS_POS order = {{-40, 250, 0, 0}};
    // Both calls end up with 250: the ordered one takes index 1, the last enabled axis although
    // exAxisNum is 3, and the way back takes index 0. The -40 would expose a wrong pick.
    const float aux[4] = {250, -40, 0, 0};
    TRSF inRail, back;
    toolInBaseTrsfToToolInExAxis_Order(pose, mcb.exAxisDHPara, order, &inRail);
    EXPECT_TRUE(sameTrsf(inRail, mult(inverse(rail), pose), 1e-9));
    toolInExAxisTrsfToToolInBase_Order(inRail, mcb.exAxisDHPara, aux, &back);
    EXPECT_TRUE(sameTrsf(back, pose, 1e-9));

    mpb.externalAxisPos[0] = 250;
    externalAxisInBaseRealTimeCalculate();
    EXPECT_TRUE(sameTrsf(mpb.externalAxisInBase_RT, rail, 1e-9));
}

TEST_F(WorkPieceTest, ThreePointFramesHaveKnownAnswersAndRefuseDegeneratePoints) {
    // x runs from the first point to the second, along base y. The third is offset by (0, 3, 10);
    // dropping the 3 along x leaves z = (0, 0, 1), and y = z cross x = (-1, 0, 0).
    TRSF zx[3] = {poseTrsf(100, 0, 0, 0, 0, 0), poseTrsf(100, 10, 0, 0, 0, 0), poseTrsf(100, 3, 10, 0, 0, 0)};
    TRSF frame;
    ASSERT_EQ(jmcSolveWorkPieceTcfZX(&frame, zx), 0);
    TRSF want = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {100, 0, 0}};
    EXPECT_TRUE(sameTrsf(frame, want, 1e-12)) << "z made square to x";

    // The third point's offset (-5, 5, 0) loses its 5 along x and leaves y = (-1, 0, 0), so the
    // same frame comes out.
    TRSF xy[3] = {poseTrsf(100, 0, 0, 0, 0, 0), poseTrsf(100, 10, 0, 0, 0, 0), poseTrsf(95, 5, 0, 0, 0, 0)};
    ASSERT_EQ(jmcSolveWorkPieceTcfXYX(&frame, xy), 0);
    EXPECT_TRUE(sameTrsf(frame, want, 1e-12)) << "third point on the +y side";

    const TRSF untouched = frame;
    TRSF same[3] = {zx[0], zx[0], zx[2]};
    EXPECT_EQ(jmcSolveWorkPieceTcfZX(&frame, same), -1);
    TRSF line[3] = {xy[0], xy[1], poseTrsf(100, 30, 0, 0, 0, 0)};
    EXPECT_EQ(jmcSolveWorkPieceTcfXYX(&frame, line), -1);
    EXPECT_TRUE(sameTrsf(frame, untouched, 0));

    // Points taught in the current work piece are replaced by base values.
    mpb.workPieceNum = 3;
    mpb.wpInBase = mpb.WPList[3];
    // The solver overwrites the points it is given, so it gets a copy and zx keeps the taught
    // values for the comparison.
    TRSF taught[3] = {zx[0], zx[1], zx[2]};
    jmcSolveWorkPieceTcfZX(&frame, taught);
    EXPECT_TRUE(sameTrsf(taught[1], mult(mpb.wpInBase, zx[1]), 1e-12));
}

TEST_F(WorkPieceTest, SettersCheckNumbersAndStageTheRunningFrame) {
    root.writeFile("/usr/local/etc/controller/user.config",
                   "[USER_PARAM]\nWORKPIECE_NUM = 0\nWORKPIECE_X = 0\nWORKPIECE_Y = 0\nWORKPIECE_Z = 0\n"
                   "WORKPIECE_A = 0\nWORKPIECE_B = 0\nWORKPIECE_C = 0\n");
    EXPECT_EQ(jmcSetWorkPiece(20, toolOf(0, 0, 0, 0, 0, 0)), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlWorkPieceNumError);
    ASSERT_EQ(jmcSetWorkPiece(5, toolOf(10, 20, 30, 0, 0, 45)), 0);
    EXPECT_EQ(mpb.workPieceNum, 5);
    EXPECT_NE(root.readFile("/usr/local/etc/controller/user.config").find("WORKPIECE_C = 45.000000"),
              std::string::npos);

    // Frame 5 is current since the call above. In this state a list write to it goes to WPListTemp
    // and raises the flag, while frame 6, which is not current, is written at once.
    mpb.state = TGEN_SERVICE;
    jmcSetWorkPieceList(5, toolOf(1, 1, 1, 0, 0, 0), 3);
    EXPECT_EQ(mpb.WPList[5].p.x, 10) << "the running frame waits";
    EXPECT_EQ(mpb.WPListUpdateFlag, 1);
    EXPECT_EQ(mpb.WPListTemp.p.x, 1);
    jmcSetWorkPieceList(6, toolOf(2, 2, 2, 0, 0, 0), 4);
    EXPECT_EQ(mpb.WPList[6].p.x, 2);

    // The refusal of number 20 left an error behind. It is cleared to show that mode 2 fails
    // without setting one, though the line is still stamped.
    mcb.paraError = kxCtlParaOK;
    EXPECT_EQ(jmcWorkPieceTrsfStartEnd(2, 3, 9), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlParaOK);
    EXPECT_EQ(mpb.currentLine, 9);
    EXPECT_EQ(jmcWorkPieceTrsfStartEnd(1, 20, 9), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlWorkPieceNumError);
    TRSF out;
    EXPECT_EQ(baseTrsfToWorkPiece(-1, pose, &out), -1);
}

TEST_F(WorkPieceTest, JointsToAGivenWorkPieceFrame) {
    mpb.toolNum = 3;
    mpb.TOOL = poseTrsf(0, 0, 100, 0, 0, 0);
    ROBCARTPOS out = {};
    out.config = 6;
    // The frame passed in repeats WPList[3], so the expected pose can be built from the list.
    // out.config is set beforehand to show that the call leaves it alone.
    jmcJointTrsfToWorkPiece(kStart, toolOf(300, 100, 20, 0, 0, 90), &out);
    const TRSF want = mult(inverse(mpb.WPList[3]), mult(flangeOf(kStart), mpb.TOOL));
    EXPECT_TRUE(sameTrsf(poseTrsf(out.x, out.y, out.z, out.a, out.b, out.c), want, 1e-3));
    EXPECT_EQ(out.config, 6);
}

TEST_F(WorkPieceTest, ReferenceFramesComposeBothWays) {
    const TOOL inRef = toolOf(50, -20, 10, 0, 0, 30);
    TOOL inBase, again;
    ASSERT_EQ(jmcRefTrsfToBase(&inBase, 3, inRef), 0);
    EXPECT_TRUE(sameTrsf(poseTrsf(inBase.x, inBase.y, inBase.z, inBase.a, inBase.b, inBase.c),
                         mult(mpb.WPList[3], poseTrsf(50, -20, 10, 0, 0, 30)), 1e-4));
    // inBase is WPList[3] times the reference pose, so applying the inverse must give 50 and 30
    // again.
    ASSERT_EQ(jmcBaseTrsfToRef(&again, 3, poseTrsf(inBase.x, inBase.y, inBase.z, inBase.a, inBase.b, inBase.c)), 0);
    EXPECT_NEAR(again.x, 50, 1e-3);
    EXPECT_NEAR(again.c, 30, 1e-3);
    EXPECT_EQ(jmcRefTrsfToBase(&inBase, 20, inRef), -1);
    EXPECT_EQ(jmcBaseTrsfToRef(&again, -1, pose), -1);
}

}  // namespace
}  // namespace kintest
