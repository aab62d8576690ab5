// Small routines of the motion controller; see jmctoolblock.h.

#include "motionctl/controller/jmctoolblock.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Sets and reads single bits, does 3x3 matrix arithmetic, decomposes float matrices held as row
// pointers, and times a motion by wall clock and by cycle count. The typed bit functions all
// forward to two templates, so their range checks sit in one place. The decomposition works in the
// caller's arrays and leans on PYTHAG and SignOf for its rotations and reflections. State that
// outlives a call is the mutex record, which must be initialised before the first lock, and the
// two time stamps with the counter in mcb, which Start sets and Stop reads.
THREAD_MUTEX_MOTIONCONTROLLER g_mutex_motionController;

namespace {

// The range check follows the width of Word, so one body serves 8, 16 and 32 bits. Setting bit 3
// of 0x01 uses mask 0x04 and gives 0x05; clearing it again gives 0x01.
template <typename Word>
int SetBit(Word *word, int bit, unsigned char value)
{
    if (bit < 1 || bit > (int)(8 * sizeof(Word)) || value > 1)
        return -1;
    // Words narrower than int are promoted by the shift and the complement; the casts bring mask
    // and result back to the word's own width.
    const Word mask = (Word)((Word)1 << (bit - 1));
    *word = value ? (Word)(*word | mask) : (Word)(*word & (Word)~mask);
    return 0;
}

// Shifts the wanted bit down to position 0: bit 3 of 0x05 is (5 >> 2) & 1 = 1. On -1 the status is
// left unwritten, so callers must check the return before using it.
template <typename Word>
int GetBit(Word word, int bit, unsigned char *status)
{
    if (bit < 1 || bit > (int)(8 * sizeof(Word)))
        return -1;
    *status = (unsigned char)((word >> (bit - 1)) & 1u);
    return 0;
}

// The magnitude of the first argument with the sign of the second; a zero sign counts as positive,
// so the result vanishes only when the magnitude does.
inline double SignOf(double magnitude, double sign)
{
    return sign >= 0.0 ? fabs(magnitude) : -fabs(magnitude);
}

}  // namespace

int bitSet(unsigned short *word, int bit, unsigned char value) { return SetBit(word, bit, value); }
int bitGet(unsigned short word, int bit, unsigned char *status) { return GetBit(word, bit, status); }
int bitSet_uint8(uint8_t *word, int bit, unsigned char value) { return SetBit(word, bit, value); }
int bitGet_uint8(uint8_t word, int bit, unsigned char *status) { return GetBit(word, bit, status); }
int bitSet_uint16(uint16_t *word, int bit, unsigned char value) { return SetBit(word, bit, value); }
int bitGet_uint16(uint16_t word, int bit, unsigned char *status) { return GetBit(word, bit, status); }
int bitSet_uint32(uint32_t *word, int bit, unsigned char value) { return SetBit(word, bit, value); }
int bitGet_uint32(uint32_t word, int bit, unsigned char *status) { return GetBit(word, bit, status); }

int multColVectRowVect(ROTRSF *result, VECT *col, VECT *row)
{
    // Copies are taken first, so col or row may point at a column of result without being
    // overwritten halfway.
    const VECT c = *col;
    const VECT r = *row;
    result->n = VECT{c.x * r.x, c.y * r.x, c.z * r.x};
    result->o = VECT{c.x * r.y, c.y * r.y, c.z * r.y};
    result->a = VECT{c.x * r.z, c.y * r.z, c.z * r.z};
    return 0;
}

int detRotrsf(ROTRSF *m, double *det)
{
    // The triple product n . (o x a): 1 for a right-handed orthonormal frame, 0 when the three
    // columns lie in one plane.
    const VECT &n = m->n, &o = m->o, &a = m->a;
    *det = n.x * (o.y * a.z - a.y * o.z) - n.y * (o.x * a.z - a.x * o.z) + n.z * (o.x * a.y - a.x * o.y);
    return 0;
}

int subtractRotrsf_mc(ROTRSF *result, ROTRSF *a, ROTRSF *b)
{
    // Working on copies lets result be the same matrix as a or b.
    const ROTRSF x = *a, y = *b;
    result->n = VECT{x.n.x - y.n.x, x.n.y - y.n.y, x.n.z - y.n.z};
    result->o = VECT{x.o.x - y.o.x, x.o.y - y.o.y, x.o.z - y.o.z};
    result->a = VECT{x.a.x - y.a.x, x.a.y - y.a.y, x.a.z - y.a.z};
    return 0;
}

