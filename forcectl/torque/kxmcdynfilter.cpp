// Joint filters of the torque code: six Butterworth variants over the sample
// histories of the filter records, their reset, a per-joint filter with its
// own state, and the incremental PID step of the hand-guiding controllers.

#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcdynfilter_testhooks.h"

#include <string.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

// Runs fixed-coefficient low-pass filters on joint samples. The named filters share one difference
// equation and differ only in coefficients and in the record fields they read. They return a value
// without storing it, so the caller writes the raw sample first and stores the result in the
// filtered history before moving to the next row. myfilter instead shifts and keeps its own
// histories.
Compedence cpd;

namespace {

struct Coefficients {
    double b[5];
    double a[5];  // a[0] = 1 is not used
};

// The numerator is b0 times 1, 4, 6, 4, 1. Its sum, 16 b0 or about 9.52e-8, equals the sum of a,
// so a constant input settles at its own value.
const double kSlowB = 5.9491686230095384e-9;
const Coefficients kSlow = {{kSlowB, 4 * kSlowB, 6 * kSlowB, 4 * kSlowB, kSlowB},
                            {1, -3.9538367390367921, 5.862572756863548, -3.8636210267694762, 0.954885104129417}};
const Coefficients kEncoder = {{0.0022, 0.0089, 0.0134, 0.0089, 0.0022}, {1, -2.6926, 2.8674, -1.4035, 0.2646}};
const double kMyB = 8.98486146397045e-7;
const Coefficients kMy = {{kMyB, 4 * kMyB, 6 * kMyB, 4 * kMyB, kMyB},
                          {1, -3.83582554064735, 5.52081913662223, -3.53353521946302, 0.848555999266477}};
// Third order, 5 Hz at 1 kHz: the excitation identification's angles.
const double kExciteB0 = 3.75592813463277e-06, kExciteB1 = 1.12677844038983e-05;
const Coefficients kExcite = {{kExciteB0, kExciteB1, kExciteB1, kExciteB0, 0},
                              {1, -2.93717585357136, 2.87630965551717, -0.939103754520731, 0}};

filter filt, filt1, filt2, filt3, filt4, filt5, filt6;

// myfilter's histories: the last five inputs and four outputs of each joint.
double xa[5][6], yb[4][6];

bool validRow(int joint, int row) { return joint >= 0 && joint < 6 && row >= 0 && row < 6; }

// y[n] = sum b_k x[n-k] - sum a_k y[n-k]; rows before the first count as 0.
int butterworth(const Coefficients &c, double (*raw)[6], double (*filtered)[6], int joint, int row, double *result)
{
    if (!validRow(joint, row)) {
        *result = 0.0;
        return 0;
    }
    double y = 0.0;
    // Row 2 uses rows 2, 1 and 0; row 5 reaches back to row 1. Callers therefore shift the rows
    // down by one before they write row 5 again.
    for (int k = 0; k <= 4 && row - k >= 0; k++) {
        y += c.b[k] * raw[row - k][joint];
        if (k > 0) y -= c.a[k] * filtered[row - k][joint];
    }
    *result = y;
    return 0;
}

}  // namespace

filter *kxmcJointFilter(int number)
{
    filter *const all[7] = {&filt, &filt1, &filt2, &filt3, &filt4, &filt5, &filt6};
    return number >= 0 && number < 7 ? all[number] : nullptr;
}

int buttord(int index1, int index, double *result)
{
    return butterworth(kSlow, filt.j_pos, filt.prej_pos, index1, index, result);
}

int TualEncoderbuttord(int index1, int index, double *result)
{
    return butterworth(kEncoder, filt4.j_pos, filt4.afterj_pos, index1, index, result);
}

int Fivebuttord(int index1, int index, double *result)
{
    return butterworth(kSlow, filt2.j_pos, filt2.prej_pos, index1, index, result);
}

int Loadbuttord(int index1, int index, double *result)
{
    return butterworth(kSlow, filt5.j_pos, filt5.prej_pos, index1, index, result);
}

// Angles pass through the j_acc pair because the torques of Loadbuttord occupy the j_pos pair of
// the same record.
int LoadPosbuttord(int index1, int index, double *result)
{
    return butterworth(kSlow, filt5.j_acc, filt5.prej_acc, index1, index, result);
}

int ForceCollisionbuttord(int index1, int index, double *result)
{
    return butterworth(kSlow, filt6.j_acc, filt6.prej_acc, index1, index, result);
}

int filter_data(int index1, int index, double *resultq)
{
    return butterworth(kExcite, filt1.j_pos, filt1.prej_pos, index1, index, resultq);
}

int kxmcdynfiltresert(void)
{
    // Clearing also zeroes the record's index, so the next identification sample lands in row 0
    // and becomes the new reference angle.
    if (solveX.flag == 0) {
        memset(&filt, 0, sizeof filt);
        memset(&filt1, 0, sizeof filt1);
        memset(&cpd, 0, sizeof cpd);
    }
    if (mcb.newTeachEnable == 2) {
        memset(&filt2, 0, sizeof filt2);
        memset(&filt3, 0, sizeof filt3);
        memset(&filt4, 0, sizeof filt4);
    }
    return 0;
}

void myfilter(int jj, double x, double *yy)
{
    if (jj < 0 || jj >= 6) {
        *yy = 0.0;
        return;
    }
    // Oldest first: an ascending loop would copy the newest sample into every slot.
    for (int k = 4; k > 0; k--) xa[k][jj] = xa[k - 1][jj];
    xa[0][jj] = x;
    double y = 0.0;
    for (int k = 0; k <= 4; k++) y += kMy.b[k] * xa[k][jj];
    // yb[0] still holds the previous output here, hence k - 1; the outputs may shift only after
    // this sum.
    for (int k = 1; k <= 4; k++) y -= kMy.a[k] * yb[k - 1][jj];
    for (int k = 3; k > 0; k--) yb[k][jj] = yb[k - 1][jj];
    yb[0][jj] = y;
    *yy = y;
}

// The gains act per call, with no time step. From a zeroed state with P 2, I 0.5, D 1, errors 1
// and 3 give 3.5, then 6 + 2 + 2 = 10.
int PID_increase_Calc(PID *pid, double error, double *result)
{
    pid->sumError += error;
    *result = pid->P * error + pid->I * pid->sumError + pid->D * (error - pid->lastError);
    pid->prevError = pid->lastError;
    pid->lastError = error;
    return 0;
}

void kxmcMyFilterResetForTest(void)
{
    memset(xa, 0, sizeof xa);
    memset(yb, 0, sizeof yb);
}
