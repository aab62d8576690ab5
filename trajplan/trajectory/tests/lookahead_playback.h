#ifndef TRAJPLAN_TRAJECTORY_TESTS_LOOKAHEAD_PLAYBACK_H
#define TRAJPLAN_TRAJECTORY_TESTS_LOOKAHEAD_PLAYBACK_H

// Plays a recorded path through the look-ahead replay cycle by cycle, as the
// motion controller does, and measures what a drive feels of it: speed,
// acceleration and jerk of the set-points (finite differences at 1 ms), the
// tool's rotation rate, where the motion starts and ends against the
// recorded points, whether it ends in time, and how far it leaves the kept
// polyline. Header only, so that any look-ahead test can include it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "test_root.h"
#include "trajplan/trajectory/kxmclookahead.h"

namespace lookahead_playback {

struct Playback {
    int loaded = -1;        // what the loader answered
    int mode = 0;
    long cycles = 0;        // cycles played
    long cap = 0;           // cycles it might play at the most
    double planned = 0;     // s, the duration the caller runs (modes 0/1)
    bool endFlag = false;   // mode 2: the end flag rose
    long endCycle = -1;     // mode 2: the cycle it rose in
    double arrival = 0;     // s: from this cycle on the set-point no longer changes
    bool endedInTime = false;  // modes 0/1: at rest on its end within the duration; mode 2: the flag
    double topSpeed = 0;    // mm/s
    double topAcc = 0;      // mm/s^2
    double topJerk = 0;     // mm/s^3, every cycle
    double topStraightJerk = 0;  // mm/s^3, on straight pieces (mode 2: every cycle)
    // mm/s^3, the jerk's part across the motion: what the path's bends add
    // to it, the speed's own change lying along the motion.
    double topAcrossJerk = 0;
    double topRotation = 0;      // deg/s, tool rotation rate
    double startOffset = 0, startTurn = 0;  // mm and deg, first set-point against the first point
    double endOffset = 0, endTurn = 0;      // mm and deg, last set-point against the last point
    double offPolyline = 0;  // mm, farthest set-point from the kept polyline
    double keptCover = 0;    // mm, farthest recorded point from the kept polyline
    double runTime = 0;      // s: modes 0/1 the planned duration, mode 2 the cycle of the end flag
    double played = 0;       // mm, length of the set-points' path
    double stopAndGo = 0;    // s, time of a stop at every row (kept rows in modes 0/1, spans in mode 2)
    double reach = 0;        // mm, the largest coordinate of the recorded rows
    std::vector<VECT> positions;  // the set-points
};

// Steps shorter than this carry more rounding than jerk; a jerk sample that
// takes one is not counted.
const double kTinyStep = 50e-6;

inline double distance(const VECT &a, const VECT &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

inline VECT rowPosition(const float *r) { return VECT{r[0], r[1], r[2]}; }

inline double toSegment(const VECT &p, const VECT &a, const VECT &b)
{
    const VECT ab = {b.x - a.x, b.y - a.y, b.z - a.z}, ap = {p.x - a.x, p.y - a.y, p.z - a.z};
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double f = len2 > 0 ? (ab.x * ap.x + ab.y * ap.y + ab.z * ap.z) / len2 : 0;
    f = std::fmax(0.0, std::fmin(1.0, f));
    return distance(p, VECT{a.x + f * ab.x, a.y + f * ab.y, a.z + f * ab.z});
}

// Rotation angle (deg) between two rotations.
inline double turnBetween(const TRSF &a, const TRSF &b)
{
    const double tr = a.n.x * b.n.x + a.n.y * b.n.y + a.n.z * b.n.z + a.o.x * b.o.x + a.o.y * b.o.y +
                      a.o.z * b.o.z + a.a.x * b.a.x + a.a.y * b.a.y + a.a.z * b.a.z;
    return std::acos(std::fmax(-1.0, std::fmin(1.0, (tr - 1.0) / 2.0))) * 180.0 / 3.141592653589793;
}

// The rotation of a recorded row (rx, ry, rz in degrees).
inline TRSF rowRotation(const float *r)
{
    TRSF t;
    zeroTrsf(&t);
    rpyToTrsf(&t, r[5], r[4], r[3]);
    return t;
}

// Farthest of the points from the polyline of rows[0 .. n-1]. Each point
// is first measured against the legs near the nearest leg of the point
// before, which is never nearer than the truth; only where that exceeds
// the farthest so far are all legs searched, so the result is exact.
inline double farthestFrom(const std::vector<VECT> &points, const float (*rows)[6], int n)
{
    if (n < 2 || points.empty()) return 0;
    double far = 0;
    int leg = 0;
    auto nearest = [&](const VECT &q, int from, int to, int *at) {
        double best = 1e30;
        for (int i = from; i < to; ++i) {
            const double d = toSegment(q, rowPosition(rows[i]), rowPosition(rows[i + 1]));
            if (d < best) {
                best = d;
                *at = i;
            }
        }
        return best;
    };
    for (const VECT &q : points) {
        int at = leg;
        double best = nearest(q, std::max(0, leg - 4), std::min(n - 1, leg + 60), &at);
        if (best > far) best = nearest(q, 0, n - 1, &at);
        leg = at;
        far = std::fmax(far, best);
    }
    return far;
}

// Tool rotation rate no run may pass (deg/s): the orientation-rate
// limit, a measure that times 0.02652582384864922 stays within 15.
const double kRotationLimit = 15.0 / 0.02652582384864922;
// The spline mode's window plan measures the turning of a fifth of a span
// per unit of the spline's parameter over the fifth's length, five times
// the turning per mm: it holds the tool to a fifth of that rate.
const double kSplineRotationLimit = kRotationLimit / 5;

// Shortest time from rest to rest over a distance s (mm) within the speed v,
// acceleration a and jerk j: the double-S profile, with a constant speed
// phase when it reaches v.
inline double restToRest(double s, double v, double a, double j)
{
    if (!(s > 0)) return 0;
    // From rest to v and back: each ramp lasts ta and covers v ta / 2.
    const double ta = (v * j >= a * a) ? v / a + a / j : 2 * std::sqrt(v / j);
    if (s >= v * ta) return s / v + ta;
    // The peak speed vp < v, where s = vp ta(vp).
    double vp = a / 2 * (-a / j + std::sqrt(a * a / (j * j) + 4 * s / a));
    if (vp * j >= a * a) return 2 * s / vp;
    vp = std::pow(s * std::sqrt(j) / 2, 2.0 / 3.0);
    return 4 * std::sqrt(vp / j);
}

// Largest rate (deg per unit of its parameter) at which the polyline's
// orientation turns over leg k of rows[0 .. n-1]. The step blends the
// quaternions of rows k, k+1 and k+2 across the time of segment k, which
// runs along leg k: from the first row (k = 0) or the middle of rows k and
// k+1 to the middle of rows k+1 and k+2, half its own turn and half the
// next leg's: a short leg before one that turns far turns many times its
// own turn, at a rate that grows towards its end. The last leg turns
// evenly from the middle of its rows to its end, half its own turn.
inline double playedTurnRate(const float (*rows)[6], int n, int k)
{
    if (k >= n - 2) return 0;
    QTRN Q[3];
    for (int r = 0; r < 3; ++r) {
        const TRSF t = rowRotation(rows[k + r]);
        trsfToQtrn(&Q[r], &t);
        if (r > 0 && Q[r].c * Q[r - 1].c + Q[r].v.x * Q[r - 1].v.x + Q[r].v.y * Q[r - 1].v.y +
                             Q[r].v.z * Q[r - 1].v.z < 0) {
            Q[r].c = -Q[r].c;
            Q[r].v = {-Q[r].v.x, -Q[r].v.y, -Q[r].v.z};
        }
    }
    const int samples = 64;
    double rate = 0;
    TRSF before;
    for (int j = 0; j <= samples; ++j) {
        const double u = static_cast<double>(j) / samples;
        // Quadratic B-spline weights; the first leg starts on its row.
        const double w[3] = {(k == 0) ? (1 - u) * (1 - u) : 0.5 * (1 - u) * (1 - u),
                             (k == 0) ? 2 * u - 1.5 * u * u : 0.5 + u - u * u, 0.5 * u * u};
        QTRN q = {0, {0, 0, 0}}, unit;
        for (int r = 0; r < 3; ++r) {
            q.c += w[r] * Q[r].c;
            q.v.x += w[r] * Q[r].v.x;
            q.v.y += w[r] * Q[r].v.y;
            q.v.z += w[r] * Q[r].v.z;
        }
        unitQtrn(&unit, &q);
        TRSF t;
        zeroTrsf(&t);
        qtrnToTrsf(&t, &unit);
        if (j > 0) rate = std::fmax(rate, turnBetween(before, t) * samples);
        before = t;
    }
    return rate;
}

// Time of a stop at every row of rows[0 .. n-1] within the limits: each leg
// from rest to rest, no faster than the tool may turn over it: neither
// its own turn at an even rate nor the played blend at its peak rate over
// the leg may pass the rotation limit. Stopping at every row keeps every
// rule, so a planner that takes longer than this wastes time the limits do
// not ask for.
inline double stopAtEveryRow(const float (*rows)[6], int n, double vmax, double amax, double jmax)
{
    double t = 0;
    const double omega = 0.98 * kRotationLimit;
    for (int i = 1; i < n; ++i) {
        const double leg = distance(rowPosition(rows[i]), rowPosition(rows[i - 1]));
        const double turn = std::fmax(turnBetween(rowRotation(rows[i - 1]), rowRotation(rows[i])),
                                      playedTurnRate(rows, n, i - 1));
        const double v = (turn > 0) ? std::fmin(vmax, omega * leg / turn) : vmax;
        t += (v > 0) ? restToRest(leg, v, amax, jmax) : turn / omega;
    }
    return t;
}

inline double length3(const double *d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }

// Time of a stop at the end of every span of the loaded spline within the
// limits, each span no faster than the spline mode lets its bends and turns
// run: its curvature limit sqrt(1/K) of the path's curvature K, at least
// 1 mm/s, a centripetal acceleration within amax, and the tool's turning
// rate. This is what the spline mode's
// limits need on the geometry it plays; a stop at every recorded row on
// straight legs is not, since the spline's own curvature limit does not
// grow with amax.
inline double splineStopAtEverySpan()
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const double omega = 0.98 * kSplineRotationLimit;
    const int samples = 16;
    double total = 0;
    for (int i = 0; i < g.duanshu; ++i) {
        double length = 0;
        kxmcGetQURBSArcLength(0, 1, i, &length);
        double v = g.vmax;
        for (int q = 0; q <= samples; ++q) {
            const double t = static_cast<double>(q) / samples;
            double d1[3];
            kxmcGetQURBSdXYZmatrix(t, i, d1);
            const double dp = length3(d1);
            const double kappa = kxmcGetQURBSCurvature(t, i);
            v = std::fmin(v, std::fmax(std::sqrt(1 / std::fmax(kappa, 1e-7)), 1.0));
            if (dp > 0 && kappa > 0) v = std::fmin(v, std::sqrt(g.amax / kappa));
        }
        double a[3], b[3];
        kxmcGetQURBSrXYZmatrix(0, i, a);
        kxmcGetQURBSrXYZmatrix(1, i, b);
        const double deg = 180.0 / 3.141592653589793;
        TRSF ra, rb;
        zeroTrsf(&ra);
        zeroTrsf(&rb);
        rpyToTrsf(&ra, a[2] * deg, a[1] * deg, a[0] * deg);
        rpyToTrsf(&rb, b[2] * deg, b[1] * deg, b[0] * deg);
        const double turn = turnBetween(ra, rb);
        if (turn > 0) v = std::fmin(v, omega * length / turn);
        total += (v > 0) ? restToRest(length, v, g.amax, g.jmax) : turn / omega;
    }
    return total;
}

// A cap that play() takes from the plan: five times a stop at every row
// (modes 0/1: kept rows; mode 2: spans) and five seconds, beyond the
// duration rule's bound, so that a slow run is measured rather than cut.
const long kCapFromPlan = -1;

// Loads o and plays it: modes 0/1 for their planned duration and `rest`
// cycles more, mode 2 until its end flag; never more than cap cycles.
inline Playback play(OriginalTraj *o, long cap = 2000000, long rest = 100)
{
    Playback f;
    f.mode = o->mode;
    f.loaded = kxmcLoadLookAheadTraj(o);
    if (f.loaded != 0) return f;
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    f.stopAndGo = (o->mode == 2) ? splineStopAtEverySpan()
                                 : stopAtEveryRow(g.NewPoints, g.TotalPoints, o->vmax, o->amax, o->jmax);
    if (cap == kCapFromPlan) cap = std::min(4000000L, std::lround(f.stopAndGo * 5000) + 5000);
    f.cap = cap;
    JMC_TIMES t;
    uint8_t type;
    kxmcGetLookAheadTime(&t, &type);
    f.planned = t.tCrs;
    const bool spline = (o->mode == 2);
    const long plannedCycles = spline ? cap : std::lround(t.tCrs * 1000);
    const long cycles = spline ? cap : std::min(cap, plannedCycles + rest);

    std::vector<TRSF> poses;
    std::vector<char> straight;  // the cycle ran a straight piece of the segment it began in
    int flag = 0;
    for (long n = 0; n < cycles; ++n) {
        const int seg = g.curCount;
        TRSF c;
        zeroTrsf(&c);
        c.n.x = c.o.y = c.a.z = 1.0;
        kxmcLookAheadTrajInterp(static_cast<unsigned long>(n), &c, &flag);
        poses.push_back(c);
        straight.push_back(spline || (g.flag == 0 && g.curCount == seg));
        if (spline && flag != 0) {
            f.endFlag = true;
            f.endCycle = n;
            break;
        }
    }
    f.cycles = static_cast<long>(poses.size());
    for (const TRSF &p : poses) f.positions.push_back(p.p);
    const std::vector<VECT> &p = f.positions;
    const double dt = 0.001;
    if (p.empty()) return f;

    size_t last = p.size() - 1;
    // The same pose to the bit: the angle between two equal rotations that
    // are not quite orthonormal is not exactly 0.
    auto same = [&poses](size_t a, size_t b) { return std::memcmp(&poses[a], &poses[b], sizeof(TRSF)) == 0; };
    while (last > 0 && same(last, last - 1)) --last;
    f.arrival = last * dt;
    for (size_t n = 1; n < p.size(); ++n) {
        f.played += distance(p[n], p[n - 1]);
        f.topSpeed = std::fmax(f.topSpeed, distance(p[n], p[n - 1]) / dt);
        f.topRotation = std::fmax(f.topRotation, turnBetween(poses[n], poses[n - 1]) / dt);
    }
    for (size_t n = 1; n + 1 < p.size(); ++n) {
        const VECT d2 = {p[n + 1].x - 2 * p[n].x + p[n - 1].x, p[n + 1].y - 2 * p[n].y + p[n - 1].y,
                         p[n + 1].z - 2 * p[n].z + p[n - 1].z};
        f.topAcc = std::fmax(f.topAcc, distance(d2, VECT{0, 0, 0}) / (dt * dt));
    }
    for (size_t n = 1; n + 2 < p.size(); ++n) {
        bool tiny = false;
        for (size_t m = n; m <= n + 2; ++m) tiny = tiny || distance(p[m], p[m - 1]) < kTinyStep;
        if (tiny) continue;
        const VECT d3 = {p[n + 2].x - 3 * p[n + 1].x + 3 * p[n].x - p[n - 1].x,
                         p[n + 2].y - 3 * p[n + 1].y + 3 * p[n].y - p[n - 1].y,
                         p[n + 2].z - 3 * p[n + 1].z + 3 * p[n].z - p[n - 1].z};
        const double j = distance(d3, VECT{0, 0, 0}) / (dt * dt * dt);
        f.topJerk = std::fmax(f.topJerk, j);
        const VECT step = {p[n + 1].x - p[n].x, p[n + 1].y - p[n].y, p[n + 1].z - p[n].z};
        const double along = (d3.x * step.x + d3.y * step.y + d3.z * step.z) / distance(step, VECT{0, 0, 0}) /
                             (dt * dt * dt);
        f.topAcrossJerk = std::fmax(f.topAcrossJerk, std::sqrt(std::fmax(j * j - along * along, 0.0)));
        if (straight[n - 1] && straight[n] && straight[n + 1] && straight[n + 2])
            f.topStraightJerk = std::fmax(f.topStraightJerk, j);
    }

    for (int r = 0; r < o->totalPoints; ++r)
        for (int c = 0; c < 3; ++c) f.reach = std::fmax(f.reach, std::fabs(o->OriPoints[r][c]));
    const float *first = o->OriPoints[0], *lastRow = o->OriPoints[o->totalPoints - 1];
    f.startOffset = distance(p.front(), rowPosition(first));
    f.startTurn = turnBetween(poses.front(), rowRotation(first));
    f.endOffset = distance(p.back(), rowPosition(lastRow));
    f.endTurn = turnBetween(poses.back(), rowRotation(lastRow));
    if (spline) {
        f.endedInTime = f.endFlag;
        f.runTime = f.endCycle * dt;
    } else {
        f.runTime = f.planned;
        f.endedInTime = static_cast<long>(last) <= plannedCycles;
        f.offPolyline = farthestFrom(p, g.NewPoints, g.TotalPoints);
        std::vector<VECT> recorded;
        for (int r = 0; r < o->totalPoints; ++r) recorded.push_back(rowPosition(o->OriPoints[r]));
        f.keptCover = farthestFrom(recorded, g.NewPoints, g.TotalPoints);
    }
    return f;
}


// ---- The rules every played path keeps ------------------------------------------------

// How many times a stop at every row a run may take: modes 0/1, mode 2.
const double kSlowest[2] = {2.0, 4.0};

struct Limits {
    double vmax, amax, jmax, precision, errorlim;
};

// What breaks the rules, one line each; empty when the playback keeps them.
inline std::vector<std::string> brokenRules(const Playback &f, const Limits &l)
{
    std::vector<std::string> out;
    auto check = [&out](bool ok, const char *what, double value, double bound) {
        if (ok) return;
        char line[160];
        std::snprintf(line, sizeof(line), "%s: %.6g against %.6g", what, value, bound);
        out.push_back(line);
    };
    check(f.loaded == 0, "loaded", f.loaded, 0);
    if (f.loaded != 0) return out;
    // The profiles kept in single precision end a piece some picometres
    // off: up to 30 pm in a cycle, which reads as 3e-5 mm/s and 0.02 mm/s^2.
    const double speed = l.vmax * 1.001 + 3e-5;
    const double acc = l.amax * 1.05 + 0.02;
    check(f.topSpeed <= speed, "speed", f.topSpeed, speed);
    check(f.topAcc <= acc, "acceleration", f.topAcc, acc);
    check(f.topStraightJerk <= l.jmax * 1.5, "jerk on straight pieces", f.topStraightJerk, l.jmax * 1.5);
    check(f.topRotation <= kRotationLimit * 1.05, "rotation rate", f.topRotation, kRotationLimit * 1.05);
    check(f.endedInTime, "ended in time", f.endedInTime, 1);
    // No run is shorter than its played length takes within vmax and amax
    // from rest to rest (two cycles for the differences' sampling).
    const double least = restToRest(f.played, speed, acc, INFINITY) - 0.002;
    check(f.arrival >= least, "arrival sooner than the limits allow", f.arrival, least);
    // The run ends with its duration (modes 0/1) or its end flag (mode 2):
    // a caller that waits for more waits for nothing. Where it comes to rest
    // on a jerk ramp, the set-point stands still to the bit for as long as
    // what is left of the ramp, jmax t^3 / 6, lies within a few units in the
    // last place of its coordinates: at a jmax of 1e-5 mm/s^3 some 5 ms.
    const double still = std::cbrt(6 * 8 * 2.2e-16 * std::fmax(f.reach, 1.0) / l.jmax);
    check(f.runTime <= f.arrival + 0.003 + still, "duration past the arrival", f.runTime, f.arrival + 0.003 + still);
    // Nor does it take much longer than a stop at every row, which keeps
    // every rule; the spline's filters take up to twice as long.
    const double most = kSlowest[f.mode == 2 ? 1 : 0] * f.stopAndGo + 0.01;
    check(f.runTime <= most, "duration beyond a stop at every row", f.runTime, most);
    if (f.mode == 2) {
        // The spline starts on the first row and ends on the last one, which
        // it keeps unless it lies within sqrt(0.001) mm of the last kept.
        check(f.startOffset <= 1e-3, "first set-point off the first point", f.startOffset, 1e-3);
        check(f.endOffset <= 0.0317, "last set-point off the last point", f.endOffset, 0.0317);
        check(f.startTurn <= 0.05, "first set-point turned from the first point", f.startTurn, 0.05);
        check(f.endTurn <= 0.05, "last set-point turned from the last point", f.endTurn, 0.05);
        return out;
    }
    // The rows and the transitions' geometry are in single precision: a
    // distance is known to a unit in the last place of the coordinates.
    const double tolerance = l.precision + 1.2e-7 * f.reach;
    check(f.startOffset <= tolerance, "first set-point off the first point", f.startOffset, tolerance);
    check(f.endOffset <= tolerance, "last set-point off the last point", f.endOffset, tolerance);
    check(f.startTurn <= 0.01, "first set-point turned from the first point", f.startTurn, 0.01);
    check(f.endTurn <= 0.01, "last set-point turned from the last point", f.endTurn, 0.01);
    check(f.offPolyline <= tolerance, "off the kept polyline", f.offPolyline, tolerance);
    if (f.mode == 1)
        check(f.keptCover <= std::fmax(l.errorlim, 0.0) + 1e-4, "recorded point off what mode 1 kept", f.keptCover,
              l.errorlim);
    return out;
}

// ---- A fixture for the tests that play paths ---------------------------------------------

// The library's log folder under a test's root.
const char *const kLogDir = "/usr/local/etc/controller/rblog/";

// Everything the library logged under root, once the writer has run a
// cycle (in a test that started the log without its threads).
inline std::string loggedText(const TestRoot &root)
{
    LogWriterCycle();
    std::string all;
    for (const auto &e : std::filesystem::directory_iterator(root.path(kLogDir))) {
        std::ifstream in(e.path());
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}


// A temporary root for the library's log and a reset look-ahead state
// before and after each test. The log's writer runs: every load logs its
// duration, and thousands of paths fill the log's ring, where a line waits
// for the writer.
class Fixture : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path(kLogDir));
        LogModuleResetForTest(1);
        kxmcInitLookAhead();
    }
    void TearDown() override
    {
        kxmcInitLookAhead();
        LogModuleResetForTest(0);
    }
};

}  // namespace lookahead_playback

#endif
