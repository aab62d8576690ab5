// Low-pass filter of one force axis sampled once per cycle, and the matrix
// sum of the identification.

#include "forcectl/forcesensor/kxmcforcefilter.h"

#include <string.h>

namespace {

struct Design {
    int N;
    double b[5];
    double a[5];
};

// Bilinear-transform Butterworth designs at the 1 ms cycle, unity DC gain.
const Design kDesigns[3] = {
    {3,
     {7.70192812997728e-5, 1.54038562599546e-4, 7.70192812997728e-5},
     {1.0, -1.97502398483361, 0.975332061958806}},
    {5,
     {5.949168623009538e-09, 2.379667449203815e-08, 3.569501173805723e-08, 2.379667449203815e-08,
      5.949168623009538e-09},
     {1.0, -3.953836739036792, 5.862572756863548, -3.863621026769476, 0.954885104129417}},
    {3,
     {0.00230014735028783, 0.00460029470057566, 0.00230014735028783},
     {1.0, -1.85982678731441, 0.869027376715565}},
};

// Direct form I at the current row; rows before the first sample count as
// zero, so the filter starts at rest on the first sample's value.
double filterStep(const BUTTERWORTHFILTER *f)
{
    double r = 0.0;
    for (int k = 0; k < f->N; ++k) {
        int row = f->index - k;
        if (row < 0) break;
        r += f->b[k] * f->pos[row];
        if (k > 0) r -= f->a[k] * f->pre_pos[row];
    }
    return r;
}

}  // namespace

int kxmcFiltInit(BUTTERWORTHFILTER *filter, int flag)
{
    memset(filter, 0, sizeof(*filter));
    if (flag < 0 || flag > 2) return 0;
    const Design &d = kDesigns[flag];
    filter->N = d.N;
    for (int k = 0; k < d.N; ++k) {
        filter->a[k] = d.a[k];
        filter->b[k] = d.b[k];
    }
    return 0;
}

int kxmcFiltProcessData(BUTTERWORTHFILTER *filter, double x, double *y, int flag)
{
    if (filter->index == 0) filter->pos0 = x;
    if (filter->index > FORCE_FILTER_HISTORY - 1) {
        memmove(filter->pos, filter->pos + 1, sizeof(double) * (FORCE_FILTER_HISTORY - 1));
        memmove(filter->pre_pos, filter->pre_pos + 1, sizeof(double) * (FORCE_FILTER_HISTORY - 1));
        memmove(filter->after_pos, filter->after_pos + 1, sizeof(double) * (FORCE_FILTER_HISTORY - 1));
        filter->index = FORCE_FILTER_HISTORY - 1;
    }
    const int k = filter->index;
    filter->pos[k] = x - filter->pos0;
    const double r = filterStep(filter);
    filter->pre_pos[k] = r;
    filter->after_pos[k] = filter->pos0 + r;
    *y = flag == 0 ? filter->after_pos[k] : r;
    filter->index += 1;
    return 0;
}
