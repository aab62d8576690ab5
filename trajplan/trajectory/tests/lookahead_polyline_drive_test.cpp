// What a drive feels of the look-ahead polyline (modes 0 and 1) on recorded
// paths: the set-points' speed, acceleration and jerk against the limits, no
// standstill inside the path, the path within the corner tolerance, and the
// run time of a straight line against its ramp.

#include <cstring>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "traj_test_util.h"

#include "basetools/tools_log_testhooks.h"
#include "test_root.h"
#include "trajplan/trajectory/kxmclookahead.h"

namespace {

OriginalTraj g_path;  // 1.2 MB: static, as the robot-program side keeps it

void addRow(double x, double y, double z)
{
    float *r = g_path.OriPoints[g_path.totalPoints++];
    const double v[6] = {x, y, z, 180, 0, 0};
    for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
}

// ---- Recorded paths ------------------------------------------------------------------

// A sine recorded as in the field report: 401 points 0.5 mm apart along x,
// 20 mm high, 63 mm long a period.
void sine()
{
    for (int i = 0; i <= 400; ++i) addRow(i * 0.5, 20 * std::sin(i * 0.5 / 10.0), 300);
}

// Dense and sharp: a 40 mm square recorded every 0.2 mm; its corners are
// right angles, every other corner goes straight on.
void denseSquare()
{
    const double side = 40, step = 0.2;
    const int perSide = static_cast<int>(std::lround(side / step));
    const double dir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    double x = 0, y = 0;
    addRow(x, y, 300);
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < perSide; ++i) {
            x += dir[s][0] * step;
            y += dir[s][1] * step;
            addRow(x, y, 300);
        }
}

// Sparse and sharp: a zig-zag of 20 mm legs turning by about 53 degrees.
void sparseZigZag()
{
    for (int i = 0; i < 12; ++i) addRow(i * 20.0, (i % 2) * 10.0, 300);
}

// Sparse and shallow: a zig-zag of 20 mm legs turning by about 10 degrees.
void shallowZigZag()
{
    for (int i = 0; i < 12; ++i) addRow(i * 20.0, (i % 2) * 1.75, 300);
}

// Dense and nearly straight: an arc of radius 300 mm recorded every 0.2 mm
// (each corner turns by 0.04 degrees).
void denseWideArc()
{
    const double r = 300, step = 0.2;
    for (int i = 0; i <= 600; ++i) {
        const double a = i * step / r;
        addRow(r * std::sin(a), r - r * std::cos(a), 300);
    }
}

// Sparse and nearly straight: points 10 mm apart on an arc of radius 1000 mm
// (each corner turns by 0.57 degrees).
void sparseWideArc()
{
    const double r = 1000, step = 10;
    for (int i = 0; i <= 30; ++i) {
        const double a = i * step / r;
        addRow(r * std::sin(a), r - r * std::cos(a), 300);
    }
}

// A straight line of 300 mm recorded every 1 mm, of 320 mm every 40 mm:
// every corner goes straight on.
void denseLine()
{
    for (int i = 0; i <= 300; ++i) addRow(i * 1.0, 0, 300);
}

void sparseLine()
{
    for (int i = 0; i <= 8; ++i) addRow(i * 40.0, 0, 300);
}

// ---- Playback and what the drive feels ---------------------------------------------

struct Figures {
    double topSpeed = 0, topAcc = 0, topPathAcc = 0, topJerk = 0, topPieceJerk = 0;
    double slowest = 1e30;  // inside the path, past the first and before the last piece
    int stalls = 0;         // cycles without motion between the first move and the arrival
    int overAcc = 0;        // cycles above twice amax
    double arrival = 0;     // s, the first cycle at the final pose
    double planned = 0;     // s, the duration the caller runs
    double offPath = 0;     // mm, farthest set-point from the kept polyline
    double cornerMiss = 0;  // mm, farthest corner from the set-points, beyond its bound
};

