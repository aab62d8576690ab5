// The flange sensor on the stepped simulated arm: a contact read in the
// three frames, the payload taken off a turned and shifted sensor, the
// armed guard pausing a running linear move, and the tool input bit closing
// drag and guard.

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "forcectl/forcesensor/kxmcforcecollision.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "stepped_sensor_arm.h"

namespace {

class SteppedSensorTest : public SteppedSensorArmTest {
protected:
    // A plane 25 mm above the TCP pushing with 1 N/mm: 25 N up in base axes.
    void Press25N()
    {
        const TRSF flange = SimForceSensor::MeasuredFlange();
        sensor.contact = true;
        sensor.stiffness = 1.0;
        sensor.planeNormal = VECT{0, 0, 1};
        sensor.planePoint = VECT{flange.p.x, flange.p.y, flange.p.z + 25};
        flangeAtStart = flange;
    }

    // The same 2 kg payload on the simulated sensor and in the controller's
    // compensation, the sensor on and mounted as given (flange frame).
    void CarryPayload(const float (&mount)[6])
    {
        sensor.payloadMass = 2.0;
        sensor.payloadCentre = VECT{10, -20, 80};
        ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
        ASSERT_EQ(jmcSetForceSensorRcs(0, mount, 0), 0);
        ASSERT_EQ(jmcSetForceSensorLoadWeight(2.0, 0), 0);
        ASSERT_EQ(jmcSetForceSensorLoadCoord(VECT{10, -20, 80}, 0), 0);
    }

    // Within 0.1 N per force axis and the given torque per moment axis.
    static void ExpectNoWrench(const FORCESENSOR_DATA &w, double torque, const std::string &where)
    {
        EXPECT_NEAR(w.fx, 0.0, 0.1) << where;
        EXPECT_NEAR(w.fy, 0.0, 0.1) << where;
        EXPECT_NEAR(w.fz, 0.0, 0.1) << where;
        EXPECT_NEAR(w.mx, 0.0, torque) << where;
        EXPECT_NEAR(w.my, 0.0, torque) << where;
        EXPECT_NEAR(w.mz, 0.0, torque) << where;
    }

