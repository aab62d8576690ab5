// Interference zones and safety planes judged on fixture blocks: the arm at
// known joints, the TCP taken from the same kinematics the judges use.

#include <cstring>

#include <math.h>

#include "peridrv/jdevfuncsafetycom.h"
#include "iofault_fixture.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmcinterfere.h"
#include "motionctl/iofault/jmcsafetyplane.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

// Fixture for the zone and plane judges. It puts the commanded and the actual joints at kStart,
// opens the joint limits to 170 either way, and seeds the config keys that the setters save. Tests
// then move mpb.jC or the zone itself and call the judge once per simulated cycle.
class ZoneTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        mcb.robotType = 101;
        // The init is handed mcb, so the robot type is set before it, and the joints are written
        // after it.
        jmcMpbInitAfterLoad(kStart, &mpb, &mcb);
        for (int i = 0; i < 6; i++) {
            mpb.jC.v[i] = kStart[i];
            mpb.j6.v[i] = kStart[i];
            // These limits also bound what a joint zone may ask for: 171 is refused later because
            // it lies beyond 170.
            jlc.jmin[i] = -170;
            jlc.jmax[i] = 170;
        }
        mpb.toolNum = 0;
        mpb.workPieceNum = 0;
        mcb.stopReq = 0;
        assignDo(8, 15);  // ATINTERFERE
        std::string text = userConfigText + "[INTERFERE_PARAM]\n";
        for (int j = 1; j <= 6; j++)
            for (const char *k : {"ENABLE", "MAX", "MIN"})
                text += "INTERFERE_J" + std::to_string(j) + "_" + k + " = 0.000000\n";
        text += "[SAFETYPLANE_PARAM]\n";
        for (int n = 0; n < 8; n++)
            for (const char *k : {"ENABLE", "PLANE_A", "PLANE_B", "PLANE_C", "PLANE_D", "SAFE_DIS"})
                text += "SAFETYPLANE" + std::to_string(n) + "_" + k + " = 0.000000\n";
        root.writeFile(userConfig, text);
    }
    // Works from the commanded joints, not the actual ones, so a result taken before a change of
    // mpb.jC no longer matches the arm.
    static VECT tcp()
    {
        ROBCARTPOS p;
        jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &p);
        return VECT{p.x, p.y, p.z};
    }
    // The rotation stays identity; the tests vary only the position of a point.
    static TRSF at(double x, double y, double z)
    {
        TRSF t;
        unitTrsf(&t);
        t.p = VECT{x, y, z};
        return t;
    }
    // Plane z = height through three points, the allowed side above
    // (towardsUp) or below it.
    static int solveHorizontal(uint8_t plane, double height, bool towardsUp)
    {
        // The first three points span the plane, and the fourth only tells the allowed side. For
        // height 7 upwards it lies at z = 57, for height 7 downwards at z = -43.
        TRSF pts[4] = {at(0, 0, height), at(100, 0, height), at(0, 100, height),
                       at(0, 0, height + (towardsUp ? 50 : -50))};
        return jmcSolveSafetyPlane(plane, pts);
    }
    static constexpr double kStart[6] = {0, -30, 60, 0, 45, 0};
};