double dist(const VECT &a, const VECT &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

VECT rowPos(const float *r) { return VECT{r[0], r[1], r[2]}; }

double toSegment(const VECT &p, const VECT &a, const VECT &b)
{
    const VECT ab = {b.x - a.x, b.y - a.y, b.z - a.z}, ap = {p.x - a.x, p.y - a.y, p.z - a.z};
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double f = len2 > 0 ? (ab.x * ap.x + ab.y * ap.y + ab.z * ap.z) / len2 : 0;
    f = std::fmax(0.0, std::fmin(1.0, f));
    return dist(p, VECT{a.x + f * ab.x, a.y + f * ab.y, a.z + f * ab.z});
}

// Runs the loaded polyline for its planned duration and a margin at rest.
Figures play()
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    JMC_TIMES t;
    uint8_t type;
    kxmcGetLookAheadTime(&t, &type);
    Figures f;
    f.planned = t.tCrs;
    const long cycles = std::lround(t.tCrs * 1000) + 200;
    std::vector<VECT> p;
    std::vector<char> onPiece;  // the cycle ran a straight piece of the segment before
    int flag = 0;
    for (long n = 0; n < cycles; ++n) {
        const int seg = g.curCount;
        TRSF c = identityPose();
        kxmcLookAheadTrajInterp(static_cast<unsigned long>(n), &c, &flag);
        p.push_back(c.p);
        onPiece.push_back(g.flag == 0 && g.curCount == seg);
    }
    const double dt = g.dt;
    const int N = g.TotalPoints;
    size_t first = 1, last = p.size() - 1;
    while (first < p.size() && dist(p[first], p[0]) == 0) ++first;
    while (last > first && dist(p[last], p[last - 1]) == 0) --last;
    f.arrival = last * dt;
    std::vector<double> travelled(p.size(), 0);
    for (size_t n = 1; n < p.size(); ++n) travelled[n] = travelled[n - 1] + dist(p[n], p[n - 1]);
    const double head = g.L[0][0], tail = g.L[N - 3][2], total = travelled.back();
    for (size_t n = first; n <= last; ++n) {
        const double v = dist(p[n], p[n - 1]) / dt;
        f.topSpeed = std::fmax(f.topSpeed, v);
        if (v == 0) ++f.stalls;
        if (travelled[n] > head && travelled[n] < total - tail) f.slowest = std::fmin(f.slowest, v);
    }
    for (size_t n = 1; n + 1 < p.size(); ++n) {
        const VECT d2 = {p[n + 1].x - 2 * p[n].x + p[n - 1].x, p[n + 1].y - 2 * p[n].y + p[n - 1].y,
                         p[n + 1].z - 2 * p[n].z + p[n - 1].z};
        const double a = dist(d2, VECT{0, 0, 0}) / (dt * dt);
        f.topAcc = std::fmax(f.topAcc, a);
        if (a > 2 * g.amax) ++f.overAcc;
        const double along = std::fabs(dist(p[n + 1], p[n]) - dist(p[n], p[n - 1])) / (dt * dt);
        f.topPathAcc = std::fmax(f.topPathAcc, along);
    }
    for (size_t n = 1; n + 2 < p.size(); ++n) {
        const VECT d3 = {p[n + 2].x - 3 * p[n + 1].x + 3 * p[n].x - p[n - 1].x,
                         p[n + 2].y - 3 * p[n + 1].y + 3 * p[n].y - p[n - 1].y,
                         p[n + 2].z - 3 * p[n + 1].z + 3 * p[n].z - p[n - 1].z};
        const double j = dist(d3, VECT{0, 0, 0}) / (dt * dt * dt);
        f.topJerk = std::fmax(f.topJerk, j);
        if (onPiece[n - 1] && onPiece[n] && onPiece[n + 1] && onPiece[n + 2])
            f.topPieceJerk = std::fmax(f.topPieceJerk, j);
    }
    // Off the kept polyline: the nearest leg, searched near the last one.
    size_t leg = 0;
    for (const VECT &q : p) {
        double best = 1e30;
        size_t bestLeg = leg;
        for (size_t i = leg; i + 1 < static_cast<size_t>(N) && i < leg + 40; ++i) {
            const double d = toSegment(q, rowPos(g.NewPoints[i]), rowPos(g.NewPoints[i + 1]));
            if (d < best) {
                best = d;
                bestLeg = i;
            }
        }
        leg = bestLeg;
        f.offPath = std::fmax(f.offPath, best);
    }
    // Each corner is cut by at most the tolerance times tan(theta / 2), the
    // middle of its transition; the set-points sample the curve a step apart.
    size_t near = 0;
    for (int k = 1; k + 1 < N; ++k) {
        const VECT a = rowPos(g.NewPoints[k - 1]), b = rowPos(g.NewPoints[k]), c = rowPos(g.NewPoints[k + 1]);
        const VECT u = {b.x - a.x, b.y - a.y, b.z - a.z}, w = {c.x - b.x, c.y - b.y, c.z - b.z};
        const double cs = (u.x * w.x + u.y * w.y + u.z * w.z) / (dist(a, b) * dist(b, c));
        const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, cs)));
        double best = 1e30;
        for (size_t n = near; n < p.size(); ++n) {
            const double d = dist(p[n], b);
            if (d < best) {
                best = d;
                near = n;
            } else if (d > best + 2 * g.precision + 1.0) {
                break;
            }
        }
        const double bound = g.precision * std::tan(theta / 2) + g.vmax * dt / 2;
        f.cornerMiss = std::fmax(f.cornerMiss, best - bound);
    }
    return f;
}

