// The all-parameter calibration and its check, the base frame and TCP
// identification, and the plane normal and plane TCP, on points generated
// from known frames.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <regex>
#include <string>
#include <utility>

#include "calibration_testutil.h"
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

using caltest::Arm;
using caltest::Mat4;
using caltest::rad;

// Copies the nominal table of one robot code into the Arm form that caltest::flange takes. Lengths
// stay in metres and angles in radians, so later edits to the arm must use those units.
Arm nominalArm(int code)
{
    DIFFKINESDHPARAM n;
    kxmcRobotImpDHmodel(code, &n);
    Arm arm;
    memcpy(arm.d, n.d, sizeof arm.d);
    memcpy(arm.a, n.a, sizeof arm.a);
    memcpy(arm.alpha, n.alpha, sizeof arm.alpha);
    memcpy(arm.theta, n.theta, sizeof arm.theta);
    memcpy(arm.beta, n.beta, sizeof arm.beta);
    return arm;
}

// Frame of six values: x, y, z in the unit of the caller, angles in degrees.
Mat4 frameOfSix(const double *v, double lengthScale)
{
    // Only the three lengths are scaled; the angles always turn from degrees to radians. A scale
    // of 0.001 takes millimetres to metres for chains with an Arm, and 1.0 keeps millimetres.
    return caltest::frame(v[0] * lengthScale, v[1] * lengthScale, v[2] * lengthScale, rad(v[3]), rad(v[4]),
                          rad(v[5]));
}

// ---------------------------------------------------------------------------
// All-parameter calibration

class AllParamCalibration : public caltest::LoggedTest {
protected:
    // Input and output at once: kxmcAllParamCalibration rewrites points, tool and sensor in its
    // own units. A test that needs the passed values afterwards, or a second run, must copy them
    // first.
    ALLPARAMCALIBPOINTDATA points[ALLPARAM_POINTS];
    double tool[6];
    double sensor[6];
    ALLDHCPARAMERR result;

    // 25 random poses of the true arm, measured through the sensor frame;
    // noise (mm) is added to every coordinate.
    void generate(const Arm &truth, const double *trueTool, const double *trueSensor, double noise = 0,
                  unsigned seed = 17)
    {
        // A fixed seed makes the points repeatable. The noise draws are made even when noise is 0,
        // so one seed gives the same joint angles with and without noise.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const Mat4 Tm0 = frameOfSix(trueSensor, 0.001);
        const Mat4 T6t = frameOfSix(trueTool, 0.001);
        // Half ranges in degrees for each joint: a draw of -0.5 puts joint 2 at -60.
        const double range[6] = {170, 120, 140, 170, 120, 170};
        for (int k = 0; k < ALLPARAM_POINTS; ++k) {
            for (int j = 0; j < 6; ++j) {
                points[k].jnt.q[j] = range[j] * u(rng);
            }
            // The chain runs from sensor frame over flange to tool tip. It is formed in metres
            // because the arm is, then multiplied by 1000, since the calibration expects measured
            // points in millimetres.
            const VECT p = caltest::originOf(Tm0 * caltest::flange(truth, points[k].jnt.q) * T6t);
            points[k].POS.pos[0] = p.x * 1000 + noise * u(rng);
            points[k].POS.pos[1] = p.y * 1000 + noise * u(rng);
            points[k].POS.pos[2] = p.z * 1000 + noise * u(rng);
        }
    }

    void run(int model, const double *passedTool, const double *passedSensor, int code = 102)
    {
        // Working copies, because the callee converts both arrays in place while the callers pass
        // shared constants.
        memcpy(tool, passedTool, sizeof tool);
        memcpy(sensor, passedSensor, sizeof sensor);
        memset(&result, 0, sizeof result);
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_EQ(kxmcAllParamCalibration(code, model, tool, sensor, points, &result), 0);
    }

    // Each (group, joint index) must be exactly 0.
    static void expectZeros(std::initializer_list<std::pair<const double *, int>> places)
    {
        for (const auto &p : places) {
            // Compared without a tolerance on purpose: a parameter left out of the fit must not
            // move at all, and a tiny change would mean that it took part.
            EXPECT_EQ(p.first[p.second], 0.0) << "joint index " << p.second;
        }
    }

    static bool hasLine(const std::string &log, const std::string &line)
    {
        return log.find(line) != std::string::npos;
    }
};