TEST_F(ZoneTest, JointZoneIsStrictInsideAndFollowsThePosition)
{
    const uint8_t enable[6] = {0, 1, 0, 0, 0, 0};
    const double lo[6] = {0, -10, 0, 0, 0, 0}, hi[6] = {0, 10, 0, 0, 0, 0};
    ASSERT_EQ(0, jmcSetJointInterferePara(0, 0, enable, lo, hi));
    ASSERT_EQ(0, jmcJointInterfereOnOff(1));
    ASSERT_EQ(0, jmcSetInterfereStop(1));

    // Exactly on the upper bound, which does not count as inside.
    mpb.jC.v[1] = 10;
    atInterfereJudge();
    EXPECT_EQ((uint32_t)kxCtlInterfereNoAlarm, mcb.interfereAlarm);
    EXPECT_FALSE(doIsOn(8));
    EXPECT_EQ(0, mpb.interfereJointCubeFlag);
    EXPECT_EQ(0, mcb.stopReq);

    mpb.jC.v[1] = 9.9;
    atInterfereJudge();
    EXPECT_EQ((uint32_t)kxCtlEnterInterfereAlarm, mcb.interfereAlarm);
    EXPECT_TRUE(doIsOn(8));
    EXPECT_EQ(1, mpb.interfereJointCubeFlag);
    EXPECT_EQ(1, mcb.stopReq);

    // Without the stop the alarm and DO still follow; leaving clears them.
    mcb.stopReq = 0;
    // The arm is still at 9.9, inside the zone, so only the stop request may go missing from the
    // next judgement.
    jmcSetInterfereStop(0);
    atInterfereJudge();
    EXPECT_EQ(0, mcb.stopReq);
    EXPECT_TRUE(doIsOn(8));
    mpb.jC.v[1] = 30;
    atInterfereJudge();
    EXPECT_FALSE(doIsOn(8));
    EXPECT_EQ((uint32_t)kxCtlInterfereNoAlarm, mcb.interfereAlarm);

    // Mode 1: one enabled joint outside its range is enough.
    const uint8_t two[6] = {1, 1, 0, 0, 0, 0};
    // J2 is at 30 from the step above, outside -40 to -20, while J1 at 0 is within -10 to 10. In
    // mode 0 this pair would not be a hit.
    const double lo2[6] = {-10, -40, 0, 0, 0, 0}, hi2[6] = {10, -20, 0, 0, 0, 0};
    ASSERT_EQ(0, jmcSetJointInterferePara(0, 1, two, lo2, hi2));
    atInterfereJudge();  // J1 0 inside, J2 30 outside
    EXPECT_EQ(1, mpb.interfereJointCubeFlag);
}

TEST_F(ZoneTest, JointZoneSettingsAreCheckedBeforeAnythingIsStored)
{
    const uint8_t enable[6] = {0, 1, 0, 0, 0, 0};
    const double lo[6] = {0, -10, 0, 0, 0, 0}, hi[6] = {0, 10, 0, 0, 0, 0};
    // The first argument is 1 here and 0 or 2 in the refused calls, so dataCheck_joint still being
    // 1 afterwards shows that they stored nothing.
    ASSERT_EQ(0, jmcSetJointInterferePara(1, 0, enable, lo, hi));
    EXPECT_EQ("10.000000", savedValue("INTERFERE_J2_MAX"));
    // The two faults have separate results: a lower bound of 20 above the upper 10 gives -1, and
    // an upper bound of 171 beyond the joint limit gives -2.
    const double swapped[6] = {0, 20, 0, 0, 0, 0}, beyond[6] = {0, 171, 0, 0, 0, 0};
    EXPECT_EQ(-1, jmcSetJointInterferePara(0, 0, enable, swapped, hi));
    EXPECT_EQ(-2, jmcSetJointInterferePara(0, 0, enable, lo, beyond));
    EXPECT_EQ(-1, jmcSetJointInterferePara(2, 0, enable, lo, hi));
    EXPECT_EQ(1, mcb.interfereJoint.dataCheck_joint);
    EXPECT_EQ(10, mcb.interfereJoint.max_joint[1]);
    // The same bounds on a disabled joint are accepted and not stored.
    const uint8_t none[6] = {};
    // Joint 2 is disabled in this call, so its bounds are not checked and the earlier 10 stays in
    // place.
    ASSERT_EQ(0, jmcSetJointInterferePara(0, 0, none, swapped, beyond));
    EXPECT_EQ(10, mcb.interfereJoint.max_joint[1]);
    // Active but no joint enabled: never hit.
    jmcJointInterfereOnOff(1);
    atInterfereJudge();
    EXPECT_EQ(0, mpb.interfereJointCubeFlag);
}

