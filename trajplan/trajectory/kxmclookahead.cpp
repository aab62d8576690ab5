// Look-ahead trajectory state, its reset and duration query, and loading a
// recorded point list: checked, then copied (mode 0), reduced to the points
// a chord within the error limit cannot replace (mode 1) or thinned to more
// than 5 mm apart with phantom end rows for the spline (mode 2).

#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "kxmclookahead.h"

KXMCLOOKAHEADTRAJ kxlookaheadTraj;

namespace {

const double kPi = 3.141592653589793;
// Rows closer than this to the row kept before them add no piece.
const double kSameRow = 1e-6;

// Thinned rows of the spline mode, in double precision.
double g_kept[MAXLOOKAHEAD][6];

double rowDistance(const float *a, const double *b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// Cycles of the spline mode's speed filter (both boxes).
double filterCycles(const OriginalTraj *o)
{
    double nacc, njerk;
    kxmcSplineFilterBoxes(o->vmax, o->amax, o->jmax, &nacc, &njerk);
    return nacc + njerk;
}

bool acceptable(const OriginalTraj *o)
{
    if (o->totalPoints < 4 || o->totalPoints > MAXLOOKAHEAD) return false;
    if (o->mode != 0 && o->mode != 1 && o->mode != 2) return false;
    if (!std::isfinite(o->vmax) || o->vmax < 0.001) return false;
    // The corner tolerance sizes every transition: a negative one puts the
    // curve's control points behind the corner, which the path then swings
    // through far off its rows and far above amax. At 0 every corner is
    // passed at its point (a full reversal stops there).
    if (!std::isfinite(o->precision) || o->precision < 0) return false;
    // Mode 1 compares every dropped row's distance with the error limit.
    if (!std::isfinite(o->errorlim)) return false;
    // Both limits divide in the profiles and size the spline filter.
    if (!positiveFinite(o->amax) || !positiveFinite(o->jmax)) return false;
    // Only quintic corner transitions are computed.
    if (o->mode != 2 && o->type != 0) return false;
    if (o->mode == 2 && filterCycles(o) > LA_MAXFILTER) return false;
    return true;
}

int refuse(const OriginalTraj *o)
{
    Write_Log(LOG_ERR, "totalPnts %d mode %d vmax %lf amax %lf jmax %lf error %lf precision %lf type %d",
              o->totalPoints, o->mode, o->vmax, o->amax, o->jmax, static_cast<double>(o->errorlim),
              o->precision, o->type);
    return -1;
}

void appendRow(const float *row)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    std::memcpy(g.NewPoints[g.TotalPoints], row, sizeof(g.NewPoints[0]));
    ++g.TotalPoints;
}

// Largest distance test of the chord p1 -> pj over the rows between. The
// distance is from the chord itself, not from the line through it: a row
// beyond either end of the chord (the tip of a stroke that turns back)
// lies that much off what would replace it.
bool chordHolds(const OriginalTraj *o, int i, int j)
{
    const float *p1 = o->OriPoints[i], *pj = o->OriPoints[j];
    const VECT d = {static_cast<double>(pj[0]) - p1[0], static_cast<double>(pj[1]) - p1[1],
                    static_cast<double>(pj[2]) - p1[2]};
    const float dn = norm2Vect(&d);
    for (int k = i + 1; k < j; ++k) {
        // A chord of no length replaces nothing.
        if (dn == 0) return false;
        const float *pk = o->OriPoints[k];
        const VECT e = {static_cast<double>(pk[0]) - p1[0], static_cast<double>(pk[1]) - p1[1],
                        static_cast<double>(pk[2]) - p1[2]};
        const double along = (d.x * e.x + d.y * e.y + d.z * e.z) / (static_cast<double>(dn) * dn);
        double off;
        if (along < 0) {
            off = norm2Vect(&e);
        } else if (along > 1) {
            const VECT past = {e.x - d.x, e.y - d.y, e.z - d.z};
            off = norm2Vect(&past);
        } else {
            VECT c;
            crossVect(&c, &d, &e);
            off = norm2Vect(&c) / dn;
        }
        if (!(off <= o->errorlim)) return false;
    }
    return true;
}

void simplifyByChords(const OriginalTraj *o)
{
    const int n = o->totalPoints;
    appendRow(o->OriPoints[0]);
    int i = 0;
    while (i < n - 1) {
        bool valid = true;
        int j = i + 1;
        for (; j < n; ++j) {
            if (!chordHolds(o, i, j)) {
                valid = false;
                break;
            }
        }
        appendRow(o->OriPoints[j - 1]);
        i = valid ? j : j - 1;
    }
}

// Drops rows that repeat the position of the row kept before them. A row
// after the first takes the orientation of the last row of its repeats,
// so that a turn in place (at the end above all) is still made; the first
// row keeps its own, where the motion starts.
void mergeEqualRows()
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    int kept = (g.TotalPoints > 0) ? 1 : 0;
    for (int r = 1; r < g.TotalPoints; ++r) {
        double last[3] = {g.NewPoints[kept - 1][0], g.NewPoints[kept - 1][1], g.NewPoints[kept - 1][2]};
        if (rowDistance(g.NewPoints[r], last) <= kSameRow) {
            if (kept > 1) std::memcpy(&g.NewPoints[kept - 1][3], &g.NewPoints[r][3], 3 * sizeof(float));
            continue;
        }
        if (kept != r) std::memcpy(g.NewPoints[kept], g.NewPoints[r], sizeof(g.NewPoints[0]));
        ++kept;
    }
    g.TotalPoints = kept;
}