class LookAheadPolylineDrive : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        kxmcInitLookAhead();
    }
    void TearDown() override
    {
        kxmcInitLookAhead();
        LogModuleResetForTest(0);
    }
};

// ---- The table -----------------------------------------------------------------------

// Acceleration of the set-points. The double-S pieces keep within amax and
// the transitions run at constant speed with 150 mm/s^2 across the
// curvature of their middle and at most amax where it peaks, near their
// ends, found within 1 % by the planner's samples. Sampled at 1 ms, a
// second difference is a weighted mean of the true acceleration over two
// cycles and stays within the same bound. The margin of 5 % takes that
// 1 %, the handover between a transition and the next line (the carry-over
// is placed along the line, not along the curve) and the arc length's
// Simpson sum, by which the point on a transition runs a little off its
// corner speed.
const double kAccMargin = 1.05;
// Jerk of the set-points on the straight pieces. Their double-S profiles
// keep within jmax, and a third difference at 1 ms is a mean of the true
// jerk; the profiles' parameters are kept in single precision, though, and
// their rounding leaves the phases' formulas some nanometres apart where
// one phase hands over to the next, felt as up to about 45 % more on a
// 100 mm piece. On the transitions the design bounds no jerk: the
// acceleration across the path rises from 0 to its peak within a few
// cycles.
const double kPieceJerkMargin = 1.5;