// Tool and sensor frames as x, y, z in millimetres and three angles in degrees. The first two are
// pure translations; kTurnedSensor has the same origin as kSensor but also turns the measured
// coordinates.
const double kTool[6] = {10, -5, 120, 0, 0, 0};
const double kSensor[6] = {1500, -300, 200, 0, 0, 0};
const double kTurnedSensor[6] = {1500, -300, 200, 10, -5, 30};

// Link changes that model 2 identifies.
Arm changedArm()
{
    // The edits are in table units, while results are reported in millimetres and degrees: 0.0004
    // m on a[1] should come back as 0.4 in errA[1].
    Arm arm = nominalArm(102);
    arm.theta[1] += rad(0.05);
    arm.a[1] += 0.0004;
    arm.alpha[2] += rad(0.03);
    arm.beta[1] += rad(0.02);
    arm.d[3] += 0.0003;
    arm.theta[4] += rad(-0.04);
    return arm;
}

// With exact points and the true tool and sensor as start values there is nothing to correct, so
// the fit must end at once with changes near zero.
TEST_F(AllParamCalibration, NominalPointsStopInTheFirstIteration)
{
    generate(nominalArm(102), kTool, kSensor);
    run(2, kTool, kSensor);
    const std::string log = logText();
    EXPECT_TRUE(hasLine(log, "LMarg exit! fitness<std cp after param:"));
    // One iteration: the damping moved once from 1e-4.
    EXPECT_TRUE(fabs(allDHParam.dampLM - 1e-5) < 1e-12 || fabs(allDHParam.dampLM - 1e-3) < 1e-12);
    EXPECT_LT(result.errRMS, 1e-6);
    // Walks 42 doubles from errD[0], that is seven groups of six. This relies on the groups lying
    // back to back from errD onwards; moving or inserting a field there changes what the loop
    // covers.
    const double *changes = &result.errD[0];
    for (int i = 0; i < 42; ++i) {
        EXPECT_NEAR(changes[i], 0.0, 1e-6) << "element " << i;
    }
}

// Fits noise-free points of an arm with small link changes, with tool and sensor passed exactly.
// The link parameters alone have to explain the deviation.
TEST_F(AllParamCalibration, ModelTwoFitsTheLinksThroughATurnedSensorFrame)
{
    const Arm truth = changedArm();
    generate(truth, kTool, kTurnedSensor);
    // Saved before the run so that the in-place unit conversion can be checked at the end.
    ALLPARAMCALIBPOINTDATA passed[ALLPARAM_POINTS];
    memcpy(passed, points, sizeof points);
    run(2, kTool, kTurnedSensor);
    const std::string log = logText();
    EXPECT_TRUE(hasLine(log, "LMarg exit! fitness<std cp after param:"));
    EXPECT_LE(result.errRMS, 0.2);
    double sumSquares = 0;
    for (double e : result.errPosPoint) sumSquares += e * e;
    // errRMS is the root of the mean squared point distance, not of the mean squared coordinate,
    // so the sum is divided by the number of points and not by three times that number.
    EXPECT_NEAR(result.errRMS, sqrt(sumSquares / ALLPARAM_POINTS), 1e-12);

    // Left out by model 2: beta1, d2, d3, beta4, beta5, theta6, beta6, tool, sensor.
    expectZeros({{result.errB, 0}, {result.errD, 1}, {result.errD, 2}, {result.errB, 3}, {result.errB, 4},
                 {result.errS, 5}, {result.errB, 5}});
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(result.errT[i], 0.0);
        EXPECT_EQ(result.errM[i], 0.0);
    }
    // Nominal minus identified for theta, identified minus nominal elsewhere.
    EXPECT_NEAR(result.errS[1], -0.05, 0.02);
    // The bands are wide because any fit with an RMS of up to 0.2 is accepted here, which does not
    // pin each single parameter. They still settle sign and size: the 0.4 mm added to a[1] must be
    // reported as positive.
    EXPECT_NEAR(result.errA[1], 0.4, 0.15);
    EXPECT_NEAR(result.errD[3], 0.3, 0.15);

    // The log line of errS shows identified minus nominal.
    std::smatch m;
    // The brackets are escaped because they are part of the log text. Match 0 is the whole line,
    // so joint i is found in group i + 1.
    ASSERT_TRUE(std::regex_search(log, m, std::regex("errS\\(deg un\\) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+)")));
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(std::stod(m[i + 1].str()), -result.errS[i], 1e-6);
    }

    // Converted in place: points in m and rad, positions in m, angles kept.
    EXPECT_DOUBLE_EQ(points[4].POS.pos[2], passed[4].POS.pos[2] * 0.001);
    // The joint angles were passed in degrees; the saved copy gives the value to convert for
    // comparison.
    EXPECT_DOUBLE_EQ(points[4].jnt.q[1], passed[4].jnt.q[1] * M_PI / 180);
    EXPECT_DOUBLE_EQ(sensor[0], kTurnedSensor[0] * 0.001);
    EXPECT_EQ(sensor[5], kTurnedSensor[5]);
    EXPECT_DOUBLE_EQ(tool[2], kTool[2] * 0.001);
}