TEST_F(ZoneTest, CubeZoneBoundsAndFrames)
{
    const VECT p = tcp();
    ASSERT_EQ(0, jmcCubeInterfereOnOff(1));
    const TOOL base = {};
    ASSERT_EQ(0, jmcSetCubeInterferePara(0, 0, base, 0, 0));

    // Centre and lengths: full edges, a point on a face is outside.
    ASSERT_EQ(0, jmcCubeInterfereCalibration_onePoint({p.x, p.y, p.z}, {100, 100, 100}));
    atInterfereJudge();
    EXPECT_EQ(2, mpb.interfereJointCubeFlag);
    // Moving the centre by 50 puts the TCP exactly on the lower x face, which is outside by the
    // strict test.
    ASSERT_EQ(0, jmcCubeInterfereCalibration_onePoint({p.x + 50, p.y, p.z}, {100, 100, 100}));
    atInterfereJudge();
    EXPECT_EQ(0, mpb.interfereJointCubeFlag);
    EXPECT_EQ(-1, jmcCubeInterfereCalibration_onePoint({0, 0, 500}, {100, -1, 100}));

    // A flat box never holds a point strictly: mode 0 never, mode 1 always hits.
    ASSERT_EQ(0, jmcCubeInterfereCalibration_twoPoint({p.x - 10, p.y - 10, p.z}, {p.x + 10, p.y + 10, p.z}));
    atInterfereJudge();
    EXPECT_EQ(0, mpb.interfereJointCubeFlag);
    ASSERT_EQ(0, jmcSetCubeInterferePara(0, 0, base, 0, 1));
    atInterfereJudge();
    EXPECT_EQ(2, mpb.interfereJointCubeFlag);
    // The second corner must not be below the first in any axis; here z falls from 1 to 0.
    EXPECT_EQ(-1, jmcCubeInterfereCalibration_twoPoint({0, 0, 1}, {1, 1, 0}));

    // Both zones hit: the joint zone is named.
    const uint8_t enable[6] = {1, 0, 0, 0, 0, 0};
    // J1 is at 0, inside -10 to 10. The cube zone is still in mode 1 and still hits, so the flag
    // has to choose between the two.
    const double lo[6] = {-10}, hi[6] = {10};
    jmcSetJointInterferePara(0, 0, enable, lo, hi);
    jmcJointInterfereOnOff(1);
    atInterfereJudge();
    EXPECT_EQ(1, mpb.interfereJointCubeFlag);
}

TEST_F(ZoneTest, CubeWorkPieceFrameIsTheZonesOwnAndLeavesTheTable)
{
    const VECT p = tcp();
    jmcCubeInterfereOnOff(1);
    ASSERT_EQ(0, jmcCubeInterfereCalibration_onePoint({0, 0, 0}, {20, 20, 20}));
    // The frame is stored in floats, so its origin misses the TCP by a rounding error, which is
    // tiny against the half edge of 10.
    const TOOL frame = {(float)p.x, (float)p.y, (float)p.z, 0, 0, 0};
    TRSF table;
    unitTrsf(&table);
    // Table entry 5 gets an origin different from the zone's frame. A judge that took its frame
    // from the table would put the box near the robot base and miss the TCP, and a setter that
    // wrote to the table would fail the memcmp.
    table.p = VECT{1, 2, 3};
    mpb.WPList[5] = table;

    // Base frame although a number is given: the box at the origin is far.
    ASSERT_EQ(0, jmcSetCubeInterferePara(0, 5, frame, 0, 0));
    atInterfereJudge();
    EXPECT_EQ(0, mpb.interfereJointCubeFlag);
    // In the zone's frame the TCP sits at its origin.
    ASSERT_EQ(0, jmcSetCubeInterferePara(1, 5, frame, 0, 0));
    atInterfereJudge();
    EXPECT_EQ(2, mpb.interfereJointCubeFlag);
    EXPECT_EQ(0, memcmp(&table, &mpb.WPList[5], sizeof table));

    // 20 is past the accepted workpiece numbers and sets its own parameter error. The reference 2
    // in the later call is refused too, so refCoord_cube keeps the 1 set before.
    EXPECT_EQ(-1, jmcSetCubeInterferePara(0, 20, frame, 0, 0));
    EXPECT_EQ((uint32_t)kxCtlWorkPieceNumError, mcb.paraError);
    EXPECT_EQ(-1, jmcSetCubeInterferePara(2, 0, frame, 0, 0));
    EXPECT_EQ(1, mcb.interfereCube.refCoord_cube);
}

