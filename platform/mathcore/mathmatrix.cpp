// Variable-size matrices of the math library (row-pointer storage).
#include "jubomath.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace {

constexpr size_t kStackEntries = 1024;

inline int rows(const dmat &m)
{
    return m.ub1 - m.lb1 + 1;
}

inline int cols(const dmat &m)
{
    return m.ub2 - m.lb2 + 1;
}

inline double &at(const dmat &m, int r, int c)
{
    return m.el[m.lb1 + r][m.lb2 + c];
}

// True when some row of c is also a row of m: the product must then be
// formed aside before it is written.
bool sharesRows(const dmat &c, const dmat &m)
{
    for (int i = 0; i < rows(c); ++i) {
        for (int j = 0; j < rows(m); ++j) {
            if (c.el[c.lb1 + i] == m.el[m.lb1 + j]) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int matmul(dmat a, dmat b, dmat c)
{
    int n = rows(a), k = cols(a), m = cols(b);
    if (rows(b) != k || rows(c) != n || cols(c) != m || n <= 0 || m <= 0 || k <= 0) {
        return -1;
    }
    if (!sharesRows(c, a) && !sharesRows(c, b)) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < m; ++j) {
                double sum = 0.0;
                for (int l = 0; l < k; ++l) {
                    sum += at(a, i, l) * at(b, l, j);
                }
                at(c, i, j) = sum;
            }
        }
        return 0;
    }
    // Small products (the torque controllers' 6x6 ones run every cycle) are
    // formed on the stack; only large ones take heap memory.
    double small[kStackEntries];
    std::vector<double> large;
    double *product = small;
    if ((size_t)n * m > kStackEntries) {
        large.resize((size_t)n * m);
        product = large.data();
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            double sum = 0.0;
            for (int l = 0; l < k; ++l) {
                sum += at(a, i, l) * at(b, l, j);
            }
            product[(size_t)i * m + j] = sum;
        }
    }
    for (int i = 0; i < n; ++i) {
        memcpy(&at(c, i, 0), &product[(size_t)i * m], sizeof(double) * m);
    }
    return 0;
}

int matSum(dmat a, dmat b, dmat c)
{
    int n = rows(a), m = cols(a);
    if (rows(b) != n || cols(b) != m || rows(c) != n || cols(c) != m) {
        return -1;
    }
    // Entry by entry: each result entry depends only on the same entries of
    // a and b, so shared rows need no copy.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            at(c, i, j) = at(a, i, j) + at(b, i, j);
        }
    }
    return 0;
}

int matinvert(dmat m)
{
    int n = rows(m);
    if (n <= 0 || cols(m) != n) {
        return -1;
    }
    // Gauss-Jordan with partial pivoting on a copy [m | I].
    std::vector<double> w((size_t)n * 2 * n, 0.0);
    const int width = 2 * n;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            w[(size_t)i * width + j] = at(m, i, j);
            scale = fmax(scale, fabs(at(m, i, j)));
        }
        w[(size_t)i * width + n + i] = 1.0;
    }
    if (!(scale > 0.0)) {
        return -1;
    }
    const double tiny = scale * 1e-14;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r) {
            if (fabs(w[(size_t)r * width + col]) > fabs(w[(size_t)pivot * width + col])) {
                pivot = r;
            }
        }
        double p = w[(size_t)pivot * width + col];
        if (!(fabs(p) > tiny)) {
            return -1;
        }
        if (pivot != col) {
            for (int j = 0; j < width; ++j) {
                double tmp = w[(size_t)pivot * width + j];
                w[(size_t)pivot * width + j] = w[(size_t)col * width + j];
                w[(size_t)col * width + j] = tmp;
            }
        }
        double inv = 1.0 / p;
        for (int j = 0; j < width; ++j) {
            w[(size_t)col * width + j] *= inv;
        }
        for (int r = 0; r < n; ++r) {
            double f = w[(size_t)r * width + col];
            if (r == col || f == 0.0) {
                continue;
            }
            for (int j = 0; j < width; ++j) {
                w[(size_t)r * width + j] -= f * w[(size_t)col * width + j];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            at(m, i, j) = w[(size_t)i * width + n + j];
        }
    }
    return 0;
}
