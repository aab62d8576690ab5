// Settings of the flange sensor and the cyclic processing of its words:
// refusals and persisted keys, scaling by maker and model, the filter,
// compensation of the payload and the three reference frames.

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>

#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "forcesensor_fixture.h"

namespace {

// Drives the sensor setters and the fixture's cyclic step, and checks results in the shared blocks
// mcb and mpb, in the log and in the user configuration text. Setter cases read the return code
// first, then the error word, then whether the stored value moved. Cyclic cases load raw words
// through cycle(), which takes forces first and torques after them, and read forceOrigin for the
// scaled values and forceRCS for the wrench in the selected frame. Frame, payload and tool must be
// set before cycle() runs, since its results are computed from them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST_F(ForceSensorTest, ActivationAndFrameRefusalsChangeNothing)
{
    mcb.forceControl.forceSensorAct = 0;
    // The second argument is a program line number. An activation value of 2 must leave the
    // earlier 0 in place, so the flag is checked as well as the return code.
    EXPECT_EQ(jmcSetForceSensorAct(2, 7), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
    EXPECT_EQ(mcb.forceControl.forceSensorAct, 0);

    mcb.ioError = 0;
    const float coord[6] = {1, 2, 3, 10, 20, 30};
    // The coordinates are valid here and only the frame number 3 is not. That x stays 0 shows that
    // nothing is stored before the frame has been checked, while the line number 9 is still
    // recorded.
    EXPECT_EQ(jmcSetForceSensorRcs(3, coord, 9), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
    EXPECT_EQ(mpb.currentLine, 9);
    EXPECT_EQ(mcb.forceControl.forceSensorCoord.x, 0.0);

    EXPECT_EQ(jmcSetForceSensorRcs(2, coord, 11), 0);
    EXPECT_EQ(mcb.forceControl.forceSensorRcs, 2);
    EXPECT_DOUBLE_EQ(mcb.forceControl.forceSensorCoord.c, 30.0);
    const std::string cfg = userConfig();
    EXPECT_NE(cfg.find("FORCESENSOR_COORD_Y = 2"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("FORCESENSOR_REFCOORD = 2"), std::string::npos);
}

TEST_F(ForceSensorTest, ZeroingRefusedInBaseFrameAndWithPayload)
{
    mcb.forceControl.forceSensorRcs = 1;
    EXPECT_EQ(jmcSetForceSensorZero(1, 0), -2);
    mcb.forceControl.forceSensorRcs = 0;
    mpb.forceSensorLoadWeight = 0.5;
    // The refusals have separate codes: -2 for the base frame, -3 for a payload and -1 for a bad
    // argument. The frame is put back to 0 first, so that -3 can come only from the weight.
    EXPECT_EQ(jmcSetForceSensorZero(1, 0), -3);
    mpb.forceSensorLoadWeight = 0;
    // A centre of 5e-7 still counts as no payload, so the check works with a small tolerance and
    // not with an exact comparison to zero.
    mpb.forceSensorLoadCoord.z = 0.0000005;
    mpb.forceOrigin = FORCESENSOR_DATA{1, 2, 3, 4, 5, 6};
    mcb.forceControl.zeroOffset = FORCESENSOR_DATA{1, 1, 1, 1, 1, 1};
    // Zeroing copies the current forceOrigin into zeroValue and clears zeroOffset. Passing 0
    // instead of 1 clears zeroValue again and persists the zeros.
    EXPECT_EQ(jmcSetForceSensorZero(1, 0), 0);
    EXPECT_EQ(mcb.forceControl.zeroValue.mz, 6.0);
    EXPECT_EQ(mcb.forceControl.zeroOffset.fx, 0.0);
    EXPECT_EQ(jmcSetForceSensorZero(0, 0), 0);
    EXPECT_EQ(mcb.forceControl.zeroValue.mz, 0.0);
    EXPECT_NE(userConfig().find("FORCESENSOR_ZERO_MZ = 0"), std::string::npos);
    EXPECT_EQ(jmcSetForceSensorZero(2, 4), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
}

TEST_F(ForceSensorTest, PayloadWeightAgainstTheRobotTypeTable)
{
    // Limits are inclusive: 10.0 passes for type 250 and 10.001 does not. A weight of -0.0000005
    // is accepted within the tolerance and stored as it is, not clamped to 0. NaN needs its own
    // rows because each ordered comparison with it is false, so a plain range test could let it
    // through.
    struct Case {
        int type;
        double weight;
        int result;
    } cases[] = {
        {250, 10.0, 0}, {250, 10.001, -1}, {903, 50.0, 0}, {0, -0.0000005, 0}, {0, -0.01, -1},
        {150, 5.0, 0},  {150, kNaN, -1},   {903, kNaN, -1}, {903, kInf, -1},   {1050, 30.0, 0},
    };
    for (const Case &c : cases) {
        mcb.robotType = c.type;
        mcb.paraError = 0;
        // 1.25 is a marker that no case passes in, so a refused call that stored something would
        // show.
        mpb.forceSensorLoadWeight = 1.25;
        EXPECT_EQ(jmcSetForceSensorLoadWeight(c.weight, 3), c.result) << c.type << " " << c.weight;
        if (c.result == 0) {
            EXPECT_EQ(mpb.forceSensorLoadWeight, c.weight);
        } else {
            EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlLoadWeightError);
            EXPECT_EQ(mpb.forceSensorLoadWeight, 1.25);
        }
    }
}

TEST_F(ForceSensorTest, PayloadCentreFailsOnTheFirstAxisOutside)
{
    // Both y and z are outside, yet the error names y: the axes are checked in order and the first
    // failure ends the call. The limits of -1000 and 1000 are themselves allowed, as the last call
    // shows.
    EXPECT_EQ(jmcSetForceSensorLoadCoord(VECT{0, 1001, 2000}, 0), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlLoadCoordYError);
    EXPECT_EQ(jmcSetForceSensorLoadCoord(VECT{0, 0, kNaN}, 0), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlLoadCoordZError);
    EXPECT_EQ(jmcSetForceSensorLoadCoord(VECT{-1000, 0, 1000}, 0), 0);
    EXPECT_NE(userConfig().find("FORCESENSOR_LOADCOORDZ = 1000"), std::string::npos);
}

TEST_F(ForceSensorTest, DeviceTypeSwitchActsOnChangesOfBitZero)
{
    mcb.forceControl.forceSensorAct = 0;
    EXPECT_EQ(kxmcSetAxleDeviceType(1), 0);
    EXPECT_EQ(mcb.forceControl.forceSensorAct, 1);
    EXPECT_EQ(forcesensorFlag, 1);
    mcb.forceControl.forceSensorAct = 0;  // an activation of its own stays
    // Bit zero was already set by the first call, so the repeat is no change and must not switch
    // the sensor on again.
    kxmcSetAxleDeviceType(1);
    EXPECT_EQ(mcb.forceControl.forceSensorAct, 0);
    mcb.forceControl.forceSensorAct = 1;
    // 6 is binary 110, so bit zero goes from 1 to 0 and the sensor is switched off, whatever the
    // higher bits say.
    kxmcSetAxleDeviceType(6);
    EXPECT_EQ(mcb.forceControl.forceSensorAct, 0);
    EXPECT_EQ(forcesensorFlag, 0);
    EXPECT_NE(logText().find("jmcSetForceSensorAct = 0"), std::string::npos);
}

TEST_F(ForceSensorTest, EndForceDragNeedsTheActiveSensor)
{
    mcb.forceControl.forceSensorAct = 0;
    // Starting the drag with the sensor inactive is refused with the same error word as a bad
    // value. The state getter is read only after the accepted start.
    EXPECT_EQ(kxmcEndForceDragStartStopControl(1), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
    mcb.forceControl.forceSensorAct = 1;
    EXPECT_EQ(kxmcEndForceDragStartStopControl(1), 0);
    int status = 0;
    kxmcGetEndForceDragStartStopState(&status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(jmcSetForceSensorDragAutoFlag(2), -1);
    EXPECT_EQ(jmcSetForceSensorDragAutoFlag(1), 0);
    EXPECT_NE(userConfig().find("FORCESENSOR_ENDDRAGAUTOFLAG = 1"), std::string::npos);
}

TEST_F(ForceSensorTest, RawWordsScaledByMakerAndModel)
{
    // Maker 18 uses the low 16 bits as a signed number at 0.1 N a count: 0x1FFFF gives 0xFFFF,
    // which is -1 and so -0.1 N, and 0x7ABC0064 gives 0x64, which is 100 and so 10 N. Maker 96
    // delivers a value only when the flag is 1.
    struct Case {
        int maker, model;
        uint8_t flag;
        int32_t word;
        double fx;  // NaN: the previous value (5 N) is held
    } cases[] = {
        {16, 0, 0, 4096, 392.0},    {18, 0, 0, 0x1FFFF, -0.1}, {18, 0, 0, 0x8000, -3276.8},
        {18, 0, 0, 0x7ABC0064, 10.0}, {96, 0, 0, 100, kNaN},   {96, 0, 1, 100, 10.0},
        {16, 12, 0, 4096, kNaN},    {25, 2, 0, 50, 5.0},       {22, 1, 0, 100, kNaN},
    };
    for (const Case &c : cases) {
        // Each row starts from a newly set up fixture, so neither filter state nor settings carry
        // over from the previous maker.
        SetUp();
        cycle(50, 0, 0);  // 5 N with maker 18
        mcb.fsCompanyID = c.maker;
        mcb.fsDeviceID = c.model;
        forcesensorFlag = c.flag;
        mcb.forceControl.forceSensorAct = 0;
        // A cycle with the sensor inactive sets the outputs to zero, so the 5 N that a held value
        // must show is written by hand after the sensor is active again.
        cycle(0, 0, 0);
        mcb.forceControl.forceSensorAct = 1;
        mpb.forceOrigin.fx = 5.0;
        cycle(c.word, 0, 0);
        cycle(c.word, 0, 0);
        const double expect = std::isnan(c.fx) ? 5.0 : c.fx;
        EXPECT_NEAR(mpb.forceOrigin.fx, expect, 1e-9) << c.maker << "/" << c.model << " " << c.word;
    }
    forcesensorFlag = 0;
}

TEST_F(ForceSensorTest, FilterGainSettlesAtTheGoldenRatio)
{
    cycle(0, 0, 0);
    for (int i = 0; i < 50; ++i) cycle(100, 0, 0);
    // A scalar Kalman filter with equal process and measurement noise settles where K * K = 1 - K,
    // which gives K = 0.618. Each cycle then leaves 0.382 of the error, so 50 cycles are ample for
    // the 1e-6 below.
    EXPECT_NEAR(mpb.forceKalman[0].kalmanGain, (sqrt(5.0) - 1.0) / 2.0, 1e-9);
    EXPECT_NEAR(mpb.forceOrigin.fx, 10.0, 1e-6);
    mcb.forceControl.forceSensorAct = 0;
    cycle(100, 0, 0);
    EXPECT_EQ(mpb.forceOrigin.fx, 0.0);
    EXPECT_EQ(mpb.forceRCS.fx, 0.0);
}

TEST_F(ForceSensorTest, ToolFrameTorqueAboutTheTcpOnlyUnderConstantForce)
{
    mcb.forceControl.forceSensorRcs = 2;
    mpb.TOOL.p = VECT{0, 0, 100};
    cycle(100, 0, 0);
    EXPECT_NEAR(mpb.forceRCS.fx, 10.0, 1e-9);
    EXPECT_NEAR(mpb.forceRCS.my, 0.0, 1e-9);
    mcb.forceControl.constForceFlag = 1;
    cycle(100, 0, 0);
    // Seen from the TCP the sensor lies at (0, 0, -0.1) m, and (0, 0, -0.1) x (10, 0, 0) = (0, -1,
    // 0). Without the constant force flag the lever arm of the tool is left out.
    EXPECT_NEAR(mpb.forceRCS.my, -1.0, 1e-9);
    mcb.forceControl.constForceFlag = 0;
}

// Hand-built: sensor turned 90 degrees about z and 50 mm along the flange
// x; a tool turned 90 degrees about x.
TEST_F(ForceSensorTest, FlangeAndToolFramesAgainstHandBuiltTransforms)
{
    // The angle about z comes last in the sensor coordinates but first in rpyToTrsf, where the
    // last angle is about x. Mixing up the two orders turns the wrong axis.
    mcb.forceControl.forceSensorCoord = FORCESENSOR_COORD{50, 0, 0, 0, 0, 90};
    mcb.forceControl.forceSensorRcs = 0;
    cycle(100, 0, 0);  // 10 N along sensor x = flange y
    EXPECT_NEAR(mpb.forceRCS.fx, 0.0, 1e-9);
    EXPECT_NEAR(mpb.forceRCS.fy, 10.0, 1e-6);
    // r x F = (0.05, 0, 0) x (0, 10, 0) = (0, 0, 0.5)
    EXPECT_NEAR(mpb.forceRCS.mz, 0.5, 1e-6);

    mcb.forceControl.forceSensorRcs = 2;
    rpyToTrsf(&mpb.TOOL, 0, 0, 90);  // tool y = flange z, tool z = -flange y
    cycle(100, 0, 0);
    EXPECT_NEAR(mpb.forceRCS.fz, -10.0, 1e-6);
    EXPECT_NEAR(mpb.forceRCS.my, 0.5, 1e-6);
}

TEST_F(ForceSensorTest, BaseFrameLatchesTheFlangePose)
{
    mcb.forceControl.forceSensorRcs = 1;
    rpyToTrsf(&mpb.tC, 90, 0, 0);
    // The first cycle in the base frame takes the pose. 100 counts of torque are 1 N*m, ten times
    // finer than the force scale, and a turn about z leaves that torque unchanged.
    cycle(100, 0, 0, 0, 0, 100);
    EXPECT_NEAR(mpb.forceRCS.fy, 10.0, 1e-6);
    EXPECT_NEAR(mpb.forceRCS.mz, 1.0, 1e-6);
    rpyToTrsf(&mpb.tC, 0, 0, 0);  // the latch holds until the drag reset
    cycle(100, 0, 0, 0, 0, 100);
    EXPECT_NEAR(mpb.forceRCS.fy, 10.0, 1e-6);
    kxmcEndForceDragParamReset();
    cycle(100, 0, 0, 0, 0, 100);
    EXPECT_NEAR(mpb.forceRCS.fx, 10.0, 1e-6);
}

// A payload on a tilted installation: force and torque both from the tilted
// gravity, checked against rotation matrices built here.
TEST_F(ForceSensorTest, TiltedInstallationCompensatesForceAndTorque)
{
    mcb.robotInstallYangle = 30;
    mcb.robotInstallZangle = 40;
    mpb.forceSensorLoadWeight = 2.0;
    mpb.forceSensorLoadCoord = VECT{10, 20, 30};
    rpyToTrsf(&mpb.tC, 15, -25, 60);
    cycle(0, 0, 0);

    const double y = 30 * M_PI / 180, z = 40 * M_PI / 180;
    // (Ry(y) Rz(z))^T (0, 0, -9.8 m): the third row of Ry Rz, negated.
    const double ry[3][3] = {{cos(y), 0, sin(y)}, {0, 1, 0}, {-sin(y), 0, cos(y)}};
    const double rz[3][3] = {{cos(z), -sin(z), 0}, {sin(z), cos(z), 0}, {0, 0, 1}};
    double m[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += ry[i][k] * rz[k][j];
    double gb[3];
    // Gravity in the base frame is the third row of the installation matrix times -9.8 * 2 kg,
    // that is 19.6 N in size.
    for (int j = 0; j < 3; ++j) gb[j] = m[2][j] * -9.8 * 2.0;
    const TRSF &t = mpb.tC;
    const double cols[3][3] = {{t.n.x, t.n.y, t.n.z}, {t.o.x, t.o.y, t.o.z}, {t.a.x, t.a.y, t.a.z}};
    double f[3];
    // The columns of tC are the flange axes in the base frame, so a dot product with each column
    // brings the weight into the flange frame.
    for (int i = 0; i < 3; ++i) f[i] = cols[i][0] * gb[0] + cols[i][1] * gb[1] + cols[i][2] * gb[2];
    // The payload centre is set in mm but the torque is in N*m, hence 10, 20 and 30 mm become
    // 0.01, 0.02 and 0.03 m.
    const double c[3] = {0.01, 0.02, 0.03};
    const double tq[3] = {c[1] * f[2] - c[2] * f[1], c[2] * f[0] - c[0] * f[2], c[0] * f[1] - c[1] * f[0]};
    // The raw words are zero, so what remains is the subtracted payload alone, with its sign
    // reversed.
    EXPECT_NEAR(mpb.forceRCS.fx, -f[0], 1e-9);
    EXPECT_NEAR(mpb.forceRCS.fy, -f[1], 1e-9);
    EXPECT_NEAR(mpb.forceRCS.fz, -f[2], 1e-9);
    EXPECT_NEAR(mpb.forceRCS.mx, -tq[0], 1e-9);
    EXPECT_NEAR(mpb.forceRCS.my, -tq[1], 1e-9);
    EXPECT_NEAR(mpb.forceRCS.mz, -tq[2], 1e-9);

    // With dynamic identification on, the payload is not removed.
    mcb.loadIdentifyDyn.loadIdentifyDynCtl = 1;
    cycle(0, 0, 0);
    EXPECT_EQ(mpb.forceRCS.fz, 0.0);
}

TEST_F(ForceSensorTest, ToolInputBitsCloseDragAndGuardInTheSameCycle)
{
    // The state equals bits 6 and 7 moved down: 0xC0 >> 6 = 3. Bit 5 (0x20) has no effect, and an
    // inactive sensor gives state 0 even with both bits set.
    struct Case {
        uint16_t din;
        uint8_t act;
        uint8_t state;
    } cases[] = {{0x40, 1, 1}, {0x80, 1, 2}, {0xC0, 1, 3}, {0xC0, 0, 0}, {0x20, 1, 0}};
    for (const Case &c : cases) {
        FORCE_CONTROL &fc = mcb.forceControl;
        fc.forceSensorAct = c.act;
        fc.endforcedrag.flag = 1;
        fc.collisionFlag = 1;
        fc.constForceFlag = 1;
        // A nonzero sum shows whether closing also clears what was accumulated; it must stay 3
        // when no input bit acts.
        fc.dxSum = 3;
        ecat_axleio.ecat_axle_ordinary_input = c.din;
        cycle(0, 0, 0);
        EXPECT_EQ(fc.forceSensorState, c.state) << c.din;
        const int closed = c.state != 0;
        EXPECT_EQ(fc.endforcedrag.flag, closed ? 0 : 1);
        EXPECT_EQ(fc.collisionFlag, closed ? 0 : 1);
        EXPECT_EQ(fc.constForceFlag, closed ? 0 : 1);
        EXPECT_EQ(fc.dxSum, closed ? 0.0 : 3.0);
        // The inputs end the drag, the guard and the constant force, but leave the sensor
        // activation alone.
        EXPECT_EQ(fc.forceSensorAct, c.act);
    }
}

}  // namespace
