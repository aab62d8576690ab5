// The matrix toolkit of the calibrations and the DH identification from
// tracker points: forward model, nominal sets, the kept parameters of each
// mode, the in-place conversion, and recovery of known changes.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <regex>
#include <string>

#include "calibration_testutil.h"
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

using caltest::Arm;
using caltest::Mat4;
using caltest::rad;

// ---------------------------------------------------------------------------
// Matrix toolkit

TEST(MatrixToolkit, InversionPivotsAroundAZeroDiagonal)
{
    // This matrix is its own inverse, so it also serves as the expected result. Its zero at the
    // first diagonal place makes elimination without a row exchange divide by zero. The 9s in out
    // show up if an element is never written.
    const double swap[4] = {0, 1, 1, 0};
    double out[4] = {9, 9, 9, 9};
    ASSERT_EQ(Matrix_inver(2, swap, out), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(out[i], swap[i]);
    }
}

TEST(MatrixToolkit, RandomMatrixTimesItsInverseIsTheIdentity)
{
    // 33 is the length of the parameter vector that the Jacobian test lays out below: five groups
    // of six link and base values plus three tool coordinates.
    const int n = 33;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    double A[n * n], kept[n * n], inv[n * n], product[n * n];
    for (int i = 0; i < n * n; ++i) {
        A[i] = u(rng);
    }
    // A bitwise copy taken before the call, so that the memcmp afterwards catches even a last-bit
    // change of the input.
    memcpy(kept, A, sizeof A);
    ASSERT_EQ(Matrix_inver(n, A, inv), 0);
    EXPECT_EQ(memcmp(kept, A, sizeof A), 0) << "the input must stay as it was";
    matrix_mul(n, n, n, A, inv, product);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(product[i * n + j], i == j ? 1.0 : 0.0, 1e-10);
        }
    }
}

TEST(MatrixToolkit, SingularMatricesAreRefusedAndLeaveTheOutputAlone)
{
    struct Case {
        const char *name;
        double m[9];
    };
    // In the third case 9 + 1e-15 rounds to the next double above 9, so the determinant is about
    // -5e-15 rather than 0, and a test for a pivot of exactly zero could let it pass. The NAN case
    // matters because comparisons such as "pivot < limit" are false for NAN.
    const Case cases[] = {
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"dependent rows", {1, 2, 3, 2, 4, 6, 0, 1, 1}},
        {"nearly dependent", {1, 2, 3, 4, 5, 6, 7, 8, 9 + 1e-15}},
        {"not a number", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double out[9];
        // The marker value shows whether a refused inversion has already written part of its
        // result; the loop after the call expects all nine to be 42 still.
        for (double &v : out) v = 42;
        EXPECT_EQ(Matrix_inver(3, c.m, out), -1);
        for (double v : out) EXPECT_EQ(v, 42);
    }
}

