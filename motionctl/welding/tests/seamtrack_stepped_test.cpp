// Seam search and seam tracking on the stepped simulated arm against the
// simulated seam sensor: a seam 3 mm beside the programmed line that climbs
// 2 mm over 200 mm. The search stops on the seam's start; a tracked MoveL
// along the nominal line follows the seam; after tracking off with a work
// piece active the next MoveL starts where the arm stands.

#include <math.h>
#include <string.h>

#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldtrackcmd.h"
#include "motionctl/welding/jmcweldtrackqueue.h"
#include "simseamsensor.h"

namespace {

class SeamTrackSteppedTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        Tick();
        jmcEnable();
        for (int n = 0; n < 2000 && mcb.enabled != 1; ++n) Tick();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        for (int n = 0; n < 20; ++n) Tick();
        s_self = this;
        jexhSetLaserWaitSleep(SteppedSleep);
        jmcSetSeamPointSleep(SteppedSleep);
        // Away from the wrist singularity of the home pose.
        JNTS clear;
        memset(&clear, 0, sizeof clear);
        for (int j = 0; j < 6; ++j) clear.v[j] = mpb.jC.v[j];
        clear.v[4] += 50;
        const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        ASSERT_EQ(0, jmcPtp(0, 0, RobPosAt(clear), noAxes, dyn, ova, 0, 1));
        for (int n = 0; n < 20000 && !(Idle() && n > 10); ++n) Tick();
        ASSERT_NEAR(clear.v[4], mpb.j6.v[4], 0.01);

        // The sensor looks straight down (base -z), its laser line across
        // the travel direction u = base +y, 40 mm ahead of the flange and
        // 100 mm above the seam.
        start = mpb.t6;
        TRSF sensor;
        sensor.n = VECT{-1, 0, 0};
        sensor.o = VECT{0, 1, 0};
        sensor.a = VECT{0, 0, -1};
        sensor.p = VECT{start.p.x, start.p.y + kAhead, start.p.z + 100};
        TRSF inv;
        invertTrsf(&inv, &start);
        multTrsf(&sim.mount.posSensorInEnd, &inv, &sensor);
        sim.mount.posSensorInstall = 0;
        mpb.posSensorCtlList[0] = sim.mount;
        // The seam starts 60 mm ahead of the flange, 3 mm to the side (base
        // -x), and climbs 2 mm over 200 mm.
        sim.seam = {SeamAt(kSeamStart), SeamAt(kSeamStart + 400)};
        sim.Install();
        WELD_CONTROL &w = mcb.weldControl;
        w.laserSensorPeriod = 10;
        w.posSensorMaxDiff = 4;
        w.posSensorUsage = 0;
        w.posSensorSensitiveX = w.posSensorSensitiveY = w.posSensorSensitiveZ = 1;
        w.weldPlateType = 0;
        w.postureAdjust = 0;
    }
    void TearDown() override
    {
        SimSeamSensor::Remove();
        jexhSetLaserWaitSleep(nullptr);
        jmcSetSeamPointSleep(nullptr);
        s_self = nullptr;
    }

    // The seam at s mm along the travel from the start flange.
    VECT SeamAt(double s) const { return VECT{start.p.x - 3, start.p.y + s, start.p.z + 2 * s / 200}; }
    // Distance of a point to the seam across the travel direction.
    double OffSeam(const VECT &p) const
    {
        const VECT on = SeamAt(p.y - start.p.y);
        return hypot(p.x - on.x, p.z - on.z);
    }

    void Tick()
    {
        Step();
        haldata_cycle();
        haldata_cycle();
        jmctimeout();
    }
    static void SteppedSleep(int ms)
    {
        for (int i = 0; i < ms; ++i) s_self->Tick();
    }
    bool Idle() const { return mpb.state == TGEN_IDLE && jmcMqLength() == 0; }

    // A MoveL of the bare flange to p with the start's orientation.
    int MoveTo(const VECT &p, float speed)
    {
        TRSF goal = start, inBase = start;
        inBase.p = p;
        baseTrsfToWorkPiece(mpb.workPieceNum, inBase, &goal);
        double rz, ry, rx;
        trsfToRpyRt(&rz, &ry, &rx, &goal, &mpb.rpyRef);
        ROBPOS hint = {};
        hint.a1 = (float)goal.p.x, hint.a2 = (float)goal.p.y, hint.a3 = (float)goal.p.z;
        hint.a4 = (float)rx, hint.a5 = (float)ry, hint.a6 = (float)rz;
        float *j[6] = {&hint.j1, &hint.j2, &hint.j3, &hint.j4, &hint.j5, &hint.j6};
        for (int i = 0; i < 6; ++i) *j[i] = (float)mpb.jC.v[i];
        hint.toolNum = mpb.toolNum;
        hint.workPieceNum = mpb.workPieceNum;
        ROBPOS target = hint;
        if (jmcCartTcfTOJoint(hint, &target) != 0) return -9;
        const DYNAMIC dyn = {speed, 100, speed, 100, speed, 100};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS axes = {{0, 0, 0, 0}};
        uint8_t turns[4] = {0, 0, 0, 0};
        return jmcLin(0, 1, target, axes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 30);
    }

    static constexpr double kAhead = 40, kSeamStart = 60;
    SimSeamSensor sim;
    TRSF start;
    static SeamTrackSteppedTest *s_self;
};
SeamTrackSteppedTest *SeamTrackSteppedTest::s_self = nullptr;