int zeroRotrsf(ROTRSF *m)
{
    *m = ROTRSF{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    return 0;
}

// Each row is its own allocation, so rows are not contiguous, and the elements start
// uninitialised. A size of zero or less also gives NULL. The caller owns the array and must hand
// the same row count to Free2DArray.
float **Make2DArray(int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return NULL;
    float **array = (float **)malloc(sizeof(float *) * (size_t)rows);
    if (array == NULL)
        return NULL;
    for (int i = 0; i < rows; ++i) {
        array[i] = (float *)malloc(sizeof(float) * (size_t)cols);
        if (array[i] == NULL) {
            // Only rows 0 .. i - 1 exist at this point, so i is the count to release.
            Free2DArray(array, i);
            return NULL;
        }
    }
    return array;
}

// Needs at least m rows and m columns; elements of a larger array beyond that square keep their
// values.
void SetZero(float **array, int m)
{
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            array[i][j] = 0.0f;
}

void Free2DArray(float **array, int rows)
{
    if (array == NULL)
        return;
    // Rows go before the pointer table, since they can be reached only through it.
    for (int i = 0; i < rows; ++i)
        free(array[i]);
    free(array);
}

void p(float **array, int m, int n)
{
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
            printf("%f ", array[i][j]);
        printf("\n");
    }
}

// Factors out the larger magnitude so that only a ratio of at most 1 is squared: for 3 and 4 it
// computes 4 * sqrt(1 + 0.75 * 0.75) = 5. Two zeros return 0 instead of dividing 0 by 0.
double PYTHAG(double a, double b)
{
    const double absa = fabs(a), absb = fabs(b);
    if (absa > absb)
        return absa * sqrt(1.0 + (absb / absa) * (absb / absa));
    return absb == 0.0 ? 0.0 : absb * sqrt(1.0 + (absa / absb) * (absa / absb));
}

