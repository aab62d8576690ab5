// Payload identification from nine static poses: torques made from the
// transposed Jacobian and the wrench of a known payload give its mass and
// centre back; the refusals, the singular first computation and the poses
// that do not count.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/torque/kxmcdynamicsmodel.h"
#include "forcectl/torque/kxmcposeloadidentify.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

const double kG = 9.81;
const double kMass = 1.5;
const double kCentre[3] = {0.010, -0.020, 0.060};  // m, flange frame

// Arm of codes 101..200 (m).
const double kAlpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
const double kA[6] = {0, -0.425, -0.395, 0, 0, 0};
const double kD[6] = {0.152, 0, 0, 0.102, 0.102, 0.1};

// Joint angles of the nine poses (degrees), away from singular poses.
const double kJoints[9][6] = {
    {10, -80, 70, -80, -90, 20},  {35, -95, 85, -70, -85, -10}, {-20, -70, 60, -100, -80, 45},
    {60, -110, 95, -60, -100, 0}, {-45, -85, 75, -95, -70, 30}, {15, -60, 50, -110, -95, -35},
    {80, -100, 80, -75, -75, 60}, {-60, -75, 65, -85, -105, -50}, {5, -90, 100, -65, -60, 15},
};

int countOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TRSF rotation(double ny[3][3])
{
    TRSF t;
    memset(&t, 0, sizeof t);
    t.n = {ny[0][0], ny[1][0], ny[2][0]};
    t.o = {ny[0][1], ny[1][1], ny[2][1]};
    t.a = {ny[0][2], ny[1][2], ny[2][2]};
    t.p = {400, 100, 300};
    return t;
}