TEST_F(SeamTrackSteppedTest, SearchStopsOnTheSeamAndATrackedMoveFollowsIt)
{
    SEARCH_PARA search = {};
    search.direction = 2;  // +y
    search.velocity = 30;
    search.distance = 100;
    search.maxTime = 20000;
    ASSERT_EQ(0, jmcWeldTrackingSearchStartEnd(1, search, 0, 11));
    int n = 0;
    for (; n < 30000 && !(mcb.weldControl.searchDone != 0 && Idle()); ++n) Tick();
    ASSERT_EQ(1, mcb.weldControl.searchDone);
    // Found as the laser line reached the seam's start, and stopped near it.
    const double travelled = mpb.t6.p.y - start.p.y;
    EXPECT_NEAR(kSeamStart - kAhead, travelled, 3.0);
    EXPECT_NEAR(3.0, mpb.searchWeldPos.x, 0.05);  // sensor x is base -x
    EXPECT_NEAR(100.0 - 2 * kSeamStart / 200, mpb.searchWeldPos.z, 0.05);  // the seam climbs
    EXPECT_EQ(1, sim.Count('S'));
    jmcStart();
    ASSERT_EQ(0, jmcWeldTrackingSearchStartEnd(0, search, 0, 12));

    // Tracking on, then a MoveL along the nominal line (lateral 0, no climb).
    ASSERT_EQ(0, jmcWeldTrackingTrackOnOff(1, 0, 13));
    for (int k = 0; k < 50; ++k) Tick();  // a few readings queued
    const VECT from = mpb.t6.p;
    ASSERT_EQ(0, MoveTo(VECT{from.x, from.y + 100, from.z}, 3));
    double worst = 0;
    int tracked = 0, cycles = 0;
    int startCycles = -1;
    for (; cycles < 60000 && !(Idle() && cycles > 10); ++cycles) {
        Tick();
        if (startCycles < 0 && mcb.weldTrackControl.firstPoints > 0) startCycles = mcb.weldTrackControl.firstPoints;
        if (startCycles > 0 && cycles > startCycles + 50) {
            worst = fmax(worst, OffSeam(mpb.tC.p));
            ++tracked;
        }
    }
    EXPECT_GT(tracked, 1000);
    EXPECT_LT(worst, 0.3);
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
    // The arm went along the seam, 3 mm beside the programmed line.
    EXPECT_GT(mpb.t6.p.y - from.y, 80);
    EXPECT_NEAR(3.0, from.x - mpb.t6.p.x, 0.3);

    // Tracking off with a work piece active: the next MoveL starts where the
    // arm stands.
    ASSERT_EQ(0, jmcSetWorkPiece(1, TOOL{100, 50, 0, 0, 0, 30}));
    ASSERT_EQ(0, jmcWeldTrackingTrackOnOff(0, 0, 15));
    EXPECT_EQ(0, jmcWtqLength());
    const VECT here = mpb.t6.p;
    ASSERT_EQ(0, MoveTo(VECT{here.x, here.y - 20, here.z}, 10));
    double firstJump = -1;
    for (int k = 0; k < 20000 && !(Idle() && k > 10); ++k) {
        const VECT before = mpb.tC.p;
        Tick();
        if (firstJump < 0 && mpb.state != TGEN_IDLE)
            firstJump = sqrt(pow(mpb.tC.p.x - before.x, 2) + pow(mpb.tC.p.y - before.y, 2) +
                             pow(mpb.tC.p.z - before.z, 2));
    }
    EXPECT_LT(firstJump, 0.5);
    EXPECT_NEAR(here.y - 20, mpb.t6.p.y, 0.1);
}

}  // namespace