TEST(MatrixToolkit, SumTransposeAndIdentity)
{
    double a[6] = {1, 2, 3, 4, 5, 6};
    const double b[6] = {10, 20, 30, 40, 50, 60};
    kxmcsummatrix(2, 3, a, b, a);  // result aliased to the left operand
    const double sum[6] = {11, 22, 33, 44, 55, 66};
    double t[6];
    // The 2x3 input becomes 3x2 in row order: 22, at row 0 column 1 of a, moves to row 1 column 0,
    // which is t[2].
    kxmctransposematrix(2, 3, a, t);
    const double transposed[6] = {11, 44, 22, 55, 33, 66};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a[i], sum[i]);
        EXPECT_EQ(t[i], transposed[i]);
    }
    double id[12];
    // Filling with 7 first means the zeros must really be written, not just the ones. In the 3x4
    // shape the ones fall at indices 0, 5 and 10, and the last column is all zero.
    for (double &v : id) v = 7;
    kxmcidentmatrix(3, 4, id);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(id[r * 4 + c], r == c ? 1.0 : 0.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Forward model

TEST(DhForwardModel, MatchesAnIndependentStandardDhProductAndBaseFrame)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 20; ++trial) {
        DHSPARAM DH;
        memset(&DH, 0, sizeof DH);
        for (int i = 0; i < 6; ++i) {
            DH.d[i] = 0.3 * u(rng);
            DH.a[i] = 0.5 * u(rng);
            DH.alpha[i] = M_PI * u(rng);
            // q is the whole joint angle here. kxmcrobotfkine gets no theta argument, so an offset
            // has to be added by the caller, as exactPoint does, while caltest::flange adds
            // arm.theta itself.
            DH.q[i] = M_PI * u(rng);
            // The first three base entries are lengths in metres and the last three are angles in
            // radians, hence the two ranges.
            DH.base[i] = i < 3 ? u(rng) : M_PI * u(rng);
        }
        DH.toolpos = {0.1 * u(rng), 0.1 * u(rng), 0.2 * u(rng)};

        double base[4][4];
        kxmccomrobotbase(DH.base, base);
        // Rz Ry Rx of the written-out rows, formed here by products.
        const Mat4 expectedBase =
            caltest::frame(DH.base[0], DH.base[1], DH.base[2], DH.base[3], DH.base[4], DH.base[5]);
        Mat4 chain = Mat4::identity();
        for (int i = 0; i < 6; ++i) {
            chain = chain * Mat4::dhLink(DH.d[i], DH.a[i], DH.alpha[i], DH.q[i]);
        }
        double fk[4][4];
        kxmcrobotfkine(DH.d, DH.a, DH.alpha, DH.q, fk);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(base[r][c], expectedBase.m[r][c], 1e-12);
                EXPECT_NEAR(fk[r][c], chain.m[r][c], 1e-12);
            }
        }
        // The order matters: the base frame comes first, then the links, then the tool offset in
        // flange coordinates. The tool is a pure translation, so comparing the origin of the
        // product covers all that it contributes.
        const Mat4 full = expectedBase * chain * Mat4::trans(DH.toolpos.x, DH.toolpos.y, DH.toolpos.z);
        VECT p;
        kxmcbasetoolfkine(DH, &p);
        EXPECT_NEAR(p.x, full.m[0][3], 1e-12);
        EXPECT_NEAR(p.y, full.m[1][3], 1e-12);
        EXPECT_NEAR(p.z, full.m[2][3], 1e-12);
    }
}

// The Jacobian against the column-by-column differences of whole perturbed
// sets and against central differences with a wide step (the 1e-13 step
// leaves about 1e-3 of rounding in each entry).
TEST(DhForwardModel, JacobianMatchesPerturbedWholeSets)
{
    DHSPARAM DH;
    kxmcselectrobotmodel(&DH, 102);
    const double q[6] = {0.3, -1.2, 1.0, -0.5, 0.8, 2.0};
    memcpy(DH.q, q, sizeof q);
    const double base[6] = {0.4, -0.3, 0.1, 0.2, -0.1, 0.5};
    memcpy(DH.base, base, sizeof base);
    // The sideways offsets matter: a tool point on the axis of joint 6 would not move when that
    // joint turns, and its column would be zero and check little.
    DH.toolpos = {0.01, -0.02, 0.12};
    double J[3][DH_CALIB_PARAMS], single[3][DH_CALIB_PARAMS];
    kxmcDHJacob(DH, J);
    VECT point;
    // The point of the unchanged set, which every kxmcDHSingleJacob call below takes as its
    // reference.
    kxmcbasetoolfkine(DH, &point);
    for (int col = 0; col < DH_CALIB_PARAMS; ++col) {
        SCOPED_TRACE(col);
        double *fields[DH_CALIB_PARAMS];
        DHSPARAM up = DH, down = DH, moved = DH;
        // fields is pointed afresh at each copy in turn, so the step at the end of this loop
        // changes one parameter of that copy alone. The order of the pointers is the column order
        // of the Jacobian: column 14 is alpha[2] and column 31 is toolpos.y.
        for (DHSPARAM *set : {&up, &down, &moved}) {
            for (int i = 0; i < 6; ++i) {
                fields[i] = &set->d[i];
                fields[6 + i] = &set->a[i];
                fields[12 + i] = &set->alpha[i];
                fields[18 + i] = &set->q[i];
                fields[24 + i] = &set->base[i];
            }
            fields[30] = &set->toolpos.x;
            fields[31] = &set->toolpos.y;
            fields[32] = &set->toolpos.z;
            *fields[col] += set == &up ? 1e-6 : set == &down ? -1e-6 : 1e-13;
        }
        // moved already carries the 1e-13 step, and the call is told the same step size. Only
        // column col of single is read after each call.
        kxmcDHSingleJacob(moved, 1e-13, col, point, single);
        VECT pu, pd;
        kxmcbasetoolfkine(up, &pu);
        kxmcbasetoolfkine(down, &pd);
        // The two sets lie 2e-6 apart, hence the divisor. Differences taken on both sides cancel
        // the second-order term, so this reference is far closer than the tolerance of 5e-3 used
        // below.
        const double central[3] = {(pu.x - pd.x) / 2e-6, (pu.y - pd.y) / 2e-6, (pu.z - pd.z) / 2e-6};
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(J[r][col], central[r], 5e-3);
            EXPECT_NEAR(single[r][col], central[r], 5e-3);
        }
    }
}

