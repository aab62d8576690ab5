// Low-pass filter for one scalar signal sampled once per cycle.

#include "kxmcfilter.h"

#include <cstring>

namespace kxtraj {

namespace {

struct Design {
    int N;
    double b[5];
    double a[5];
};

// Bilinear-transform Butterworth designs at the 1 ms cycle, unity DC gain.
const Design kDesigns[3] = {
    {3,
     {0.433726381103494, 0.867452762206988, 0.433726381103494},
     {1.0, 0.515887399724479, 0.219018124689498}},
    {5,
     {5.949168623009538e-09, 2.379667449203815e-08, 3.569501173805723e-08,
      2.379667449203815e-08, 5.949168623009538e-09},
     {1.0, -3.953836739036792, 5.862572756863548, -3.863621026769476, 0.954885104129417}},
    {3,
     {0.00230014735028783, 0.00460029470057566, 0.00230014735028783},
     {1.0, -1.85982678731441, 0.869027376715565}},
};

}  // namespace

int kxmcFiltInit(SingleFilter *filtmode, int flag)
{
    std::memset(filtmode, 0, sizeof(*filtmode));
    if (flag < 0 || flag > 2) return 0;
    const Design &d = kDesigns[flag];
    filtmode->N = d.N;
    for (int i = 0; i < d.N; ++i) {
        filtmode->a[i] = d.a[i];
        filtmode->b[i] = d.b[i];
    }
    return 0;
}

int kxmcFiltABComputer(SingleFilter filtmode, double *result)
{
    // Direct form I; history slots before the first sample count as zero,
    // so the filter starts at rest on the first sample's value.
    double r = 0.0;
    for (int i = 0; i < filtmode.N; ++i) {
        int slot = filtmode.index - i;
        if (slot >= 0) r += filtmode.b[i] * filtmode.pos[slot];
    }
    for (int i = 1; i < filtmode.N; ++i) {
        int slot = filtmode.index - i;
        if (slot >= 0) r -= filtmode.a[i] * filtmode.pre_pos[slot];
    }
    *result = r;
    return 0;
}

int kxmcFiltProcessData(SingleFilter *filtmode, double x, double *y, int flag)
{
    if (filtmode->index == 0) filtmode->pos0 = x;
    if (filtmode->index > AWTMAXLEN - 1) {
        for (int i = 0; i < AWTMAXLEN - 1; ++i) {
            filtmode->pos[i] = filtmode->pos[i + 1];
            filtmode->pre_pos[i] = filtmode->pre_pos[i + 1];
            filtmode->after_pos[i] = filtmode->after_pos[i + 1];
        }
        filtmode->index = AWTMAXLEN - 1;
    }
    const int k = filtmode->index;
    filtmode->pos[k] = x - filtmode->pos0;
    double r = 0.0;
    kxmcFiltABComputer(*filtmode, &r);
    filtmode->pre_pos[k] = r;
    filtmode->after_pos[k] = filtmode->pos0 + r;
    *y = (flag == 0) ? filtmode->after_pos[k] : r;
    filtmode->index += 1;
    return 0;
}

}  // namespace kxtraj
