// Natural-frequency estimate: feature scaling, output scaling, network
// selection, the refusal rule, and the committed networks against the
// lowest natural frequency of the float dynamics block's mass matrix.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "forcectl/dynamics/jmckxdynamicblock.h"
#include "forcectl/torque/kxmcnaturalfreq.h"
#include "forcectl/torque/tests/naturalfreq_reference.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Checks the estimate from the inside out: scaling, choice of network by robot code and payload
// flag, mapping of joints and payload to features, refusal of results out of range, and last the
// accuracy against an eigenvalue calculation. The scaling and refusal tests work on a local
// NaturalFreqSelection, some with their own network or ranges put in. The tests of
// kxmcCalculateNaturalFreq set the arm through the shared mcb and mpb, so the fixture saves those
// values before each test and puts them back afterwards.
class NaturalFreqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedType_ = mcb.robotType;
        savedWeight_ = mpb.loadWeight;
        savedZ_ = mpb.loadCoord.z;
    }
    void TearDown() override
    {
        mcb.robotType = savedType_;
        mpb.loadWeight = savedWeight_;
        mpb.loadCoord.z = savedZ_;
    }
    void setArm(int code, double mass, double z)
    {
        mcb.robotType = code;
        mpb.loadWeight = mass;
        mpb.loadCoord.z = z;
    }

private:
    int savedType_ = 0;
    double savedWeight_ = 0, savedZ_ = 0;
};

// A network whose only unit passes input j straight through: o = tanh(n_j).
NaturalFreqNet probeNet(int j)
{
    NaturalFreqNet net;
    memset(&net, 0, sizeof net);
    // With all other weights and biases zero, hidden unit 0 sees only the scaled input j and the
    // output weight of 1 hands its tanh on unchanged.
    net.inputHiddenW[0][j] = 1.0;
    net.hiddenOutputW[0] = 1.0;
    return net;
}

TEST_F(NaturalFreqTest, FeatureRangeEndsMapToMinusAndPlusOneUnclamped)
{
    for (int code : {0, 50, 250, 1050}) {
        for (bool payload : {false, true}) {
            NaturalFreqSelection sel;
            kxmcSelectNaturalFreqNet(code, payload, &sel);
            for (int j = 0; j < 6; j++) {
                const NaturalFreqNet net = probeNet(j);
                // The selection now points at a local of this loop pass, so it must not be
                // evaluated after the pass ends.
                sel.net = &net;
                // The output bias belongs to the selection, not to the network, so zeroing the
                // network alone would leave an offset on the tanh.
                sel.hiddenOutputB = 0.0;
                double x[6];
                memcpy(x, sel.inputMin, sizeof x);
                EXPECT_DOUBLE_EQ(tanh(-1.0), kxmcNaturalFreqNetOutput(&sel, x)) << code << " " << j;
                x[j] = sel.inputMax[j];
                EXPECT_DOUBLE_EQ(tanh(1.0), kxmcNaturalFreqNetOutput(&sel, x)) << code << " " << j;
                // Half a range above the maximum: n = 2 * 1.5 - 1 = 2. A clamped input would give
                // tanh(1) instead.
                x[j] = sel.inputMax[j] + (sel.inputMax[j] - sel.inputMin[j]) / 2;  // n = 2, not clamped
                EXPECT_DOUBLE_EQ(tanh(2.0), kxmcNaturalFreqNetOutput(&sel, x)) << code << " " << j;
            }
        }
    }
}

TEST_F(NaturalFreqTest, OutputEndsGiveTheRangeExactly)
{
    for (int code : {0, 50, 150, 250, 350, 450, 650, 1050}) {
        for (bool payload : {false, true}) {
            NaturalFreqSelection sel;
            kxmcSelectNaturalFreqNet(code, payload, &sel);
            // The ends are compared exactly, so the scaling formula must not lose a bit at -1 or
            // 1; the midpoint below may differ by a few units in the last place.
            EXPECT_EQ(sel.outputMin, kxmcNaturalFreqScale(&sel, -1.0)) << code;
            EXPECT_EQ(sel.outputMax, kxmcNaturalFreqScale(&sel, 1.0)) << code;
            EXPECT_DOUBLE_EQ((sel.outputMax + sel.outputMin) / 2, kxmcNaturalFreqScale(&sel, 0.0)) << code;
        }
    }
}