// Model 1 also fits the sensor frame. The guess is off by 1 mm and 0.1 degrees per element, so
// errM must move, while the parameters outside the model stay exactly 0.
TEST_F(AllParamCalibration, ModelOneLeavesItsFixedParametersAtZero)
{
    const double turnedTool[6] = {10, -5, 120, 5, 0, -3};
    generate(changedArm(), turnedTool, kTurnedSensor);
    const double guessSensor[6] = {1499, -301, 201, 10.1, -5.1, 30.1};
    run(1, turnedTool, guessSensor);
    expectZeros({{result.errS, 0}, {result.errD, 0}, {result.errB, 0}, {result.errD, 1}, {result.errD, 2},
                 {result.errB, 3}, {result.errB, 4}});
    // Index 5 is joint 6, checked here in all five link groups.
    for (const double *group : {result.errS, result.errD, result.errA, result.errP, result.errB}) {
        EXPECT_EQ(group[5], 0.0) << "link 6";
    }
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(result.errT[i], 0.0) << "tool angles never change";
    }
    EXPECT_NE(result.errM[0], 0.0);
    EXPECT_LT(result.errRMS, 1.0);
}

// Noise of up to 1 mm per coordinate has a variance of 1/3, so three coordinates give an RMS
// distance near 1 mm. That is far above the 0.2 reached in the noise-free fit, and the run must
// end by its iteration count instead.
TEST_F(AllParamCalibration, NoisyPointsRunToTheIterationLimit)
{
    generate(changedArm(), kTool, kSensor, 1.0);
    run(2, kTool, kSensor);
    EXPECT_TRUE(hasLine(logText(), "LMarg exit! iter=iterMax cp after param:"));
    EXPECT_GT(result.errRMS, 0.2);
    // allDHParam is shared state that keeps the values of the last run, so it can be read after
    // the call returns.
    EXPECT_EQ(allDHParam.upJFlag, 0) << "a rejected trial froze the Jacobian";
}

TEST_F(AllParamCalibration, AnUnknownModelReturnsTheNominalSet)
{
    const Arm truth = changedArm();
    generate(truth, kTool, kSensor);
    // Distances under the nominal model, formed here.
    const Arm nominal = nominalArm(102);
    // Filled before the run, because afterwards the points are no longer in millimetres and
    // degrees.
    double expected[ALLPARAM_POINTS];
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        // The same chain as in generate, but with the nominal arm. The distance to the measured
        // point is therefore the uncorrected error that the calibration should report when no
        // parameter is changed.
        const VECT p = caltest::originOf(frameOfSix(kSensor, 0.001) * caltest::flange(nominal, points[k].jnt.q) *
                                         frameOfSix(kTool, 0.001));
        const double dx = p.x * 1000 - points[k].POS.pos[0];
        const double dy = p.y * 1000 - points[k].POS.pos[1];
        const double dz = p.z * 1000 - points[k].POS.pos[2];
        expected[k] = sqrt(dx * dx + dy * dy + dz * dz);
    }
    run(3, kTool, kSensor);
    EXPECT_TRUE(hasLine(logText(), "LMarg exit! fitness<std cp after param:"));
    const double *changes = &result.errD[0];
    for (int i = 0; i < 42; ++i) {
        EXPECT_EQ(changes[i], 0.0) << "element " << i;
    }
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        EXPECT_NEAR(result.errPosPoint[k], expected[k], 1e-6);
    }
}

