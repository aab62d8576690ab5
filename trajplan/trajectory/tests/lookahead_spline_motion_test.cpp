// The spline mode of the look-ahead replay as a drive sees it: recorded
// paths played back cycle by cycle, and the set-points' speed, acceleration
// and jerk (finite differences at the 1 ms cycle) held against the limits.

#include <cstring>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "traj_test_util.h"

#include "basetools/tools_log_testhooks.h"
#include "test_root.h"
#include "trajplan/trajectory/kxmclookahead.h"

namespace {

const double kCycle = 0.001;
OriginalTraj g_path;  // 1.2 MB: static, as the robot-program side keeps it

class LookAheadSplineMotion : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        kxmcInitLookAhead();
        std::memset(&g_path, 0, sizeof(g_path));
    }
    void TearDown() override
    {
        kxmcInitLookAhead();
        LogModuleResetForTest(0);
    }
};

// A recorded path: its points and the limits it is replayed with.
struct RecordedPath {
    const char *name;
    double vmax, amax, jmax;
    std::function<void()> record;
    // Steady speed away from the ends (0: none): vmax on a straight line
    // whose fifths of a span take whole cycles at vmax, else the whole-cycle
    // speed below it; sqrt(1/K) = sqrt(radius) mm/s on a circle.
    double cruise;
    double cruiseTolerance;  // relative
    // Length of a straight path (0 for any other): its run takes within
    // 10 % of a double-S motion at the limits, L/vmax + vmax/amax + amax/jmax.
    double straight;
};

void record(double x, double y, double z, double rx = 180, double ry = 0, double rz = 0)
{
    float *r = g_path.OriPoints[g_path.totalPoints++];
    const double v[6] = {x, y, z, rx, ry, rz};
    for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
}

struct Figures {
    double top = 0, acc = 0, jerk = 0, slowest = 1e9, seconds = 0;
    double cruiseLo = 1e9, cruiseHi = 0;  // speed range away from the ramps
    int stalls = 0;                       // cycles without motion inside the path
    double endError = 0;
    bool ended = false;
};