TEST_F(NaturalFreqTest, SelectionByCodeAndPayload)
{
    // The rows sit at the edges of the code blocks 1 to 100, 101 to 200 and so on up to 500, and
    // 1001 to 1100, with 0, 501, 1000, 1101 and -1 just outside. Those outer codes fall back to
    // network 0, with or without payload. Code 101 without payload also gets network 0, while code
    // 200 with payload has network 3 of its own.
    const struct {
        int code;
        bool payload;
        int net;
        double outputMin, j3;
    } cases[] = {
        {0, false, 0, 15.7266172, 160},      {0, true, 0, 15.7266172, 160},     {1, false, 1, 12.3818111, 150},
        {100, true, 2, 9.1578021, 150},      {101, false, 0, 15.7266172, 160},  {200, true, 3, 10.7796394, 160},
        {201, false, 4, 10.3728067, 160},    {300, true, 5, 6.7185148, 160},    {301, false, 6, 11.9243084, 160},
        {400, true, 7, 6.7591504, 160},      {401, false, 8, 7.0671247, 160},   {500, true, 9, 5.0037178, 160},
        {1001, false, 10, 8.8966792, 160},   {1100, true, 11, 5.5585629, 160},  {501, true, 0, 15.7266172, 160},
        {1000, false, 0, 15.7266172, 160},   {1101, true, 0, 15.7266172, 160},  {-1, false, 0, 15.7266172, 160},
    };
    for (const auto &c : cases) {
        NaturalFreqSelection sel;
        kxmcSelectNaturalFreqNet(c.code, c.payload, &sel);
        EXPECT_EQ(c.net, sel.netIndex) << c.code;
        EXPECT_EQ(&kNaturalFreqNets[c.net], sel.net) << c.code;
        EXPECT_EQ(c.outputMin, sel.outputMin) << c.code;
        // J3 is input 1 of the payload ranges, input 2 of the joint ranges.
        const bool payloadRanges = c.payload && c.net != 0;
        EXPECT_EQ(c.j3, sel.inputMax[payloadRanges ? 1 : 2]) << c.code;
    }
}

TEST_F(NaturalFreqTest, PayloadFeaturesWithSetCAndWithSetAForOtherCodes)
{
    // All six angles differ, so a joint that is left out or swapped changes the estimate.
    const double q[6] = {30, -40, 50, -60, 70, 80};
    // Code 50 with 2.5 kg: set C on (J2, J3, J4, J5, 2.5, z).
    setArm(50, 2.5, 80);
    double f = 0;
    ASSERT_EQ(0, kxmcCalculateNaturalFreq(q, &f));
    NaturalFreqSelection sel;
    kxmcSelectNaturalFreqNet(50, true, &sel);
    ASSERT_EQ(2, sel.netIndex);
    const double features[6] = {-40, 50, -60, 70, 2.5, 80};
    double expected = 0;
    kxmcNaturalFreqEvaluate(&sel, features, &expected);
    // Exact equality is fair here, because both values should come from the same evaluation of the
    // same six features.
    EXPECT_EQ(expected, f);
    const double otherEnds[6] = {-120, -40, 50, -60, 70, -10};  // J1 and J6 are not features
    double g = 0;
    kxmcCalculateNaturalFreq(otherEnds, &g);
    EXPECT_EQ(f, g);

    // Code 650 with a payload: the payload features on set A's joint ranges.
    setArm(650, 2.5, 80);
    ASSERT_EQ(0, kxmcCalculateNaturalFreq(q, &f));
    kxmcSelectNaturalFreqNet(650, true, &sel);
    ASSERT_EQ(0, sel.netIndex);
    // The features do not match these ranges joint for joint: J2 = -40 is scaled by a range that
    // starts at -175, and z = 80 by one that ends at 175.
    EXPECT_EQ(-175, sel.inputMin[0]);
    EXPECT_EQ(175, sel.inputMax[5]);
    kxmcNaturalFreqEvaluate(&sel, features, &expected);
    EXPECT_EQ(expected, f);

    // Without payload the six joints.
    setArm(650, 0.0, 80);
    kxmcCalculateNaturalFreq(q, &f);
    kxmcSelectNaturalFreqNet(650, false, &sel);
    kxmcNaturalFreqEvaluate(&sel, q, &expected);
    EXPECT_EQ(expected, f);
}

