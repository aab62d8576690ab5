// End-force drag on the stepped simulated arm: the simulated hand's spring
// pulls the tool and the drag closes its loop through the drives' lag; a
// keep-out cube slows it near its face; a speed alarm and the error reset.

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include <string>

#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcenddragcycle.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "stepped_sensor_arm.h"

namespace {

class SteppedEndDragTest : public SteppedSensorArmTest {
protected:
    void SetUp() override
    {
        SteppedSensorArmTest::SetUp();
        EnableDrives();
        MoveTo(kGuidingPose);
        jmcSetRobotMode(1);
        ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
        const float none[6] = {0, 0, 0, 0, 0, 0};
        ASSERT_EQ(jmcSetForceSensorRcs(1, none, 0), 0);
        Ms(50);
        start = SimForceSensor::MeasuredFlange().p;
    }

    // A pose clear of the singular neighbourhoods, reached by a joint move.
    static constexpr double kGuidingPose[6] = {0, -70, 90, -110, -90, 0};

    void MoveTo(const double *j)
    {
        JNTS goal = {};
        memcpy(goal.v, j, sizeof goal.v);
        const ROBPOS p = RobPosAt(goal);
        char line[512];
        snprintf(line, sizeof line,
                 "return MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,50,50,100,0,0,0,0,-1,0,0,0,0,0,0,0)", p.j1, p.j2,
                 p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
        lua_State *L = InitLuaEnv(nullptr);
        ASSERT_EQ(RunChunk(L, line), "");
        LuaClose(L);
        for (int i = 0; i < 8000 && mpb.state != TGEN_IDLE; ++i) Ms();
        ASSERT_EQ(mpb.state, TGEN_IDLE);
        ASSERT_NEAR(mpb.jC.v[4], j[4], 1e-3);
    }

    // Drag on in the base frame: 0.5 N dead band, damping 500 N s/m.
    void DragOn(double Vmax = 180, double mass = 5)
    {
        double M[6] = {mass, mass, mass, 0.5, 0.5, 0.5}, B[6] = {500, 500, 500, 5, 5, 5}, K[6] = {0, 0, 0, 0, 0, 0};
        double F[6] = {0.5, 0, 0, 0.2, 0, 0};
        ASSERT_EQ(kxmcEndForceDragstartstop(1, 0, 0, 1, M, B, K, F, 100, Vmax), 0);
    }

    // The hand pulls the TCP towards start + offset with 1 N/mm.
    void Pull(VECT offset)
    {
        sensor.handSpring = 1.0;
        addVect(&sensor.handTarget, &start, &offset);
    }

    // Steps n ms; the fastest commanded TCP speed (mm/s) and, while it is
    // within near mm of the plane x = face, the fastest speed there.
    void Run(int n, double face = 1e9, double near = 0)
    {
        VECT last = mpb.tC.p;
        for (int i = 0; i < n; ++i) {
            Ms();
            VECT step;
            subtractVect(&step, &mpb.tC.p, &last);
            last = mpb.tC.p;
            const double speed = normVect(&step) * 1000;
            fastest = std::max(fastest, speed);
            if (fabs(mpb.tC.p.x - face) < near) fastestNearFace = std::max(fastestNearFace, speed);
        }
    }

    static double Distance(const VECT &a, const VECT &b)
    {
        VECT d;
        subtractVect(&d, &a, &b);
        return normVect(&d);
    }

    VECT start;
    double fastest = 0, fastestNearFace = 0;
};

TEST_F(SteppedEndDragTest, TheHandPullsTheToolToItsPointWithinTheSpeedLimit)
{
    DragOn();
    Pull(VECT{50, 0, 0});
    Run(6000);
    EXPECT_LT(Distance(SimForceSensor::MeasuredFlange().p, sensor.handTarget), 1.0);
    EXPECT_LE(fastest, 200.0);
    EXPECT_LE(mpb.tcpvel, 200.0);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlMotionNoAlarm);
}

TEST_F(SteppedEndDragTest, AKeepOutCubeSlowsTheDragNearItsFace)
{
    INTERFERE_CUBE &cube = mcb.interfereCube;
    cube.setFlag_cube = 1;
    cube.mode_cube = 0;
    cube.min_cube = {start.x + 30, start.y - 100, start.z - 100};
    cube.max_cube = {start.x + 300, start.y + 100, start.z + 100};
    mcb.interfereDrag = 0;
    // The admittance steps explicitly: a wall's damping of up to 15500
    // N s/m stays stable with the heaviest virtual mass only (B dt / M < 2).
    DragOn(180, 30);
    mcb.forceControl.endforcedrag.interfere_drag_sign = 1;
    Pull(VECT{60, 0, 0});
    Run(12000, start.x + 30, 5);
    EXPECT_GT(fastest, 10.0);  // it moved freely far from the face
    EXPECT_GT(fastestNearFace, 0.0);
    EXPECT_LT(fastestNearFace, 5.0);
    // Entering the zone raises the interference alarm, which ends the drag.
    EXPECT_LT(mpb.tC.p.x - start.x, 30.5);
    EXPECT_EQ(mcb.interfereAlarm, (uint32_t)kxCtlEnterInterfereAlarm);
}

TEST_F(SteppedEndDragTest, AnErrorResetResumesTheDragAfterASpeedAlarm)
{
    DragOn(5);
    Pull(VECT{50, 0, 0});
    Run(2000);
    ASSERT_GE(mcb.motionAlarm, (uint32_t)kxCtlJ1SpeedOver);
    ASSERT_LE(mcb.motionAlarm, (uint32_t)kxCtlJ6SpeedOver);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 0);
    const VECT stopped = mpb.tC.p;
    Run(200);
    EXPECT_LT(Distance(mpb.tC.p, stopped), 1e-6);

    mcb.forceControl.endforcedrag.Vmax = 180;
    mcb.forceSensorDragAutoFlag = 1;
    uint8_t flag = 0;
    jmcResetAllError(&flag);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 1);
    Run(6000);
    EXPECT_LT(Distance(SimForceSensor::MeasuredFlange().p, sensor.handTarget), 1.0);
}

}  // namespace
