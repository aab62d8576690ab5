// Fixed-coefficient filters of force control.

#include "forcectl/forcesensor/kxmcsignalfilter.h"

#include <math.h>
#include <string.h>

namespace {

// The histories of the steps; filt6 belongs to the force-and-torque drag.
filter filt5, filt7, filt8;

const double kFTControlB[3] = {0.0674552738890719, 0.134910547778144, 0.0674552738890719};
const double kFTControlA[3] = {1.0, -1.1429805025399, 0.412801598096189};
const double kThetafB[3] = {0.0001551484234756995, 0.000310296846951399, 0.0001551484234756995};
const double kThetafA[3] = {1.0, -1.9645, 0.9651};
const double kSensorDragB[5] = {0.0022, 0.0089, 0.0134, 0.0089, 0.0022};
const double kSensorDragA[5] = {1.0, -2.6926, 2.8674, -1.4035, 0.2646};

// sum b_k x[n-k] - sum a_k y[n-k] (k >= 1), rows below 0 left out.
double direct(const double *b, const double *a, int order, const double (*x)[6], const double (*y)[6], int c, int n)
{
    double out = 0.0;
    for (int k = 0; k <= order && n - k >= 0; ++k) {
        out += b[k] * x[n - k][c];
        if (k > 0) out -= a[k] * y[n - k][c];
    }
    return out;
}

}  // namespace

int buttordFTControl(int index1, int index, double *result)
{
    *result = direct(kFTControlB, kFTControlA, 2, filt7.j_pos, filt7.prej_pos, index1, index);
    return 0;
}

int buttordFTControlThetaf(int index1, int index, double *result)
{
    *result = direct(kThetafB, kThetafA, 2, filt8.j_pos, filt8.prej_pos, index1, index);
    return 0;
}

int SensorDragbuttord(int index1, int index, double *result)
{
    *result = direct(kSensorDragB, kSensorDragA, 4, filt5.j_pos, filt5.afterj_pos, index1, index);
    return 0;
}

filter *kxmcSignalFilterHistory(int number)
{
    switch (number) {
    case 5: return &filt5;
    case 7: return &filt7;
    case 8: return &filt8;
    default: return nullptr;
    }
}

double kxmcSignalFilterPush(filter *history, int (*step)(int, int, double *), double input)
{
    filter &f = *history;
    if (f.index > 5) {
        for (int r = 0; r < 5; ++r) {
            f.j_pos[r][0] = f.j_pos[r + 1][0];
            f.prej_pos[r][0] = f.prej_pos[r + 1][0];
        }
        f.index = 5;
    }
    const int n = f.index < 0 ? 0 : f.index;
    f.j_pos[n][0] = input;
    double out = 0.0;
    step(0, n, &out);
    f.prej_pos[n][0] = out;
    f.index = n + 1;
    return out;
}

void init_filter(MOVINGAVERAGEFILTER *filter) { memset(filter, 0, sizeof(*filter)); }

float update_filter(MOVINGAVERAGEFILTER *filter, float new_value)
{
    MOVINGAVERAGEFILTER &f = *filter;
    if (f.count < MOVING_AVERAGE_SAMPLES) {
        f.buffer_sum += new_value;
        f.buffer[f.index] = new_value;
        f.count += 1;
    } else {
        f.buffer_sum = f.buffer_sum - f.buffer[f.index];
        f.buffer_sum += new_value;
        f.buffer[f.index] = new_value;
    }
    f.index = (f.index + 1) % MOVING_AVERAGE_SAMPLES;
    return f.count < MOVING_AVERAGE_SAMPLES ? f.buffer_sum / (float)f.count : f.buffer_sum / 100.0f;
}

void init_notch(BIQUAD *filter, double center_freq, double bandwidth)
{
    const double w0 = center_freq * 6.283185307179586 / 1000.0;
    const double alpha = sin(w0) * sinh(0.34657359027997264 * bandwidth * w0 / sin(w0));
    BIQUAD &f = *filter;
    f.a0 = 1.0 + alpha;
    f.a1 = -2.0 * cos(w0) / f.a0;
    f.a2 = (1.0 - alpha) / f.a0;
    f.b0 = 1.0 / f.a0;
    f.b1 = -2.0 * cos(w0) / f.a0;
    f.b2 = 1.0 / f.a0;
    f.x1 = f.x2 = f.y1 = f.y2 = 0.0;
}

double notch_process(BIQUAD *filter, double input)
{
    BIQUAD &f = *filter;
    const double y = f.b0 * input + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = input;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}