TEST(DhNominalSet, UsesTheNominalTableOrLogsThePlaceholder)
{
    struct Case {
        int code;
        bool placeholder;
    };
    // Unknown codes, a negative one included, still return 0, so the return value does not tell a
    // caller that the placeholder was used.
    const Case cases[] = {{102, false}, {3, false}, {1001, false}, {802, true}, {5, true}, {-1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        DHSPARAM DH;
        // The byte pattern makes sure that the zeros expected in the base and tool are written by
        // the call and not left over from the stack.
        memset(&DH, 0x5a, sizeof DH);
        EXPECT_EQ(kxmcselectrobotmodel(&DH, c.code), 0);
        EXPECT_EQ(DH.base[0], 0.0);
        EXPECT_EQ(DH.toolpos.z, 0.0);
        if (c.placeholder) {
            // The placeholder lengths are 1 mm, given in metres like the nominal table.
            const double d[6] = {0.001, 0, 0, 0.001, 0.001, 0.001};
            const double a[6] = {0, -0.001, -0.001, 0, 0, 0};
            const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(DH.d[i], d[i]);
                EXPECT_EQ(DH.a[i], a[i]);
                EXPECT_DOUBLE_EQ(DH.alpha[i], alpha[i]);
                EXPECT_EQ(DH.theta[i], 0.0);
            }
        } else {
            KINESDHPARAM nominal;
            kxmcHBrobotDHmodel(c.code, &nominal);
            // The tables must agree bit for bit; memcmp would even tell -0.0 from 0.0.
            EXPECT_EQ(memcmp(DH.d, nominal.d, sizeof DH.d), 0);
            EXPECT_EQ(memcmp(DH.a, nominal.a, sizeof DH.a), 0);
            EXPECT_EQ(memcmp(DH.alpha, nominal.alpha, sizeof DH.alpha), 0);
            EXPECT_EQ(memcmp(DH.theta, nominal.theta, sizeof DH.theta), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Identification runs

struct Truth {
    Arm arm;
    double base[6];  // m, rad
    double tool[3];  // mm
};

Arm nominalArm(int code)
{
    KINESDHPARAM n;
    kxmcHBrobotDHmodel(code, &n);
    Arm arm;
    // The table's beta is not copied, so the zeros set here turn each rotY in caltest::flange into
    // the identity and leave a plain standard-DH arm.
    memset(&arm, 0, sizeof arm);
    memcpy(arm.d, n.d, sizeof arm.d);
    memcpy(arm.a, n.a, sizeof arm.a);
    memcpy(arm.alpha, n.alpha, sizeof arm.alpha);
    memcpy(arm.theta, n.theta, sizeof arm.theta);
    return arm;
}

// Draws six angles in degrees and advances the caller's generator, so repeated calls give new
// poses. A draw of -0.5 for joint 2, with its range of 120, gives -60 degrees.
void randomJoints(std::mt19937 &rng, double *q)
{
    std::uniform_real_distribution<double> u(-1, 1);
    const double range[6] = {170, 120, 140, 170, 120, 170};
    for (int j = 0; j < 6; ++j) {
        q[j] = range[j] * u(rng);
    }
}

// 20 points of random poses measured on the true arm; every point carries
// toolGuess as its tool position (mm).
void trackerPoints(const Truth &t, const double *toolGuess, unsigned seed, CARLIBRATIONPARAM *points)
{
    // The generator is local, so the same seed and arm give the same points again. Tests rely on
    // this to get fresh points after a run has converted the old ones.
    std::mt19937 rng(seed);
    const Mat4 base = caltest::frame(t.base[0], t.base[1], t.base[2], t.base[3], t.base[4], t.base[5]);
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        CARLIBRATIONPARAM &p = points[i];
        randomJoints(rng, p.jnt.q);
        const Mat4 m = base * caltest::flange(t.arm, p.jnt.q) *
                       Mat4::trans(t.tool[0] * 0.001, t.tool[1] * 0.001, t.tool[2] * 0.001);
        const VECT o = caltest::originOf(m);
        // The model works in metres, while the points hand over positions in millimetres and joint
        // angles in degrees.
        p.POS.pos[0] = o.x * 1000;
        p.POS.pos[1] = o.y * 1000;
        p.POS.pos[2] = o.z * 1000;
        // The guess may differ from t.tool, which alone shapes the measured position. A run that
        // identifies the tool has to find the difference.
        memcpy(p.toolpos, toolGuess, sizeof p.toolpos);
    }
}

// Each test builds its points, calls run and then reads error, rms and fdh. The tool position is
// taken from the log through loggedTool. The base class gives every test an empty log directory
// and a reset logger.
class DhIdentification : public caltest::LoggedTest {
protected:
    double error[DH_CALIB_POINTS];
    double rms = -1;
    DHCPARAM fdh;

    // Converts the caller's points in place, so they must be generated again before an independent
    // run. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void run(CARLIBRATIONPARAM *points, uint8_t mode, uint8_t coordinate, int code = 102)
    {
        // With this fill, a change reported as exactly 0 must have been written by the run.
        memset(&fdh, 0x5a, sizeof fdh);
        ASSERT_EQ(kxmcglobalcomputerdh(points, mode, coordinate, error, &rms, &fdh, code), 0);
    }

    // Tool position of the best set, from its log line (mm).
    void loggedTool(double *tool)
    {
        // The latest run's line is the last one.
        const std::string text = logText();
        // The matches point into text, so it has to be a named string that outlives them. A test
        // with several runs has one such line per run in the log.
        const std::regex line("tx (\\S+) ty (\\S+) tz (\\S+)");
        std::smatch last;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
            last = *it;
        }
        ASSERT_FALSE(last.empty());
        for (int i = 0; i < 3; ++i) {
            tool[i] = std::stod(last[i + 1].str());
        }
    }
};

// Points whose tracker positions the identification reproduces to the last
// bit: the model is the code's own, and each millimetre value is chosen so
// that its conversion gives back the metre value exactly.
bool exactPoint(CARLIBRATIONPARAM *p, const double *tool)
{
    DHSPARAM DH;
    kxmcselectrobotmodel(&DH, 102);
    DH.toolpos = {tool[0] * 0.001, tool[1] * 0.001, tool[2] * 0.001};
    for (int j = 0; j < 6; ++j) {
        // The factor is formed before the multiplication because the bits count here; caltest::rad
        // multiplies by pi first and can round differently.
        DH.q[j] = p->jnt.q[j] * (3.141592653589793 / 180.0) + DH.theta[j];
    }
    VECT m;
    kxmcbasetoolfkine(DH, &m);
    const double metres[3] = {m.x, m.y, m.z};
    for (int c = 0; c < 3; ++c) {
        // Multiplying by 1000 and then by 0.001 can miss the start value by a last bit, as 0.001
        // has no exact double. The search therefore steps outwards one double at a time, testing
        // the start value and up to seven neighbours on each side.
        double lo = metres[c] * 1000, hi = lo;
        double mm = NAN;
        for (int tries = 0; tries < 8 && isnan(mm); ++tries) {
            if (lo * 0.001 == metres[c]) {
                mm = lo;
            } else if (hi * 0.001 == metres[c]) {
                mm = hi;
            }
            lo = nextafter(lo, -INFINITY);
            hi = nextafter(hi, INFINITY);
        }
        // Some metre values have no fitting neighbour. The caller then draws another pose, which
        // overwrites any coordinates already stored.
        if (isnan(mm)) {
            return false;
        }
        p->POS.pos[c] = mm;
    }
    memcpy(p->toolpos, tool, sizeof p->toolpos);
    return true;
}

TEST_F(DhIdentification, ExactNominalPointsAcceptNoTrialAndReportZeros)
{
    const double tool[3] = {10, -20, 120};
    CARLIBRATIONPARAM points[DH_CALIB_POINTS];
    std::mt19937 rng(11);
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        int attempts = 0;
        do {
            // attempts counts failures, so it reaches 500 only when all 500 draws failed; success
            // on the last draw leaves 499 and passes the assertion below.
            randomJoints(rng, points[i].jnt.q);
        } while (!exactPoint(&points[i], tool) && ++attempts < 500);
        ASSERT_LT(attempts, 500);
    }
    run(points, 3, 1);
    const std::string log = logText();
    EXPECT_NE(log.find("Origin RMS:0.000000mm AVG:0.000000mm"), std::string::npos);
    EXPECT_NE(log.find("Optimize at iteration0\tRMS: 0.000000mm"), std::string::npos);
    // Exact comparison is possible only because exactPoint gave residuals of zero. No trial can be
    // better than that, so the starting set remains and every reported change is 0.
    EXPECT_EQ(rms, 0.0);
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        EXPECT_EQ(error[i], 0.0);
    }
    const double *all = &fdh.d[0];
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(all[i], 0.0) << "element " << i;
    }
}

