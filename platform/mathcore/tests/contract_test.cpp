// What the callers rely on, operation by operation, each checked against a
// plain formula written out here rather than against the library itself.
#include "jubomath.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

namespace {

// The library's angles are passed in degrees and the C library wants radians, so the reference
// formulas scale by this first.
constexpr double kDeg = M_PI / 180.0;

// As a parameter this decays to a pointer to its first row, so a function taking a non-const Mat3
// writes straight into the caller's array.
typedef double Mat3[3][3];  // row-major: m[row][column]

// The three vectors become the columns of m, not its rows: n.y lands in m[1][0] and o.x in
// m[0][1]. The reference formulas index by row and column, so a mix-up here would compare against
// the transpose.
void fromColumns(Mat3 m, const VECT &n, const VECT &o, const VECT &a)
{
    const VECT *cols[3] = {&n, &o, &a};
    for (int c = 0; c < 3; ++c) {
        m[0][c] = cols[c]->x;
        m[1][c] = cols[c]->y;
        m[2][c] = cols[c]->z;
    }
}

// The out matrix must be a different array from l and r, because entries are cleared and summed in
// place while the operands are still being read.
void product(Mat3 out, const Mat3 l, const Mat3 r)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) {
                out[i][j] += l[i][k] * r[k][j];
            }
        }
    }
}

// Largest entry difference between the rotation columns n, o, a and m.
double gapTo(const VECT &n, const VECT &o, const VECT &a, const Mat3 m)
{
    Mat3 got;
    fromColumns(got, n, o, a);
    double gap = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            gap = fmax(gap, fabs(got[i][j] - m[i][j]));
        }
    }
    return gap;
}

// Rz(rz) * Ry(ry) * Rx(rx), degrees, as the product of the three turns.
void turnsZYX(Mat3 out, double rz, double ry, double rx)
{
    // The rightmost turn acts on a vector first, so rx is applied before ry and rz. With rz = 90
    // and the others 0, the result's entry [1][0] is sin 90 = 1: the x axis is carried onto y.
    const double cz = cos(rz * kDeg), sz = sin(rz * kDeg);
    const double cy = cos(ry * kDeg), sy = sin(ry * kDeg);
    const double cx = cos(rx * kDeg), sx = sin(rx * kDeg);
    const Mat3 z = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const Mat3 y = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const Mat3 x = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    // The intermediate product needs its own array, since product() cannot write over one of its
    // operands.
    Mat3 zy;
    product(zy, z, y);
    product(out, zy, x);
}

// Rotation by angle (rad) about the unit axis u: I + sin K + (1 - cos) K^2.
void rodrigues(Mat3 out, const double u[3], double angle)
{
    // K is the cross-product matrix: K times v equals u x v. For u = (0, 0, 1) it has -1 at [0][1]
    // and 1 at [1][0], so 90 degrees gives entry [1][0] = 1, the usual turn about z. The formula
    // yields a rotation only if u has length 1, which the caller ensures by normalising.
    const Mat3 k = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
    Mat3 k2;
    product(k2, k, k);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = (i == j ? 1.0 : 0.0) + sin(angle) * k[i][j] + (1.0 - cos(angle)) * k2[i][j];
        }
    }
}

double wrapped(double deg)
{
    // remainder() brings the difference into -180 to 180, so angles a whole turn apart count as
    // equal: 359 becomes -1 and gives 1.
    return fabs(remainder(deg, 360.0));
}

// These overloads view a record as a flat run of doubles starting at its first component. That
// relies on the records holding nothing but doubles, in the order n, o, a and then p where there
// is one; a new field of another type would break fill() and gapOf().
double *values(TRSF &t) { return &t.n.x; }
double *values(ROTRSF &r) { return &r.n.x; }
double *values(VECT &v) { return &v.x; }

template <typename T>
void fill(T &rec, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> any(-3.0, 3.0);
    double *v = values(rec);
    // The count comes from the record's size: 9 values for a ROTRSF, 3 for a VECT. The entries are
    // arbitrary, so the matrices are generally not rotations, and an operation that assumed
    // orthonormal columns would miss the plain formula.
    for (size_t i = 0; i < sizeof rec / sizeof(double); ++i) {
        v[i] = any(rng);
    }
}

