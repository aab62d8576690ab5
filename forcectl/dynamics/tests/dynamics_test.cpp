// The four dynamics models against recursive Newton-Euler, against the
// energy of the chain, and their edge-case properties, as tables over the
// models.

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "forcectl/dynamics/jmcGCkx10dynamicblock.h"
#include "forcectl/dynamics/jmckxHBdynamicblock.h"
#include "forcectl/dynamics/jmckxdynamicblock.h"
#include "forcectl/dynamics/jmcoutputmcg.h"
#include "forcectl/dynamics/jmcspatialdynamics.h"
#include "rnea_oracle.h"

namespace {

// Puts four dynamics entry points behind one Model table and compares them with a recursive
// Newton-Euler oracle, printed numbers and energy identities. Inputs stays in the interface units,
// while the oracle calls take radians, so conversion by kDeg happens at that border. Each eval
// turns its model's result into an Output; where a model returns just a torque, TermsByTorque
// recovers the terms by probing. Random arms come from RandomInputs on fixed seeds, and the models
// of a loop share one generator, so adding a model or a draw changes the arms that follow.
const double kDeg = M_PI / 180.0;

// Every argument of the models in their interface units.
struct Inputs {
    // Plain arrays, so copying an Inputs copies the data and a test can vary one argument of the
    // copy. load holds mass, centre at 1 to 3 and inertia at 4 to 9.
    double sdh[6], q[6], qd[6], qdd[6], load[10], m[6], c[18], I[36], Ij[6], g[3];
};

// What a model gives: the torque, and M, C, G where it returns them.
struct Output {
    double tau[6];
    // False means M, C and G are just zeros and must not be compared.
    bool matrices;
    double M[36], C[36], G[6];
};

struct Model {
    const char *name;
    // Picks the oracle geometry in OracleOf; a wrong flag would compare the model with a different
    // arm.
    bool offsetGeometry;  // else the parallel-joint table
    // Set where eval passes no m, c or I, so that the oracle gets the built-in values instead.
    bool builtInLinks;
    bool single;          // single precision
    std::function<Output(const Inputs &)> eval;
};

// Forms the torque for a model that returns just its terms, with rates and accelerations taken to
// radians. At rest the added products are zero, so tau equals G exactly, which the edge-case test
// compares without tolerance.
Output FromMatrices(const Inputs &in, const double *M, const double *C, const double *G)
{
    Output o;
    o.matrices = true;
    for (int i = 0; i < 36; ++i) o.M[i] = M[i], o.C[i] = C[i];
    for (int r = 0; r < 6; ++r) {
        o.G[r] = G[r];
        o.tau[r] = G[r];
        for (int c = 0; c < 6; ++c) o.tau[r] += M[r + 6 * c] * in.qdd[c] * kDeg + C[r + 6 * c] * in.qd[c] * kDeg;
    }
    return o;
}

// Narrows the arguments to float and widens the results. Here tau is the model's own output, not
// rebuilt from M, C and G, so comparing both with the oracle checks them separately.
Output EvalFloat(const Inputs &in)
{
    float sdh[6], q[6], qd[6], qdd[6], load[10], m[6], c[18], I[36], Ij[6], g[3];
    auto cp = [](const double *s, float *d, int n) {
        for (int i = 0; i < n; ++i) d[i] = (float)s[i];
    };
    cp(in.sdh, sdh, 6), cp(in.q, q, 6), cp(in.qd, qd, 6), cp(in.qdd, qdd, 6), cp(in.load, load, 10);
    cp(in.m, m, 6), cp(in.c, c, 18), cp(in.I, I, 36), cp(in.Ij, Ij, 6), cp(in.g, g, 3);
    float tau[6], G[6], M[36], C[36];
    jmckxdynamicblock(sdh, q, qd, qdd, load, m, c, I, Ij, g, tau, G, M, C);
    Output o;
    o.matrices = true;
    for (int i = 0; i < 36; ++i) o.M[i] = M[i], o.C[i] = C[i];
    for (int i = 0; i < 6; ++i) o.tau[i] = tau[i], o.G[i] = G[i];
    return o;
}

Output TorqueOnly(const double *tau)
{
    Output o = {};
    o.matrices = false;
    for (int i = 0; i < 6; ++i) o.tau[i] = tau[i];
    return o;
}

// Built on the first call and kept, so references to its elements stay valid. The tests index it
// directly (0 float, 1 offset-joint, 2 built-in links, 3 separate M C G), so new models belong at
// the end.
const std::vector<Model> &Models()
{
    static const std::vector<Model> models = {
        {"float", false, false, true, EvalFloat},
        {"offset-joint", true, false, false,
         [](const Inputs &in) {
             double tau[6];
             jmckxHBdynamicblock(in.sdh, in.q, in.qd, in.qdd, in.load, in.m, in.c, in.I, in.Ij, in.g, tau);
             return TorqueOnly(tau);
         }},
        {"built-in links", false, true, false,
         [](const Inputs &in) {
             double tau[6];
             jmcGCkx10dynamicblock(in.sdh, in.q, in.qd, in.qdd, in.load, in.Ij, in.g, tau);
             return TorqueOnly(tau);
         }},
        {"separate M C G", false, false, false,
         [](const Inputs &in) {
             double M[36], C[36], G[6];
             output_MCG(in.sdh, in.q, in.qd, in.qdd, in.m, in.c, in.I, in.Ij, in.load, in.g, M, C, G);
             return FromMatrices(in, M, C, G);
         }},
    };
    return models;
}

// The built-in link data of the fixed variant in interface units.
void BuiltInLinks(Inputs *in)
{
    // Metres to mm and kg*m^2 to kg*mm^2, since OracleLinks is fed interface units for the other
    // models too. Payload and rotor inertias stay as the caller gave them.
    for (int k = 0; k < 6; ++k) {
        in->m[k] = kGcLinkMass[k];
        for (int i = 0; i < 3; ++i) in->c[3 * k + i] = kGcLinkCentre[k][i] * 1e3;
        for (int i = 0; i < 6; ++i) in->I[6 * k + i] = kGcLinkInertia[k][i] * 1e6;
    }
}

OracleArm OracleOf(const Model &model, const Inputs &in)
{
    OracleArm arm;
    if (model.offsetGeometry) OracleOffsetGeometry(in.sdh, &arm);
    else OracleParallelGeometry(in.sdh, &arm);
    // A copy, so the built-in link data does not leak into the caller's inputs.
    Inputs links = in;
    if (model.builtInLinks) BuiltInLinks(&links);
    OracleLinks(links.m, links.c, links.I, links.Ij, links.load, &arm);
    return arm;
}

// RNEA with the interface's degree-based arguments.
void OracleTau(const OracleArm &arm, const Inputs &in, double *tau)
{
    double q[6], qd[6], qdd[6];
    for (int k = 0; k < 6; ++k) q[k] = in.q[k] * kDeg, qd[k] = in.qd[k] * kDeg, qdd[k] = in.qdd[k] * kDeg;
    OracleTorque(arm, q, qd, qdd, in.g, tau);
}

Inputs RandomInputs(std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Maps u from [-1, 1) onto [lo, hi): u = 0 gives the middle, 150 for span(100, 200).
    auto span = [&](double lo, double hi) { return lo + (hi - lo) * 0.5 * (u(rng) + 1.0); };
    auto sign = [&]() { return u(rng) < 0 ? -1.0 : 1.0; };
    Inputs in;
    const double sdh[6] = {span(100, 200), sign() * span(200, 700), sign() * span(100, 600),
                           span(80, 200), span(80, 150), span(60, 120)};
    for (int i = 0; i < 6; ++i) {
        in.sdh[i] = sdh[i];
        in.q[i] = span(-170, 170);
        in.qd[i] = span(-120, 120);
        in.qdd[i] = span(-300, 300);
        // At least 0.3 kg, so link 6 keeps a mass even with a payload near 0; the float model
        // divides by that sum.
        in.m[i] = span(0.3, 15);
        in.Ij[i] = span(0, 2e6);
    }
    for (double &c : in.c) c = span(-150, 150);
    // The seventh round fills the payload's inertia, which sits at load[4] to load[9].
    for (int k = 0; k < 7; ++k) {
        double *six = k < 6 ? in.I + 6 * k : in.load + 4;
        const double scale = k < 6 ? 3e4 : 5e3;
        // Diagonals are at least 0.5 of scale and off-diagonals at most 0.1, so each row is
        // dominated by its diagonal (0.5 > 0.1 + 0.1) and the tensor is positive definite.
        six[0] = scale * span(0.5, 2), six[3] = scale * span(0.5, 2), six[5] = scale * span(0.5, 2);
        six[1] = scale * span(-0.1, 0.1), six[2] = scale * span(-0.1, 0.1), six[4] = scale * span(-0.1, 0.1);
    }
    in.load[0] = span(0, 8);
    for (int i = 1; i < 4; ++i) in.load[i] = span(-80, 120);
    const double gx = span(-3, 3), gy = span(-3, 3);
    // Tilted gravity of fixed size 9.8. With gx and gy at 3 the root is sqrt(96.04 - 18) = 8.83,
    // so it stays real and gravity keeps pointing down.
    in.g[0] = gx, in.g[1] = gy, in.g[2] = -sqrt(9.8 * 9.8 - gx * gx - gy * gy);
    return in;
}

double MaxAbs(const double *v, int n)
{
    double m = 0;
    for (int i = 0; i < n; ++i) m = fmax(m, fabs(v[i]));
    return m;
}

void ExpectClose(const double *got, const double *want, int n, double rel, const std::string &what)
{
    // One tolerance for the whole array, taken from its largest wanted element and floored at 1:
    // with rel 1e-10, a largest value of 250 allows 2.5e-8 everywhere, and one of 0.01 allows
    // 1e-10. Elements that should be zero can thus be compared as well.
    const double tol = rel * fmax(1.0, MaxAbs(want, n));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

// Columns of M, the gravity torques and C * qd from torque calls alone, so
// that every model is read the same way.
struct Terms {
    // A vector, not a matrix: torque calls show C only through its product with the rates.
    double M[36], G[6], Cqd[6];
};

// Splits tau = M qdd + C qd + G by switching inputs off: no motion leaves G, a lone acceleration
// without gravity leaves a column of M, and rates alone leave C qd.
Terms TermsByTorque(const Model &model, const Inputs &in)
{
    Terms t;
    Inputs z = in;
    for (int i = 0; i < 6; ++i) z.qd[i] = z.qdd[i] = 0;
    Output o = model.eval(z);
    for (int i = 0; i < 6; ++i) t.G[i] = o.tau[i];
    // Gravity stays off from here on; otherwise G would be added to every column of M and to C qd.
    z.g[0] = z.g[1] = z.g[2] = 0;
    for (int j = 0; j < 6; ++j) {
        // About 57.3 degrees/s^2, which is 1 rad/s^2, so the torque is column j of M with no
        // scaling.
        z.qdd[j] = 1.0 / kDeg;
        o = model.eval(z);
        for (int i = 0; i < 6; ++i) t.M[i + 6 * j] = o.tau[i];
        // Cleared before the next column, and after the last one so that C qd sees no
        // acceleration.
        z.qdd[j] = 0;
    }
    for (int i = 0; i < 6; ++i) z.qd[i] = in.qd[i];
    o = model.eval(z);
    for (int i = 0; i < 6; ++i) t.Cqd[i] = o.tau[i];
    return t;
}

Terms TermsByOracle(const OracleArm &arm, const Inputs &in)
{
    Terms t;
    double q[6], qd[6], zero[6] = {}, e[6] = {}, g0[3] = {};
    for (int k = 0; k < 6; ++k) q[k] = in.q[k] * kDeg, qd[k] = in.qd[k] * kDeg;
    OracleTorque(arm, q, zero, zero, in.g, t.G);
    for (int j = 0; j < 6; ++j) {
        e[j] = 1;
        // The oracle takes radians, so a plain 1 is the unit acceleration, and column j is written
        // straight into the column-major M.
        OracleTorque(arm, q, zero, e, g0, t.M + 6 * j);
        e[j] = 0;
    }
    OracleTorque(arm, q, qd, zero, g0, t.Cqd);
    return t;
}

// ---- the worked numbers ----

Inputs ReferenceCase()
{
    // Zeroed first: centres stay at the link frame origins, and rates, accelerations and rotor
    // inertias stay 0 unless a test sets them.
    Inputs in = {};
    const double sdh[6] = {150, 400, 100, 350, 100, 80}, q[6] = {0, 30, -45, 60, 20, 10};
    for (int k = 0; k < 6; ++k) {
        in.sdh[k] = sdh[k];
        in.q[k] = q[k];
        in.m[k] = 2.0;
        // Elements 0, 3 and 5 are Ixx, Iyy and Izz, so the inertia is the same about every axis.
        in.I[6 * k] = in.I[6 * k + 3] = in.I[6 * k + 5] = 1000.0;
    }
    in.load[0] = 1.0;
    in.load[3] = 40.0;
    in.g[2] = -9.8;
    return in;
}

Inputs FixedVariantCase(const double *q, const double *qd, const double *qdd, double loadMass)
{
    Inputs in = {};
    const double sdh[6] = {180, -700, -586, 211, 114, 106};
    const double Ij[6] = {17472660, 17472660, 1615598, 657160, 657160, 657160};
    for (int k = 0; k < 6; ++k) {
        in.sdh[k] = sdh[k], in.Ij[k] = Ij[k], in.q[k] = q[k], in.qd[k] = qd[k], in.qdd[k] = qdd[k];
    }
    in.load[0] = loadMass;
    in.load[3] = loadMass > 0 ? 50.0 : 0.0;
    in.g[2] = -9.8;
    return in;
}

void ExpectPrinted(const double *got, const double *printed, int n, const std::string &what)
{
    // Half a unit of the third decimal, the most that rounding to three places can move a number;
    // 1e-9 covers values on the edge. A printed 3.300 accepts 3.2995.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], printed[i], 0.0005 + 1e-9) << what << " element " << i;
}

TEST(DynamicsReference, WorkedNumbersOfTheModelsAndOfRecursiveNewtonEuler)
{
    const Model &offset = Models()[1], &builtIn = Models()[2], &separate = Models()[3];
    struct Row {
        const char *what;
        const Model *model;
        Inputs in;
        double tau[6];
    };
    Inputs rest = ReferenceCase(), moving = ReferenceCase();
    const double qd[6] = {10, 20, -30, 15, 5, 40}, qdd[6] = {50, -40, 30, 0, 20, 10};
    for (int k = 0; k < 6; ++k) moving.qd[k] = qd[k], moving.qdd[k] = qdd[k];
    const double zero[6] = {}, stretched[6] = {}, folded[6] = {0, -90, 90, -90, 90, 0};
    const double mq[6] = {10, -80, 70, -60, 45, 30}, mqd[6] = {30, -20, 15, 40, -25, 60},
                 mqdd[6] = {100, 50, -80, 20, 0, -40};
    const Row rows[] = {
        {"offset-joint at rest", &offset, rest, {0.000, -61.498, -24.155, 5.344, -0.118, 0.000}},
        {"offset-joint moving", &offset, moving, {3.300, -63.406, -25.018, 5.553, -0.186, 0.001}},
        {"stretched", &builtIn, FixedVariantCase(stretched, zero, zero, 0), {0.000, -128.218, -35.052, -0.004, 0.000, -0.004}},
        {"folded", &builtIn, FixedVariantCase(folded, zero, zero, 0), {0.000, -37.568, -37.584, -2.536, -0.002, 0.000}},
        {"folded with payload", &builtIn, FixedVariantCase(folded, zero, zero, 5), {0.000, -71.868, -71.884, -8.122, -0.002, 0.000}},
        {"moving", &builtIn, FixedVariantCase(mq, mqd, mqdd, 0), {35.570, -37.912, -39.777, -2.308, 0.291, -0.462}},
    };
    for (const Row &row : rows) {
        double oracle[6];
        // Model and oracle are both held to the printed row, so a wrong table entry cannot pass by
        // matching one of them.
        OracleTau(OracleOf(*row.model, row.in), row.in, oracle);
        ExpectPrinted(row.model->eval(row.in).tau, row.tau, 6, std::string(row.what) + " model");
        ExpectPrinted(oracle, row.tau, 6, std::string(row.what) + " oracle");
    }
    // The payload acts only through link 6.
    const double *bare = rows[3].tau;
    const Output with = builtIn.eval(rows[4].in), without = builtIn.eval(rows[3].in);
    // 5 kg weigh 49 N. In the folded pose the lever is 586 + 114 = 700 mm at joints 2 and 3 and
    // 114 mm at joint 4, giving 34.300 and 5.586 N*m.
    const double change[6] = {0, -34.300, -34.300, -5.586, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(with.tau[i] - without.tau[i], change[i], 0.0005) << i << bare[i];
    // The payload's weight has no moment about joints 1, 5 and 6 in this pose, so a far tighter
    // bound than the printed digits applies.
    for (int i : {0, 4, 5}) EXPECT_NEAR(with.tau[i], without.tau[i], 1e-9);

    // The separate output on the parallel-joint table with the offset-joint
    // reference inputs.
    const Output mcg = separate.eval(rest);
    const double G[6] = {0.000, -43.061, -5.718, 2.801, -1.823, 0.000};
    const double diagM[6] = {2.842, 2.311, 0.070, 0.056, 0.029, 0.001};
    double diag[6];
    for (int i = 0; i < 6; ++i) diag[i] = mcg.M[i * 7];
    ExpectPrinted(mcg.G, G, 6, "separate G");
    ExpectPrinted(diag, diagM, 6, "separate diag M");
    const Terms oracle = TermsByOracle(OracleOf(separate, rest), rest);
    ExpectPrinted(oracle.G, G, 6, "oracle G");
    for (int i = 0; i < 6; ++i) diag[i] = oracle.M[i * 7];
    ExpectPrinted(diag, diagM, 6, "oracle diag M");
}

// ---- against recursive Newton-Euler on random arms ----

TEST(DynamicsReference, MassGravityAndCoriolisTermsMatchRecursiveNewtonEuler)
{
    std::mt19937 rng(102);
    for (const Model &model : Models()) {
        // Set by the arithmetic of the model: float carries about seven digits, double about
        // sixteen.
        const double rel = model.single ? 1e-5 : 1e-10;
        for (int trial = 0; trial < 25; ++trial) {
            const Inputs in = RandomInputs(rng);
            const OracleArm arm = OracleOf(model, in);
            const Terms want = TermsByOracle(arm, in), got = TermsByTorque(model, in);
            const std::string what = std::string(model.name) + " trial " + std::to_string(trial);
            ExpectClose(got.M, want.M, 36, rel, what + " M");
            ExpectClose(got.G, want.G, 6, rel, what + " G");
            ExpectClose(got.Cqd, want.Cqd, 6, rel, what + " C qd");
            double tau[6];
            OracleTau(arm, in, tau);
            // The probes above each switch something off; this call has gravity, rates and
            // accelerations acting together.
            ExpectClose(model.eval(in).tau, tau, 6, rel, what + " torque");
            const Output o = model.eval(in);
            if (!o.matrices) continue;
            // The returned matrices say the same as the torque calls.
            double Cqd[6];
            for (int r = 0; r < 6; ++r) {
                Cqd[r] = 0;
                // C itself is not compared, since different matrices give the same C qd.
                for (int c = 0; c < 6; ++c) Cqd[r] += o.C[r + 6 * c] * in.qd[c] * kDeg;
            }
            ExpectClose(o.M, want.M, 36, rel, what + " returned M");
            ExpectClose(o.G, want.G, 6, rel, what + " returned G");
            ExpectClose(Cqd, want.Cqd, 6, rel, what + " returned C qd");
        }
    }
}

TEST(DynamicsReference, BothFormsOfTheAdjointInverseAgree)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 10; ++trial) {
        const Inputs in = RandomInputs(rng);
        SpatialArm arm;
        // Same order as in output_MCG. The arm is passed as const afterwards, so both forms see
        // identical data.
        gcArmGeometry(in.sdh, &arm);
        spatialLinkData(&arm, in.m, in.c, in.I, in.Ij);
        spatialMergePayload(&arm, in.load);
        double q[6], qd[6];
        for (int k = 0; k < 6; ++k) q[k] = in.q[k] * kDeg, qd[k] = in.qd[k] * kDeg;
        double M1[36], C1[36], G1[6], M2[36], C2[36], G2[6];
        spatialOperatorMCG(&arm, q, qd, in.g, kAdjointByInverse, M1, C1, G1);
        spatialOperatorMCG(&arm, q, qd, in.g, kAdjointClosedForm, M2, C2, G2);
        // The general inverse serves as the reference. The forms differ by rounding alone, which
        // allows a bound a hundred times tighter than against the oracle.
        ExpectClose(M2, M1, 36, 1e-12, "M");
        ExpectClose(C2, C1, 36, 1e-12, "C");
        ExpectClose(G2, G1, 6, 1e-12, "G");
    }
}

// ---- energy ----

TEST(DynamicsEnergy, GravityIsTheSlopeOfThePotentialAndMGivesTheKineticEnergy)
{
    std::mt19937 rng(11);
    for (const Model &model : Models()) {
        // Looser than 1e-10 even for the double models, because the slope below is a difference of
        // nearly equal potentials over 2e-6 rad and loses digits.
        const double rel = model.single ? 2e-5 : 1e-7;
        for (int trial = 0; trial < 5; ++trial) {
            const Inputs in = RandomInputs(rng);
            const OracleArm arm = OracleOf(model, in);
            const Terms t = TermsByTorque(model, in);
            double q[6], qd[6], slope[6];
            for (int k = 0; k < 6; ++k) q[k] = in.q[k] * kDeg, qd[k] = in.qd[k] * kDeg;
            const double h = 1e-6;
            for (int j = 0; j < 6; ++j) {
                double qp[6], qm[6];
                for (int k = 0; k < 6; ++k) qp[k] = qm[k] = q[k];
                qp[j] += h, qm[j] -= h;
                // Gravity torque is dU/dq: positive where raising the joint angle lifts the arm.
                slope[j] = (OraclePotential(arm, qp, in.g) - OraclePotential(arm, qm, in.g)) / (2 * h);
            }
            ExpectClose(t.G, slope, 6, rel, std::string(model.name) + " G");
            double quad = 0;
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c) quad += qd[r] * t.M[r + 6 * c] * qd[c];
            const double kinetic = OracleKinetic(arm, q, qd);
            // 0.5 qd' M qd with rates in rad/s gives joules; the bound is relative above 1 J and
            // absolute below.
            EXPECT_NEAR(0.5 * quad, kinetic, (model.single ? 1e-5 : 1e-10) * fmax(1.0, kinetic)) << model.name;
        }
    }
}