TEST_F(DhIdentification, CodesWithoutATableRunFromThePlaceholder)
{
    for (int code : {802, 5}) {
        SCOPED_TRACE(code);
        Truth t;
        // Offsets, beta, base frame and tool all stay zero, so the points differ from the
        // placeholder model by rounding alone.
        memset(&t, 0, sizeof t);
        DHSPARAM placeholder;
        kxmcselectrobotmodel(&placeholder, code);
        memcpy(t.arm.d, placeholder.d, sizeof t.arm.d);
        memcpy(t.arm.a, placeholder.a, sizeof t.arm.a);
        memcpy(t.arm.alpha, placeholder.alpha, sizeof t.arm.alpha);
        CARLIBRATIONPARAM points[DH_CALIB_POINTS];
        const double noTool[3] = {0, 0, 0};
        trackerPoints(t, noTool, 5, points);
        run(points, 3, 0, code);
        // The code is part of the text searched for, so the line logged for 802 cannot satisfy the
        // check for 5.
        EXPECT_NE(logText().find("Wrong Robot Type " + std::to_string(code)), std::string::npos);
        EXPECT_LT(rms, 1e-6) << "the points fit the placeholder model";
    }
}

// Which reported changes each mode keeps at 0, for points whose true arm
// differs from the nominal one in every parameter.
TEST_F(DhIdentification, ModesKeepTheirParametersNominal)
{
    struct Case {
        uint8_t mode;
        uint8_t coordinate;
        bool twistsKept;
        bool lengthsKept;  // d2, d3, a1, a4, a5, a6
    };
    // Mode 3 frees twists and lengths, mode 0 holds both, mode 1 holds only the twists and mode 2
    // only the lengths.
    const Case cases[] = {{3, 1, false, false}, {0, 1, true, true}, {1, 0, true, false}, {2, 0, false, true}};
    Truth t;
    memset(&t, 0, sizeof t);
    t.arm = nominalArm(102);
    // The factors (i - 2) and (3 - i) are zero once each, so a3 and theta4 stay nominal. The
    // checks below read neither of them; a new check on either would need another offset.
    for (int i = 0; i < 6; ++i) {
        t.arm.d[i] += 0.0002 * (i + 1);
        t.arm.a[i] += 0.0003 * (i - 2);
        t.arm.alpha[i] += rad(0.02 * (i + 1));
        t.arm.theta[i] += rad(0.03 * (3 - i));
    }
    const double tool[3] = {5, 5, 100};
    memcpy(t.tool, tool, sizeof t.tool);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " coordinate " << int(c.coordinate));
        CARLIBRATIONPARAM points[DH_CALIB_POINTS];
        // The points are rebuilt for each case because the previous run has converted them.
        trackerPoints(t, tool, 9, points);
        run(points, c.mode, c.coordinate);
        // Always nominal: link 1; link 6 too when the tool is identified.
        EXPECT_EQ(fdh.d[0], 0.0);
        EXPECT_EQ(fdh.a[0], 0.0);
        EXPECT_EQ(fdh.alpha[0], 0.0);
        EXPECT_EQ(fdh.theta[0], 0.0);
        const bool link6 = c.coordinate != 0;
        // The conjunction is compared as a whole: with a tool to identify, all four values must be
        // 0, otherwise it is enough that one of them moved.
        EXPECT_EQ(fdh.d[5] == 0.0 && fdh.a[5] == 0.0 && fdh.alpha[5] == 0.0 && fdh.theta[5] == 0.0, link6);
        for (int i = 1; i < 5; ++i) {
            EXPECT_EQ(fdh.alpha[i] == 0.0, c.twistsKept) << "alpha " << i + 1;
        }
        EXPECT_EQ(fdh.d[1] == 0.0 && fdh.d[2] == 0.0, c.lengthsKept);
        EXPECT_EQ(fdh.a[3] == 0.0 && fdh.a[4] == 0.0, c.lengthsKept);
        // d4 and theta3 are identified in every mode, so a run that changed nothing would fail
        // here.
        EXPECT_NE(fdh.d[3], 0.0);
        EXPECT_NE(fdh.theta[2], 0.0);
        if (c.coordinate == 0) {
            double logged[3];
            loggedTool(logged);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(logged[i], tool[i], 1e-6) << "the first point's tool is kept";
            }
        }
    }
}