TEST_F(ZoneTest, PlaneHoldsBeyondItsSafeDistanceOnly)
{
    const double z = tcp().z;
    // The safe distance of 10 is measured from the plane towards the allowed side, so a TCP on the
    // right side but closer than 10 still violates the plane.
    ASSERT_EQ(0, jmcSetSafetyPlanePara(0, 10));
    ASSERT_EQ(0, jmcSafetyPlaneOnOff(0, 1));
    const struct {
        double planeHeight;
        bool up;
        bool violated;
    } cases[] = {
        {z - 10.5, true, false},  // 10.5 above the plane
        {z - 9.9, true, true},    // inside the safe distance
        {z + 5, true, true},      // beyond the plane
        {z + 20, false, false},   // allowed side below, the TCP 20 under the plane
        {z + 5, false, true},     // 5 under it
        {z - 5, false, true},     // above a plane that allows below
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, solveHorizontal(0, c.planeHeight, c.up));
        // The judge raises the request but the test has to clear it; a hit in one row would
        // otherwise be seen in the next.
        mcb.stopReq = 0;
        atSafetyPlaneJudge();
        const bool hit = c.violated;
        EXPECT_EQ(hit ? 1 : 0, mcb.safetyPlaneEnterFlag[0]) << c.planeHeight - z << " up " << c.up;
        EXPECT_EQ(hit ? (uint32_t)kxCtlEnterSafetyPlaneAlarm : (uint32_t)kxCtlSafetyPlaneNoAlarm, mcb.safetyPlaneAlarm);
        EXPECT_EQ(hit ? 1 : 0, mcb.stopReq);
    }
    // The last case allows the side below, so the stored normal points down. It points to the
    // allowed side whatever the order of the three plane points.
    EXPECT_NEAR(-1, mcb.safetyPlane[0].planeC, 1e-9);
}

TEST_F(ZoneTest, PlaneLoopEndsAtTheFirstViolatedPlane)
{
    const double z = tcp().z;
    for (uint8_t i = 0; i < 3; i++) {
        jmcSafetyPlaneOnOff(i, 1);
        // With a distance of 10, a plane 50 below the TCP holds and one 5 above it is violated.
        jmcSetSafetyPlanePara(i, 10);
    }
    solveHorizontal(0, z - 50, true);  // holds
    solveHorizontal(1, z + 5, true);   // violated
    solveHorizontal(2, z + 5, true);   // never reached
    // 7 is a value the judge does not write, so it can only remain if plane 2 was not visited.
    mcb.safetyPlaneEnterFlag[2] = 7;   // last cycle's flag stays
    // Enabled but never solved: skipped and flagged 0.
    jmcSafetyPlaneOnOff(3, 1);
    // The flag starts at 1 so that a visit, which sets it to 0, can be told from no visit. It
    // survives the first judgement because the loop ends at plane 1.
    mcb.safetyPlaneEnterFlag[3] = 1;
    atSafetyPlaneJudge();
    EXPECT_EQ(0, mcb.safetyPlaneEnterFlag[0]);
    EXPECT_EQ(1, mcb.safetyPlaneEnterFlag[1]);
    EXPECT_EQ(7, mcb.safetyPlaneEnterFlag[2]);
    EXPECT_EQ(1, mcb.safetyPlaneEnterFlag[3]);
    // Both violated planes have to be off, or the loop would end before it reaches plane 3.
    jmcSafetyPlaneOnOff(1, 0);
    jmcSafetyPlaneOnOff(2, 0);
    atSafetyPlaneJudge();
    EXPECT_EQ(0, mcb.safetyPlaneEnterFlag[3]);
    EXPECT_EQ((uint32_t)kxCtlSafetyPlaneNoAlarm, mcb.safetyPlaneAlarm);
}

TEST_F(ZoneTest, PlaneSettersCheckTheirRanges)
{
    // Three points on the x axis span no plane, so there is no normal to compute.
    TRSF collinear[4] = {at(0, 0, 0), at(100, 0, 0), at(200, 0, 0), at(0, 0, 50)};
    // A valid plane is solved first, so the checks below can show that the refused calls kept its
    // normal and distance, in memory and in the file.
    ASSERT_EQ(0, solveHorizontal(2, 0, true));
    EXPECT_EQ(-1, jmcSolveSafetyPlane(2, collinear));
    EXPECT_EQ(-1, jmcSolveSafetyPlane(8, collinear));
    EXPECT_NEAR(1, mcb.safetyPlane[2].planeC, 1e-9);
    EXPECT_NEAR(0, mcb.safetyPlane[2].planeD, 1e-9);
    EXPECT_EQ("1.000000", savedValue("SAFETYPLANE2_PLANE_C"));

    EXPECT_EQ(0, jmcSetSafetyPlanePara(1, 100.0));
    // 100 is the largest distance accepted. The refused 100.5 and NaN that follow must leave it
    // stored.
    EXPECT_EQ(-1, jmcSetSafetyPlanePara(1, 100.5));
    EXPECT_EQ(-1, jmcSetSafetyPlanePara(1, NAN));
    EXPECT_EQ(-1, jmcSetSafetyPlanePara(8, 1));
    EXPECT_EQ(100.0, mcb.safetyPlane[1].safeDistance);
    EXPECT_EQ(-1, jmcSafetyPlaneOnOff(0, 2));

    const VECT axis = {0, 0, 1};
    const struct {
        double angle;
        int result;
    } angles[] = {{5, 0}, {181, 0}, {4.9, -1}, {181.1, -1}};
    // The ends 5 and 181 are both accepted. The two refused angles come last, so the stored angle
    // must still be 181 after the loop.
    for (const auto &a : angles) EXPECT_EQ(a.result, jmcSetToolDirectionPara(1, axis, a.angle)) << a.angle;
    EXPECT_EQ(181, mcb.toolDirectAngle);
    EXPECT_EQ(-1, jmcSetToolDirectionPara(2, axis, 90));
}