int smoothAndPlan()
{
    mergeEqualRows();
    if (kxmcPathSmooth() != 0) {
        Write_Log(LOG_ERR, "kxmcPathSmooth Error!");
        return -1;
    }
    if (kxmcLookAheadVel() != 0) {
        Write_Log(LOG_ERR, "kxmcLookAheadVel Error!");
        return -1;
    }
    return 0;
}

void setRow(int r, const double *a, const double *b, double fb)
{
    for (int c = 0; c < 6; ++c)
        kxlookaheadTraj.NewPoints[r][c] = static_cast<float>(a[c] + (b[c] - a[c]) * fb);
}

int loadSpline(const OriginalTraj *o)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int n = o->totalPoints;
    int m = 0;
    for (int c = 0; c < 6; ++c) g_kept[0][c] = o->OriPoints[0][c];
    m = 1;
    for (int r = 1; r < n; ++r) {
        if (rowDistance(o->OriPoints[r], g_kept[m - 1]) > 5.0) {
            for (int c = 0; c < 6; ++c) g_kept[m][c] = o->OriPoints[r][c];
            ++m;
        }
    }
    // The last recorded row ends the path: its own point when it lies apart
    // from the last kept one, else in place of that point, so that a turn
    // recorded in place at the end is not lost with the rows thinned away.
    const double last = rowDistance(o->OriPoints[n - 1], g_kept[m - 1]);
    if (last * last > 0.001) ++m;
    if (m >= 2)
        for (int c = 0; c < 6; ++c) g_kept[m - 1][c] = o->OriPoints[n - 1][c];
    // The spline needs two kept points, and four phantom rows must fit.
    if (m < 2 || m > MAXLOOKAHEAD - 4) return refuse(o);

    // Phantom rows put the spline's ends exactly on the kept end points.
    setRow(0, g_kept[0], g_kept[1], -1.0 / 6.0);
    setRow(1, g_kept[0], g_kept[0], 0);
    setRow(2, g_kept[0], g_kept[1], 1.0 / 6.0);
    for (int r = 1; r <= m - 2; ++r) setRow(r + 2, g_kept[r], g_kept[r], 0);
    setRow(m + 1, g_kept[m - 1], g_kept[m - 2], 1.0 / 6.0);
    setRow(m + 2, g_kept[m - 1], g_kept[m - 1], 0);
    setRow(m + 3, g_kept[m - 1], g_kept[m - 2], -1.0 / 6.0);
    g.TotalPoints = m + 4;

    for (int r = 0; r < g.TotalPoints; ++r)
        for (int c = 3; c < 6; ++c)
            g.NewPoints[r][c] = static_cast<float>(g.NewPoints[r][c] * kPi / 180.0);
    for (int c = 3; c < 6; ++c) {
        for (int r = 1; r < g.TotalPoints; ++r) {
            const double step = g.NewPoints[r][c] - g.NewPoints[r - 1][c];
            if (std::fabs(step) > kPi)
                g.NewPoints[r][c] = static_cast<float>(g.NewPoints[r][c] - 2 * kPi * std::round(step / (2 * kPi)));
        }
    }
    g.duanshu = g.TotalPoints - 3;
    kxmcSplineSpeedCaps();
    return 0;
}

}  // namespace

int kxmcInitLookAhead(void)
{
    std::memset(&kxlookaheadTraj, 0, sizeof(kxlookaheadTraj));
    std::memset(&kxsparams, 0, sizeof(kxsparams));
    return 0;
}

int kxmcGetLookAheadTime(JMC_TIMES *interpTime, uint8_t *laType)
{
    interpTime->tPs = 0;
    interpTime->tCrs = kxlookaheadTraj.totaltime;
    interpTime->tNgt = 0;
    *laType = static_cast<uint8_t>(kxlookaheadTraj.mode & 0xff);
    Write_Log(LOG_INFO, "interpTime %lf", kxlookaheadTraj.totaltime);
    return 0;
}

int kxmcLoadLookAheadTraj(OriginalTraj *originalTraj)
{
    const OriginalTraj *o = originalTraj;
    kxmcInitLookAhead();
    if (!acceptable(o)) return refuse(o);

    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    g.TotalPoints = 0;
    g.vmax = o->vmax;
    g.amax = o->amax;
    g.jmax = o->jmax;
    g.precision = o->precision;
    g.type = o->type;
    g.mode = o->mode;
    g.dt = 0.001;
    g.interval = 5;
    g.AVmax = 15.0;
    g.startidx = g.FTLength = g.s = g.ii = g.Totalnumpoint = g.flag = 0;
    g.t = 0;

    switch (o->mode) {
    case 0:
        for (int r = 0; r < o->totalPoints; ++r) appendRow(o->OriPoints[r]);
        return smoothAndPlan();
    case 1:
        simplifyByChords(o);
        return smoothAndPlan();
    default:
        return loadSpline(o);
    }
}
