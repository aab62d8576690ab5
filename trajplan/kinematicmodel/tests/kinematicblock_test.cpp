// Nominal tables, link transforms and forward kinematics of the arm models.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "kinematics_testutil.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

using kintest::Mat4;

// Lengths are in metres and keep the sign of the DH parameter, which is why a2 and a3 are
// negative. Only the lengths that are nonzero on these arms have a field; the table test fills the
// other d and a entries with zero.
struct NominalRow {
    int code;
    double d1, d4, d5, d6, a2, a3;
};

// The nominal geometry of the arms with parallel joints 2 to 4.
const NominalRow kNominalRows[] = {
    {1, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},      {2, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {3, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},      {102, 0.152, 0.13, 0.102, 0.1, -0.425, -0.395},
    {103, 0.152, 0.102, 0.102, 0.1, -0.425, -0.395}, {201, 0.18, 0.195, 0.114, 0.106, -0.7, -0.586},
    {202, 0.18, 0.159, 0.114, 0.106, -0.7, -0.586},  {301, 0.18, 0.195, 0.114, 0.106, -0.52, -0.4},
    {302, 0.18, 0.159, 0.114, 0.106, -0.52, -0.4},   {401, 0.215, 0.138, 0.138, 0.1195, -1.0, -0.716},
    {402, 0.215, 0.166, 0.138, 0.12, -1.0, -0.716},  {702, 0.14, 0.102, 0.102, 0.1, -0.425, -0.395},
    {703, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},    {901, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {902, 0.18, 0.211, 0.114, 0.106, -0.7, -0.586},  {1001, 0.215, 0.166, 0.138, 0.12, -0.7, -0.536},
};

TEST(NominalDhModel, ParallelArmTablesMatchTheirCodes)
{
    for (const NominalRow &row : kNominalRows) {
        SCOPED_TRACE(row.code);
        KINESDHPARAM dh;
        // The nonzero byte fill means that an entry the function leaves unwritten cannot pass for
        // one of the zeros expected below.
        memset(&dh, 0x7f, sizeof dh);
        EXPECT_EQ(kxmcHBrobotDHmodel(row.code, &dh), 0);
        // Array index is joint number minus one, so d4 belongs in d[3] and a2 in a[1].
        const double d[6] = {row.d1, 0, 0, row.d4, row.d5, row.d6};
        const double a[6] = {0, row.a2, row.a3, 0, 0, 0};
        // The zero twists of links 2 and 3 are what keep the axes of joints 2, 3 and 4 parallel.
        const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
        // Code 3 has the lengths and twists of code 1 but turns joints 1, 2, 4 and 6 by half a
        // turn, so equal joint angles give the two arms different poses.
        const double offset3[6] = {-M_PI, -M_PI, 0, -M_PI, 0, -M_PI};
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(dh.d[i], d[i]);
            EXPECT_DOUBLE_EQ(dh.a[i], a[i]);
            EXPECT_DOUBLE_EQ(dh.alpha[i], alpha[i]);
            EXPECT_DOUBLE_EQ(dh.theta[i], row.code == 3 ? offset3[i] : 0.0);
        }
    }
}

TEST(NominalDhModel, OffsetWristArmHasItsOwnLayout)
{
    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(802, &dh);
    // Unlike the parallel arms, this one has a 12 mm offset in d[2], its forearm length in d[3]
    // instead of a[2], and a quarter-turn twist after joint 3, so the axis of joint 4 is not
    // parallel to that of joint 3.
    const double d[6] = {0.14, 0, 0.012, 0.36, 0.102, 0.1};
    const double a[6] = {0, -0.42, 0, 0, 0, 0};
    const double alpha[6] = {M_PI / 2, 0, M_PI / 2, -M_PI / 2, -M_PI / 2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(dh.d[i], d[i]);
        EXPECT_DOUBLE_EQ(dh.a[i], a[i]);
        EXPECT_DOUBLE_EQ(dh.alpha[i], alpha[i]);
        EXPECT_EQ(dh.theta[i], 0.0);
    }
}

// Codes of a family without a row of their own must not borrow a neighbour's.
TEST(NominalDhModel, CodesWithoutTableGiveZeros)
{
    // Some of these codes sit beside one that has a table, such as 101 next to 102 and 903 next to
    // 902. The return value is 0 here too, so a caller can tell a missing table only by its zeros.
    for (int code : {0, 101, 701, 903, 804, 250, 1050, -1}) {
        SCOPED_TRACE(code);
        KINESDHPARAM dh;
        memset(&dh, 0x55, sizeof dh);
        EXPECT_EQ(kxmcHBrobotDHmodel(code, &dh), 0);
        DIFFKINESDHPARAM diff;
        memset(&diff, 0x55, sizeof diff);
        EXPECT_EQ(kxmcRobotImpDHmodel(code, &diff), 0);
        // Both structs are read as one run of doubles from d[0]: four rows of six make 24, and the
        // beta row brings the second to 30. This relies on d coming first and the rows following
        // one another without a gap.
        const double *plain = &dh.d[0];
        const double *withBeta = &diff.d[0];
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(plain[i], 0.0) << i;
        }
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(withBeta[i], 0.0) << i;
        }
    }
}