// Reduces a to bidiagonal form with reflections, w holding the diagonal and rv1 the elements above
// it, builds V and U from the stored reflectors, then rotates rv1 to zero. Sums run in double
// while the matrices stay float. The input a is overwritten, so keep a copy if it is needed later;
// the -1 return comes before anything is changed.
int dsvd(float **a, int m, int n, float *w, float **v)
{
    if (m < n) {
        Write_Log(LOG_ERR, "tenPointCalibration: rowNum must be > colNum");
        return -1;
    }
    // Failing to get this work array also returns -2, with a, w and v still untouched.
    double *rv1 = (double *)malloc(sizeof(double) * (size_t)n);
    if (rv1 == NULL)
        return -2;

    int l = 0;
    double g = 0.0, scale = 0.0, anorm = 0.0;
    double c, f, h, s, x, y, z;

    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // Stores the element above the diagonal left by the previous pass's row step. On the first
        // pass both factors are 0, giving the zero rv1[0] that the splitting search below depends
        // on.
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k)
                scale += fabs((double)a[k][i]);
            // A column of zeros needs no reflection; g stays 0 and so does w[i].
            if (scale != 0.0) {
                for (int k = i; k < m; ++k) {
                    a[k][i] = (float)((double)a[k][i] / scale);
                    s += (double)a[k][i] * (double)a[k][i];
                }
                f = (double)a[i][i];
                // Taking the sign opposite to f makes f - g add magnitudes rather than cancel. For
                // a column (3, 4), scale is 7, f is 3/7 and g is -5/7, so w[i] becomes -5;
                // negative values are turned round at convergence.
                g = -SignOf(sqrt(s), f);
                h = f * g - s;
                a[i][i] = (float)(f - g);
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = i; k < m; ++k)
                        s += (double)a[k][i] * (double)a[k][j];
                    f = s / h;
                    for (int k = i; k < m; ++k)
                        a[k][j] += (float)(f * (double)a[k][i]);
                }
                // Undoes the scaling but leaves the reflector in the column, where the
                // accumulation of U picks it up.
                for (int k = i; k < m; ++k)
                    a[k][i] = (float)((double)a[k][i] * scale);
            }
        }
        w[i] = (float)(scale * g);
        g = s = scale = 0.0;
        // The last column has nothing to its right, so it gets no row reflection.
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k)
                scale += fabs((double)a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    a[i][k] = (float)((double)a[i][k] / scale);
                    s += (double)a[i][k] * (double)a[i][k];
                }
                f = (double)a[i][l];
                g = -SignOf(sqrt(s), f);
                h = f * g - s;
                a[i][l] = (float)(f - g);
                for (int k = l; k < n; ++k)
                    rv1[k] = (double)a[i][k] / h;
                for (int j = l; j < m; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += (double)a[j][k] * (double)a[i][k];
                    for (int k = l; k < n; ++k)
                        a[j][k] += (float)(s * rv1[k]);
                }
                for (int k = l; k < n; ++k)
                    a[i][k] = (float)((double)a[i][k] * scale);
            }
        }
        // The yardstick for "negligible" below: x counts as zero when adding it to anorm changes
        // nothing in double arithmetic.
        anorm = fmax(anorm, fabs((double)w[i]) + fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            // Here g and l come from the previous pass, as rv1[i + 1] and i + 1. A zero g means
            // that row was not reflected, so this column of V stays that of the identity.
            if (g != 0.0) {
                // Double division avoids a possible underflow.
                for (int j = l; j < n; ++j)
                    v[j][i] = (float)(((double)a[i][j] / (double)a[i][l]) / g);
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += (double)a[i][k] * (double)v[k][j];
                    for (int k = l; k < n; ++k)
                        v[k][j] += (float)(s * (double)v[k][i]);
                }
            }
            for (int j = l; j < n; ++j)
                v[i][j] = v[j][i] = 0.0f;
        }
        v[i][i] = 1.0f;
        // Hands the next pass, for row i - 1, its superdiagonal element and the column where that
        // element stands.
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
        l = i + 1;
        g = (double)w[i];
        // The row reflector kept here has already gone into V, so its space can be cleared for U.
        for (int j = l; j < n; ++j)
            a[i][j] = 0.0f;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                s = 0.0;
                for (int k = l; k < m; ++k)
                    s += (double)a[k][i] * (double)a[k][j];
                f = (s / (double)a[i][i]) * g;
                for (int k = i; k < m; ++k)
                    a[k][j] += (float)(f * (double)a[k][i]);
            }
            for (int j = i; j < m; ++j)
                a[j][i] = (float)((double)a[j][i] * g);
        } else {
            for (int j = i; j < m; ++j)
                a[j][i] = 0.0f;
        }
        // Adds the identity's share of the reflection; where w[i] is 0 the column becomes a plain
        // unit vector.
        a[i][i] += 1.0f;
    }

    // Diagonalisation of the bidiagonal form, one singular value at a time.
    for (int k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool split = true;
            int nm = 0;
            // Walks up from k to the top of the block still coupled to w[k]. Testing rv1[l] before
            // w[nm] matters: at l = 0 the first test stops the search before w[-1] could be read.
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // rv1[0] is always zero, so this ends the loop at l = 0.
                if (fabs(rv1[l]) + anorm == anorm) {
                    split = false;
                    break;
                }
                if (fabs((double)w[nm]) + anorm == anorm)
                    break;
            }
            if (split) {
                // Cancel rv1[l] when w[l-1] is negligible.
                c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    // Once the element being chased is negligible, the remaining rotations would
                    // change nothing.
                    if (fabs(f) + anorm == anorm)
                        break;
                    g = (double)w[i];
                    h = PYTHAG(f, g);
                    w[i] = (float)h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    // Columns nm and i of U take the same rotation, so the product of the three
                    // factors stays equal to the input.
                    for (int j = 0; j < m; ++j) {
                        y = (double)a[j][nm];
                        z = (double)a[j][i];
                        a[j][nm] = (float)(y * c + z * s);
                        a[j][i] = (float)(z * c - y * s);
                    }
                }
            }
            z = (double)w[k];
            // A block of one element has nothing left above its diagonal, so w[k] is final.
            if (l == k) {
                // Converged: make the singular value non-negative.
                if (z < 0.0) {
                    w[k] = (float)-z;
                    // Flipping this column of V together with the sign of w[k] leaves U diag(w)
                    // V^T unchanged.
                    for (int j = 0; j < n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            // Thirty passes are the limit for one singular value. At this exit a, w and v hold
            // intermediate results, not a decomposition.
            if (its == 30) {
                free(rv1);
                Write_Log(LOG_ERR, "tenPointCalibration: No convergence after iterations");
                return -2;
            }
            // Shift from the bottom 2x2 minor.
            x = (double)w[l];
            nm = k - 1;
            y = (double)w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = PYTHAG(f, 1.0);
            // SignOf gives g the sign of f, so the divisor cannot cancel towards zero.
            f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
            // Next QR transformation.
            c = s = 1.0;
            // Each step makes two rotations, one on columns j and i of V and one on the same
            // columns of U, pushing the unwanted element down until it leaves the block at k.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = (double)w[i];
                h = s * g;
                g = c * g;
                z = PYTHAG(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    x = (double)v[jj][j];
                    z = (double)v[jj][i];
                    v[jj][j] = (float)(x * c + z * s);
                    v[jj][i] = (float)(z * c - x * s);
                }
                z = PYTHAG(f, h);
                w[j] = (float)z;
                // With z at 0 both f and h are 0 and any rotation serves, so the previous c and s
                // stay in use rather than dividing by zero.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    y = (double)a[jj][j];
                    z = (double)a[jj][i];
                    a[jj][j] = (float)(y * c + z * s);
                    a[jj][i] = (float)(z * c - y * s);
                }
            }
            // Writes back the block's ends for the next pass: its top is uncoupled, and rv1[k]
            // shrinks from pass to pass until the search finds it negligible.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = (float)x;
        }
    }
    free(rv1);
    return 0;
}