TEST(MathContract, rpyToTrsfIsTheProductOfTheTurnsAboutZYX)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> full(-180.0, 180.0), lock(-1e-6, 1e-6);
    for (int i = 0; i < 5000; ++i) {
        // Halving the middle angle keeps it within -90 to 90, while the other two span the full
        // turn.
        double rz = full(rng), ry = full(rng) / 2, rx = full(rng);
        if (i % 3 == 0) {
            // Every third sample sits within 1e-6 degrees of the lock, on alternating sides: i = 0
            // gives about -90, i = 3 about +90.
            ry = (i % 2 ? 90.0 : -90.0) + lock(rng);  // pitch at the lock
        }
        TRSF t;
        // The position is filled in before the call because rpyToTrsf must write the rotation and
        // leave p as it was; the two checks on t.p hold it to that.
        t.p = VECT{7, 8, 9};
        rpyToTrsf(&t, rz, ry, rx);
        Mat3 want;
        turnsZYX(want, rz, ry, rx);
        ASSERT_LT(gapTo(t.n, t.o, t.a, want), 1e-15) << rz << " " << ry << " " << rx;
        ASSERT_EQ(t.p.x, 7);
        ASSERT_EQ(t.p.z, 9);
    }
}

TEST(MathContract, trsfToQtrnAndQtrnToTrsfAreTheHalfAngleForm)
{
    std::mt19937 rng(2);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> turn(0.0, M_PI);
    const double edges[] = {1e-9, 1e-3, M_PI / 2, M_PI - 1e-6, M_PI};
    for (int i = 0; i < 3000; ++i) {
        // Three normal draws scaled to unit length give an axis with no preferred direction, which
        // uniform draws from a cube would not.
        double u[3] = {gauss(rng), gauss(rng), gauss(rng)};
        const double len = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double &c : u) {
            c /= len;
        }
        // The first five samples use the fixed angles, from almost no turn to exactly half a turn.
        // Near half a turn the scalar part is close to 0, so a conversion that divides by it loses
        // its accuracy there.
        const double angle = i < 5 ? edges[i] : turn(rng);
        Mat3 r;
        rodrigues(r, u, angle);
        // Scalar part first, then the axis scaled by the sine of half the angle: half a turn about
        // z gives (0, 0, 0, 1) up to rounding.
        const double want[4] = {cos(angle / 2), u[0] * sin(angle / 2), u[1] * sin(angle / 2),
                                u[2] * sin(angle / 2)};

        TRSF t;
        t.n = VECT{r[0][0], r[1][0], r[2][0]};
        t.o = VECT{r[0][1], r[1][1], r[2][1]};
        t.a = VECT{r[0][2], r[1][2], r[2][2]};
        t.p = VECT{1, 2, 3};
        QTRN q;
        trsfToQtrn(&q, &t);
        const double got[4] = {q.c, q.v.x, q.v.y, q.v.z};
        // A quaternion and its negative are the same rotation.
        double same = 0.0, opposite = 0.0;
        // Each sign is judged over the four components together. Taking the smaller gap per
        // component instead would accept a quaternion with just one component negated, which is
        // another rotation.
        for (int k = 0; k < 4; ++k) {
            same = fmax(same, fabs(got[k] - want[k]));
            opposite = fmax(opposite, fabs(got[k] + want[k]));
        }
        ASSERT_LT(fmin(same, opposite), 1e-9) << "angle " << angle;

        // The way back starts from the formula's quaternion rather than from q, so an error in
        // trsfToQtrn cannot hide or cause one in qtrnToTrsf.
        QTRN half{want[0], VECT{want[1], want[2], want[3]}};
        TRSF back;
        back.p = VECT{4, 5, 6};
        qtrnToTrsf(&back, &half);
        ASSERT_LT(gapTo(back.n, back.o, back.a, r), 1e-14) << "angle " << angle;
        ASSERT_EQ(back.p.y, 5);
    }
}

TEST(MathContract, invertTrsfIsTransposeAndMinusTransposedPosition)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> full(-180.0, 180.0), pos(-1000.0, 1000.0);
    for (int i = 0; i < 1000; ++i) {
        TRSF t;
        rpyToTrsf(&t, full(rng), full(rng) / 2, full(rng));
        t.p = VECT{pos(rng), pos(rng), pos(rng)};
        Mat3 r;
        fromColumns(r, t.n, t.o, t.a);
        const double p[3] = {t.p.x, t.p.y, t.p.z};
        Mat3 rt;
        double want[3];
        // Inverting x' = R x + p gives x = R^T x' - R^T p. With no rotation and p = (1, 2, 3), the
        // expected position is (-1, -2, -3).
        for (int a = 0; a < 3; ++a) {
            want[a] = 0.0;
            for (int b = 0; b < 3; ++b) {
                rt[a][b] = r[b][a];
                want[a] -= r[b][a] * p[b];
            }
        }
        for (int alias = 0; alias < 2; ++alias) {
            // On the second pass out points at in itself, so an implementation that overwrites a
            // rotation entry or p before it has finished reading them fails. A fresh copy of t is
            // taken each pass because that call destroys its input.
            TRSF in = t, separate, *out = alias ? &in : &separate;
            invertTrsf(out, &in);
            ASSERT_LT(gapTo(out->n, out->o, out->a, rt), 1e-15);
            ASSERT_NEAR(out->p.x, want[0], 1e-9);
            ASSERT_NEAR(out->p.y, want[1], 1e-9);
            ASSERT_NEAR(out->p.z, want[2], 1e-9);
        }
    }
}