TEST(NominalDhModel, TableWithBetaRowRepeatsThePlainTable)
{
    // Code 802 is not in kNominalRows, so it is added by hand to have its beta-form table compared
    // as well.
    std::vector<int> codes = {802};
    for (const NominalRow &row : kNominalRows) {
        codes.push_back(row.code);
    }
    for (int code : codes) {
        SCOPED_TRACE(code);
        KINESDHPARAM dh;
        DIFFKINESDHPARAM diff;
        memset(&diff, 0x55, sizeof diff);
        kxmcHBrobotDHmodel(code, &dh);
        EXPECT_EQ(kxmcRobotImpDHmodel(code, &diff), 0);
        for (int i = 0; i < 6; ++i) {
            // The comparison has no tolerance: both functions must hold the very same numbers, so
            // a change to one table has to be made in the other too.
            EXPECT_EQ(diff.d[i], dh.d[i]);
            EXPECT_EQ(diff.a[i], dh.a[i]);
            EXPECT_EQ(diff.alpha[i], dh.alpha[i]);
            EXPECT_EQ(diff.theta[i], dh.theta[i]);
            EXPECT_EQ(diff.beta[i], 0.0);
        }
    }
}

TEST(LinkTransform, BaseLinkOfTheSmallArm)
{
    TRSF tr;
    // The initialiser order is d, a, alpha, theta. With theta 0 and alpha a quarter turn, the y
    // axis moves to (0, 0, 1) and the z axis to (0, -1, 0), while d lifts the origin by 0.14. The
    // tolerance absorbs cos(M_PI / 2), which is not exactly zero in floating point.
    EXPECT_EQ(TransMatSDHTR(SDHVALUE{0.14, 0, M_PI / 2, 0}, &tr), 0);
    kintest::expectTrsfNear(tr, Mat4::fromColumns({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0.14}), 1e-15);
}

