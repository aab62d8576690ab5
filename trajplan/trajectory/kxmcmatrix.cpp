// Dense row-major matrix routines for the small least-squares problems of the
// library: determinant by cofactor expansion, adjugate, inverse and product.

#include <cstdio>
#include <vector>

#include "kxmctrajectoryblock.h"

namespace {

// Copies the leading n x n block of src without row skipRow and column
// skipCol into dst; both have rows of length N.
void minorOf(int N, const double *src, int n, int skipRow, int skipCol, double *dst)
{
    int r = 0;
    for (int i = 0; i < n; ++i) {
        if (i == skipRow) continue;
        int c = 0;
        for (int j = 0; j < n; ++j) {
            if (j == skipCol) continue;
            dst[r * N + c] = src[i * N + j];
            ++c;
        }
        ++r;
    }
}

}  // namespace

double getA(int N, const double *arcs, int n)
{
    if (n == 1) return arcs[0];
    std::vector<double> minor(static_cast<size_t>(N) * N, 0.0);
    double det = 0.0;
    for (int i = 0; i < n; ++i) {
        minorOf(N, arcs, n, 0, i, minor.data());
        double term = arcs[i] * getA(N, minor.data(), n - 1);
        det += (i % 2 == 0) ? term : -term;
    }
    return det;
}

void getAStart(int N, const double *arcs, int n, double *ans)
{
    if (n == 1) {
        ans[0] = 1.0;
        return;
    }
    std::vector<double> minor(static_cast<size_t>(N) * N, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            minorOf(N, arcs, n, i, j, minor.data());
            double cof = getA(N, minor.data(), n - 1);
            ans[j * N + i] = ((i + j) % 2 == 0) ? cof : -cof;
        }
    }
}

int matrix_inv(int n, const double *arcs, double *astar)
{
    double d = getA(n, arcs, n);
    if (d == 0.0) {
        std::printf("can not transform!\n");
        std::fflush(stdout);
        return -1;
    }
    getAStart(n, arcs, n, astar);
    for (int i = 0; i < n * n; ++i) astar[i] /= d;
    return 0;
}

void matrix_mul(int m1, int m2, int m3, const double *a1, const double *a2, double *a3)
{
    for (int i = 0; i < m1; ++i) {
        for (int j = 0; j < m3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < m2; ++k) sum += a1[i * m2 + k] * a2[k * m3 + j];
            a3[i * m3 + j] = sum;
        }
    }
}