TEST_F(DhIdentification, ConvertsThePointsInPlaceAgainOnASecondCall)
{
    Truth t;
    memset(&t, 0, sizeof t);
    t.arm = nominalArm(102);
    const double tool[3] = {1, 2, 3};
    memcpy(t.tool, tool, sizeof t.tool);
    CARLIBRATIONPARAM points[DH_CALIB_POINTS];
    trackerPoints(t, tool, 4, points);
    // Only the first point's tool is used: the others may hold anything.
    points[7].toolpos[0] = 500;
    CARLIBRATIONPARAM original[DH_CALIB_POINTS];
    memcpy(original, points, sizeof points);
    run(points, 3, 0);
    EXPECT_LT(rms, 1e-6);
    // Every call scales again whatever it is given: 500 mm becomes 0.5 after the first run and
    // 0.0005 after the second. The fit is checked only after the first run, when the input still
    // had its proper units.
    for (int pass = 1; pass <= 2; ++pass) {
        const double scale = pass == 1 ? 0.001 : 1e-6;
        const double angle = pass == 1 ? M_PI / 180 : (M_PI / 180) * (M_PI / 180);
        EXPECT_DOUBLE_EQ(points[3].POS.pos[1], original[3].POS.pos[1] * scale);
        EXPECT_DOUBLE_EQ(points[3].jnt.q[4], original[3].jnt.q[4] * angle);
        EXPECT_DOUBLE_EQ(points[0].toolpos[2], original[0].toolpos[2] * scale);
        if (pass == 1) run(points, 3, 0);
    }
}