TEST(LinkTransform, AllThreeFormsAgreeWithTheDhProduct)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> len(-0.5, 0.5), ang(-M_PI, M_PI);
    for (int n = 0; n < 20; ++n) {
        const double d = len(rng), a = len(rng), alpha = ang(rng), theta = ang(rng), beta = ang(rng);
        const Mat4 expected = Mat4::dhLink(d, a, alpha, theta);

        TRSF plain;
        TransMatSDHTR(SDHVALUE{d, a, alpha, theta}, &plain);
        kintest::expectTrsfNear(plain, expected, 1e-14);

        TRSF noBeta;
        DiffTransMatSDHTR(DIFFSDHVALUE{d, a, alpha, theta, 0.0}, &noBeta);
        kintest::expectTrsfNear(noBeta, expected, 1e-14);

        TRSF withBeta;
        DiffTransMatSDHTR(DIFFSDHVALUE{d, a, alpha, theta, beta}, &withBeta);
        // Beta is a rotation about the link's own y axis after the DH link, hence the
        // multiplication on the right. Multiplying on the left would turn the link about the base
        // axes and move its origin.
        kintest::expectTrsfNear(withBeta, expected * Mat4::rotY(beta), 1e-14);

        // The extra seventeenth element is a guard that shows a write past the end of the matrix.
        double out[17];
        out[16] = 42.0;
        const double row[3] = {d, a, alpha};
        TransMatSDH(row, theta, out);
        EXPECT_EQ(out[16], 42.0);  // exactly 16 values written
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // The array form is stored column by column: entry (r, c) is at r + 4 * c, so the
                // origin is at indices 12 to 14 and the bottom row at 3, 7, 11 and 15.
                EXPECT_NEAR(out[r + 4 * c], expected.m[r][c], 1e-14);
            }
        }
        EXPECT_EQ(out[3], 0.0);
        EXPECT_EQ(out[7], 0.0);
        EXPECT_EQ(out[11], 0.0);
        EXPECT_EQ(out[15], 1.0);
    }
}

// ---------------------------------------------------------------------------
// Forward kinematics

struct FkCase {
    int code;
    double joints[6];
    // Expected position in millimetres; the nominal tables are in metres and the joints above in
    // degrees.
    double x, y, z;
    unsigned long config;
};

TEST(ForwardKinematics, KnownPoses)
{
    const FkCase cases[] = {
        {1, {0, 0, 0, 0, 0, 0}, -520, -202, 38, 7},
        {1, {10, -80, 70, -60, -90, 20}, -323.644, -160.641, 328.566, 7},
        // The theta offsets of code 3 turn the arm round: shoulder bit clear.
        {3, {0, 0, 0, 0, 0, 0}, -520, 202, 38, 6},
    };
    const double noDelta[6] = {};
    for (const FkCase &c : cases) {
        SCOPED_TRACE(c.code);
        TRSF pose;
        // The word of these arms lies between 0 and 7, so 99 exposes a call that leaves it unset.
        unsigned long config = 99;
        EXPECT_EQ(kxmcRobotfwdkine(c.code, c.joints, noDelta, &pose, &config), 0);
        EXPECT_NEAR(pose.p.x, c.x, 1e-3);
        EXPECT_NEAR(pose.p.y, c.y, 1e-3);
        EXPECT_NEAR(pose.p.z, c.z, 1e-3);
        EXPECT_EQ(config, c.config);
    }
    TRSF home;
    unsigned long config;
    const double zeros[6] = {};
    kxmcRobotfwdkine(1, zeros, noDelta, &home, &config);
    // The zero pose of code 1 follows from its table: x = -280 - 240 = -520, y = -(102 + 100) =
    // -202 and z = 140 - 102 = 38. This check also covers the orientation, which the cases above
    // leave out.
    kintest::expectTrsfNear(home, Mat4::fromColumns({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {-520, -202, 38}), 1e-9);
}

// The chain with deltas against an independent DH product; the delta of
// each length acts as that nominal length changed by delta / 1000.
TEST(ForwardKinematics, DeltasMatchAnIndependentDhProduct)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> joint(-170, 170), delta(-1, 1);
    // Code 3 is in the list because its theta offsets are nonzero, so the product below also
    // checks that they are applied.
    for (int code : {1, 3, 102, 402, 1001}) {
        KINESDHPARAM dh;
        kxmcHBrobotDHmodel(code, &dh);
        for (int n = 0; n < 10; ++n) {
            double q[6], D[6];
            for (int i = 0; i < 6; ++i) {
                q[i] = joint(rng);
                D[i] = delta(rng);
            }
            // Deltas are in millimetres and the table in metres. They add to the signed value: a
            // D[1] of 0.5 changes the a2 of code 1 from -0.28 to -0.2795, which shortens the upper
            // arm.
            KINESDHPARAM moved = dh;
            moved.d[0] += D[0] / 1000;
            moved.a[1] += D[1] / 1000;
            moved.a[2] += D[2] / 1000;
            moved.d[3] += D[3] / 1000;
            moved.d[4] += D[4] / 1000;
            moved.d[5] += D[5] / 1000;
            Mat4 expected = Mat4::identity();
            for (int i = 0; i < 6; ++i) {
                expected = expected * Mat4::dhLink(moved.d[i], moved.a[i], moved.alpha[i],
                                                    q[i] * M_PI / 180 + moved.theta[i]);
            }
            TRSF pose;
            unsigned long config;
            kxmcRobotfwdkine(code, q, D, &pose, &config);
            // The product is formed in metres, so its position alone is scaled to the millimetres
            // of the pose; the rotation entries have no unit.
            kintest::expectTrsfNear(pose, expected.scaledPosition(1000), 1e-9);
        }
    }
}