double norm(const VECT &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
VECT diff(const VECT &a, const VECT &b, double by)
{
    return VECT{(a.x - b.x) / by, (a.y - b.y) / by, (a.z - b.z) / by};
}

// Plays the loaded path to its end flag and measures the set-points.
Figures playBack(const RecordedPath &p)
{
    Figures f;
    std::vector<VECT> pos;
    int flag = 0;
    for (unsigned long n = 0; n < 2000000 && !flag; ++n) {
        TRSF c = identityPose();
        kxmcLookAheadTrajInterp(n, &c, &flag);
        pos.push_back(c.p);
    }
    f.ended = flag != 0;
    f.seconds = (pos.size() - 1) * kCycle;
    const float *last = g_path.OriPoints[g_path.totalPoints - 1];
    f.endError = norm(diff(pos.back(), VECT{last[0], last[1], last[2]}, 1.0));

    // The filter's ramps from and to rest last about vmax/amax + 2 amax/jmax.
    const size_t ramp = static_cast<size_t>(std::ceil((p.vmax / p.amax + 2 * p.amax / p.jmax) / kCycle));
    std::vector<VECT> v(pos.size()), a(pos.size());
    std::vector<double> travelled(pos.size(), 0.0);
    size_t firstMove = 0, lastMove = 0;
    for (size_t i = 1; i < pos.size(); ++i) {
        v[i] = diff(pos[i], pos[i - 1], kCycle);
        const double speed = norm(v[i]);
        travelled[i] = travelled[i - 1] + speed * kCycle;
        if (speed > 0) {
            if (firstMove == 0) firstMove = i;
            lastMove = i;
        }
        f.top = std::fmax(f.top, speed);
        if (i >= 2) {
            a[i] = diff(v[i], v[i - 1], kCycle);
            f.acc = std::fmax(f.acc, norm(a[i]));
        }
        if (i >= 3) f.jerk = std::fmax(f.jerk, norm(diff(a[i], a[i - 1], kCycle)));
    }
    for (size_t i = firstMove; i <= lastMove; ++i) {
        const double speed = norm(v[i]);
        if (speed == 0) ++f.stalls;
        if (i > firstMove + ramp && i + ramp < lastMove) f.slowest = std::fmin(f.slowest, speed);
        // Cruising starts past the ramp and two spans of 5 mm and more from
        // the ends, which bend differently from the path (the phantom rows).
        const double away = 25 + p.vmax * ramp * kCycle;
        if (travelled[i] > away && travelled.back() - travelled[i] > away) {
            f.cruiseLo = std::fmin(f.cruiseLo, speed);
            f.cruiseHi = std::fmax(f.cruiseHi, speed);
        }
    }
    return f;
}

const RecordedPath kPaths[] = {
    {"straight 300 mm every 1 mm", 200, 2000, 20000,
     [] {
         for (int i = 0; i <= 300; ++i) record(i, 0, 300);
     },
     200, 0.01, 300},
    {"short line 8 mm every 1 mm: one window", 100, 1000, 10000,
     [] {
         for (int i = 0; i <= 8; ++i) record(i, 0, 300);
     },
     0, 0, 0},
    {"straight 300 mm every 0.1 mm, slant", 150, 1500, 15000,
     [] {
         for (int i = 0; i <= 3000; ++i) record(0.06 * i, 0.08 * i, 300);
     },
     // Points kept 5.1 mm apart: fifths of 1.02 mm take 7 cycles at 150 mm/s.
     1.02 / 0.007, 0.01, 300},
    {"circle r 100 every 1 mm", 100, 1000, 10000,
     [] {
         for (int i = 0; i <= 470; ++i) record(100 * std::cos(i / 100.0), 100 * std::sin(i / 100.0), 300);
     },
     10, 0.02, 0},
    {"circle r 900 every 2 mm, turning tool", 100, 1000, 10000,
     [] {
         for (int i = 0; i <= 300; ++i)
             record(900 * std::cos(i / 450.0), 900 * std::sin(i / 450.0), 300, 180, 0, i * 0.05);
     },
     // Fifths of 1.2 mm take 40 cycles at 30 mm/s; where the spline's
     // curvature ripples a hair above 1/900 they take 41, 2.4 % slower.
     30, 0.03, 0},
    {"dense sine every 0.5 mm", 150, 1500, 15000,
     [] {
         for (int i = 0; i <= 400; ++i) record(0.5 * i, 20 * std::sin(0.5 * i / 40.0), 300);
     },
     0, 0, 0},
    {"sparse gentle arc every 20 mm", 200, 2000, 20000,
     [] {
         for (int i = 0; i <= 25; ++i)
             record(2500 * std::sin(i * 20 / 2500.0), 2500 * (1 - std::cos(i * 20 / 2500.0)), 300);
     },
     50, 0.02, 0},
    {"sharp zig-zag every 10 mm", 100, 1000, 10000,
     [] {
         for (int i = 0; i <= 12; ++i) record(10.0 * i, (i % 2) * 10.0, 300);
     },
     0, 0, 0},
    {"helix every 0.2 mm, tool turning", 120, 1200, 12000,
     [] {
         for (int i = 0; i <= 2500; ++i) {
             const double s = 0.2 * i;
             record(400 * std::cos(s / 400), 400 * std::sin(s / 400), 300 + s * 0.1, 180, s * 0.02, 0);
         }
     },
     0, 0, 0},
};

// Margin: the set-point moves the filtered speed's distance along the arc,
// and the filter (boxes of vmax/amax and 2 amax/jmax seconds) keeps that
// speed's acceleration within amax and its jerk within jmax for any sequence
// of speeds between 0 and vmax. What the finite differences add on top is
// the bending of the path, v^2 K (1 mm/s^2 at the curvature limit, more
// where the filter carries speed into a bend) and its change, and fifths
// run up to a thousandth of a cycle's worth above their planned speed: 5 %.
const double kMargin = 0.05;

TEST_F(LookAheadSplineMotion, RecordedPathsKeepTheLimits)
{
    for (const RecordedPath &p : kPaths) {
        SCOPED_TRACE(p.name);
        kxmcInitLookAhead();
        std::memset(&g_path, 0, sizeof(g_path));
        g_path.vmax = p.vmax;
        g_path.amax = p.amax;
        g_path.jmax = p.jmax;
        g_path.precision = 1.0;
        g_path.mode = 2;
        p.record();
        ASSERT_EQ(0, kxmcLoadLookAheadTraj(&g_path));
        const Figures f = playBack(p);
        char figures[200];
        std::snprintf(figures, sizeof(figures),
                      "top %.3f acc %.1f jerk %.1f slowest %.3f time %.3f s cruise %.3f..%.3f", f.top, f.acc,
                      f.jerk, f.slowest, f.seconds, f.cruiseLo, f.cruiseHi);
        SCOPED_TRACE(figures);
        ASSERT_TRUE(f.ended);
        EXPECT_LT(f.endError, 1e-3);
        EXPECT_LE(f.top, p.vmax * (1 + kMargin));
        EXPECT_LE(f.acc, p.amax * (1 + kMargin));
        EXPECT_LE(f.jerk, p.jmax * (1 + kMargin));
        EXPECT_EQ(0, f.stalls);
        EXPECT_GE(f.slowest, 0.9);  // the curvature limit's floor is 1 mm/s
        if (p.straight > 0) {
            const double ramp = p.straight / p.vmax + p.vmax / p.amax + p.amax / p.jmax;
            EXPECT_NEAR(ramp, f.seconds, 0.1 * ramp);
        }
        if (p.cruise > 0) {
            EXPECT_NEAR(p.cruise, f.cruiseLo, p.cruiseTolerance * p.cruise);
            EXPECT_NEAR(p.cruise, f.cruiseHi, p.cruiseTolerance * p.cruise);
        }
    }
}

}  // namespace
