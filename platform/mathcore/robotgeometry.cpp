/*
 * Turns a robot type code into a full set of nominal DH parameters. A lookup tries the
 * offset-wrist code first, then an exact table row, then a row standing in for the code's family,
 * and finally the row of code 1. Table rows hold just the lengths that differ between arms, and
 * the shared twists and zeros are added while the output is filled. The tables are constant, so
 * lookups share no mutable state.
 */
#include "robotgeometry.h"

#include <math.h>
#include <string.h>

namespace {

struct GeometryRow {
    int code;
    double d1, d4, d5, d6, a2, a3;
};

// Arms with the common layout: d2 = d3 = 0, a1 = a4 = a5 = a6 = 0,
// alpha = (pi/2, 0, 0, pi/2, -pi/2, 0).
const GeometryRow kRows[] = {
    {1, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {2, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {3, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {102, 0.152, 0.13, 0.102, 0.1, -0.425, -0.395},
    {103, 0.152, 0.102, 0.102, 0.1, -0.425, -0.395},
    {201, 0.18, 0.195, 0.114, 0.106, -0.7, -0.586},
    {202, 0.18, 0.159, 0.114, 0.106, -0.7, -0.586},
    {301, 0.18, 0.195, 0.114, 0.106, -0.52, -0.4},
    {302, 0.18, 0.159, 0.114, 0.106, -0.52, -0.4},
    {401, 0.215, 0.138, 0.138, 0.1195, -1.0, -0.716},
    {402, 0.215, 0.166, 0.138, 0.12, -1.0, -0.716},
    {702, 0.14, 0.102, 0.102, 0.1, -0.425, -0.395},
    {703, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {901, 0.14, 0.102, 0.102, 0.1, -0.28, -0.24},
    {902, 0.18, 0.211, 0.114, 0.106, -0.7, -0.586},
    {1001, 0.215, 0.166, 0.138, 0.12, -0.7, -0.536},
};

const GeometryRow *findRow(int code)
{
    // Linear search in table order. The returned pointer refers to the static table and stays
    // valid.
    for (const GeometryRow &row : kRows) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

void fillCommon(const GeometryRow &row, ROBOT_NOMINAL_DH *dh)
{
    // Must come first: the entries not assigned below, such as d[1], a[0] and alpha[1], rely on
    // being zero.
    memset(dh, 0, sizeof *dh);
    dh->d[0] = row.d1;
    dh->d[3] = row.d4;
    dh->d[4] = row.d5;
    dh->d[5] = row.d6;
    dh->a[1] = row.a2;
    dh->a[2] = row.a3;
    dh->alpha[0] = M_PI / 2;
    dh->alpha[3] = M_PI / 2;
    dh->alpha[4] = -M_PI / 2;
    // Code 3 has the same lengths as codes 1 and 2 and differs in these joint-angle offsets alone.
    if (row.code == 3) {
        dh->theta[0] = -M_PI;
        dh->theta[1] = -M_PI;
        dh->theta[3] = -M_PI;
        dh->theta[5] = -M_PI;
    }
}

// The offset-wrist arm has a layout of its own.
void fillOffsetWrist(ROBOT_NOMINAL_DH *dh)
{
    static const ROBOT_NOMINAL_DH kOffsetWrist = {
        {0.14, 0, 0.012, 0.36, 0.102, 0.1},
        {0, -0.42, 0, 0, 0, 0},
        {M_PI / 2, 0, M_PI / 2, -M_PI / 2, -M_PI / 2, 0},
        {0, 0, 0, 0, 0, 0},
    };
    *dh = kOffsetWrist;
}

}  // namespace

int mathcoreNominalDh(int robotType, ROBOT_NOMINAL_DH *dh)
{
    // The 0 returned here is also the fallback result, so it does not tell a caller that dh was
    // filled.
    if (dh == nullptr) {
        return 0;
    }
    if (robotType == 802) {
        fillOffsetWrist(dh);
        return 1;
    }
    const GeometryRow *row = findRow(robotType);
    if (row != nullptr) {
        fillCommon(*row, dh);
        return 1;
    }
    // Family row: the first code with a row in the same range of 100.
    const GeometryRow *family = nullptr;
    if (robotType >= 1 && robotType < 901) {
        // Subtracting 1 puts a multiple of 100 at the end of its range: 200 gives base 100 and
        // finds row 102, while 201 gives base 200.
        int base = (robotType - 1) / 100 * 100;
        for (const GeometryRow &r : kRows) {
            if (r.code > base && r.code <= base + 100) {
                family = &r;
                break;
            }
        }
        // kRows has no entry from 801 to 900, so this range takes the layout of 802, still
        // reported as a fallback.
        if (family == nullptr && base == 800) {
            fillOffsetWrist(dh);
            return 0;
        }
    } else if (robotType > 1000 && robotType <= 1100) {
        family = findRow(1001);
    }
    // Reached for codes below 1, 501 to 700, 901 to 1000 without a row, and above 1100. Row 1 is
    // in the table, so family is not null afterwards.
    if (family == nullptr) {
        family = findRow(1);
    }
    fillCommon(*family, dh);
    return 0;
}