// Runs the same input twice, first into a zeroed result and then into one filled with 0x5a, with
// allDHParam still holding the first run. A field that is left unwritten or carried over makes the
// two results differ.
TEST_F(AllParamCalibration, ResultDoesNotDependOnThePreviousRecord)
{
    generate(changedArm(), kTool, kSensor, 0.0, 5);
    ALLPARAMCALIBPOINTDATA passed[ALLPARAM_POINTS];
    memcpy(passed, points, sizeof points);
    run(2, kTool, kSensor);
    const ALLDHCPARAMERR clean = result;

    // All three inputs were converted by the first run; without restoring them the second would
    // start from metres and radians.
    memcpy(points, passed, sizeof points);
    memcpy(tool, kTool, sizeof tool);
    memcpy(sensor, kSensor, sizeof sensor);
    memset(&result, 0x5a, sizeof result);
    // Called directly because run would clear result and remove the fill pattern.
    kxmcAllParamCalibration(102, 2, tool, sensor, points, &result);
    EXPECT_EQ(result.errRMS, clean.errRMS);
    EXPECT_EQ(memcmp(&result, &clean, sizeof result), 0);
}

TEST(AllParamState, RecordHasTheLayoutOfTheController)
{
    // Pins the total size, so adding, removing or retyping a field that changes it shows up here.
    EXPECT_EQ(sizeof(ALLDHCPARAM), 33872u);
}

// ---------------------------------------------------------------------------
// Calibration check

class CalibrationCheck : public caltest::LoggedTest {
protected:
    // Robot poses and measured points in millimetres and degrees. SetUp makes both positions
    // equal, and each test then shifts or transforms the measured side as it needs.
    CARTPOSE robot[ALLPARAM_CHECK_POINTS];
    VECT measured[ALLPARAM_CHECK_POINTS];
    ALLDHCPARAMCHECKERR out;

    void SetUp() override
    {
        LoggedTest::SetUp();
        std::mt19937 rng(2);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < ALLPARAM_CHECK_POINTS; ++i) {
            robot[i] = {600 * u(rng), 600 * u(rng), 400 + 200 * u(rng), 180 * u(rng), 90 * u(rng), 180 * u(rng)};
            measured[i] = {robot[i].x, robot[i].y, robot[i].z};
        }
    }
    void check(int threshold, const double *sensor, const double *tool = kTool)
    {
        // The pattern makes an output that was never written show up as garbage instead of passing
        // as 0.
        memset(&out, 0x5a, sizeof out);
        ASSERT_EQ(kxmcAllParamCheck(102, 2, threshold, robot, measured, tool, sensor, &out), 0);
    }
};

// A threshold of 0 passes only when the mean error is exactly 0 and the comparison includes
// equality, hence the checks without tolerance.
TEST_F(CalibrationCheck, IdentitySensorAndEqualPointsPassAtZero)
{
    const double identity[6] = {0, 0, 0, 0, 0, 0};
    check(0, identity);
    for (int i = 0; i < ALLPARAM_CHECK_POINTS; ++i) {
        EXPECT_EQ(out.errCoord[i].x, 0.0);
        EXPECT_EQ(out.errCoord[i].y, 0.0);
        EXPECT_EQ(out.errCoord[i].z, 0.0);
        EXPECT_EQ(out.measurePosReal[i].x, robot[i].x);
        EXPECT_EQ(out.robotPosReal[i].z, robot[i].z);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(out.errMeanCoord[a], 0.0);
        EXPECT_EQ(out.result[a], 1);
    }
}

TEST_F(CalibrationCheck, AMeanEqualToTheThresholdPasses)
{
    const double identity[6] = {0, 0, 0, 0, 0, 0};
    for (VECT &m : measured) {
        // The error is robot minus measured, so lowering the measured x by 2 gives +2. The means
        // are reported without sign: -3 on z becomes 3.
        m.x -= 2;   // errCoord x = +2
        m.y += 1;   // errCoord y = -1
        m.z += 3;   // errCoord z = -3
    }
    struct Case {
        int threshold;
        int x, y, z;
    };
    // Each case is a threshold and the expected verdict per axis, 1 for pass. With threshold 2 the
    // means 2, 1 and 3 give 1, 1, 0: x passes on equality and z fails.
    const Case cases[] = {{1, 0, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threshold);
        check(c.threshold, identity);
        EXPECT_DOUBLE_EQ(out.errMeanCoord[0], 2.0);
        EXPECT_DOUBLE_EQ(out.errMeanCoord[1], 1.0);
        EXPECT_DOUBLE_EQ(out.errMeanCoord[2], 3.0);
        EXPECT_EQ(out.result[0], c.x);
        EXPECT_EQ(out.result[1], c.y);
        EXPECT_EQ(out.result[2], c.z);
    }
}