// The recovery the identification is for: an arm of type 102 with small
// link changes, a base frame and a tool, measured at 20 random poses.
TEST_F(DhIdentification, RecoversKnownChangesBaseFrameAndTool)
{
    Truth t;
    memset(&t, 0, sizeof t);
    t.arm = nominalArm(102);
    const double da2 = 0.3, da3 = -0.4, dd4 = 0.2, dd5 = -0.5;  // mm
    const double dth[4] = {0.02, -0.03, 0.04, -0.05};          // degrees, joints 2 to 5
    t.arm.a[1] += da2 * 0.001;
    t.arm.a[2] += da3 * 0.001;
    t.arm.d[3] += dd4 * 0.001;
    t.arm.d[4] += dd5 * 0.001;
    for (int i = 0; i < 4; ++i) {
        t.arm.theta[i + 1] += rad(dth[i]);
    }
    const double baseMm[3] = {300, -200, 100};
    const double baseDeg[3] = {0.3, -0.2, 0.5};
    for (int i = 0; i < 3; ++i) {
        t.base[i] = baseMm[i] * 0.001;
        t.base[i + 3] = rad(baseDeg[i]);
    }
    t.tool[0] = 2;
    t.tool[1] = -3;
    t.tool[2] = 105;
    // The guess is off by 2, -3 and 5 mm, so the tool has to be identified along with the links.
    const double toolGuess[3] = {0, 0, 100};
    CARLIBRATIONPARAM points[DH_CALIB_POINTS];
    trackerPoints(t, toolGuess, 21, points);

    // Mode 0 with coordinate 1 holds just those parameters that were left nominal above. That
    // leaves four lengths, four angles, six base values and three tool coordinates: 17 unknowns
    // against 60 measured coordinates.
    run(points, 0, 1);
    EXPECT_LT(rms, 1e-4);
    const double lengthTol = 1e-3, angleTol = 1e-4;
    // Lengths come back in millimetres as identified minus nominal, the opposite sign to the
    // angles: a2 made 0.3 mm longer reads +0.3, while theta2 turned by +0.02 degrees reads -0.02.
    EXPECT_NEAR(fdh.a[1], da2, lengthTol);
    EXPECT_NEAR(fdh.a[2], da3, lengthTol);
    EXPECT_NEAR(fdh.d[3], dd4, lengthTol);
    EXPECT_NEAR(fdh.d[4], dd5, lengthTol);
    for (int i = 0; i < 4; ++i) {
        // Reported as nominal minus identified.
        EXPECT_NEAR(fdh.theta[i + 1], -dth[i], angleTol) << "joint " << i + 2;
    }
    for (int i = 0; i < 3; ++i) {
        // The base frame is reported in millimetres and degrees with its sign unchanged, unlike
        // the joint angles.
        EXPECT_NEAR(fdh.base[i], baseMm[i], lengthTol);
        EXPECT_NEAR(fdh.base[i + 3], baseDeg[i], angleTol);
    }
    double tool[3];
    loggedTool(tool);
    for (int i = 0; i < 3; ++i) {
        // Compared with the true tool, not with toolGuess, so a run that kept the guess would fail
        // by millimetres.
        EXPECT_NEAR(tool[i], t.tool[i], lengthTol);
    }
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        EXPECT_LT(error[i], 1e-3);
    }
}

}  // namespace