// The output is a separate record, the first input or the second input.
enum Alias { kSeparate, kFirst, kSecond };

// Pairs a check with the name shown when it fails. A check draws its own inputs from rng and
// applies the aliasing it is given, as far as the operation's types allow.
struct SmallCase {
    const char *operation;
    void (*check)(std::mt19937 &rng, Alias alias);
};

// The records are taken by value because values() needs a modifiable object to point into.
template <typename T>
double gapOf(T got, T want)
{
    double gap = 0.0;
    const double *g = values(got), *w = values(want);
    for (size_t i = 0; i < sizeof got / sizeof(double); ++i) {
        gap = fmax(gap, fabs(g[i] - w[i]));
    }
    return gap;
}

// Runs op(out, a, b) with out aliased as asked; the result.
template <typename Out, typename In1, typename In2, typename Op>
Out runTwo(Op op, const In1 &a, const In2 &b, Alias alias)
{
    // The operation works on copies, since an aliased output overwrites its input. Callers still
    // read a and b for the expected value, sometimes in the same expression as this call, where
    // the order of evaluation is not fixed.
    In1 left = a;
    In2 right = b;
    Out separate;
    // The bytes form huge finite doubles, so an entry that the operation forgets to write shows up
    // as an enormous gap instead of passing by luck.
    memset(&separate, 0x7f, sizeof separate);
    Out *out = &separate;
    // The pointer assignment would not compile when the types differ, hence the compile-time test.
    // For multRotrsfVect the output is a VECT and the first input a ROTRSF, so kFirst quietly runs
    // with the separate record.
    if constexpr (std::is_same<Out, In1>::value) {
        if (alias == kFirst) out = &left;
    }
    if constexpr (std::is_same<Out, In2>::value) {
        if (alias == kSecond) out = &right;
    }
    op(out, &left, &right);
    return *out;
}

void checkMultTrsf(std::mt19937 &rng, Alias alias)
{
    TRSF a, b;
    fill(a, rng);
    fill(b, rng);
    // 4x4 homogeneous product, bottom row 0 0 0 1.
    double ma[4][4] = {}, mb[4][4] = {}, mc[4][4] = {};
    const TRSF *src[2] = {&a, &b};
    // An array of two pointers to rows of four, so one loop can load both operands.
    double (*dst[2])[4] = {ma, mb};
    for (int m = 0; m < 2; ++m) {
        const VECT *cols[4] = {&src[m]->n, &src[m]->o, &src[m]->a, &src[m]->p};
        for (int c = 0; c < 4; ++c) {
            dst[m][0][c] = cols[c]->x;
            dst[m][1][c] = cols[c]->y;
            dst[m][2][c] = cols[c]->z;
            dst[m][3][c] = c == 3 ? 1.0 : 0.0;
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                mc[i][j] += ma[i][k] * mb[k][j];
            }
        }
    }
    TRSF want;
    // These pointers let the loop write the product's columns straight into the record; the bottom
    // row is dropped because TRSF does not store it.
    VECT *cols[4] = {&want.n, &want.o, &want.a, &want.p};
    for (int c = 0; c < 4; ++c) {
        *cols[c] = VECT{mc[0][c], mc[1][c], mc[2][c]};
    }
    EXPECT_LT(gapOf(runTwo<TRSF>(multTrsf, a, b, alias), want), 1e-13);
}

ROTRSF fromMat(const Mat3 m)
{
    // The reverse of fromColumns: each inner brace is one column, so m[1][0] becomes n.y.
    return ROTRSF{{m[0][0], m[1][0], m[2][0]}, {m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}};
}

