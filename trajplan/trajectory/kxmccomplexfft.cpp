// Complex arithmetic and FFT convolution.

#include "kxmccomplexfft.h"

#include <cmath>

namespace {

// Convolution goes through the frequency domain: kxmcConv1 zero-pads its inputs into a and b,
// transforms both, multiplies them bin by bin into c and transforms c back. The three buffers are
// shared by all calls, so two convolutions must not run at the same time.
const int kMaxPadded = 16384;
KXMCCOMPLEX a[kMaxPadded], b[kMaxPadded], c[kMaxPadded];

void conjugateAll(KXMCCOMPLEX *buf, int n)
{
    for (int i = 0; i < n; ++i) buf[i] = kxmccomplexconj(buf[i]);
}

}  // namespace

KXMCCOMPLEX kxmccomplexadd(KXMCCOMPLEX x, KXMCCOMPLEX y) { return {x.real + y.real, x.imag + y.imag}; }

KXMCCOMPLEX kxmccomplexsub(KXMCCOMPLEX x, KXMCCOMPLEX y) { return {x.real - y.real, x.imag - y.imag}; }

KXMCCOMPLEX kxmccomplexmult(KXMCCOMPLEX x, KXMCCOMPLEX y)
{
    return {x.real * y.real - x.imag * y.imag, x.real * y.imag + x.imag * y.real};
}

KXMCCOMPLEX kxmccomplexconj(KXMCCOMPLEX x) { return {x.real, -x.imag}; }

KXMCCOMPLEX kxmccomplexdiv(KXMCCOMPLEX x, float divisor) { return {x.real / divisor, x.imag / divisor}; }

int kxmcSwap(KXMCCOMPLEX *x, KXMCCOMPLEX *y)
{
    const KXMCCOMPLEX t = *x;
    *x = *y;
    *y = t;
    return 0;
}

int kxmcFFT(KXMCCOMPLEX *buf, int n)
{
    // j is i with its bits reversed, counted up by carrying from the top bit down: for n = 8 it
    // runs 4, 2, 6, 1, 5, 3, 7.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; bit > 0 && (j & bit); bit >>= 1) j ^= bit;
        j |= bit;
        // Swapping only when i < j handles each pair once; a second swap would undo the first.
        if (i < j) kxmcSwap(&buf[i], &buf[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const double ang = 2.0 * M_PI / len;
        const KXMCCOMPLEX wlen = {static_cast<float>(std::cos(ang)), static_cast<float>(-std::sin(ang))};
        for (int i = 0; i < n; i += len) {
            KXMCCOMPLEX w = {1.0f, 0.0f};
            for (int j = 0; j < len / 2; ++j) {
                const KXMCCOMPLEX u = buf[i + j];
                const KXMCCOMPLEX v = kxmccomplexmult(w, buf[i + j + len / 2]);
                buf[i + j] = kxmccomplexadd(u, v);
                buf[i + j + len / 2] = kxmccomplexsub(u, v);
                w = kxmccomplexmult(w, wlen);
            }
        }
    }
    return 0;
}

int kxmcIFFT(KXMCCOMPLEX *buf, int n)
{
    // Conjugating before and after the forward transform reverses the sign of its exponent;
    // dividing by n then restores the scale.
    conjugateAll(buf, n);
    kxmcFFT(buf, n);
    conjugateAll(buf, n);
    for (int i = 0; i < n; ++i) buf[i] = kxmccomplexdiv(buf[i], static_cast<float>(n));
    return 0;
}

int kxmcConv1(float *A, int n, float *B, int m, float *C)
{
    const int size = n + m - 1;
    // A padded length of at least n + m - 1 keeps the circular product from wrapping round: n = 5,
    // m = 5 gives 9, padded to 16.
    int padded = 1;
    while (padded < size) padded <<= 1;
    if (padded > kMaxPadded) return 0;
    for (int i = 0; i < padded; ++i) {
        a[i] = {i < n ? A[i] : 0.0f, 0.0f};
        b[i] = {i < m ? B[i] : 0.0f, 0.0f};
    }
    kxmcFFT(a, padded);
    kxmcFFT(b, padded);
    for (int i = 0; i < padded; ++i) c[i] = kxmccomplexmult(a[i], b[i]);
    kxmcIFFT(c, padded);
    for (int i = 0; i < size; ++i) C[i] = c[i].real;
    return 0;
}