// Tool pointing down, turned half a turn about y: the flange x axis points
// along -x of the base.
TRSF levelPose(void)
{
    double r[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    return rotation(r);
}

// That pose tilted by angle (rad) about the base x (axis 0) or y (axis 1).
TRSF tiltedPose(int axis, double angle)
{
    const double c = cos(angle), s = sin(angle);
    double tilt[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (axis == 0) {
        tilt[1][1] = c, tilt[1][2] = -s, tilt[2][1] = s, tilt[2][2] = c;
    } else {
        tilt[0][0] = c, tilt[0][2] = s, tilt[2][0] = -s, tilt[2][2] = c;
    }
    const double level[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    double r[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i][j] = tilt[i][0] * level[0][j] + tilt[i][1] * level[1][j] + tilt[i][2] * level[2][j];
    return rotation(r);
}

bool sameRecordings(const SIMPLE_LOADIDENTIFY &before)
{
    const SIMPLE_LOADIDENTIFY &now = simply_loadidentify;
    return memcmp(before.f_non, now.f_non, sizeof now.f_non) == 0 &&
           memcmp(before.f_load, now.f_load, sizeof now.f_load) == 0 &&
           memcmp(before.POS, now.POS, sizeof now.POS) == 0;
}

// Poses 1, 2, 4, 6, 8 level; 3 and 7 tilted about x, 5 and 9 about y.
TRSF defaultPose(int n)
{
    if (n == 1 || n % 2 == 0) return levelPose();
    return tiltedPose(n % 4 == 3 ? 0 : 1, 0.2 + 0.05 * n);
}

class PoseLoadIdentifyTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        memset(&simply_loadidentify, 0, sizeof simply_loadidentify);
        mcb.robotType = 150;
        for (int n = 1; n <= 9; n++) poses[n - 1] = defaultPose(n);
    }

    // Sets the filtered torques at pose n (1..9) to J^T times the wrench
    // the arm holds: its own share plus, when loaded, the payload's weight
    // and moment about the flange origin.
    void present(int n, bool loaded, double massKg)
    {
        const TRSF &t = poses[n - 1];
        double w[6] = {2.0 + n, -1.5, 40.0 - n, 3.0, -2.5 + 0.1 * n, 0.7};
        if (loaded) {
            const double p[3] = {t.n.x * kCentre[0] + t.o.x * kCentre[1] + t.a.x * kCentre[2],
                                 t.n.y * kCentre[0] + t.o.y * kCentre[1] + t.a.y * kCentre[2],
                                 t.n.z * kCentre[0] + t.o.z * kCentre[1] + t.a.z * kCentre[2]};
            const double f = massKg * kG;
            w[2] += f;  // holds the weight up
            w[3] += p[1] * f;  // p x (0, 0, f)
            w[4] -= p[0] * f;
        }
        double q[6], J[6][6];
        for (int i = 0; i < 6; i++) {
            joint_angle_load[i] = kJoints[n - 1][i];
            q[i] = kJoints[n - 1][i] * M_PI / 180;
        }
        Jacobian_com(kAlpha, kA, kD, q, J);
        for (int j = 0; j < 6; j++) {
            torque[j] = 0;
            for (int i = 0; i < 6; i++) torque[j] += J[i][j] * w[i];
        }
        mpb.tC = t;
    }

    void recordAll(double massKg = kMass)
    {
        kxmcSetCurrentLoadIdentifyFlag(0);
        for (int n = 1; n <= 9; n++) {
            present(n, false, 0);
            ASSERT_EQ(0, kxmcSaveLoadIdentifyPoint(n));
        }
        kxmcSetCurrentLoadIdentifyFlag(1);
        for (int n = 1; n <= 9; n++) {
            present(n, true, massKg);
            ASSERT_EQ(0, kxmcSaveLoadIdentifyPoint(n));
        }
    }

    TRSF poses[9];
};

TEST_F(PoseLoadIdentifyTest, NinePosesGiveMassAndCentre)
{
    recordAll();
    double m = 0, xyz[3] = {};
    ASSERT_EQ(0, kxmcComEndLoadMain(&m, xyz));
    EXPECT_NEAR(kMass, m, 1e-6);
    EXPECT_NEAR(kCentre[0], xyz[0], 1e-6);
    EXPECT_NEAR(kCentre[1], xyz[1], 1e-6);
    // The radial offset in mm, summed in single precision.
    EXPECT_NEAR(1000 * hypot(kCentre[0], kCentre[1]), xyz[2], 1e-5);

    // Flag 2 computes and stores nothing.
    const SIMPLE_LOADIDENTIFY before = simply_loadidentify;
    kxmcSetCurrentLoadIdentifyFlag(2);
    present(1, true, 7.0);
    EXPECT_EQ(0, kxmcSaveLoadIdentifyPoint(1));
    EXPECT_TRUE(sameRecordings(before));

    // The tilted poses 3, 5, 7, 9 judge the poses but do not enter the
    // result.
    kxmcSetCurrentLoadIdentifyFlag(1);
    for (int n : {3, 5, 7, 9}) {
        present(n, true, 4.0 + n);
        EXPECT_EQ(0, kxmcSaveLoadIdentifyPoint(n));
    }
    double m2 = 0, xyz2[3] = {};
    ASSERT_EQ(0, kxmcComEndLoadMain(&m2, xyz2));
    EXPECT_EQ(m, m2);
    for (int i = 0; i < 3; i++) EXPECT_EQ(xyz[i], xyz2[i]);
}

TEST_F(PoseLoadIdentifyTest, EachComputationJudgesItsOwnPoses)
{
    // Start-up before any recording: an all-zero matrix.
    double m = -1, xyz[3] = {-1, -1, -1};
    EXPECT_EQ(-1, kxmcComEndLoadMain(&m, xyz));
    EXPECT_EQ(-1, m);
    EXPECT_EQ(-1, xyz[2]);
    const std::string log = logText();
    EXPECT_EQ(1, countOf(log, "detValue: = 0.000000"));
    EXPECT_EQ(1, countOf(log, "POS: error = 0.000000,0.000000,0.000000"));
    EXPECT_EQ(4, countOf(log, "loadIdentify: leftsum = 0.000000,0.000000,0.000000,0.000000"));

    recordAll();
    ASSERT_EQ(0, kxmcComEndLoadMain(&m, xyz));
    // All nine poses level: the moment about the vertical stays unknown, and
    // the earlier, varied poses no longer count.
    for (int i = 0; i < 9; i++) poses[i] = levelPose();
    recordAll();
    EXPECT_EQ(-1, kxmcComEndLoadMain(&m, xyz));
    EXPECT_EQ(2, countOf(logText(), "detValue: = "));
}

TEST_F(PoseLoadIdentifyTest, PosesThatGiveNoEstimate)
{
    recordAll();
    double m = 0, xyz[3] = {};
    ASSERT_EQ(0, kxmcComEndLoadMain(&m, xyz));
    const struct {
        int pose;
        bool horizontal;  // else: no mass difference
        int result;
    } cases[] = {{2, true, -1}, {6, false, -1}, {3, true, 0}, {9, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pose);
        recordAll();
        if (c.horizontal) {
            double r[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
            poses[c.pose - 1] = rotation(r);
            kxmcSetCurrentLoadIdentifyFlag(0);
            present(c.pose, false, 0);
            kxmcSaveLoadIdentifyPoint(c.pose);
            kxmcSetCurrentLoadIdentifyFlag(1);
            present(c.pose, true, kMass);
        } else {
            present(c.pose, false, 0);
        }
        kxmcSaveLoadIdentifyPoint(c.pose);
        double m2 = -1, xyz2[3] = {-1, -1, -1};
        EXPECT_EQ(c.result, kxmcComEndLoadMain(&m2, xyz2));
        if (c.result == 0) {
            EXPECT_EQ(m, m2);
            EXPECT_EQ(xyz[0], xyz2[0]);
        } else {
            EXPECT_EQ(-1, m2);
        }
        poses[c.pose - 1] = defaultPose(c.pose);
    }
}

TEST_F(PoseLoadIdentifyTest, PoseNumbersAndGeometryByCode)
{
    kxmcSetCurrentLoadIdentifyFlag(0);
    present(4, true, kMass);
    const SIMPLE_LOADIDENTIFY before = simply_loadidentify;
    EXPECT_EQ(-1, kxmcSaveLoadIdentifyPoint(0));
    EXPECT_EQ(-1, kxmcSaveLoadIdentifyPoint(10));
    EXPECT_TRUE(sameRecordings(before));

    // The wrench of the same torques and angles under each code.
    auto wrenchUnder = [](int code) {
        mcb.robotType = code;
        kxmcSaveLoadIdentifyPoint(1);
        return std::vector<float>(simply_loadidentify.f_non[0], simply_loadidentify.f_non[0] + 6);
    };
    const auto at150 = wrenchUnder(150);
    EXPECT_EQ(at150, wrenchUnder(950));
    EXPECT_EQ(at150, wrenchUnder(-3));
    EXPECT_NE(at150, wrenchUnder(250));
    EXPECT_EQ(wrenchUnder(302), wrenchUnder(350));
    EXPECT_NE(wrenchUnder(301), wrenchUnder(302));
}

TEST(DeterminantDimen4, ExpandsTheUpperLeftBlock)
{
    double m[4][4] = {{2, -1, 0, 3}, {1, 3, 2, -2}, {0, 1, 4, 1}, {5, 2, -3, 1}};
    EXPECT_DOUBLE_EQ(2, determinantDimen4(1, m));
    EXPECT_DOUBLE_EQ(7, determinantDimen4(2, m));
    EXPECT_DOUBLE_EQ(24, determinantDimen4(3, m));
    EXPECT_DOUBLE_EQ(30, determinantDimen4(4, m));
    EXPECT_EQ(0, determinantDimen4(0, m));
    EXPECT_EQ(0, determinantDimen4(5, m));
}

}  // namespace