// The check compares positions only. Turning the poses or passing another tool must leave the
// whole output the same, byte for byte.
TEST_F(CalibrationCheck, PoseAnglesAndToolChangeNothing)
{
    check(1, kTurnedSensor);
    const ALLDHCPARAMCHECKERR first = out;
    for (CARTPOSE &r : robot) {
        r.rx += 33;
        r.rz -= 71;
    }
    const double otherTool[6] = {100, 200, 300, 40, 50, 60};
    check(1, kTurnedSensor, otherTool);
    EXPECT_EQ(memcmp(&first, &out, sizeof out), 0);
}

TEST_F(CalibrationCheck, TheCalibrationSensorFramePassesItsOwnPoints)
{
    const Mat4 Tm0 = frameOfSix(kTurnedSensor, 1.0);
    for (int i = 0; i < ALLPARAM_CHECK_POINTS; ++i) {
        // Expresses each robot position in the sensor's coordinates. The check has to undo the
        // sensor frame to get back to the robot values, so only rounding remains.
        measured[i] = caltest::originOf(Tm0 * Mat4::trans(robot[i].x, robot[i].y, robot[i].z));
    }
    check(1, kTurnedSensor);
    for (int i = 0; i < ALLPARAM_CHECK_POINTS; ++i) {
        EXPECT_NEAR(out.errCoord[i].x, 0, 1e-9);
        EXPECT_NEAR(out.measurePosReal[i].x, robot[i].x, 1e-9);
        EXPECT_NEAR(out.measurePosReal[i].y, robot[i].y, 1e-9);
        EXPECT_NEAR(out.measurePosReal[i].z, robot[i].z, 1e-9);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_LT(out.errMeanCoord[a], 1e-9);
        EXPECT_EQ(out.result[a], 1);
    }
}

// ---------------------------------------------------------------------------
// Base frame and TCP identification

class CoordTrans : public caltest::LoggedTest {
protected:
    CARTPOSE robot[COORD_TRANS_POINTS];
    VECT measured[COORD_TRANS_POINTS];
    VECT trans[COORD_TRANS_POINTS];
    CARTPOSE base;
    VECT tcp;

    // Draws flange poses with widely differing orientations. These matter for identifying a TCP:
    // with equal orientations a TCP offset would shift all points alike and could not be told from
    // a base shift.
    void poses()
    {
        std::mt19937 rng(8);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < COORD_TRANS_POINTS; ++i) {
            robot[i] = {700 * u(rng), 700 * u(rng), 300 + 300 * u(rng), 180 * u(rng), 80 * u(rng), 180 * u(rng)};
        }
    }
    // Points measured through a known base frame (mm, degrees) and TCP.
    void measure(const double *baseSix, VECT trueTcp)
    {
        const Mat4 B = frameOfSix(baseSix, 1.0);
        for (int i = 0; i < COORD_TRANS_POINTS; ++i) {
            const CARTPOSE &r = robot[i];
            const Mat4 R = caltest::frame(r.x, r.y, r.z, rad(r.rx), rad(r.ry), rad(r.rz));
            // The measured point is base times flange pose times TCP offset, all in millimetres,
            // which is the relation that the identification has to invert.
            measured[i] = caltest::originOf(B * R * Mat4::trans(trueTcp.x, trueTcp.y, trueTcp.z));
        }
    }
    // With coordinate 1 the TCP is identified along with the base; with 0 toolPos is taken as the
    // fixed TCP and handed back unchanged.
    void run(uint8_t coordinate, VECT toolPos)
    {
        ASSERT_EQ(kxmcCoordTrans(robot, measured, coordinate, toolPos, trans, &base, &tcp), 0);
    }
};

// With a zero TCP the random pose angles have no effect on the points, so equal positions mean an
// identity base. The values are compared exactly.
TEST_F(CoordTrans, EqualPointsGiveAZeroBase)
{
    poses();
    for (int i = 0; i < COORD_TRANS_POINTS; ++i) {
        measured[i] = {robot[i].x, robot[i].y, robot[i].z};
    }
    run(0, {0, 0, 0});
    EXPECT_NE(logText().find("Origin RMS:0.000000mm AVG:0.000000mm"), std::string::npos);
    const double b[6] = {base.x, base.y, base.z, base.rx, base.ry, base.rz};
    for (double v : b) EXPECT_EQ(v, 0.0);
    for (int i = 0; i < COORD_TRANS_POINTS; ++i) {
        EXPECT_EQ(trans[i].x, robot[i].x);
        EXPECT_EQ(trans[i].y, robot[i].y);
        EXPECT_EQ(trans[i].z, robot[i].z);
    }
}