TEST(ForwardKinematics, AllParameterChainMatchesIndependentProduct)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> joint(-170, 170);
    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(201, &dh);
    for (int n = 0; n < 10; ++n) {
        double q[6];
        for (double &v : q) {
            v = joint(rng);
        }
        // The theta row is carried, not applied: the expected chain leaves it out.
        const DHCPALLPARAM D = kintest::randomAllParameterDeltas(rng, 1.0, 1.0, 10.0);
        // The theta deltas reach 10 degrees, so a chain that did apply them would miss this
        // product by far more than the tolerance.
        Mat4 expected = Mat4::identity();
        for (int i = 0; i < 6; ++i) {
            // Lengths convert from millimetres to metres and angles from degrees to radians. The
            // beta turn belongs to its own link and must come before the next link is multiplied
            // on.
            expected = expected *
                       Mat4::dhLink(dh.d[i] + D.d[i] / 1000, dh.a[i] + D.a[i] / 1000,
                                    dh.alpha[i] + D.alpha[i] * M_PI / 180, q[i] * M_PI / 180) *
                       Mat4::rotY(D.beta[i] * M_PI / 180);
        }
        TRSF pose;
        unsigned long config;
        EXPECT_EQ(kxmcDiffRobotfwdkine(201, q, D, &pose, &config), 0);
        kintest::expectTrsfNear(pose, expected.scaledPosition(1000), 1e-9);
    }
}

// With no deltas both chains agree, except on code 3 whose offsets only the
// six-delta chain applies.
TEST(ForwardKinematics, AllParameterChainWithoutDeltas)
{
    const double q[6] = {15, -70, 50, -100, 60, 30};
    const double noDelta[6] = {};
    DHCPALLPARAM none = {};
    for (const NominalRow &row : kNominalRows) {
        SCOPED_TRACE(row.code);
        TRSF plain, diff;
        unsigned long plainConfig, diffConfig;
        kxmcRobotfwdkine(row.code, q, noDelta, &plain, &plainConfig);
        kxmcDiffRobotfwdkine(row.code, q, none, &diff, &diffConfig);
        // The gap sums the position differences in millimetres; orientation is not compared here.
        const double gap = fabs(plain.p.x - diff.p.x) + fabs(plain.p.y - diff.p.y) + fabs(plain.p.z - diff.p.z);
        if (row.code == 3) {
            // The difference is asserted, not just tolerated: if the all-parameter chain began to
            // apply the offsets of code 3, this line would fail.
            EXPECT_GT(gap, 1.0);
        } else {
            EXPECT_LT(gap, 1e-9);
            EXPECT_EQ(plainConfig, diffConfig);
        }
    }
}

// Only the joints that decide the configuration word of the offset-wrist arm are listed; the test
// sets the others to zero.
struct ConfigCase {
    double j2, j3, j5;
    unsigned long config;
};