uint16_t jmcGetQuickCRC16(unsigned char *pBuffer, int Length) { return GetQuickCRC16(pBuffer, Length); }

// Carries on after a failure, so each mutex is attempted; codes 0, 12, 0, 22, 0 would return 12.
// Must finish before any thread locks one of them.
int jmcInitMutex(void)
{
    pthread_mutex_t *all[] = {&g_mutex_motionController.mutex_mcb, &g_mutex_motionController.mutex_mpb,
                              &g_mutex_motionController.mutex_hal_jlc, &g_mutex_motionController.mutex_hal_how,
                              &g_mutex_motionController.mutex_background};
    int first = 0;
    for (pthread_mutex_t *m : all) {
        const int rc = pthread_mutex_init(m, NULL);
        if (rc != 0 && first == 0)
            first = rc;
    }
    return first;
}

// Call only when no thread holds or waits for these mutexes, as POSIX leaves destroying a locked
// one undefined.
int jmcUninstMutex(void)
{
    pthread_mutex_t *all[] = {&g_mutex_motionController.mutex_mcb, &g_mutex_motionController.mutex_mpb,
                              &g_mutex_motionController.mutex_hal_jlc, &g_mutex_motionController.mutex_hal_how,
                              &g_mutex_motionController.mutex_background};
    int first = 0;
    for (pthread_mutex_t *m : all) {
        const int rc = pthread_mutex_destroy(m);
        if (rc != 0 && first == 0)
            first = rc;
    }
    return first;
}

struct timeval startTime;
struct timeval stopTime;

namespace {

// Cuts each stamp to whole milliseconds before the subtraction, so a difference can be off by just
// under one: 10.9999 s to 11.0001 s reads as 11000 - 10999 = 1.
long StampMillis(const struct timeval &stamp) { return (long)stamp.tv_sec * 1000 + (long)stamp.tv_usec / 1000; }

}  // namespace

// One measurement runs at a time: a second Start overwrites startTime and zeroes the count of the
// first.
int jmcStartMotionTimeCount(void)
{
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    SharedStore(w.motionTimeFlag, (uint8_t)1);
    SharedStore(w.motionTimeCount, (int64_t)0);
    gettimeofday(&startTime, NULL);
    return 0;
}

int jmcStopMotionTimeCount(void)
{
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    // Disarming comes first so that counting ends before the count is read and cleared below.
    SharedStore(w.motionTimeFlag, (uint8_t)0);
    gettimeofday(&stopTime, NULL);
    Write_Log(LOG_INFO, "qnxTime %ld", StampMillis(stopTime) - StampMillis(startTime));
    Write_Log(LOG_INFO, "count %ld", (long)SharedLoad(w.motionTimeCount));
    SharedStore(w.motionTimeCount, (int64_t)0);
    return 0;
}