TEST_F(ZoneTest, TheBoardHoldsPlaneZeroWhicheverPlaneIsSolved)
{
    memset(&g_fs_frame, 0, sizeof g_fs_frame);
    // Solved while the mode is not 2, so plane 0 is kept in mcb but does not reach the board frame
    // yet.
    ASSERT_EQ(0, solveHorizontal(0, 7, true));
    for (int i = 0; i < 5; i++) EXPECT_EQ(0.0f, +g_fs_frame.safety_plane_param[i]) << "mirrored outside mode 2";
    mcb.safetyPara.safetyStopEnable = 2;
    // The first plane setting made in mode 2, which adds the distance 25 to the plane solved
    // before.
    jmcSetSafetyPlanePara(0, 25);
    ASSERT_EQ(0, solveHorizontal(3, 99, false));
    // Plane 0 at height 7 has the equation z - 7 = 0, hence C = 1 and D = -7. Had plane 3 been
    // mirrored instead, C would be -1.
    EXPECT_FLOAT_EQ(1, g_fs_frame.safety_plane_param[2]);
    EXPECT_FLOAT_EQ(-7, g_fs_frame.safety_plane_param[3]);
    EXPECT_FLOAT_EQ(25, g_fs_frame.safety_plane_param[4]);
    EXPECT_NEAR(-1, mcb.safetyPlane[3].planeC, 1e-9);
    // Plane 5 is switched on while plane 0 stays off, so the mirrored flag must remain 0.
    jmcSafetyPlaneOnOff(5, 1);
    EXPECT_EQ(0, +g_fs_frame.safety_plane_onff) << "plane 0's flag is mirrored";
}

TEST_F(ZoneTest, SafetyBoardCodesInModeTwo)
{
    mcb.safetyPara.safetyStopEnable = 2;
    const struct {
        uint16_t code;
        uint32_t error;
    } codes[] = {{35, 0x10000083}, {36, 0x10000086}, {40, 0x1000008A}, {44, 0x1000008E},
                 {45, 0x1000008F}, {46, 0x10000091}};
    for (const auto &c : codes) {
        // Reset for each code, so an error left by the previous code cannot satisfy the check.
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.safetyPara.safetyIslandErrorCode = c.code;
        atSafetyPlaneJudge();
        EXPECT_EQ(c.error, mcb.cmdPointError) << c.code;
    }
    mcb.cmdPointError = kxCtlCmdPointOK;
    // Unlike the codes above, 13 leaves cmdPointError alone and goes through the plane alarm and
    // the stop request.
    mcb.safetyPara.safetyIslandErrorCode = 13;  // the board's plane: stop with no plane enabled
    atSafetyPlaneJudge();
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_EQ((uint32_t)kxCtlEnterSafetyPlaneAlarm, mcb.safetyPlaneAlarm);
    EXPECT_EQ(1, mcb.stopReq);

    mcb.safetyPara.safetyStopEnable = 1;  // the board's codes count only in mode 2
    mcb.stopReq = 0;
    // 40 gave error 0x1000008A in mode 2; in mode 1 the same code must change neither the error
    // nor the stop request.
    mcb.safetyPara.safetyIslandErrorCode = 40;
    atSafetyPlaneJudge();
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_EQ(0, mcb.stopReq);
}

}  // namespace
