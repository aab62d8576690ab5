/*
 * Checks the vectors, matrices, Euler angles, quaternions, screw motions and arc routine of
 * kelm_math.h. Results are compared exactly where the arithmetic is exact or a value must pass
 * through unchanged, and within a tolerance elsewhere. Random cases use fixed generator seeds, so
 * a failure repeats. Many checks pin down fallbacks: wrong indexes, unequal shapes and singular
 * matrices give a defined result instead of an error. Filling with << keeps a position shared
 * between objects of a type, which the fixture resets before each test.
 */
#include "plcsrv/framework/kelm_math.h"
#include "plcsrv/framework/kelm_math_testhooks.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <random>
#include <string>

namespace {

class KelmMath : public ::testing::Test {
protected:
    // Without the reset, a test that stops in the middle of a fill would shift the next one. The
    // first test below, for instance, leaves the vector3 position at 3.
    void SetUp() override { KelmMathResetFillForTest(); }
};

// A tolerance of 0 asks for equal values, used where a vector must come back unchanged.
void expect_v3(const vector3 &v, double a, double b, double c, double tol = 1e-12)
{
    EXPECT_NEAR(v.v1, a, tol);
    EXPECT_NEAR(v.v2, b, tol);
    EXPECT_NEAR(v.v3, c, tol);
}

// Walks the elements as nine consecutive doubles from a11, so it relies on the members being
// declared in row order without gaps.
double max_diff(const matrix3 &a, const matrix3 &b)
{
    double d = 0;
    for (int k = 0; k < 9; ++k) d = fmax(d, fabs((&a.a11)[k] - (&b.a11)[k]));
    return d;
}

double max_diff(const matrix4 &a, const matrix4 &b)
{
    double d = 0;
    for (int k = 0; k < 16; ++k) d = fmax(d, fabs((&a.a11)[k] - (&b.a11)[k]));
    return d;
}

matrix3 rows(double a, double b, double c, double d, double e, double f, double g, double h,
             double i)
{
    matrix3 m;
    m.a11 = a; m.a12 = b; m.a13 = c;
    m.a21 = d; m.a22 = e; m.a23 = f;
    m.a31 = g; m.a32 = h; m.a33 = i;
    return m;
}

// Diagonally dominant, so well conditioned.
matrix4 random_matrix4(std::mt19937 &gen)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    matrix4 m;
    // k % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal. Those lie between 4 and 6, while
    // the other three in a row add up to at most 3 in size, so the matrix can be inverted.
    for (int k = 0; k < 16; ++k) (&m.a11)[k] = u(gen) + ((k % 5 == 0) ? 5.0 : 0.0);
    return m;
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
std::string captured(void (*f)())
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST_F(KelmMath, VectorConstructionAndAccess)
{
    const double st[4] = {1, 2, 3, 4};
    // A count of 2 leaves the third component zero. A count outside 0 to 3 gives a zero vector; 4
    // is not cut down to 3.
    struct { int n; double x, y, z; } v3cases[] = {{3, 1, 2, 3}, {2, 1, 2, 0}, {0, 0, 0, 0},
                                                   {-1, 0, 0, 0}, {4, 0, 0, 0}};
    for (auto &c : v3cases) expect_v3(vector3(st, c.n), c.x, c.y, c.z);
    vector6 p6(st, 4);
    EXPECT_EQ(p6.v4, 4.0);
    EXPECT_EQ(p6.v5, 0.0);
    EXPECT_EQ(p6.v6, 0.0);

    vector6 v(1, 2, 3, 4, 5, 6);
    // An index out of range yields a reference to the first component, so writing through it
    // changes v1.
    for (int i : {0, -3, 7}) EXPECT_EQ(&v(i), &v.v1) << i;
    EXPECT_EQ(v(6), 6.0);

    vector3 a, b;
    a << 1 << 2 << 3;
    b << 9;  // the shared position came back to 1
    expect_v3(a, 1, 2, 3);
    EXPECT_EQ(b.v1, 9.0);
    vector3 c;
    c << 7;  // and now stands at 2 for every vector3
    EXPECT_EQ(c.v1, 0.0);
    EXPECT_EQ(c.v2, 7.0);

    vector3 zero;  // defaults are defined
    expect_v3(zero, 0, 0, 0);
}

TEST_F(KelmMath, VectorArithmetic)
{
    // vector4 treats its fourth component as a marker: sum, negation, division and length work on
    // the first three and leave it alone. vector4e uses four in its length, sqrt(4 + 81) =
    // sqrt(85).
    vector4 w = vector4(1, 2, 3, 5) + vector3(1, 1, 1);
    EXPECT_EQ(w.v1, 2.0); EXPECT_EQ(w.v2, 3.0); EXPECT_EQ(w.v3, 4.0); EXPECT_EQ(w.v4, 5.0);
    vector4 n = -vector4(1, 2, 3, 5);
    EXPECT_EQ(n.v1, -1.0); EXPECT_EQ(n.v4, 5.0);
    vector4 h = vector4(2, 4, 6, 5) / 2;
    EXPECT_EQ(h.v1, 1.0); EXPECT_EQ(h.v3, 3.0); EXPECT_EQ(h.v4, 5.0);
    EXPECT_EQ(vector4(2, 0, 0, 9).length(), 2.0);
    EXPECT_DOUBLE_EQ(vector4e(2, 0, 0, 9).length(), sqrt(85.0));
    EXPECT_EQ(vector4(vector3(1, 2, 3), 0).v4, 0.0);
    // Without a second argument the fourth component is 1, as for a point.
    EXPECT_EQ(vector4(vector3(1, 2, 3)).v4, 1.0);

    // A length this small is not divided out; the vector comes back as it was.
    expect_v3(vector3(0.000001, 0, 0).unit(), 0.000001, 0, 0, 0);
    expect_v3(vector3(3, 0, 4).unit(), 0.6, 0, 0.8);
    // A divisor below the tolerance leaves every vector unchanged.
    expect_v3(vector3(1, 2, 3) / 0.000001, 1, 2, 3, 0);
    EXPECT_EQ((vector4e(1, 2, 3, 4) / 0.0).v4, 4.0);
    EXPECT_EQ((vector6(1, 2, 3, 4, 5, 6) / 0.0).v6, 6.0);
    EXPECT_EQ((vector6s(1, 2, 3, 4, 5, 6) / 2.0).v6, 3.0);
    // The fifth component stays 5 although the vector's length is not 1, so unit does not scale a
    // vector6.
    EXPECT_EQ(vector6(1, 2, 3, 4, 5, 6).unit().v5, 5.0);

    // Between two vector3 values, % is the cross product, ^ joins them into a vector6 and * is the
    // dot product: 4 + 10 + 18 = 32.
    expect_v3(vector3(1, 0, 0) % vector3(0, 1, 0), 0, 0, 1);
    vector6 j = vector3(1, 2, 3) ^ vector3(4, 5, 6);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(j(i), i);
    EXPECT_EQ(vector3(1, 2, 3) * vector3(4, 5, 6), 32.0);

    matrix3 m = rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // A positive index selects a column, a negative one a row: 3 gives 3, 6, 9 and -2 gives 4, 5,
    // 6. Indexes 0 and 4 fall back to the first column.
    for (int i : {1, 0, 4}) expect_v3(vector3(m, i), 1, 4, 7);
    expect_v3(vector3(m, 3), 3, 6, 9);
    expect_v3(vector3(m, -2), 4, 5, 6);
    vector3 col;
    col = m;
    expect_v3(col, 1, 4, 7);
}

TEST_F(KelmMath, PrintShowsRadiansAsDegrees)
{
    // The vector is scaled to degrees on output, while the matrix below is printed with its values
    // as they are.
    std::string out = captured([] { vector3(3.14159265, 0, 0).print(); });
    EXPECT_EQ(out, "\n180\n0\n0\n");
    out = captured([] { rows(1, 2, 3, 4, 5, 6, 7, 8, 9.5).print(); });
    EXPECT_EQ(out, "\n1 2 3 \n4 5 6 \n7 8 9.5 \n");
}

TEST_F(KelmMath, Vectorn)
{
    vectorn a(vector3(1, 2, 3));
    const double one_one[2] = {1, 1};
    // Adding vectors of unequal length gives an empty one, so n must be checked before the sum is
    // used.
    EXPECT_EQ((a + vectorn(one_one, 2)).n, 0);
    vectorn s = a + vectorn(vector3(1, 1, 1));
    EXPECT_EQ(s.n, 3);
    EXPECT_EQ(s(3), 4.0);
    // For vectorn, * multiplies element by element and is not a dot product: 2 * 0 = 0 and 3 * -1
    // = -3.
    vectorn p = a * vectorn(vector3(2, 0, -1));
    EXPECT_EQ(p(1), 2.0); EXPECT_EQ(p(2), 0.0); EXPECT_EQ(p(3), -3.0);
    vectorn q = vectorn(one_one, 2) / 0.0;  // no tolerance here
    EXPECT_TRUE(isinf(q(1)) && isinf(q(2)));
    vectorn b;
    // Filling an empty vectorn makes it grow, so b has one element and the joined vector three.
    b << 3;
    vectorn cat(vectorn(one_one, 2), b);
    EXPECT_EQ(cat.n, 3);
    EXPECT_EQ(cat(3), 3.0);
    EXPECT_EQ(&cat(0), &cat(1));
    EXPECT_EQ(&cat(4), &cat(1));
    EXPECT_EQ(cat.sum(), 5.0);
    cat.clear();
    EXPECT_EQ(cat.n, 0);
    EXPECT_EQ(cat.sum(), 0.0);
    EXPECT_EQ(vectorn(one_one, -2).n, 0);
    EXPECT_EQ(onsvn(3).n, 3);
    EXPECT_EQ(onsvn(3).sum(), 3.0);
    EXPECT_EQ(zerosvn(0).n, 0);
}

TEST_F(KelmMath, FixedMatrixInverseAndDeterminant)
{
    std::mt19937 gen(7);
    // A matrix times its inverse must give the identity. The determinant is also computed by two
    // independent methods, compared relative to its size.
    for (int t = 0; t < 50; ++t) {
        matrix4 m = random_matrix4(gen);
        EXPECT_LT(max_diff(m * m.inv(), eye4()), 1e-9);
        matrix3 r = m.splitm3();
        EXPECT_LT(max_diff(r * r.inv(), eye3()), 1e-9);
        // The elimination of the variable-size matrices agrees with cofactors.
        EXPECT_NEAR(matrixx(m).det(), m.det(), 1e-9 * fabs(m.det()));
        EXPECT_NEAR(matrixxe(r).det(), r.det(), 1e-9 * fabs(r.det()));
    }
    matrix3 d = rows(2, 0, 0, 0, 4, 0, 0, 0, 8);
    EXPECT_EQ(max_diff(d.inv(), rows(0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125)), 0.0);
    matrix3 tiny = rows(0.01, 0, 0, 0, 0.01, 0, 0, 0, 0.01);  // determinant 0.000001
    // A determinant that small counts as singular, and inv then returns the matrix itself. Callers
    // cannot tell this from a real inverse without checking.
    EXPECT_EQ(max_diff(tiny.inv(), tiny), 0.0);
    EXPECT_EQ(max_diff(matrix3().inv(), matrix3()), 0.0);

    matrix3 rot = zyx2tr(0.4, -0.3, 1.1);
    vector3 p(1, -2, 3);
    matrix4 t(rot, p);
    // The inverse of a rotation with a shift is known in closed form: the transposed rotation and
    // the shift turned back and negated.
    matrix4 rigid(rot.T(), -(rot.T() * p));
    EXPECT_LT(max_diff(t.inv(), rigid), 1e-12);

    matrix4 big = t * 2.0;
    EXPECT_EQ(max_diff(big / 0.000001, big), 0.0);
    EXPECT_EQ(matrix4(rot, vector4(1, 2, 3, 0)).a44, 0.0);
    matrix4 u = t;
    u.unit();
    // For a matrix4, unit overwrites the matrix with the identity; it does not normalise it.
    EXPECT_EQ(max_diff(u, eye4()), 0.0);
    // Equality has a tolerance: a difference of 0.000001 still compares equal, 0.001 does not.
    EXPECT_EQ(t == t + eye4() * 0.000001, 1);
    EXPECT_EQ(t == t + eye4() * 0.001, 0);
}

TEST_F(KelmMath, FixedMatrixFillsAndAccess)
{
    matrix3 m;
    // Numbers fill the matrix row by row, and the tenth wraps round to a11.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9}) m << i;
    EXPECT_EQ(max_diff(m, rows(1, 2, 3, 4, 5, 6, 7, 8, 9)), 0.0);
    m << 10;
    EXPECT_EQ(m.a11, 10.0);
    matrix3 c;
    // Vectors fill by column, starting at the first one although the number fill above stopped
    // just after a11.
    c << vector3(1, 2, 3) << vector3(4, 5, 6) << vector3(7, 8, 9);
    EXPECT_EQ(max_diff(c, rows(1, 4, 7, 2, 5, 8, 3, 6, 9)), 0.0);
    // One wrong index is enough to fall back to a11, as (2, 5) shows.
    EXPECT_EQ(&m(0, 1), &m.a11);
    EXPECT_EQ(&m(4, 4), &m.a11);
    EXPECT_EQ(&m(2, 5), &m.a11);
    EXPECT_EQ(m(2, 3), 6.0);
    EXPECT_EQ(m.htrace(), 10.0 + 5 + 9);
}

TEST_F(KelmMath, BoundedMatrixShapes)
{
    // column counts the first index, the mathematical rows, and row the second. Going past 30 in
    // one dimension makes both 30, so 31 x 2 becomes 30 x 30, and a zero in one makes both zero.
    struct { int c, r, ec, er; } sizes[] = {{31, 2, 30, 30}, {0, 5, 0, 0}, {3, 4, 3, 4}};
    for (auto &s : sizes) {
        matrixx m(s.c, s.r);
        EXPECT_EQ(m.column_no(), s.ec);
        EXPECT_EQ(m.row_no(), s.er);
    }
    const double st[3] = {1, 2, 3};
    // The last argument picks the direction: -1 gives a 3 x 1 matrix and 0 a 1 x 3 one. A length
    // of 1 with 0 gives a single zero element, not the value 1 from the array.
    matrixx col(st, 3, -1), row(st, 3, 0), one(st, 1, 0);
    EXPECT_EQ(col.column, 3); EXPECT_EQ(col.row, 1); EXPECT_EQ(col(3, 1), 3.0);
    EXPECT_EQ(row.column, 1); EXPECT_EQ(row.row, 3); EXPECT_EQ(row(1, 3), 3.0);
    EXPECT_EQ(one.column, 1); EXPECT_EQ(one(1, 1), 0.0);
    double many[40];
    for (int k = 0; k < 40; ++k) many[k] = k + 1;
    matrixx capped(many, 40, -1);  // held to the 30 of the block
    EXPECT_EQ(capped.column, 30);
    EXPECT_EQ(capped(30, 1), 30.0);
    double *tall[40];
    for (int k = 0; k < 40; ++k) tall[k] = many + k % 20;  // rows of two values each
    matrixx rows40(tall, 40, 2);  // 30 x 30 by the count rule; only two values a row are read
    EXPECT_EQ(rows40.column, 30);
    // Row 30 is tall[29], which starts at many[29 % 20] = many[9] = 10, so its second value is 11.
    EXPECT_EQ(rows40(30, 2), 11.0);
    EXPECT_EQ(rows40(30, 3), 0.0);
    vectorn long_row(many, 40);
    // The vector keeps its 40 values, and the conversion takes the first 30.
    EXPECT_EQ(matrixx(long_row, 1).row, 30);
    EXPECT_EQ(matrixx(long_row, 1)(1, 30), 30.0);

    matrixx a(2, 3), b(3, 4);
    // 2 x 3 times 3 x 4 gives 2 x 4, with column as the first size.
    EXPECT_EQ((a * b).column, 2);
    EXPECT_EQ((a * b).row, 4);
    a(1, 1) = 5;
    EXPECT_EQ((a * a).row, 3);  // mismatch: the left operand
    EXPECT_EQ((a * a)(1, 1), 5.0);

    matrixx m(matrix3(rows(1, 2, 3, 4, 5, 6, 7, 8, 9)));
    // Here an index is held to the nearest valid one, so (99, 99) is the last element, unlike the
    // fixed matrices, which fall back to a11.
    EXPECT_EQ(&m(0, 0), &m.a[0][0]);
    EXPECT_EQ(&m(-5, 1), &m.a[0][0]);
    EXPECT_EQ(&m(99, 99), &m.a[2][2]);
    EXPECT_EQ(m(2, 3), 6.0);  // first index is the mathematical row

    matrixx f(2, 2);
    for (int i : {1, 2, 3, 4, 5}) f << i;
    EXPECT_EQ(f(1, 1), 5.0); EXPECT_EQ(f(1, 2), 2.0); EXPECT_EQ(f(2, 1), 3.0); EXPECT_EQ(f(2, 2), 4.0);

    matrixx l(2, 20), r(2, 10);
    l(2, 20) = 1;
    r(1, 1) = 2;
    // ^ puts the matrices side by side: 20 + 10 = 30 just fits, and the right operand's second
    // index moves up by 20, from 1 to 21.
    matrixx j = l ^ r;
    EXPECT_EQ(j.column, 2); EXPECT_EQ(j.row, 30);
    EXPECT_EQ(j(2, 20), 1.0); EXPECT_EQ(j(1, 21), 2.0);
    matrixx over = l ^ matrixx(2, 20);  // past the block: 30 x 30, the rest zero
    EXPECT_EQ(over.column, 30); EXPECT_EQ(over.row, 30);
    EXPECT_EQ(over(2, 20), 1.0); EXPECT_EQ(over(30, 30), 0.0);
    // | puts one matrix below the other, 2 + 4 = 6. If the second sizes differ, the left operand
    // is returned.
    matrixx stacked = matrixx(2, 3) | matrixx(4, 3);
    EXPECT_EQ(stacked.column, 6);
    EXPECT_EQ((matrixx(2, 3) | matrixx(2, 4)).column, 2);

    matrixx s32(3, 2);
    s32(3, 2) = 7;
    // Asking for more than there is returns what exists, here the whole 3 x 2 matrix.
    EXPECT_EQ(s32.split(5, 5).column, 3);
    EXPECT_EQ(s32.split(5, 5)(3, 2), 7.0);
    // The first two arguments bound the first index. A range that ends before it starts gives a 1
    // x 1 zero matrix.
    matrixx e = s32.split(2, 1, 1, 1);
    EXPECT_EQ(e.column, 1); EXPECT_EQ(e.row, 1); EXPECT_EQ(e(1, 1), 0.0);
    matrixx blk = m.split(2, 3, 2, 3);
    EXPECT_EQ(blk(1, 1), 5.0); EXPECT_EQ(blk(2, 2), 9.0);
    EXPECT_EQ(matrixx(2, 3).T().column, 3);
    EXPECT_EQ(m.T()(1, 2), 4.0);
    // A sum of unequal shapes keeps the left operand's shape.
    EXPECT_EQ((matrixx(2, 2) + matrixx(2, 3)).row, 2);
}

TEST_F(KelmMath, HeapMatrixStorage)
{
    // Taken outside the inner braces, so the matrices in them are destroyed before the count is
    // compared. An equal count shows that their blocks were released.
    const int start = KelmMathLiveBlocksForTest();
    {
        matrixxe e(0, 3);
        // A zero size allocates nothing, so the pointer must be checked before it is used
        // directly.
        EXPECT_EQ(e.a, nullptr);
        matrixxe big(40, 40);  // no bound
        EXPECT_EQ(big.column, 40);
        big(40, 40) = 1;
        EXPECT_EQ(big.split(40, 40)(40, 40), 1.0);
        matrixxe ones(3, 3);
        for (int k = 0; k < 9; ++k) ones << 1;
        ones.resize(2, 2);
        EXPECT_EQ(ones.column, 2);
        // Resizing does not carry values over: the element was 1 before.
        EXPECT_EQ(ones(2, 2), 0.0);

        matrixxe a(3, 3), b(5, 2);
        a(2, 2) = 4;
        // Assigns across different shapes many times over, so a block that was not released would
        // show up in the count at the end.
        for (int k = 0; k < 100; ++k) {
            b = a;
            b = b;  // self-assignment keeps the value
            a = a * 1.0;
        }
        EXPECT_EQ(b(2, 2), 4.0);
        matrixxe wide(1, 7), tall(7, 1);
        // Asks for 2 x 2 out of a 7 x 1 matrix and gets 2 x 1, limited by the source.
        EXPECT_EQ(matrixxe(tall, 2, 2).column, 2);
        EXPECT_EQ(matrixxe(tall, 2, 2).row, 1);
        matrixx x2(2, 3);
        x2(2, 3) = 8;
        matrixxe fromx(x2);
        EXPECT_EQ(fromx.row, 3);
        EXPECT_EQ(fromx(2, 3), 8.0);
        EXPECT_EQ((a ^ matrixxe(3, 40)).row, 43);
        EXPECT_EQ(a.inv()(2, 2), a(2, 2));  // singular: stops at the missing pivot
        // The one-argument form raises 0 to 1, while the two-argument form keeps it and allocates
        // nothing.
        EXPECT_EQ(zerosmxe(0).column, 1);
        EXPECT_EQ(zerosmxe(0, 3).a, nullptr);
    }
    EXPECT_EQ(KelmMathLiveBlocksForTest(), start);
}

TEST_F(KelmMath, Elimination)
{
    const double swap2[4] = {0, 1, 1, 0};
    const double *r2[2] = {swap2, swap2 + 2};
    matrixx p2((double **)r2, 2, 2);
    // The first pivot is zero, so rows have to be exchanged. An exchange turns the sign, which
    // gives -1; without it the elimination would stop at the zero.
    EXPECT_EQ(p2.det(), -1.0);
    EXPECT_EQ(matrixx(rows(0, 1, 0, 1, 0, 0, 0, 0, 1)).det(), -1.0);
    EXPECT_EQ(matrixxe(rows(0, 1, 0, 1, 0, 0, 0, 0, 1)).det(), -1.0);
    EXPECT_EQ(eyex(5).det(), 1.0);
    EXPECT_EQ(matrixx(2, 3).det(), 0.0);
    // The first column is zero, so there is no pivot to be found and the determinant is 0. A
    // matrix that is not square also gives 0.
    EXPECT_EQ(matrixx(rows(0, 1, 2, 0, 3, 4, 0, 5, 7)).det(), 0.0);

    matrixx d(2, 2);
    d(1, 1) = 2;
    d(2, 2) = 4;
    EXPECT_EQ(d.inv()(1, 1), 0.5);
    EXPECT_EQ(d.inv()(2, 2), 0.25);
    matrixx sing(2, 2);
    sing << 1 << 2 << 2 << 4;
    // The second row is twice the first, so the second pivot vanishes and inv hands back its
    // input, with 4 still in place.
    EXPECT_EQ(sing.inv()(2, 2), 4.0);

    matrixx odd(2, 2);
    // Elimination accepts a pivot of 0.000001, a value the fixed matrices refuse as a divisor. The
    // determinant is 0.000001 * 100000000 = 100.
    odd(1, 1) = 0.000001;
    odd(2, 2) = 100000000;
    EXPECT_NEAR(odd.det(), 100.0, 1e-9);
    matrixx oi = odd.inv();
    EXPECT_NEAR(oi(1, 1), 1000000.0, 1e-6);
    EXPECT_NEAR(oi(2, 2), 0.00000001, 1e-20);
    EXPECT_EQ(oi(1, 2), 0.0);

    std::mt19937 gen(11);
    matrix4 a4 = random_matrix4(gen), b4 = random_matrix4(gen);
    // a / b means the inverse of a times b, not a times the inverse of b; ref spells out the
    // order.
    matrixx q = matrixx(a4) / matrixx(b4);
    matrixx ref = matrixx(a4.inv() * b4);
    matrixxe qe = matrixxe(a4) / matrixxe(b4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_NEAR(q(i, j), ref(i, j), 1e-12);
            EXPECT_NEAR(qe(i, j), ref(i, j), 1e-12);
        }
    // The first two rows are dependent. Unlike inv, division by a singular left operand gives a
    // zero matrix of its size.
    matrixx zero = matrixx(rows(1, 2, 3, 2, 4, 6, 1, 1, 1)) / eyex(3);
    EXPECT_EQ(zero.column, 3);
    EXPECT_EQ(zero(1, 1), 0.0);
    matrixx a3(matrix3(rows(1, 2, 3, 4, 5, 6, 7, 8, 10)));
    // When the sizes do not match, the left operand comes back unchanged.
    matrixx mism = a3 / matrixx(2, 5);
    EXPECT_EQ(mism.column, 3);
    EXPECT_EQ(mism(3, 3), 10.0);
}

TEST_F(KelmMath, Builders)
{
    // Fixes the direction of positive turns: about z from x to y, and about x from y to z.
    expect_v3(rotzm3(M_PI / 2) * vector3(1, 0, 0), 0, 1, 0, 1e-15);
    expect_v3(rotxm3(M_PI / 2) * vector3(0, 1, 0), 0, 0, 1, 1e-15);
    double th = 0.7, dd = 0.3, al = -1.2, aa = 0.45;
    matrix4 link = create_link(th, dd, al, aa);
    double ct = cos(th), s = sin(th), ca = cos(al), sa = sin(al);
    // Expected result of turning by al about x and shifting by aa along x, followed by turning by
    // th about z and shifting by dd along z. Another order would change the last column.
    const double expect[16] = {ct, -s, 0, aa, s * ca, ct * ca, -sa, -sa * dd,
                               s * sa, ct * sa, ca, ca * dd, 0, 0, 0, 1};
    EXPECT_LT(max_diff(link, matrix4(expect)), 1e-15);
    EXPECT_LT(max_diff(create_link(0, 2, 0, 3), translm4(3, 0, 2)), 0.0 + 1e-15);
    // The matrix built from v times w equals the cross product of v and w: 2 * 6 - 3 * 5 = -3 for
    // the first component.
    expect_v3(sym_inv(vector3(1, 2, 3)) * vector3(4, 5, 6), -3, 6, -3);
    EXPECT_EQ(max_diff(vector6s(1, 2, 3, 0, 0, 0).antisymmetric(), sym_inv(vector3(1, 2, 3))), 0.0);
    // Each size is held to 1 to 30 on its own, so 0 x 40 becomes 1 x 30. The matrixx constructor
    // differs: there one size too large changes both.
    struct { int c, r, ec, er; } zx[] = {{0, 40, 1, 30}, {2, 29, 2, 29}, {3, 30, 3, 30}};
    for (auto &z : zx) {
        matrixx m = zerosmx(z.c, z.r);
        EXPECT_EQ(m.column, z.ec);
        EXPECT_EQ(m.row, z.er);
    }
    EXPECT_EQ(zerosmx(40).column, 30);  // held to the block
    EXPECT_EQ(eyex(40).column, 30);
    EXPECT_EQ(eyex(40)(30, 30), 1.0);
    EXPECT_EQ(eyex(0).column, 0);
    EXPECT_EQ(eyexe(0).a, nullptr);
}

TEST_F(KelmMath, EulerRoundTrips)
{
    // The middle angle stays clear of +-90 degrees for XYZ and ZYX, and of 0 and 180 for ZYZ. At
    // those values only a combination of the outer angles is determined, so the pose could not be
    // read back.
    struct { EULER_ANGLE_TYPE t; double lo2, hi2; } types[] = {
        {EULER_ANGLE_TYPE_XYZ, -85, 85}, {EULER_ANGLE_TYPE_ZYX, -85, 85},
        {EULER_ANGLE_TYPE_ZYZ, 5, 175}};
    for (auto &ty : types)
        for (double e1 = -170; e1 <= 180; e1 += 35)
            for (double e2 = ty.lo2; e2 <= ty.hi2; e2 += 17)
                for (double e3 = -175; e3 <= 180; e3 += 40) {
                    vector6 pose(1, -2, 3, e1, e2, e3);
                    vector6 back = pose.cs_define(ty.t).trans2v6(ty.t);
                    for (int i = 1; i <= 6; ++i)
                        ASSERT_NEAR(back(i), pose(i), 1e-9) << ty.t << " " << e1 << " " << e2;
                }
    // 90 degrees turn by 90 * 3.14159265 / 180.
    matrix4 x90 = vector6(0, 0, 0, 90, 0, 0).cs_define(EULER_ANGLE_TYPE_XYZ);
    // 90 * 3.14159265 / 180 = 1.570796325, about 2e-9 less than half of pi. The comparison is
    // tight enough to notice if the constant changes.
    EXPECT_DOUBLE_EQ(atan2(x90.a32, x90.a22), 1.570796325);
    // ZYZ is the default, and the line below shows that EULER_ANGLE_TYPE_MAX is treated as ZYZ
    // too.
    EXPECT_LT(max_diff(vector6(0, 0, 0, 10, 20, 30).cs_define(), cs_define_zyzeul(vector6(0, 0, 0, 10, 20, 30))), 1e-15);
    EXPECT_LT(max_diff(vector6(1, 2, 3, 10, 20, 30).cs_define(EULER_ANGLE_TYPE_MAX),
                       vector6(1, 2, 3, 10, 20, 30).cs_define(EULER_ANGLE_TYPE_ZYZ)), 1e-15);
    for (EULER_ANGLE_TYPE t : {EULER_ANGLE_TYPE_MIN, EULER_ANGLE_TYPE_MAX}) {
        vector6 p = translm4(1, 2, 3).trans2v6(t);
        EXPECT_EQ(p.v1, 1.0); EXPECT_EQ(p.v3, 3.0);
        EXPECT_EQ(p.v4, 0.0); EXPECT_EQ(p.v5, 0.0); EXPECT_EQ(p.v6, 0.0);
    }

    expect_v3(tr2zyz(eye3()), 0, 0, 0);
    // With a middle angle of 0 the outer turns share one axis, so the first is set to 0 and the
    // third takes the whole 0.5.
    expect_v3(tr2zyz(rotzm3(0.5)), 0, 0, 0.5);
    // At 90 degrees the middle angle comes back as 1.570796325, the first as 0, and the remaining
    // turn goes to the third. tr2xyz below returns half of pi itself, and the 1e-12 tolerance
    // tells the two apart.
    expect_v3(tr2zyx(rotym3(M_PI / 2)), 0, 1.570796325, 0);
    expect_v3(tr2zyx(rotym3(-M_PI / 2)), 0, -1.570796325, 0);
    expect_v3(tr2zyx(rotym3(-M_PI / 2) * rotxm3(0.3)), 0, -1.570796325, 0.3);
    expect_v3(tr2xyz(xyz2tr(0.1, 0.2, 0.3)), 0.1, 0.2, 0.3);
    EXPECT_EQ(max_diff(xyz2tr(vector3(0.1, 0.2, 0.3)), xyz2tr(0.1, 0.2, 0.3)), 0.0);
    expect_v3(tr2xyz(rotym3(M_PI / 2) * rotzm3(0.4)), 0, M_PI / 2, 0.4);
    EXPECT_LT(max_diff(zyx2tr(0.3, 0.2, 0.1), rotzm3(0.3) * rotym3(0.2) * rotxm3(0.1)), 1e-15);
    expect_v3(tr2zyx(zyx2tr(0.3, 0.2, 0.1)), 0.3, 0.2, 0.1);
    // The position comes first and the angles follow in radians in z, y, x order, so v6 is the
    // turn of 0.1 about x.
    vector6 t6 = tr2zyx(matrix4(zyx2tr(0.3, 0.2, 0.1), vector3(4, 5, 6)));
    EXPECT_EQ(t6.v1, 4.0);
    EXPECT_NEAR(t6.v6, 0.1, 1e-12);
}

TEST_F(KelmMath, QuaternionsAndScrews)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int t = 0; t < 100; ++t) {
        matrix3 r = zyx2tr(u(gen) * 2, u(gen), u(gen) * 2);
        // The trace of a rotation is 1 + 2 cos(angle), so this leaves out turns of 120 degrees and
        // more.
        if (r.htrace() <= 0) continue;
        EXPECT_LT(max_diff(Quat2R(R2Quat(r)), r), 1e-12);
        vector3 axis = vector3(u(gen), u(gen), u(gen)).unit();
        // Yields 0.1 to 5.9. Beyond 2 pi the logarithm would return a smaller equivalent angle and
        // the round trip would fail.
        double angle = 0.1 + (u(gen) + 1.0) * 2.9;  // inside (0, 2 pi)
        vector4e lnq(0, axis.v1 * angle, axis.v2 * angle, axis.v3 * angle);
        vector4e back = QuatLnq(QuatExp(lnq));
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(back(i), lnq(i), 1e-9);
        // The exponential is the rotation about the axis: compare with Rodrigues.
        EXPECT_LT(max_diff(Quat2R(QuatExp(lnq)), vector6s(axis, vector3()).ew(angle)), 1e-12);
    }
    vector4e q = R2Quat(eye3());
    EXPECT_EQ(q.v1, 1.0); EXPECT_EQ(q.v2, 0.0);
    // A half turn about z has trace -1 and must give the pure quaternion (0, 0, 0, 1).
    q = R2Quat(rows(-1, 0, 0, 0, -1, 0, 0, 0, 1));
    EXPECT_EQ(q.v1, 0.0); EXPECT_EQ(q.v2, 0.0); EXPECT_EQ(q.v3, 0.0); EXPECT_EQ(q.v4, 1.0);
    EXPECT_EQ(max_diff(Quat2R(vector4e(1, 0, 0, 0)), eye3()), 0.0);
    EXPECT_LT(max_diff(Quat2R(R2Quat(rotzm3(0.5))), rotzm3(0.5)), 1e-15);

    // The input carries the full angle and the quaternion holds the half one, hence cos(M_PI / 2).
    q = QuatExp(vector4e(0, 0, 0, M_PI));
    EXPECT_EQ(q.v1, cos(M_PI / 2)); EXPECT_NEAR(q.v4, 1.0, 1e-15);
    q = QuatExp(vector4e(0, 0, 0, 0));
    // A zero turn does not give exactly 1: the result is that of an angle of 0.001, and 1 - 0.0005
    // * 0.0005 / 2 = 0.999999875.
    EXPECT_EQ(q.v1, cos(0.0005));
    EXPECT_NEAR(q.v1, 0.999999875, 1e-14);
    // The first component of the input has to be zero; otherwise the result is a zero quaternion,
    // which is not a rotation.
    q = QuatExp(vector4e(0.5, 1, 0, 0));
    EXPECT_EQ(q.v1, 0.0); EXPECT_EQ(q.v2, 0.0);
    // Both 1 and -1 have a vector part of zero length, so there is no axis to scale and the
    // logarithm is zero.
    for (double w : {1.0, -1.0}) EXPECT_EQ(QuatLnq(vector4e(w, 0, 0, 0)).length(), 0.0);
    q = QuatLnq(vector4e(cos(0.25), sin(0.25), 0, 0));
    EXPECT_EQ(q.v1, 0.0); EXPECT_NEAR(q.v2, 0.5, 1e-15); EXPECT_EQ(q.v3, 0.0);

    EXPECT_LT(max_diff(vector6s(0, 0, 1, 0, 0, 0).ew(M_PI / 2), rotzm3(M_PI / 2)), 1e-15);
    // The first three values are the axis direction, the last three the linear part. (0, -1, 0)
    // puts the z axis through (1, 0, 0), so half a turn carries the origin to (2, 0, 0).
    matrix4 moved = vector6s(0, 0, 1, 0, -1, 0).poe(M_PI);
    matrix4 expect(rows(-1, 0, 0, 0, -1, 0, 0, 0, 1), vector3(2, 0, 0));
    EXPECT_LT(max_diff(moved, expect), 1e-15);
    vector4 origin = moved * vector4(0, 0, 0, 1);
    EXPECT_NEAR(origin.v1, 2.0, 1e-15);
}

