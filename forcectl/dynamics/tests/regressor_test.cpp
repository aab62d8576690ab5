// The base-parameter regressors against a local-frame recursive
// Newton-Euler pass of the nine-joint chain (outward rates, inward wrenches
// in link coordinates), written here independently of the model.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "forcectl/dynamics/kxmcidentifydynamicblock.h"
#include "forcectl/torque/kxmcgravityteach.h"

namespace {

// The routine takes rates and angles but no parameters. Those are left in the global gtau
// beforehand, so the tests fill gtau before each call.
struct Family {
    const char *name;
    const KxArmLengths *arm;
    int (*routine)(double *, double *, double *, dmat);
};

// The order matters: AtRestGivesGravityWithoutFriction takes index 3 and pairs it with kxArmKx16.
const Family kFamilies[] = {
    {"KX3", &kxArmKx3, computeKx3_selftautest},
    {"KX5", &kxArmKx5, computeKx5_selftautest},
    {"KX10", &kxArmKx10, computeKx10_selftautest},
    {"KX16", &kxArmKx16, computeKx16_selftautest},
};

// Link parameters about the link frame's origin, counted in that frame.
struct Link {
    double I[3][3];
    // First moment, mass times centre. With h in place of a centre the torques are linear in every
    // link parameter, and a link may have h without m.
    double h[3];
    double m;
    double fv, fc;
};

void Cross(const double *a, const double *b, double *o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// Joint torques of the nine-joint chain.
void Rnea(const KxArmLengths &arm, const Link *links, const double *q, const double *dq, const double *ddq,
          double *tau)
{
    const double pi = acos(-1.0);
    // Entries 0 to 2 are the mounting joints, whose zero a and d keep them all at one origin.
    // Entries 3 to 8 are J1 to J6, hence the offset of 3 throughout the tests.
    const double alpha[9] = {pi / 2, -pi / 2, 0, pi / 2, 0, 0, pi / 2, -pi / 2, 0};
    const double a[9] = {0, 0, 0, 0, arm.a2, arm.a3, 0, 0, 0};
    const double d[9] = {0, 0, 0, arm.d1, arm.d2, arm.d3, arm.d4, arm.d5, arm.d6};
    double Rot[9][3][3], p[9][3];  // frame k in frame k-1, origin of k in k-1
    double w[9][3], wd[9][3], acc[9][3];
    // Gravity enters here alone: the base accelerates upward at 9.81, which loads each link as
    // gravity would at a base standing still.
    double wPrev[3] = {0, 0, 0}, wdPrev[3] = {0, 0, 0}, accPrev[3] = {0, 0, 9.81};
    for (int k = 0; k < 9; k++) {
        const double ct = cos(q[k]), st = sin(q[k]), ca = cos(alpha[k]), sa = sin(alpha[k]);
        // The columns are the axes of frame k seen in frame k-1. Multiplying by A goes inward, by
        // its transpose outward.
        const double A[3][3] = {{ct, -st * ca, st * sa}, {st, ct * ca, -ct * sa}, {0, sa, ca}};
        memcpy(Rot[k], A, sizeof A);
        p[k][0] = a[k] * ct;
        p[k][1] = a[k] * st;
        p[k][2] = d[k];
        // In frame k-1 first, then turned into frame k.
        double wn[3] = {wPrev[0], wPrev[1], wPrev[2] + dq[k]};
        double wdn[3] = {wdPrev[0], wdPrev[1], wdPrev[2] + ddq[k]};
        double zq[3] = {0, 0, dq[k]}, t[3];
        // The joint rate is carried round by the turning previous frame, which adds this cross
        // product to the angular acceleration.
        Cross(wPrev, zq, t);
        for (int i = 0; i < 3; i++) wdn[i] += t[i];
        double wp[3], wwp[3], an[3];
        // p[k] swings with joint k itself, since it holds a cos q and a sin q, so the rates used
        // must already include this joint's motion.
        Cross(wdn, p[k], t);
        Cross(wn, p[k], wp);
        Cross(wn, wp, wwp);
        for (int i = 0; i < 3; i++) an[i] = accPrev[i] + t[i] + wwp[i];
        for (int i = 0; i < 3; i++) {
            // A is indexed by column here, which applies the transpose and brings the vectors into
            // frame k.
            w[k][i] = A[0][i] * wn[0] + A[1][i] * wn[1] + A[2][i] * wn[2];
            wd[k][i] = A[0][i] * wdn[0] + A[1][i] * wdn[1] + A[2][i] * wdn[2];
            acc[k][i] = A[0][i] * an[0] + A[1][i] * an[1] + A[2][i] * an[2];
        }
        memcpy(wPrev, w[k], sizeof wPrev);
        memcpy(wdPrev, wd[k], sizeof wdPrev);
        memcpy(accPrev, acc[k], sizeof accPrev);
    }
    double f[3] = {0, 0, 0}, n[3] = {0, 0, 0};  // wrench of the outer links on link k+1, in frame k+1
    // Inward order is required: each link needs the wrench already summed over the links outside
    // it, while the rates of the first pass are complete.
    for (int k = 8; k >= 0; k--) {
        const Link &L = links[k];
        double F[3], N[3], t[3], wh[3], Iw[3], Iwd[3];
        // Force is m times the origin's acceleration plus the turning terms wd x h and w x (w x
        // h).
        Cross(wd[k], L.h, F);
        Cross(w[k], L.h, wh);
        Cross(w[k], wh, t);
        for (int i = 0; i < 3; i++) F[i] += L.m * acc[k][i] + t[i];
        for (int i = 0; i < 3; i++) {
            Iw[i] = L.I[i][0] * w[k][0] + L.I[i][1] * w[k][1] + L.I[i][2] * w[k][2];
            Iwd[i] = L.I[i][0] * wd[k][0] + L.I[i][1] * wd[k][1] + L.I[i][2] * wd[k][2];
        }
        Cross(w[k], Iw, N);
        // Moments are taken about the frame origin and not the centre of mass, so the origin's
        // acceleration adds h x acc to the Euler terms.
        Cross(L.h, acc[k], t);
        for (int i = 0; i < 3; i++) N[i] += Iwd[i] + t[i];
        double fk[3], nk[3];
        if (k < 8) {
            // Outer wrench turned into frame k, moment carried from O_{k+1} to O_k.
            const double(*A)[3] = Rot[k + 1];
            double fo[3], no[3], m[3];
            for (int i = 0; i < 3; i++) {
                fo[i] = A[i][0] * f[0] + A[i][1] * f[1] + A[i][2] * f[2];
                no[i] = A[i][0] * n[0] + A[i][1] * n[1] + A[i][2] * n[2];
            }
            // A force acting at O_{k+1} has a moment about O_k, with p[k + 1] as its lever arm.
            Cross(p[k + 1], fo, m);
            for (int i = 0; i < 3; i++) {
                fk[i] = F[i] + fo[i];
                nk[i] = N[i] + no[i] + m[i];
            }
        } else {
            memcpy(fk, F, sizeof fk);
            memcpy(nk, N, sizeof nk);
        }
        // The joint turns about z of frame k-1 through that frame's origin:
        // the wrench turned into frame k-1, its moment taken about O_{k-1}.
        const double(*A)[3] = Rot[k];
        double fp[3], lever[3];
        for (int i = 0; i < 3; i++) fp[i] = A[i][0] * fk[0] + A[i][1] * fk[1] + A[i][2] * fk[2];
        Cross(p[k], fp, lever);
        // Only the z component of the moment does work on the joint. The Coulomb term takes the
        // sign of the rate and is zero at rest.
        tau[k] = A[2][0] * nk[0] + A[2][1] * nk[1] + A[2][2] * nk[2] + lever[2] + L.fv * dq[k] +
                 L.fc * (dq[k] > 0 ? 1 : dq[k] < 0 ? -1 : 0);
        // The wrench is kept in frame k, without friction, because the next pass turns it with
        // Rot[k + 1].
        memcpy(f, fk, sizeof f);
        memcpy(n, nk, sizeof n);
    }
}

// Column names of the base regressor per arm link: tensor element (row, col)
// or first moment axis, as the parameter order promises.
struct Column {
    int r, c;  // tensor element, or r = -1 and c the first-moment axis
};
// With alpha at plus or minus 90 degrees (rows 0, 3, 4) the joint axis lies along the link frame's
// y, with alpha 0 along its z. Each row keeps the inertia about that axis, (1,1) or (2,2), and
// leaves out the first moment along it.
const Column kNamed[6][7] = {
    {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {-1, 0}, {-1, 2}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {-1, 0}, {-1, 1}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {-1, 0}, {-1, 1}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {-1, 0}, {-1, 2}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {-1, 0}, {-1, 2}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {-1, 0}, {-1, 1}},
};

// Random parameters: full sets on the mounting links (they never reach the
// arm's torques), on the arm links only the named ones; theta the 54 values.
void RandomLinks(std::mt19937 &gen, Link *links, double *theta)
{
    // The values need not describe a real body. Both sides are linear in them, so negative
    // inertias and friction compare just as well.
    std::uniform_real_distribution<double> u(-1, 1);
    // Tensor elements and moments not named in kNamed, and the masses of the arm links, stay zero
    // from here on.
    memset(links, 0, sizeof(Link) * 9);
    for (int k = 0; k < 3; k++) {
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++) links[k].I[i][j] = links[k].I[j][i] = u(gen);
        for (int i = 0; i < 3; i++) links[k].h[i] = u(gen);
        links[k].m = 1 + u(gen);
        links[k].fv = u(gen);
        links[k].fc = u(gen);
    }
    for (int j = 0; j < 6; j++) {
        Link &L = links[j + 3];
        for (int c = 0; c < 7; c++) {
            const double v = u(gen);
            // Nine values per joint: seven named ones, then viscous and Coulomb friction. J2's x
            // moment has j = 1, c = 5 and lands at 14.
            theta[9 * j + c] = v;
            const Column col = kNamed[j][c];
            if (col.r < 0) {
                L.h[col.c] = v;
            } else {
                // Both mirrored elements are set, since Rnea multiplies by the full tensor.
                L.I[col.r][col.c] = L.I[col.c][col.r] = v;
            }
        }
        L.fv = theta[9 * j + 7] = u(gen);
        L.fc = theta[9 * j + 8] = u(gen);
    }
}

void RandomState(std::mt19937 &gen, double *q, double *dq, double *ddq)
{
    std::uniform_real_distribution<double> u(-3, 3);
    for (int k = 0; k < 9; k++) {
        q[k] = u(gen);
        dq[k] = u(gen);
        ddq[k] = u(gen);
    }
}

void Torques(const Family &fam, double *q, double *dq, double *ddq, double *out)
{
    double rows[6];
    double *el[6];
    for (int i = 0; i < 6; i++) el[i] = &rows[i];
    // The result is passed by value, but its row pointers lead into rows, so the six torques
    // arrive there.
    dmat result = {0, 5, 0, 0, nullptr, el};
    EXPECT_EQ(0, fam.routine(q, dq, ddq, result));
    memcpy(out, rows, sizeof rows);
}

TEST(BaseRegressor, MatchesNewtonEulerForRandomParametersAndMotion)
{
    // A fixed seed gives the same cases on every run, so a failure can be repeated.
    std::mt19937 gen(54);
    for (const Family &fam : kFamilies) {
        for (int trial = 0; trial < 20; trial++) {
            Link links[9];
            RandomLinks(gen, links, gtau);
            double q[9], dq[9], ddq[9], expect[9], got[6];
            RandomState(gen, q, dq, ddq);
            if (trial == 0) dq[5] = 0;  // a resting joint: no Coulomb term
            Rnea(*fam.arm, links, q, dq, ddq, expect);
            Torques(fam, q, dq, ddq, got);
            for (int i = 0; i < 6; i++) EXPECT_NEAR(expect[i + 3], got[i], 1e-9) << fam.name << " J" << i + 1;
        }
    }
}

// The row is the joint from 0, the column an index into the 54 parameters.
struct Entry {
    int row, col;
    double value;
};

// rows: how many leading rows the pattern fixes (the rest are not checked).
void ExpectPattern(const Family &fam, const double *q, const std::vector<Entry> &entries, int rows = 6)
{
    double zero[9] = {0};
    double Y[6][54], want[6][54] = {};
    kxmcBaseRegressor(*fam.arm, q, zero, zero, Y);
    // Columns not listed stay zero in want, so a stray gravity term fails the check as well.
    for (const Entry &e : entries) want[e.row][e.col] = e.value;
    for (int i = 0; i < rows; i++)
        for (int c = 0; c < 54; c++) EXPECT_NEAR(want[i][c], Y[i][c], 1e-12) << fam.name << " J" << i + 1 << " col " << c;
}

TEST(BaseRegressor, ZeroMotionPatternsOfGravity)
{
    const double h = acos(-1.0) / 2, g = 9.81;
    // Stretched out level, the x moments load the joints. Column 14 is 9 * 1 + 5, the x moment of
    // link 2, and gives J2 a torque of g per unit.
    const double home[9] = {0};
    // J2 at -90 degrees stands link 2 upright, so its y moment (column 15) loads J2 instead of its
    // x moment. J3 at +90 levels link 3 again, which keeps column 23.
    const double bent[9] = {0, 0, 0, 0, -h, h, -h, h, 0};
    // Turning the mounting by 90 degrees lays J1's axis level. Upright, that axis is parallel to
    // gravity and row 0 is all zero.
    const double tilted[9] = {0, h, 0, 0, 0, 0, 0, 0, 0};
    for (const Family &fam : kFamilies) {
        ExpectPattern(fam, home, {{1, 14, g}, {1, 23, g}, {1, 32, g}, {1, 41, g}, {1, 50, g}, {2, 23, g},
                                  {2, 32, g}, {2, 41, g}, {2, 50, g}, {3, 32, g}, {3, 41, g}, {3, 50, g}, {5, 50, g}});
        ExpectPattern(fam, bent, {{1, 15, g}, {1, 23, g}, {1, 33, -g}, {1, 51, g}, {2, 23, g}, {2, 33, -g},
                                  {2, 51, g}, {3, 33, -g}, {3, 51, g}, {4, 41, g}, {4, 50, g}});
        ExpectPattern(fam, tilted, {{0, 6, g}, {0, 42, g}}, 1);
    }
}

TEST(BaseRegressor, FrictionColumnsFollowTheJointRate)
{
    double q[9] = {0, 0.3, -0.2, 0.1, -1, 1.2, 0.4, -0.5, 0.6}, dq[9] = {0}, ddq[9] = {0}, Y[6][54];
    dq[3] = 0.7;   // J1 forward
    dq[4] = -0.4;  // J2 backward, J3 at rest
    kxmcBaseRegressor(kxArmKx5, q, dq, ddq, Y);
    // The viscous column holds the rate itself and the Coulomb column its sign. For J2 these are 9
    // + 7 = 16 and 17.
    EXPECT_DOUBLE_EQ(0.7, Y[0][7]);
    EXPECT_DOUBLE_EQ(1.0, Y[0][8]);
    EXPECT_DOUBLE_EQ(-0.4, Y[1][16]);
    EXPECT_DOUBLE_EQ(-1.0, Y[1][17]);
    EXPECT_EQ(0.0, Y[2][25]);
    EXPECT_EQ(0.0, Y[2][26]);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            if (i != j) {
                // A joint's friction columns belong to its own row alone.
                EXPECT_EQ(0.0, Y[i][9 * j + 7] + Y[i][9 * j + 8]) << "J" << i + 1 << " friction of J" << j + 1;
            }
}

TEST(BaseRegressor, MountingAnglesActThroughTheirEffectOnly)
{
    std::mt19937 gen(7);
    for (const Family &fam : kFamilies) {
        Link links[9];
        RandomLinks(gen, links, gtau);
        double q[9], dq[9], ddq[9], base[6], moved[6];
        RandomState(gen, q, dq, ddq);
        Torques(fam, q, dq, ddq, base);
        // Mounting link 2 has no twist or offset, so q[2] and q[3] turn about the same axis and
        // only their sum counts.
        q[2] += 0.8;
        q[3] -= 0.8;  // same sum
        Torques(fam, q, dq, ddq, moved);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(base[i], moved[i], 1e-9) << fam.name << " q2+q3";
        // q[0] turns the whole arm about the vertical, which leaves gravity unchanged relative to
        // it.
        q[0] += 1.3;
        Torques(fam, q, dq, ddq, moved);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(base[i], moved[i], 1e-9) << fam.name << " q0";
        q[3] += 0.5;  // the arm's own first joint does matter
        Torques(fam, q, dq, ddq, moved);
        double change = 0;
        for (int i = 0; i < 6; i++) change += fabs(base[i] - moved[i]);
        // Guards against a routine that ignores the angles, which would pass the equalities above.
        EXPECT_GT(change, 1e-3) << fam.name;
    }
}

TEST(BaseRegressor, AtRestGivesGravityWithoutFriction)
{
    std::mt19937 gen(3);
    Link links[9];
    RandomLinks(gen, links, gtau);
    double q[9], dq[9], ddq[9], moving[6], still[6], expect[9];
    RandomState(gen, q, dq, ddq);
    Torques(kFamilies[3], q, dq, ddq, moving);
    double zero[9] = {0};
    // Friction is cleared in the links only. gtau keeps its values, so the routine itself must
    // give no friction at zero rate.
    for (Link &L : links) L.fv = L.fc = 0;
    Rnea(kxArmKx16, links, q, zero, zero, expect);
    Torques(kFamilies[3], q, zero, zero, still);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(expect[i + 3], still[i], 1e-9);
    // gtau outlives the test, so its parameters are cleared for whatever runs next.
    memset(gtau, 0, sizeof(double) * 54);
}

}  // namespace