    TRSF flangeAtStart;
};

TEST_F(SteppedSensorTest, ContactReadInFlangeBaseAndToolFrames)
{
    Press25N();
    ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
    const float none[6] = {0, 0, 0, 0, 0, 0};
    FORCESENSOR_DATA f{};
    for (uint8_t frame : {1, 0, 2}) {
        ASSERT_EQ(jmcSetForceSensorRcs(frame, none, 0), 0);
        Ms(40);
        jmcGetTCPForceRCS(&f, 0);
        if (frame == 1) {
            EXPECT_NEAR(f.fz, 25.0, 0.05);
            EXPECT_NEAR(f.fx, 0.0, 0.05);
        } else {
            // Base z seen in flange (and, without a tool, tool) axes.
            const TRSF &t = flangeAtStart;
            EXPECT_NEAR(f.fx, 25.0 * t.n.z, 0.1) << (int)frame;
            EXPECT_NEAR(f.fy, 25.0 * t.o.z, 0.1) << (int)frame;
            EXPECT_NEAR(f.fz, 25.0 * t.a.z, 0.1) << (int)frame;
        }
        EXPECT_NEAR(f.mx, 0.0, 0.02);
        kxmcEndForceDragParamReset();
    }
}

// The model's payload on a tilted installation is taken off by the
// compensation set to the same payload. The sensor sits on the flange
// without turn or shift: the weight is taken off in the sensor's own axes.
TEST_F(SteppedSensorTest, PayloadOnATiltedInstallationIsCompensated)
{
    mcb.robotInstallYangle = sensor.installY = 25;
    mcb.robotInstallZangle = sensor.installZ = -40;
    CarryPayload({0, 0, 0, 0, 0, 0});
    Ms(40);
    FORCESENSOR_DATA f{};
    jmcGetTCPForceRCS(&f, 0);
    // Rounding of the counts: 0.05 N and 0.005 N*m per axis.
    ExpectNoWrench(f, 0.02, "flange");
}

// A sensor turned 90 degrees about the flange z axis and shifted 50 mm
// (30 along x, 40 along z) under a known payload: at rest in several poses
// the compensated wrench, in the sensor's axes and in the flange's, is zero
// within the sensor's resolution of 0.1 N and 0.01 N*m.
TEST_F(SteppedSensorTest, PayloadIsCompensatedOnATurnedAndShiftedSensor)
{
    sensor.mounting.n = VECT{0, 1, 0};
    sensor.mounting.o = VECT{-1, 0, 0};
    sensor.mounting.a = VECT{0, 0, 1};
    sensor.mounting.p = VECT{30, 0, 40};
    CarryPayload({30, 0, 40, 0, 0, 90});
    EnableDrives();
    jmcStart();

    const JNTS home = Measured();
    const double poses[][6] = {{0, 0, 0, 0, 0, 0}, {30, -20, 15, 40, -35, 60}, {-45, 10, -20, -70, 50, -120},
                               {10, 25, 30, 90, 80, 10}};
    for (const auto &by : poses) {
        const JNTS goal = Shifted(home, by);
        const DYNAMIC dyn = {50, 100, 100, 100, 100, 100};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
        for (int n = 0; n < 20000 && (n < 10 || mpb.state != TGEN_IDLE || Off(goal) > 0.001); ++n) Ms();
        ASSERT_LT(Off(goal), 0.001) << by[0];
        Ms(200);  // the filters settle at rest
        const FORCESENSOR_DATA &own = mcb.forceControl.forceOriginEnd;
        FORCESENSOR_DATA flange{};
        jmcGetTCPForceRCS(&flange, 0);
        const std::string pose = "pose turned by " + std::to_string(by[0]);
        ExpectNoWrench(own, 0.01, pose + ", sensor axes");
        ExpectNoWrench(flange, 0.01, pose + ", flange axes");
    }
}

TEST_F(SteppedSensorTest, ArmedGuardPausesARunningLinearMove)
{
    EnableDrives();
    ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
    const float none[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(jmcSetForceSensorRcs(1, none, 0), 0);
    Ms(20);
    mcb.collisionPauseFlag = 0;
    const uint8_t fzOnly[6] = {0, 0, 1, 0, 0, 0};
    const FORCESENSOR_DATA band{20, 20, 20, 20, 20, 20};
    ASSERT_EQ(jmcCollisionStartStop(1, 0, fzOnly, FORCESENSOR_DATA{}, band, band, 0), 0);

    lua_State *L = InitLuaEnv(nullptr);
    const JNTS goal = Shifted(Measured(), {20, 0, 0, 5, -5, 20});
    const ROBPOS p = RobPosAt(goal);
    char args[256];
    snprintf(args, sizeof args, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1,
             p.a2, p.a3, p.a4, p.a5, p.a6);
    const std::string line = std::string("return MoveL(") + args + ",0,0,50,50,100,0,0,0,0,0,0,0,0,0,0,0,0,0)";
    ASSERT_EQ(luaL_dostring(L, line.c_str()), 0) << lua_tostring(L, -1);
    LuaClose(L);
    Ms(100);
    ASSERT_EQ(mpb.state, TGEN_SERVICE);
    EXPECT_NE(mcb.collisionError, (uint32_t)kxCtlFSCollisionError);

    sensor.constForce = VECT{0, 0, 25};  // pressing 25 N up, base axes
    for (int i = 0; i < 20 && mpb.state == TGEN_SERVICE; ++i) Ms();
    EXPECT_EQ(mcb.collisionError, (uint32_t)kxCtlFSCollisionError);
    Ms(300);
    EXPECT_EQ(mpb.state, TGEN_PAUSE);
    EXPECT_EQ(mcb.forceControl.collisionFlag, 1);
}

TEST_F(SteppedSensorTest, ToolInputBitSixClosesDragAndGuardInOneCycle)
{
    ASSERT_EQ(jmcSetForceSensorAct(1, 0), 0);
    Ms(5);
    ASSERT_EQ(kxmcEndForceDragStartStopControl(1), 0);
    const uint8_t fzOnly[6] = {0, 0, 1, 0, 0, 0};
    const FORCESENSOR_DATA band{20, 20, 20, 20, 20, 20};
    ASSERT_EQ(jmcCollisionStartStop(1, 0, fzOnly, FORCESENSOR_DATA{}, band, band, 0), 0);
    sensor.toolInputs = 0x40;
    // The input reaches the board in the bus step of the next millisecond.
    for (int i = 0; i < 5 && mcb.forceControl.forceSensorState == 0; ++i) Ms();
    uint8_t state = 0;
    kxmcGetForceSensorState(&state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 0);
    EXPECT_EQ(mcb.forceControl.collisionFlag, 0);
    sensor.toolInputs = 0;
    Ms(3);
    kxmcGetForceSensorState(&state);
    EXPECT_EQ(state, 0);

    // A frozen sensor holds its last wrench.
    const float none[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(jmcSetForceSensorRcs(1, none, 0), 0);
    Press25N();
    Ms(30);
    EXPECT_NEAR(mpb.forceRCS.fz, 25.0, 0.05);
    sensor.frozen = true;
    sensor.contact = false;
    Ms(30);
    EXPECT_NEAR(mpb.forceRCS.fz, 25.0, 0.05);
}

}  // namespace