void checkMultRotrsf(std::mt19937 &rng, Alias alias)
{
    ROTRSF a, b;
    fill(a, rng);
    fill(b, rng);
    Mat3 ma, mb, mc;
    fromColumns(ma, a.n, a.o, a.a);
    fromColumns(mb, b.n, b.o, b.a);
    product(mc, ma, mb);
    EXPECT_LT(gapOf(runTwo<ROTRSF>(multRotrsf, a, b, alias), fromMat(mc)), 1e-13);
}

void checkAddRotrsf(std::mt19937 &rng, Alias alias)
{
    ROTRSF a, b, want;
    fill(a, rng);
    fill(b, rng);
    for (int i = 0; i < 9; ++i) {
        values(want)[i] = values(a)[i] + values(b)[i];
    }
    // An exact match is fair here, because both sides do one addition per entry on the same
    // operands and round alike.
    EXPECT_EQ(gapOf(runTwo<ROTRSF>(addRotrsf, a, b, alias), want), 0.0);
}

void checkMultRotrsfVect(std::mt19937 &rng, Alias alias)
{
    ROTRSF m;
    VECT v;
    fill(m, rng);
    fill(v, rng);
    Mat3 mm;
    fromColumns(mm, m.n, m.o, m.a);
    const double x[3] = {v.x, v.y, v.z};
    double w[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            w[i] += mm[i][k] * x[k];
        }
    }
    EXPECT_LT(gapOf(runTwo<VECT>(multRotrsfVect, m, v, alias), VECT{w[0], w[1], w[2]}), 1e-14);
}

void checkCrossVect(std::mt19937 &rng, Alias alias)
{
    VECT u, v;
    fill(u, rng);
    fill(v, rng);
    // c_i = sum over j, k of eps_ijk u_j v_k.
    const double a[3] = {u.x, u.y, u.z}, b[3] = {v.x, v.y, v.z};
    double c[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                // Gives the permutation sign without a table: (0, 1, 2) yields (-1)(-1)(2) / 2 =
                // 1, (0, 2, 1) yields (-2)(1)(1) / 2 = -1, and a repeated index makes one factor
                // 0.
                const int eps = (i - j) * (j - k) * (k - i) / 2;
                c[i] += eps * a[j] * b[k];
            }
        }
    }
    EXPECT_LT(gapOf(runTwo<VECT>(crossVect, u, v, alias), VECT{c[0], c[1], c[2]}), 1e-14);
}

void checkSubtractVect(std::mt19937 &rng, Alias alias)
{
    VECT u, v;
    fill(u, rng);
    fill(v, rng);
    EXPECT_EQ(gapOf(runTwo<VECT>(subtractVect, u, v, alias), VECT{u.x - v.x, u.y - v.y, u.z - v.z}), 0.0);
}

// One-input operations: the output is a separate record or the input.
template <typename Out, typename Op>
Out runOne(Op op, const Out &in, Alias alias)
{
    Out copy = in, separate;
    // With a single input, kFirst and kSecond both mean in place.
    Out *out = alias == kSeparate ? &separate : &copy;
    op(out, &copy);
    return *out;
}

void checkInvRotrsf(std::mt19937 &rng, Alias alias)
{
    ROTRSF m;
    fill(m, rng);
    Mat3 a;
    fromColumns(a, m.n, m.o, m.a);
    // Cofactors over the determinant, transposed.
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (fabs(det) < 0.1) {
        return;  // nearly singular: the comparison would only measure rounding
    }
    Mat3 inv;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Entry [i][j] of the inverse uses the minor of a[j][i], hence rows from j and columns
            // from i. Taking the indices cyclically builds in the cofactor's sign: i = 0, j = 1
            // gives a[2][1] * a[0][2] - a[2][2] * a[0][1], already negated.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
        }
    }
    EXPECT_LT(gapOf(runOne(invRotrsf, m, alias), fromMat(inv)), 1e-10);
}

void checkTrsposeRotrsf(std::mt19937 &rng, Alias alias)
{
    ROTRSF m;
    fill(m, rng);
    Mat3 a, t;
    fromColumns(a, m.n, m.o, m.a);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t[i][j] = a[j][i];
        }
    }
    EXPECT_EQ(gapOf(runOne(trsposeRotrsf, m, alias), fromMat(t)), 0.0);
}

