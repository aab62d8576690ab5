// Vectors, 3x3 matrices, transforms, variable-size matrices, joint vectors.
#include "jubomath.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace {

TEST(Vectors, ResultsAndAliasing)
{
    VECT a{1, 2, 3}, b{-4, 5, 0.5};
    VECT c;
    crossVect(&c, &a, &b);
    EXPECT_DOUBLE_EQ(c.x, 2 * 0.5 - 3 * 5);
    EXPECT_DOUBLE_EQ(c.y, 3 * -4 - 1 * 0.5);
    EXPECT_DOUBLE_EQ(c.z, 1 * 5 - 2 * -4);
    // Output the same record as an input.
    crossVect(&a, &a, &b);
    EXPECT_DOUBLE_EQ(a.x, c.x);
    EXPECT_DOUBLE_EQ(a.z, c.z);
    EXPECT_FLOAT_EQ(dotVect(&b, &b), 16 + 25 + 0.25f);
    EXPECT_FLOAT_EQ(normVect(&b), sqrtf(41.25f));
    VECT u;
    unitVect(&u, &b);
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0, 1e-15);
    VECT zero{0, 0, 0};
    unitVect(&u, &zero);
    EXPECT_EQ(u.x, 0.0);
}

TEST(Matrices3, InverseOfAGeneralMatrix)
{
    // A normal-equation matrix, not a rotation.
    ROTRSF m{{4, 1, 2}, {1, 5, 3}, {2, 3, 6}};
    ROTRSF inv, prod;
    invRotrsf(&inv, &m);
    multRotrsf(&prod, &m, &inv);
    const double *p = &prod.n.x;
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(p[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-14) << i;
    }
    // For a rotation the inverse is the transpose.
    TRSF t;
    rpyToTrsf(&t, 10, 20, 30);
    ROTRSF r{t.n, t.o, t.a}, rt;
    invRotrsf(&inv, &r);
    trsposeRotrsf(&rt, &r);
    EXPECT_NEAR(inv.o.x, rt.o.x, 1e-15);
    EXPECT_NEAR(inv.a.y, rt.a.y, 1e-15);
}

TEST(Transforms, InverseAndProductAlias)
{
    TRSF t;
    rpyToTrsf(&t, 35, -20, 110);
    t.p = VECT{100, -250, 40};
    TRSF inv, id;
    invertTrsf(&inv, &t);
    multTrsf(&id, &t, &inv);
    EXPECT_NEAR(id.n.x, 1.0, 1e-15);
    EXPECT_NEAR(id.p.x, 0.0, 1e-12);
    EXPECT_NEAR(id.p.y, 0.0, 1e-12);
    // out = a * out must use the old right factor.
    TRSF left = t, right = inv;
    multTrsf(&right, &left, &right);
    EXPECT_NEAR(right.p.z, 0.0, 1e-12);
    VECT v{1, 2, 3}, w;
    multTrsfVect(&w, &t, &v);
    multTrsfVect(&w, &inv, &w);
    EXPECT_NEAR(w.y, 2.0, 1e-12);
}

// Rows owned by the test, bounds from 0 as the callers use them.
struct Matrix {
    std::vector<std::vector<double>> rows;
    std::vector<double *> ptrs;
    dmat m;
    Matrix(int r, int c, std::initializer_list<double> values = {})
        : rows(r, std::vector<double>(c, 0.0)), ptrs(r)
    {
        auto it = values.begin();
        for (int i = 0; i < r; ++i) {
            ptrs[i] = rows[i].data();
            for (int j = 0; j < c && it != values.end(); ++j) {
                rows[i][j] = *it++;
            }
        }
        m = dmat{0, r - 1, 0, c - 1, nullptr, ptrs.data()};
    }
};

TEST(VariableMatrices, ProductSumAndShape)
{
    Matrix a(2, 3, {1, 2, 3, 4, 5, 6}), b(3, 2, {7, 8, 9, 10, 11, 12}), c(2, 2);
    ASSERT_EQ(matmul(a.m, b.m, c.m), 0);
    EXPECT_EQ(c.rows[0][0], 58);
    EXPECT_EQ(c.rows[0][1], 64);
    EXPECT_EQ(c.rows[1][0], 139);
    EXPECT_EQ(c.rows[1][1], 154);
    EXPECT_EQ(matmul(a.m, a.m, c.m), -1);  // 2x3 by 2x3
    Matrix s(2, 2);
    ASSERT_EQ(matSum(c.m, c.m, s.m), 0);
    EXPECT_EQ(s.rows[1][1], 308);
}

TEST(VariableMatrices, ResultSharedWithAnOperand)
{
    // The result must be what a fresh matrix would receive.
    Matrix a(2, 2, {1, 2, 3, 4}), b(2, 2, {5, 6, 7, 8});
    ASSERT_EQ(matmul(a.m, b.m, a.m), 0);
    EXPECT_EQ(a.rows[0][0], 19);
    EXPECT_EQ(a.rows[0][1], 22);
    EXPECT_EQ(a.rows[1][0], 43);
    EXPECT_EQ(a.rows[1][1], 50);
    Matrix c(2, 2, {1, 2, 3, 4});
    ASSERT_EQ(matmul(c.m, c.m, c.m), 0);
    EXPECT_EQ(c.rows[0][0], 7);
    EXPECT_EQ(c.rows[1][1], 22);
    ASSERT_EQ(matSum(c.m, b.m, c.m), 0);
    EXPECT_EQ(c.rows[0][0], 12);
    // Large enough to be formed on the heap: right = inverse * right.
    const int n = 40;
    Matrix left(n, n), right(n, n);
    for (int i = 0; i < n; ++i) {
        left.rows[i][(i + 1) % n] = 2.0;  // a scaled cyclic shift of the rows
        for (int j = 0; j < n; ++j) {
            right.rows[i][j] = i + 100 * j;
        }
    }
    ASSERT_EQ(matmul(left.m, right.m, right.m), 0);
    EXPECT_EQ(right.rows[0][3], 2.0 * (1 + 300));
    EXPECT_EQ(right.rows[n - 1][5], 2.0 * (0 + 500));
}

TEST(VariableMatrices, InverseInPlace)
{
    const int n = 7;
    Matrix m(n, n), copy(n, n), prod(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Zero on the first diagonal entry: needs a row swap.
            double v = (i == j) ? (i == 0 ? 0.0 : 4.0) : 1.0 / (1 + i + 2 * j);
            m.rows[i][j] = copy.rows[i][j] = v;
        }
    }
    ASSERT_EQ(matinvert(m.m), 0);
    matmul(copy.m, m.m, prod.m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(prod.rows[i][j], i == j ? 1.0 : 0.0, 1e-12);
        }
    }
    Matrix singular(2, 2, {1, 2, 2, 4});
    EXPECT_EQ(matinvert(singular.m), -1);
    EXPECT_EQ(singular.rows[1][1], 4);
}

TEST(JointVectors, FirstNOnly)
{
    JNTS a{{1, 2, 3, 4, 5, 6}, "", 6}, b{{1, 1, 1, 1, 1, 1}, "", 6}, d = a;
    subtractJnts(&d, &a, &b, 4);
    EXPECT_EQ(d.v[3], 3);
    EXPECT_EQ(d.v[4], 5);
    zeroJnts(&a, 2);
    EXPECT_EQ(a.v[1], 0);
    EXPECT_EQ(a.v[2], 3);
}

}  // namespace