TEST_F(NaturalFreqTest, RefusedOutsideZeroToTwoHundredWithTheValueWritten)
{
    NaturalFreqNet zero;
    memset(&zero, 0, sizeof zero);
    NaturalFreqSelection sel;
    kxmcSelectNaturalFreqNet(0, false, &sel);
    sel.net = &zero;
    // With all weights zero the output is the bias o alone, and this range turns it into f = 100 *
    // (o + 1). So -0.99 gives 1 and passes, -1 gives 0 and is refused, 1 gives 200 and passes, and
    // 1.01 gives 201 and is refused: zero is excluded, two hundred is included.
    sel.outputMin = 0.0;
    sel.outputMax = 200.0;
    const double x[6] = {0, 0, 0, 0, 0, 0};
    const struct {
        double o;  // the network's output, its bias alone here
        int result;
        double f;
    } cases[] = {{-1.0, -1, 0.0}, {-1.5, -1, -50.0}, {-0.99, 0, 1.0}, {1.0, 0, 200.0}, {1.01, -1, 201.0}};
    for (const auto &c : cases) {
        sel.hiddenOutputB = c.o;
        // The start value -7 is no expected result, so a refusal that leaves f unwritten is
        // noticed.
        double f = -7;
        EXPECT_EQ(c.result, kxmcNaturalFreqEvaluate(&sel, x, &f)) << c.o;
        EXPECT_NEAR(c.f, f, 1e-9) << c.o;
    }
}