void checkSubtractJnts(std::mt19937 &rng, Alias alias)
{
    std::uniform_real_distribution<double> any(-360.0, 360.0);
    // The count n limits the work to the first n joints. Running from 0 to 6 covers both ends:
    // nothing touched and all six subtracted.
    for (int n = 0; n <= 6; ++n) {
        JNTS a{}, b{}, out{};
        for (int i = 0; i < 6; ++i) {
            a.v[i] = any(rng);
            b.v[i] = any(rng);
            out.v[i] = any(rng);
        }
        JNTS left = a, right = b;
        JNTS *target = alias == kFirst ? &left : alias == kSecond ? &right : &out;
        // Taken after the target is chosen, because the joints from n on must keep what that
        // record held: a's values when it aliases the first input, b's for the second.
        const JNTS before = *target;
        subtractJnts(target, &left, &right, n);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(target->v[i], i < n ? a.v[i] - b.v[i] : before.v[i]) << "n " << n << " joint " << i;
        }
    }
}

// The alias goes unused because the joints are changed in place and there is no separate input.
void checkZeroJnts(std::mt19937 &rng, Alias)
{
    std::uniform_real_distribution<double> any(-360.0, 360.0);
    for (int n = 0; n <= 6; ++n) {
        JNTS j{}, before;
        for (double &v : j.v) {
            v = any(rng);
        }
        before = j;
        zeroJnts(&j, n);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(j.v[i], i < n ? 0.0 : before.v[i]) << "n " << n << " joint " << i;
        }
    }
}

void checkUnitTrsf(std::mt19937 &rng, Alias)
{
    TRSF t;
    // Starting from random entries shows that unitTrsf writes the whole record, zeros and position
    // included.
    fill(t, rng);
    unitTrsf(&t);
    const TRSF want{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    EXPECT_EQ(gapOf(t, want), 0.0);
}

TEST(MathContract, SmallOperationsAgainstPlainFormulas)
{
    const SmallCase cases[] = {
        {"multTrsf", checkMultTrsf},
        {"multRotrsf", checkMultRotrsf},
        {"invRotrsf", checkInvRotrsf},
        {"trsposeRotrsf", checkTrsposeRotrsf},
        {"addRotrsf", checkAddRotrsf},
        {"multRotrsfVect", checkMultRotrsfVect},
        {"crossVect", checkCrossVect},
        {"subtractVect", checkSubtractVect},
        {"subtractJnts", checkSubtractJnts},
        {"zeroJnts", checkZeroJnts},
        {"unitTrsf", checkUnitTrsf},
    };
    // One generator runs through the whole table, so inserting or reordering cases changes the
    // numbers that later ones draw.
    std::mt19937 rng(4);
    for (const SmallCase &c : cases) {
        for (Alias alias : {kSeparate, kFirst, kSecond}) {
            // The checks report failures from inside shared helpers, where the line alone would
            // not tell which aliasing was running; the trace adds it.
            SCOPED_TRACE(::testing::Message() << c.operation << " alias " << int(alias));
            for (int i = 0; i < 200; ++i) {
                c.check(rng, alias);
            }
        }
    }
}

// The Lua bindings build a pose's frame as rpyToTrsf(c, b, a) followed by the
// position, and read c, b, a back from trsfToRpy.
TEST(MathContract, PoseAnglesPassedCBAComeBackAsCBA)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> full(-179.999, 179.999), inner(-89.999, 89.999),
        pos(-2000.0, 2000.0);
    for (int i = 0; i < 5000; ++i) {
        // Odd samples keep b inside the range where the angles are unique; even ones let it go
        // past 90.
        const double a = full(rng), b = i % 2 ? inner(rng) : full(rng), c = full(rng);
        const double x = pos(rng), y = pos(rng), z = pos(rng);
        TRSF t;
        rpyToTrsf(&t, c, b, a);
        t.p = VECT{x, y, z};
        // a about x, b about y, c about z of the base: Rz(c) Ry(b) Rx(a).
        Mat3 want;
        turnsZYX(want, c, b, a);
        ASSERT_LT(gapTo(t.n, t.o, t.a, want), 1e-15);

        double outC, outB, outA;
        // The outputs come in the same order as rpyToTrsf's inputs: c, b, a.
        trsfToRpy(&outC, &outB, &outA, &t);
        TRSF again;
        rpyToTrsf(&again, outC, outB, outA);
        ASSERT_LT(gapTo(again.n, again.o, again.a, want), 1e-12) << a << " " << b << " " << c;
        // Beyond 90 degrees the same rotation has a second description: b = 120 equals b = 60 with
        // a and c each turned by 180. There only the rebuilt rotation is compared, not the angles.
        if (fabs(b) < 90.0) {
            ASSERT_LT(wrapped(outA - a), 1e-9) << a << " " << b << " " << c;
            ASSERT_LT(wrapped(outB - b), 1e-9);
            ASSERT_LT(wrapped(outC - c), 1e-9);
        }
    }
}

}  // namespace
