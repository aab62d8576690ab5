#ifndef TRAJPLAN_TRAJECTORY_KXMCCOMPLEXFFT_H
#define TRAJPLAN_TRAJECTORY_KXMCCOMPLEXFFT_H

// Single-precision complex arithmetic, an in-place radix-2 FFT and its
// inverse, and linear convolution of two real sequences through them.

typedef struct {
    float real;
    float imag;
} KXMCCOMPLEX;

KXMCCOMPLEX kxmccomplexadd(KXMCCOMPLEX a, KXMCCOMPLEX b);
KXMCCOMPLEX kxmccomplexsub(KXMCCOMPLEX a, KXMCCOMPLEX b);
KXMCCOMPLEX kxmccomplexmult(KXMCCOMPLEX a, KXMCCOMPLEX b);
KXMCCOMPLEX kxmccomplexconj(KXMCCOMPLEX a);
KXMCCOMPLEX kxmccomplexdiv(KXMCCOMPLEX a, float divisor);
int kxmcSwap(KXMCCOMPLEX *a, KXMCCOMPLEX *b);
// Forward transform in place; n a power of two.
int kxmcFFT(KXMCCOMPLEX *buf, int n);
int kxmcIFFT(KXMCCOMPLEX *buf, int n);
// C[0 .. n + m - 2] = A (n values) convolved with B (m values); C stays
// untouched when the padded length would exceed 16384.
int kxmcConv1(float *A, int n, float *B, int m, float *C);

#endif