// Eigenvalues of a symmetric 6x6 matrix by cyclic Jacobi rotations.
void symmetricEigenvalues(double A[6][6], double *eig)
{
    // Each sweep rotates the 15 pairs above the diagonal once and overwrites A. It stops when the
    // squares left there sum to less than 1e-24, or after 50 sweeps.
    for (int sweep = 0; sweep < 50; sweep++) {
        double off = 0;
        for (int p = 0; p < 6; p++)
            for (int q = p + 1; q < 6; q++) off += A[p][q] * A[p][q];
        if (off < 1e-24) break;
        for (int p = 0; p < 6; p++)
            for (int q = p + 1; q < 6; q++) {
                // Such an element needs no rotation, and dividing by it could overflow theta.
                if (fabs(A[p][q]) < 1e-300) continue;
                const double theta = (A[q][q] - A[p][p]) / (2 * A[p][q]);
                // The smaller root of t * t + 2 * theta * t - 1 = 0 keeps the rotation within 45
                // degrees, which the method needs to settle. Equal diagonal elements give theta =
                // 0, t = 1 and c = s = 0.707.
                const double t = (theta >= 0 ? 1 : -1) / (fabs(theta) + sqrt(theta * theta + 1));
                const double c = 1 / sqrt(t * t + 1), s = t * c;
                // Columns first, then rows, so that A stays symmetric and A[p][q] becomes zero.
                // Both old values are read before either is written, since each new one needs
                // both.
                for (int k = 0; k < 6; k++) {
                    const double akp = A[k][p], akq = A[k][q];
                    A[k][p] = c * akp - s * akq;
                    A[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 6; k++) {
                    const double apk = A[p][k], aqk = A[q][k];
                    A[p][k] = c * apk - s * aqk;
                    A[q][k] = s * apk + c * aqk;
                }
            }
    }
    // The eigenvalues come out in no particular order; the caller has to search for the one it
    // needs.
    for (int i = 0; i < 6; i++) eig[i] = A[i][i];
}

// Lowest natural frequency (Hz) of the arm at q (degrees) with a point
// payload at (0, 0, z) of the flange: the smallest lambda of K x = lambda M x,
// from the largest eigenvalue of K^-1/2 M K^-1/2.
double referenceFreq(const naturalfreqref::Arm &arm, const double *q, double mass, double z)
{
    float qf[6], zero6[6] = {}, inertia[36] = {}, load[10] = {(float)mass, 0, 0, (float)z, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; i++) qf[i] = (float)q[i];
    const float gravity[3] = {0, 0, -9.8f};
    float tau[6], tauG[6], M[36], C[36];
    jmckxdynamicblock(arm.sdh, qf, zero6, zero6, load, arm.mass, arm.centre, inertia, arm.rotor, gravity, tau, tauG,
                      M, C);
    double A[6][6];
    // M is stored by columns. Averaging it with its transpose removes float rounding differences,
    // since the Jacobi rotations need a symmetric matrix; dividing by the root of both stiffnesses
    // applies K^-1/2 from each side.
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            A[i][j] = 0.5 * (M[i + 6 * j] + M[j + 6 * i]) / sqrt(arm.stiffness[i] * arm.stiffness[j]);
    double eig[6];
    symmetricEigenvalues(A, eig);
    double mu = eig[0];
    for (int i = 1; i < 6; i++) mu = fmax(mu, eig[i]);
    // The largest mu is one over the smallest lambda. For example mu = 0.0001 gives 100 rad/s, or
    // about 15.9 Hz.
    return sqrt(1.0 / mu) / (2 * M_PI);
}

TEST_F(NaturalFreqTest, CommittedNetworksFollowTheRigidBodyModel)
{
    // Worst relative error allowed per set at fresh poses: 10 %, except for
    // the payload sets D, H and J, whose fits reach 11 to 13 % at their worst
    // poses; the rms error of every set stays within 3.5 %.
    const double kLimit[12] = {0.10, 0.10, 0.10, 0.12, 0.10, 0.10, 0.10, 0.14, 0.10, 0.13, 0.10, 0.10};
    // The fixed seed repeats the same poses on each run with one standard library, so the limits
    // do not pass or fail by chance.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 12; n++) {
        const naturalfreqref::Arm &arm = naturalfreqref::kArms[n];
        NaturalFreqSelection sel;
        kxmcSelectNaturalFreqNet(arm.robotType, arm.payload, &sel);
        // Entry n of the reference arms must select network n; otherwise the errors would be
        // charged to the wrong set.
        ASSERT_EQ(n, sel.netIndex);
        double worst = 0, sumSq = 0;
        const int kPoses = 300;
        for (int s = 0; s < kPoses; s++) {
            // Every joint over its range, J3 over the network's.
            double jmin[6] = {-175, -265, -160, -265, -175, -175}, jmax[6] = {175, 85, 160, 85, 175, 175};
            jmax[2] = sel.inputMax[arm.payload ? 1 : 2];
            // J3 takes only its upper end from the network and mirrors it, which relies on a range
            // symmetric about zero.
            jmin[2] = -jmax[2];
            double q[6];
            for (int j = 0; j < 6; j++) q[j] = jmin[j] + (jmax[j] - jmin[j]) * unit(rng);
            double mass = 0, z = 0;
            if (arm.payload) {
                // The mass runs from 5 % to 100 % of the range and never reaches zero, which would
                // select the network without payload.
                mass = sel.inputMax[4] * (0.05 + 0.95 * unit(rng));
                z = sel.inputMax[5] * unit(rng);
            }
            setArm(arm.robotType, mass, z);
            double f = 0;
            ASSERT_EQ(0, kxmcCalculateNaturalFreq(q, &f));
            const double ref = referenceFreq(arm, q, mass, z);
            const double rel = fabs(f - ref) / ref;
            worst = fmax(worst, rel);
            sumSq += rel * rel;
        }
        printf("set %c: worst %.2f %%, rms %.2f %%\n", 'A' + n, 100 * worst, 100 * sqrt(sumSq / kPoses));
        EXPECT_LT(worst, kLimit[n]) << "set " << (char)('A' + n);
        EXPECT_LT(sqrt(sumSq / kPoses), 0.035) << "set " << (char)('A' + n);
    }
}

}  // namespace