TEST_F(CoordTrans, RecoversAKnownBaseAndTcp)
{
    const double trueBase[6] = {1200, -450, 80, 10, -5, 30};
    const VECT trueTcp = {15, -8, 110};
    poses();
    measure(trueBase, trueTcp);
    run(1, {50, 50, 50});  // only logged: the TCP starts from 0
    EXPECT_NEAR(base.x, trueBase[0], 1e-3);
    EXPECT_NEAR(base.y, trueBase[1], 1e-3);
    EXPECT_NEAR(base.z, trueBase[2], 1e-3);
    // Element 3 of the base is the rx field, element 5 the rz field.
    EXPECT_NEAR(base.rx, trueBase[3], 1e-4);
    EXPECT_NEAR(base.ry, trueBase[4], 1e-4);
    EXPECT_NEAR(base.rz, trueBase[5], 1e-4);
    EXPECT_NEAR(tcp.x, trueTcp.x, 1e-3);
    EXPECT_NEAR(tcp.y, trueTcp.y, 1e-3);
    EXPECT_NEAR(tcp.z, trueTcp.z, 1e-3);
    for (int i = 0; i < COORD_TRANS_POINTS; ++i) {
        EXPECT_NEAR(trans[i].x, measured[i].x, 1e-3);
        EXPECT_NEAR(trans[i].z, measured[i].z, 1e-3);
    }
}

TEST_F(CoordTrans, AFixedTcpIsReturnedAsPassed)
{
    const double trueBase[6] = {300, 200, -100, 1, 2, 3};
    const VECT fixed = {4, 5, 60};
    poses();
    measure(trueBase, fixed);
    run(0, fixed);
    EXPECT_EQ(tcp.x, fixed.x);
    EXPECT_EQ(tcp.y, fixed.y);
    EXPECT_EQ(tcp.z, fixed.z);
    EXPECT_NEAR(base.rz, 3, 1e-3);
}

// ---------------------------------------------------------------------------
// Plane normal and plane TCP

// The a axis of the frame whose angles kxmcCalcPlaneNormal wrote.
VECT planeAxis(const VECT &normal)
{
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, normal.x, normal.y, normal.z);
    return t.a;
}