TEST(ForwardKinematics, ParallelArmConfigurationBits)
{
    // Shoulder bit from the frame-5 origin, elbow from joint 3 >= 0, wrist from joint 5 <= 0.
    const double noDelta[6] = {};
    // The shoulder bit counts 1, the elbow bit 2 and the wrist bit 4. Joint 3 at -10 and joint 5
    // at -10 with the shoulder bit set give 1 + 4 = 5; turning joint 2 to -180 clears the shoulder
    // bit and leaves 4. All joints at zero set both the elbow and the wrist bit, giving 7.
    const struct {
        double q[6];
        unsigned long config;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 7},         {{0, 0, -10, 0, 10, 0}, 1},      {{0, 0, 10, 0, 10, 0}, 3},
        {{0, 0, -10, 0, -10, 0}, 5},     {{0, -180, -10, 0, 10, 0}, 0},   {{0, -180, 10, 0, 10, 0}, 2},
        {{0, -180, -10, 0, -10, 0}, 4},  {{0, -180, 10, 0, -10, 0}, 6},
    };
    for (const auto &c : cases) {
        TRSF pose;
        unsigned long config;
        kxmcRobotfwdkine(1, c.q, noDelta, &pose, &config);
        EXPECT_EQ(config, c.config) << c.q[1] << " " << c.q[2] << " " << c.q[4];
    }
}

TEST(OffsetWristForwardKinematics, KnownPoseAndIndependentProduct)
{
    const double q[6] = {10, -60, 40, 30, 50, 20};
    TRSF pose;
    unsigned long config;
    EXPECT_EQ(kxmcHBrobotfwdkine(802, q, &pose, &config), 0);
    EXPECT_NEAR(pose.p.x, -609.172, 1e-3);
    EXPECT_NEAR(pose.p.y, -227.911, 1e-3);
    EXPECT_NEAR(pose.p.z, 600.252, 1e-3);
    // Joint 2 at -60 lies within 90 degrees and adds nothing, joint 3 at 40 adds 2 and joint 5 at
    // 50 adds 4.
    EXPECT_EQ(config, 6u);

    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(802, &dh);
    // The forward kinematics turns joints 3, 4 and 5 by these quarter turns although the theta row
    // of the table is zero. A chain built from the table alone would therefore give another pose.
    const double shift[6] = {0, 0, -M_PI / 2, -M_PI / 2, M_PI / 2, 0};
    Mat4 expected = Mat4::identity();
    for (int i = 0; i < 6; ++i) {
        expected = expected * Mat4::dhLink(dh.d[i], dh.a[i], dh.alpha[i], q[i] * M_PI / 180 + shift[i]);
    }
    kintest::expectTrsfNear(pose, expected.scaledPosition(1000), 1e-9);
}

TEST(OffsetWristForwardKinematics, ConfigurationTable)
{
    // Joint 2 beyond 90 degrees either way adds 1, with exactly 90 still inside. Positive joint 3
    // adds 2 and positive joint 5 adds 4, the opposite sign to the wrist bit of the parallel arms.
    // Zero depends on joint 2: inside the band a zero joint 3 adds nothing and a zero joint 5 adds
    // 4, so all zeros give 4; beyond it the roles swap, so 91, 0, 0 gives 1 + 2 = 3.
    const ConfigCase cases[] = {
        {0, -10, -10, 0},  {0, 0, -10, 0},   {100, -10, -10, 1}, {100, -10, 0, 1},
        {0, 10, -10, 2},   {100, 0, -10, 3}, {0, 0, 0, 4},       {100, -10, 10, 5},
        {0, 10, 0, 6},     {100, 0, 10, 7},  {-90, 10, 0, 6},    {90, 10, 0, 6},
        {-91, 10, 0, 3},   {91, 0, 0, 3},
    };
    for (const ConfigCase &c : cases) {
        const double q[6] = {0, c.j2, c.j3, 0, c.j5, 0};
        TRSF pose;
        unsigned long config;
        kxmcHBrobotfwdkine(802, q, &pose, &config);
        EXPECT_EQ(config, c.config) << c.j2 << " " << c.j3 << " " << c.j5;
    }
}

}  // namespace