// Mdot along qd by central differences of the returned M.
void MassRate(const Model &model, const Inputs &in, double *Mdot)
{
    // Needs a model that returns matrices, as a torque-only one would give a rate of zero.
    const double h = 1e-4;  // seconds along the motion
    Inputs p = in, m = in;
    // Angles and rates are both in degrees, so no conversion is due: 120 degrees/s moves the joint
    // 0.012 degrees to either side.
    for (int k = 0; k < 6; ++k) p.q[k] += h * in.qd[k], m.q[k] -= h * in.qd[k];
    const Output op = model.eval(p), om = model.eval(m);
    for (int i = 0; i < 36; ++i) Mdot[i] = (op.M[i] - om.M[i]) / (2 * h);
}

TEST(DynamicsEnergy, MassRateMinusTwiceCoriolisIsSkewAndNotTheChristoffelMatrix)
{
    std::mt19937 rng(13);
    const Model &single = Models()[0], &separate = Models()[3];
    for (const Model *model : {&single, &separate}) {
        for (int trial = 0; trial < 5; ++trial) {
            const Inputs in = RandomInputs(rng);
            const Output o = model->eval(in);
            // The rates in the derivatives come from the double model: the
            // float one is too coarse for differences.
            double Mdot[36];
            MassRate(separate, in, Mdot);
            const double scale = fmax(1.0, MaxAbs(Mdot, 36));
            const double tol = (model->single ? 1e-4 : 1e-6) * scale;
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c) {
                    const double a = Mdot[r + 6 * c] - 2 * o.C[r + 6 * c];
                    const double b = Mdot[c + 6 * r] - 2 * o.C[c + 6 * r];
                    // Skew means element (r, c) is minus element (c, r). This ties C to M: the
                    // Coriolis terms then add no energy of their own.
                    EXPECT_NEAR(a, -b, tol) << model->name << " (" << r << ", " << c << ")";
                }
            // A skew matrix has a zero diagonal, so C's diagonal must be half of M's rate.
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(o.C[i * 7], 0.5 * Mdot[i * 7], tol) << model->name << " " << i;
            // M[35] is the same in every pose, so its rate and with it C[35] vanish. No
            // differences enter here, hence the tighter bound.
            EXPECT_NEAR(o.C[35], 0.0, model->single ? 1e-5 : 1e-12) << model->name;
        }
    }
    // The Christoffel-symbol matrix gives the same C qd but another matrix.
    const Inputs in = RandomInputs(rng);
    double dM[6][36];
    // 1e-5 rad written in degrees, as q is stepped in degrees; the quotient below divides by 2e-5
    // and so is per radian.
    const double h = 1e-5 / kDeg;
    for (int k = 0; k < 6; ++k) {
        Inputs p = in, m = in;
        p.q[k] += h, m.q[k] -= h;
        const Output op = separate.eval(p), om = separate.eval(m);
        for (int i = 0; i < 36; ++i) dM[k][i] = (op.M[i] - om.M[i]) / (2e-5);
    }
    double christoffel[36] = {};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                christoffel[i + 6 * j] +=
                    0.5 * (dM[k][i + 6 * j] + dM[j][i + 6 * k] - dM[i][j + 6 * k]) * in.qd[k] * kDeg;
    const Output single6 = single.eval(in);
    double differs = 0;
    for (int r = 0; r < 6; ++r) {
        double a = 0, b = 0;
        for (int c = 0; c < 6; ++c) {
            a += single6.C[r + 6 * c] * in.qd[c] * kDeg;
            b += christoffel[r + 6 * c] * in.qd[c] * kDeg;
            differs = fmax(differs, fabs(single6.C[r + 6 * c] - christoffel[r + 6 * c]));
        }
        // Both matrices have to yield the same torque, up to float rounding.
        EXPECT_NEAR(a, b, 1e-4 * fmax(1.0, fabs(b))) << r;
    }
    // Pins down that the matrices really differ. Code that swaps in a Christoffel form would keep
    // the torques but change the returned C.
    EXPECT_GT(differs, 1e-3);
}