TEST(PlaneNormal, FrameZAxisIsTheUpwardNormal)
{
    struct Case {
        const char *name;
        double slopeX, slopeY;
    };
    const Case cases[] = {{"level", 0, 0}, {"rising along x", 0.5, 0}, {"rising along y", 0, -0.3},
                          {"both", 0.2, 0.4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double xy[4][2] = {{0, 0}, {200, 10}, {30, 150}, {180, 220}};
        CARTPOSE touch[4];
        for (int i = 0; i < 4; ++i) {
            // The points lie on z = 50 + slopeX * x + slopeY * y. The touch angles 12, 34, 56 are
            // arbitrary and must not influence the normal.
            touch[i] = {xy[i][0], xy[i][1], 50 + c.slopeX * xy[i][0] + c.slopeY * xy[i][1], 12, 34, 56};
        }
        VECT normal;
        ASSERT_EQ(kxmcCalcPlaneNormal(touch, &normal), 0);
        const VECT a = planeAxis(normal);
        // The upward normal of that plane is (-slopeX, -slopeY, 1) divided by its length. For
        // slopes 0.5 and 0 the length is about 1.118, giving about (-0.447, 0, 0.894).
        const double len = sqrt(c.slopeX * c.slopeX + c.slopeY * c.slopeY + 1);
        EXPECT_NEAR(a.x, -c.slopeX / len, 1e-9);
        EXPECT_NEAR(a.y, -c.slopeY / len, 1e-9);
        EXPECT_NEAR(a.z, 1 / len, 1e-9);
        if (c.slopeX == 0 && c.slopeY == 0) {
            EXPECT_NEAR(normal.x, 0, 1e-9);
            EXPECT_NEAR(normal.y, 0, 1e-9);
            EXPECT_NEAR(normal.z, 0, 1e-9);
        }
    }
}

// All touches share x = 100, so z cannot be written as a function of x and y. The call must return
// -1 and leave the output as it was.
TEST(PlaneNormal, AVerticalPlaneIsRefused)
{
    CARTPOSE touch[4] = {{100, 0, 0, 0, 0, 0}, {100, 50, 10, 0, 0, 0}, {100, 20, 80, 0, 0, 0},
                         {100, 90, 40, 0, 0, 0}};
    VECT normal = {7, 8, 9};
    EXPECT_EQ(kxmcCalcPlaneNormal(touch, &normal), -1);
    EXPECT_EQ(normal.x, 7);
    EXPECT_EQ(normal.y, 8);
    EXPECT_EQ(normal.z, 9);
}

// Four touches of the plane z = 20 by a TCP: the flange pointing down, then
// turned by 20 and 30 degrees about its y axis and by 20 degrees about its x
// axis; recorded with the tool translation toolFrame.
void planeTouches(VECT tcp, VECT toolFrame, CARTPOSE *touch)
{
    // Three distinct tilts besides the straight-down pose are needed: the plane height and the
    // three TCP coordinates are four unknowns, and each touch gives one height equation.
    const Mat4 turns[4] = {Mat4::rotX(M_PI), Mat4::rotX(M_PI) * Mat4::rotY(rad(20)),
                           Mat4::rotX(M_PI) * Mat4::rotY(rad(30)), Mat4::rotX(M_PI) * Mat4::rotX(rad(20))};
    const double xy[4][2] = {{300, 100}, {320, 90}, {290, 140}, {310, 120}};
    for (int i = 0; i < 4; ++i) {
        Mat4 flange = turns[i];
        // The turns have no translation yet, so tip is the rotated TCP offset alone. For TCP (12,
        // -7, 150) pointing down, tip.z is -150 and the flange height becomes 20 + 150 = 170,
        // which puts the TCP on the plane.
        const VECT tip = caltest::originOf(flange * Mat4::trans(tcp.x, tcp.y, tcp.z));
        flange.m[0][3] = xy[i][0];
        flange.m[1][3] = xy[i][1];
        flange.m[2][3] = 20 - tip.z;
        // The recorded pose is that of the toolFrame point, not of the flange. kxmcCalcPlaneTCP
        // therefore needs the same translation to get back to the flange.
        const TRSF t = (flange * Mat4::trans(toolFrame.x, toolFrame.y, toolFrame.z)).toTrsf();
        touch[i] = {t.p.x, t.p.y, t.p.z, 0, 0, 0};
        trsfToRpy(&touch[i].rz, &touch[i].ry, &touch[i].rx, &t);
    }
}

TEST(PlaneTcp, RecoversTheTcpOfFourTouches)
{
    struct Case {
        VECT tcp;
        VECT toolFrame;
    };
    // The second case records with an active tool translation but expects the same TCP as the
    // first: the result is measured from the flange, not from toolFrame. The third checks a TCP at
    // the flange itself.
    const Case cases[] = {
        {{12, -7, 150}, {0, 0, 0}},
        {{12, -7, 150}, {5, 3, 100}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tcp.x << " " << c.toolFrame.z);
        CARTPOSE touch[4];
        planeTouches(c.tcp, c.toolFrame, touch);
        VECT tcp;
        ASSERT_EQ(kxmcCalcPlaneTCP(c.toolFrame, touch, &tcp), 0);
        EXPECT_NEAR(tcp.x, c.tcp.x, 1e-9);
        EXPECT_NEAR(tcp.y, c.tcp.y, 1e-9);
        EXPECT_NEAR(tcp.z, c.tcp.z, 1e-9);
    }
}

// With equal heights and differing orientations, a zero offset solves the height equations
// whatever x and y are. The TCP starts at 1 so that the zeros must come from the call.
TEST(PlaneTcp, EqualFlangeHeightsGiveAZeroTcp)
{
    CARTPOSE touch[4] = {{0, 0, 300, 10, 20, 30}, {50, 0, 300, -40, 5, 0}, {0, 80, 300, 0, 0, 0},
                         {90, 90, 300, 170, 0, 0}};
    // Pure turns about the touch point leave its height alone.
    VECT tcp = {1, 1, 1};
    kxmcCalcPlaneTCP({0, 0, 0}, touch, &tcp);
    EXPECT_EQ(tcp.x, 0.0);
    EXPECT_EQ(tcp.y, 0.0);
    EXPECT_EQ(tcp.z, 0.0);
}

}  // namespace