TEST_F(KelmMath, ArcThroughThreePoints)
{
    // The angle is in degrees, measured from p1 through p2 to p3, and positive in both directions.
    // 90.0000001 is half of pi converted with 3.14159265; 269.9999999 is 360 minus that, because
    // p2 lies on the long way round.
    struct { vector3 p1, p2, p3; double theta; } arcs[] = {
        {vector3(1, 0, 0), vector3(0, 1, 0), vector3(-1, 0, 0), 179.9999998},
        {vector3(1, 0, 0), vector3(0, 1, 0), vector3(0, -1, 0), 269.9999999},
        {vector3(1, 0, 0), vector3(0.6, 0.8, 0), vector3(0, 1, 0), 90.0000001},
        {vector3(0, 1, 0), vector3(0.6, 0.8, 0), vector3(1, 0, 0), 90.0000001},
    };
    for (auto &a : arcs) {
        vector3 pc;
        double r = 0, theta = 0;
        cal_arc_param(a.p1, a.p2, a.p3, pc, r, theta);
        expect_v3(pc, 0, 0, 0, 1e-12);
        EXPECT_NEAR(r, 1.0, 1e-12);
        EXPECT_NEAR(theta, a.theta, 1e-7);
    }
    // Centre and radius against the circumcentre of random triangles in space.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int t = 0; t < 50; ++t) {
        vector3 A(u(gen), u(gen), u(gen)), B(u(gen), u(gen), u(gen)), C(u(gen), u(gen), u(gen));
        vector3 a = A - C, b = B - C, axb = a % b;
        // Points nearly on a line have a distant centre that rounding errors would shift too far,
        // and the formula below divides by the square of this length.
        if (axb.length() < 0.1) continue;
        // Circumcentre of the triangle measured from C; between two vectors * is the dot product
        // and % the cross product.
        vector3 cc = C + ((b * (a * a) - a * (b * b)) % axb) / (2.0 * (axb * axb));
        vector3 pc;
        double r, theta;
        cal_arc_param(A, B, C, pc, r, theta);
        expect_v3(pc, cc.v1, cc.v2, cc.v3, 1e-9);
        EXPECT_NEAR(r, (A - cc).length(), 1e-9);
        EXPECT_GT(theta, 0.0);
        EXPECT_LT(theta, 360.0);
    }
    vector3 pc;
    double r, theta;
    cal_arc_param(vector3(1, 0, 0), vector3(2, 0, 0), vector3(3, 0, 0), pc, r, theta);
    // Points on a line have no circle. The routine reports no error, so a caller has to test the
    // radius and centre with isfinite.
    EXPECT_FALSE(isfinite(r) && isfinite(pc.v1) && isfinite(pc.v2) && isfinite(pc.v3));

    EXPECT_EQ(find_max(vector3(3, 7, 7)), 7.0);
    EXPECT_EQ(find_min(vector6(0, -2, 5, -2, 1, 1)), -2.0);
    // With only negative values the result must be -0.5, so the search may not start from zero.
    EXPECT_EQ(find_max(vector4e(-1, -5, -0.5, -3)), -0.5);
    expect_v3(cross(vector3(1, 0, 0), vector3(0, 1, 0)), 0, 0, 1);
    EXPECT_EQ(vecDot(vector3(1, 2, 3), vector3(4, 5, 6)), 32.0);
}

}  // namespace