// ---- edge-case properties ----

TEST(DynamicsProperties, EdgeCasesHoldForEveryModel)
{
    std::mt19937 rng(31);
    for (const Model &model : Models()) {
        const double eps = model.single ? 1e-4 : 1e-10;
        SCOPED_TRACE(model.name);
        Inputs in = RandomInputs(rng);

        // At rest: no Coriolis matrix, the torque is the gravity torque.
        Inputs rest = in;
        for (int i = 0; i < 6; ++i) rest.qd[i] = rest.qdd[i] = 0;
        const Output r = model.eval(rest);
        if (r.matrices) {
            // Exact zero, since each term of C carries a rate as a factor.
            for (double c : r.C) EXPECT_EQ(c, 0.0);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(r.tau[i], r.G[i]);
        }

        // Gravity along the base z axis: joint 1 holds nothing; no gravity,
        // no gravity torque.
        Inputs vertical = rest;
        vertical.g[0] = vertical.g[1] = 0, vertical.g[2] = 9.8;
        // Joint 1 turns about the base z axis, and a force along that axis has no moment about it,
        // whichever way it points.
        EXPECT_NEAR(model.eval(vertical).tau[0], 0.0, eps);
        Inputs weightless = rest;
        weightless.g[0] = weightless.g[1] = weightless.g[2] = 0;
        for (double t : model.eval(weightless).tau) EXPECT_EQ(t, 0.0);

        // The signs of the second and third lengths change nothing.
        Inputs flipped = in;
        flipped.sdh[1] = -in.sdh[1], flipped.sdh[2] = -in.sdh[2];
        const Output a = model.eval(in), b = model.eval(flipped);
        // Equal to the last bit, which holds because the magnitude is taken before the lengths
        // enter any sum.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(a.tau[i], b.tau[i]);

        // M symmetric, its last diagonal element the same in every pose.
        const Terms t1 = TermsByTorque(model, in), t2 = TermsByTorque(model, RandomInputs(rng));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(t1.M[i + 6 * j], t1.M[j + 6 * i], eps * MaxAbs(t1.M, 36));
        Inputs otherPose = in;
        // Some other pose: 100 degrees becomes -45.
        for (int i = 0; i < 6; ++i) otherPose.q[i] = -0.7 * in.q[i] + 25;
        // Link 6 and payload turn rigidly with joint 6, so their inertia about its axis does not
        // depend on the pose.
        EXPECT_NEAR(TermsByTorque(model, otherPose).M[35], t1.M[35], eps * fmax(1.0, t1.M[35]));
        (void)t2;

        // A rotor inertia adds exactly its own term to its own joint.
        for (int k = 0; k < 6; ++k) {
            Inputs more = in;
            more.Ij[k] += 250000.0;
            const Output m = model.eval(more);
            for (int i = 0; i < 6; ++i) {
                // 250000 kg*mm^2 is 0.25 kg*m^2; at 300 degrees/s^2 (5.236 rad/s^2) joint k needs
                // 1.309 N*m more and the others nothing.
                const double want = i == k ? 250000.0 * 1e-6 * in.qdd[k] * kDeg : 0.0;
                // For float the bound grows with the torque, because subtracting two large values
                // keeps their rounding error.
                EXPECT_NEAR(m.tau[i] - a.tau[i], want, model.single ? 1e-4 * fmax(1.0, fabs(a.tau[i])) : 1e-9)
                    << "rotor " << k << " joint " << i;
            }
        }

        // C qd is quadratic in the rates.
        Inputs reversed = in;
        for (int i = 0; i < 6; ++i) reversed.qd[i] = -in.qd[i];
        // Turning all rates round flips both factors of each product, so C qd must come back
        // unchanged.
        ExpectClose(TermsByTorque(model, reversed).Cqd, t1.Cqd, 6, eps, "reversed rates");

        // A massless payload with inertia still changes M, not G.
        Inputs ghost = in, none = in;
        // Both lose the payload mass, but only none loses the inertia as well, so the difference
        // between them is the inertia's effect.
        ghost.load[0] = none.load[0] = 0;
        for (int i = 4; i < 10; ++i) none.load[i] = 0;
        const Terms tg = TermsByTorque(model, ghost), tn = TermsByTorque(model, none);
        // The payload's diagonal inertias start at 0.5 * 5e3 = 2500 kg*mm^2, or 0.0025 kg*m^2,
        // well above this threshold.
        EXPECT_GT(fabs(tg.M[35] - tn.M[35]), 1e-4);
        ExpectClose(tg.G, tn.G, 6, eps, "massless payload G");
    }
    // The separate output does not read the accelerations.
    const Model &separate = Models()[3];
    Inputs in = RandomInputs(rng), other = in;
    // So large that any use of the accelerations would show in the exact comparisons below.
    for (double &a : other.qdd) a = 1e9;
    double M1[36], C1[36], G1[6], M2[36], C2[36], G2[6];
    output_MCG(in.sdh, in.q, in.qd, in.qdd, in.m, in.c, in.I, in.Ij, in.load, in.g, M1, C1, G1);
    output_MCG(other.sdh, other.q, other.qd, other.qdd, other.m, other.c, other.I, other.Ij, other.load, other.g,
               M2, C2, G2);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(M1[i], M2[i]);
        EXPECT_EQ(C1[i], C2[i]);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(G1[i], G2[i]);
    (void)separate;
}

TEST(DynamicsProperties, NoMassOnTheLastLink)
{
    // The double models keep link 6's own centre and stay finite; the float
    // model divides by the combined mass as its callers never pass 0.
    std::mt19937 rng(5);
    Inputs in = RandomInputs(rng);
    in.m[5] = 0, in.load[0] = 0;
    for (const Model &model : Models()) {
        // Its link 6 mass does not come from m, so zeroing m[5] would not create the case.
        if (model.builtInLinks) continue;
        const Output o = model.eval(in);
        // The float model is expected to give a non-finite value here: 0 / 0 in the payload centre
        // spreads to each torque. A guard added there would fail this line and need the
        // expectation changed with it.
        for (double t : o.tau) EXPECT_EQ(isfinite(t), !model.single) << model.name;
        if (model.single) continue;
        double tau[6];
        OracleTau(OracleOf(model, in), in, tau);
        // Finite is not enough: the other links still weigh and move, and their torques must match
        // the oracle.
        ExpectClose(o.tau, tau, 6, 1e-10, model.name);
    }
}

}  // namespace