TEST_F(LookAheadPolylineDrive, RecordedPathsKeepTheLimitsInBothModes)
{
    struct Case {
        const char *what;
        void (*path)();
        int mode;
        double vmax, amax, jmax, precision;
    };
    const Case cases[] = {
        {"sine, mode 0", sine, 0, 150, 1500, 15000, 0.5},
        {"sine, mode 1", sine, 1, 150, 1500, 15000, 0.5},
        {"dense square, mode 0", denseSquare, 0, 100, 1000, 10000, 0.5},
        {"dense square, mode 1", denseSquare, 1, 100, 1000, 10000, 0.5},
        {"sparse zig-zag, mode 0", sparseZigZag, 0, 100, 1000, 10000, 1.0},
        // Shallow corners at a low amax: at the speed from their middle's
        // curvature their ends' curvature asked for three times amax.
        {"shallow zig-zag, low amax, mode 0", shallowZigZag, 0, 200, 500, 5000, 1.0},
        {"dense wide arc, mode 0", denseWideArc, 0, 200, 2000, 20000, 0.5},
        {"dense wide arc, mode 1", denseWideArc, 1, 200, 2000, 20000, 0.5},
        {"sparse wide arc, mode 0", sparseWideArc, 0, 200, 2000, 20000, 1.0},
        {"dense line, mode 0", denseLine, 0, 200, 2000, 20000, 0.5},
        {"sparse line, mode 0", sparseLine, 0, 200, 2000, 20000, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&g_path, 0, sizeof(g_path));
        c.path();
        g_path.vmax = c.vmax;
        g_path.amax = c.amax;
        g_path.jmax = c.jmax;
        g_path.precision = c.precision;
        g_path.errorlim = 0.1f;
        g_path.mode = static_cast<int8_t>(c.mode);
        ASSERT_EQ(0, kxmcLoadLookAheadTraj(&g_path));
        const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
        const int N = g.TotalPoints;
        double slowestCorner = c.vmax;
        for (int k = 1; k + 1 < N; ++k) slowestCorner = std::fmin(slowestCorner, g.limv[k]);
        const Figures f = play();
        const std::string key = std::string(c.what) + ": ";
        RecordProperty(key + "kept", N);
        RecordProperty(key + "top speed", std::to_string(f.topSpeed));
        RecordProperty(key + "top acceleration", std::to_string(f.topAcc));
        RecordProperty(key + "top path acceleration", std::to_string(f.topPathAcc));
        RecordProperty(key + "cycles over 2 amax", f.overAcc);
        RecordProperty(key + "top jerk", std::to_string(f.topJerk));
        RecordProperty(key + "top jerk on pieces", std::to_string(f.topPieceJerk));
        RecordProperty(key + "slowest inside", std::to_string(f.slowest));
        RecordProperty(key + "slowest corner", std::to_string(slowestCorner));
        RecordProperty(key + "stalls", f.stalls);
        RecordProperty(key + "arrival", std::to_string(f.arrival));
        RecordProperty(key + "planned", std::to_string(f.planned));
        RecordProperty(key + "off path", std::to_string(f.offPath));
        RecordProperty(key + "corner miss", std::to_string(f.cornerMiss));

        const double accBound = std::fmax(c.amax, 150.0) * kAccMargin;
        EXPECT_LE(f.topSpeed, c.vmax * 1.001);
        EXPECT_LE(f.topPathAcc, accBound);
        EXPECT_LE(f.topAcc, accBound);
        EXPECT_LE(f.topPieceJerk, c.jmax * kPieceJerkMargin);
        EXPECT_EQ(0, f.stalls);
        // Between the first and the last piece the speed runs between the
        // corner speeds: no dip at a switch.
        EXPECT_GE(f.slowest, 0.98 * slowestCorner);
        EXPECT_LE(f.offPath, c.precision);
        EXPECT_LE(f.cornerMiss, 1e-6);
        // The caller's duration covers the run and ends in the cycle the
        // set-point comes to rest.
        EXPECT_LE(f.arrival, f.planned);
        EXPECT_GE(f.arrival, f.planned - 0.0005);
    }
}

// A straight line recorded sparsely runs on one ramp: up at the limits, on
// at vmax through its straight corners, down at the limits. (Its first and
// last pieces are long enough for the ramp: a shorter piece moves its end
// speed halfway towards its start speed until they connect, and the
// transitions between run at constant speed, so a line recorded densely
// never gets near vmax.)
TEST_F(LookAheadPolylineDrive, SparseStraightLineTakesItsRampTime)
{
    std::memset(&g_path, 0, sizeof(g_path));
    sparseLine();
    g_path.vmax = 200;
    g_path.amax = 2000;
    g_path.jmax = 20000;
    g_path.precision = 0.5;
    g_path.mode = 0;
    ASSERT_EQ(0, kxmcLoadLookAheadTraj(&g_path));
    const Figures f = play();
    // Ramp of 320 mm: 320/vmax plus the time to reach vmax at amax with the
    // jerk phases, vmax/amax + amax/jmax.
    const double ramp = 320.0 / 200 + 200.0 / 2000 + 2000.0 / 20000;
    EXPECT_NEAR(ramp, f.arrival, 0.02 * ramp);
    EXPECT_GE(f.topSpeed, 200 * 0.999);
}

}  // namespace
