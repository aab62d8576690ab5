// The spline mode of the look-ahead replay on paths that bend it hardest:
// reversals, back-and-forth strokes, turns in place at the end, limits below
// the curvature floor, and a seeded loop over random recorded paths. Every
// run must end on its end flag at its last point, at rest, with each
// set-point within the limits (finite differences at the 1 ms cycle).

#include <cstring>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "traj_test_util.h"

#include "basetools/tools_log_testhooks.h"
#include "test_root.h"
#include "trajplan/trajectory/kxmclookahead.h"

namespace {

const double kCycle = 0.001;
OriginalTraj g_path;  // 1.2 MB: static, as the robot-program side keeps it

class LookAheadSplineLimits : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        reset(100, 1000, 10000);
    }
    void TearDown() override
    {
        kxmcInitLookAhead();
        LogModuleResetForTest(0);
    }

    static void reset(double vmax, double amax, double jmax)
    {
        kxmcInitLookAhead();
        std::memset(&g_path, 0, sizeof(g_path));
        g_path.vmax = vmax;
        g_path.amax = amax;
        g_path.jmax = jmax;
        g_path.precision = 0.5;
        g_path.mode = 2;
    }
};

void record(double x, double y, double z, double rx = 180, double ry = 0, double rz = 0)
{
    float *r = g_path.OriPoints[g_path.totalPoints++];
    const double v[6] = {x, y, z, rx, ry, rz};
    for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
}

// Points every step mm along x from a to b (both included).
void stroke(double a, double b, double step, double y = 0)
{
    const int n = std::max(1L, std::lround(std::fabs(b - a) / step));
    const int first = (g_path.totalPoints > 0) ? 1 : 0;
    for (int i = first; i <= n; ++i) record(a + (b - a) * i / n, y, 300);
}

VECT sub(const VECT &a, const VECT &b) { return VECT{a.x - b.x, a.y - b.y, a.z - b.z}; }
double len(const VECT &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
VECT scaled(const VECT &v, double k) { return VECT{v.x * k, v.y * k, v.z * k}; }

struct Run {
    bool ended = false;
    std::vector<TRSF> poses;
};

// Plays the loaded path cycle by cycle until its end flag, at most maxCycles.
Run play(unsigned long maxCycles)
{
    Run r;
    int flag = 0;
    for (unsigned long n = 0; n < maxCycles && !flag; ++n) {
        TRSF c = identityPose();
        kxmcLookAheadTrajInterp(n, &c, &flag);
        r.poses.push_back(c);
    }
    r.ended = flag != 0;
    // The motion ends on the flag and the arm holds the last set-point: a
    // run that raised it still moving stops within one cycle.
    if (!r.poses.empty()) r.poses.push_back(r.poses.back());
    return r;
}

struct Worst {
    double speed = 0, acc = 0, jerk = 0;
    double bentJerk = 0;  // the jerk of the bends as well
    double turn = 0;      // the tool's rotation rate, deg/s
};

// Rotation angle (deg) between the orientations of two poses.
double turnBetween(const TRSF &a, const TRSF &b)
{
    const double trace = a.n.x * b.n.x + a.n.y * b.n.y + a.n.z * b.n.z + a.o.x * b.o.x + a.o.y * b.o.y +
                         a.o.z * b.o.z + a.a.x * b.a.x + a.a.y * b.a.y + a.a.z * b.a.z;
    return std::acos(std::fmax(-1.0, std::fmin(1.0, (trace - 1) / 2))) * 180 / M_PI;
}

// The tool's rotation rate that the orientation-rate limit allows, deg/s:
// 15 on its measure, 0.0265 times the rate per mm times the speed.
const double kTurnLimit = 15.0 / 0.02652582384864922;

// Speed, acceleration and the jerk of the straight stretches: where the
// three steps of a jerk sample run in one direction, and each is at least
// 50 nm long (shorter steps are rounding near rest, not motion).
Worst measure(const Run &r)
{
    Worst w;
    const size_t n = r.poses.size();
    std::vector<VECT> v(n), a(n);
    for (size_t i = 1; i < n; ++i) {
        const VECT step = sub(r.poses[i].p, r.poses[i - 1].p);
        v[i] = scaled(step, 1 / kCycle);
        w.speed = std::fmax(w.speed, len(v[i]));
        w.turn = std::fmax(w.turn, turnBetween(r.poses[i], r.poses[i - 1]) / kCycle);
        if (i < 2) continue;
        a[i] = scaled(sub(v[i], v[i - 1]), 1 / kCycle);
        w.acc = std::fmax(w.acc, len(a[i]));
        if (i < 3) continue;
        const double l1 = len(v[i - 2]) * kCycle, l3 = len(step);
        if (l1 < 50e-6 || len(v[i - 1]) * kCycle < 50e-6 || l3 < 50e-6) continue;
        w.bentJerk = std::fmax(w.bentJerk, len(scaled(sub(a[i], a[i - 1]), 1 / kCycle)));
        const VECT d1 = scaled(v[i - 2], 1 / len(v[i - 2])), d3 = scaled(v[i], 1 / len(v[i]));
        if (len(sub(d1, d3)) > 1e-6) continue;
        w.jerk = std::fmax(w.jerk, len(scaled(sub(a[i], a[i - 1]), 1 / kCycle)));
    }
    return w;
}

double rotationGap(const TRSF &a, const TRSF &b)
{
    return std::fmax(len(sub(a.n, b.n)), std::fmax(len(sub(a.o, b.o)), len(sub(a.a, b.a))));
}

TRSF recordedPose(int row)
{
    const float *r = g_path.OriPoints[row];
    return rpyPose(r[5], r[4], r[3], r[0], r[1], r[2]);
}

// Loads the recorded path, plays it and holds every rule; the trace names
// the path and its figures.
void expectSound(const std::string &name, bool bentJerk = false, double seconds = 0,
                 unsigned long maxCycles = 2000000)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(0, kxmcLoadLookAheadTraj(&g_path));
    const Run r = play(maxCycles);
    ASSERT_FALSE(r.poses.empty());
    const Worst w = measure(r);
    const TRSF first = recordedPose(0), last = recordedPose(g_path.totalPoints - 1);
    const TRSF &end = r.poses.back();
    char figures[240];
    std::snprintf(figures, sizeof(figures),
                  "vmax %g amax %g jmax %g: speed %.4f acc %.1f jerk %.1f turn %.1f cycles %zu end %.3f %.3f %.3f",
                  g_path.vmax, g_path.amax, g_path.jmax, w.speed, w.acc, w.jerk, w.turn, r.poses.size(), end.p.x,
                  end.p.y, end.p.z);
    SCOPED_TRACE(figures);
    EXPECT_TRUE(r.ended);
    EXPECT_LT(len(sub(r.poses.front().p, first.p)), 1e-4);
    EXPECT_LT(rotationGap(r.poses.front(), first), 1e-4);
    // The last recorded row closer than sqrt(0.001) mm to the last kept
    // point is not kept: the run ends on that point.
    EXPECT_LT(len(sub(end.p, last.p)), std::sqrt(0.001) + 1e-4);
    EXPECT_LT(rotationGap(end, last), 1e-4);
    EXPECT_LE(w.speed, g_path.vmax * 1.001);
    EXPECT_LE(w.acc, g_path.amax * 1.05);
    EXPECT_LE(w.jerk, g_path.jmax * 1.5);
    EXPECT_LE(w.turn, kTurnLimit * 1.05);
    if (seconds > 0) {
        EXPECT_LE(r.poses.size() * kCycle, seconds);
    }
    if (bentJerk) {
        EXPECT_LE(w.bentJerk, g_path.jmax * 1.5);
    }
}

struct FixedCase {
    const char *name;
    double vmax, amax, jmax;
    std::function<void()> record;
    bool bentJerk = false;  // the jerk held in the bends too
    double seconds = 0;     // the longest run allowed (0: any)
};

const FixedCase kFixed[] = {
    {"out 50 mm along x and back", 100, 1000, 10000,
     [] {
         for (double x : {0.0, 25.0, 50.0, 25.0, 0.0}) record(x, 0, 300);
     }},
    {"reversal off a span boundary: out 40, back 23", 100, 1000, 10000,
     [] {
         for (double x : {0.0, 20.0, 40.0, 30.0, 17.0}) record(x, 0, 300);
     }},
    {"strokes every 0.5 mm 0, 30, 10, 30, 0", 100, 1000, 10000,
     [] {
         stroke(0, 30, 0.5);
         stroke(30, 10, 0.5);
         stroke(10, 30, 0.5);
         stroke(30, 0, 0.5);
     }},
    {"strokes every 6 mm back and forth five times", 200, 2000, 40000,
     [] {
         for (int k = 0; k < 5; ++k) {
             stroke(0, 60, 6);
             stroke(60, 0, 6);
         }
     }},
    {"strokes 0, 7, 0 every 0.1 mm six times", 100, 1000, 10000,
     [] {
         for (int k = 0; k < 6; ++k) {
             stroke(0, 7, 0.1);
             stroke(7, 0, 0.1);
         }
     }},
    {"hairpin of 179 degrees", 100, 1000, 10000,
     [] {
         record(0, 0, 300);
         record(25, 0, 300);
         record(50, 0, 300);
         record(25, 50 * std::tan(0.5 * M_PI / 180), 300);
         record(0, 100 * std::tan(0.5 * M_PI / 180), 300);
     },
     // 100 mm at 100 mm/s with a stop at the tip, not a crawl about it.
     false, 4.0},
    {"U-turn 3 mm wide under a filter of 12 s: vmax 300, amax 25", 300, 25, 2500,
     [] {
         stroke(0, 40, 1);
         for (int k = 1; k <= 3; ++k) record(40, k, 300);
         stroke(40, 0, 1, 3);
     }},
    {"hairpin 2.15 mm wide every 5.25 mm, jmax close to amax", 528, 340, 411,
     [] {
         stroke(0, 52.5, 5.25);
         record(52.5, 2.15, 300);
         stroke(52.5, 0, 5.25, 2.15);
     },
     true},
    {"turn in place at the end: three rows of 10 degrees", 100, 1000, 10000,
     [] {
         for (double x : {0.0, 20.0, 40.0, 60.0}) record(x, 0, 300);
         for (int k = 1; k <= 3; ++k) record(60, 0, 300, 180, 0, 10.0 * k);
     }},
    {"tool turned about three axes over 0.2 mm under a filter of 4 cycles", 1.08, 47318, 3.73e7,
     [] {
         record(-457.1957, -171.1559, 194.5007, 67.22, 27.25, 155.60);
         record(-457.2306, -171.1478, 194.5090, 70.55, 34.15, 159.25);
         record(-457.4054, -171.1070, 194.5503, 102.97, 11.83, 173.62);
         record(-457.3924, -171.1101, 194.5472, 105.37, 54.16, -175.09);
     }},
    {"vmax 0.5 below the curvature floor: line of 20 mm", 0.5, 1000, 10000,
     [] {
         for (int i = 0; i <= 20; ++i) record(i, 0, 300);
     }},
};

TEST_F(LookAheadSplineLimits, FixedCasesEndAtRestWithinTheLimits)
{
    for (const FixedCase &c : kFixed) {
        reset(c.vmax, c.amax, c.jmax);
        c.record();
        expectSound(c.name, c.bentJerk, c.seconds);
    }
}

// Random recorded paths of the shapes users record, with random limits.
struct Shaper {
    std::mt19937 rng;
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Appends points every step mm from the last recorded point to (x, y, z).
    void lineTo(double x, double y, double z, double step, double rz = 0)
    {
        const float *p = g_path.OriPoints[g_path.totalPoints - 1];
        const double d = std::sqrt((x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) + (z - p[2]) * (z - p[2]));
        const int n = std::max(1, static_cast<int>(std::ceil(d / step)));
        const double x0 = p[0], y0 = p[1], z0 = p[2], rz0 = p[5];
        for (int i = 1; i <= n; ++i) {
            const double f = static_cast<double>(i) / n;
            record(x0 + (x - x0) * f, y0 + (y - y0) * f, z0 + (z - z0) * f, 180, 0, rz0 + (rz - rz0) * f);
        }
    }

    std::string shape()
    {
        const double step = (pick(2) == 0) ? uniform(0.1, 1.0) : uniform(2.0, 20.0);
        record(0, 0, 300);
        switch (pick(7)) {
        case 0:
            lineTo(uniform(10, 150), uniform(-50, 50), 300 + uniform(-20, 20), step);
            return "line";
        case 1: {
            const double turn = uniform(90, 179) * M_PI / 180, l = uniform(10, 60);
            lineTo(l, 0, 300, step);
            lineTo(l - l * std::cos(turn), l * std::sin(turn), 300, step);
            return "corner";
        }
        case 2: {
            const double l = uniform(10, 60);
            // Along x the rows repeat exactly, on a slant only nearly.
            const bool slant = pick(2) == 0;
            const double dx = slant ? uniform(-1, 1) : 1, dy = slant ? uniform(-1, 1) : 0,
                         dz = slant ? uniform(-1, 1) : 0;
            for (int k = 0, n = 1 + pick(4); k < n; ++k) {
                const double out = uniform(0.5, 1.0) * l, back = uniform(0.0, 0.3) * l;
                lineTo(out * dx, out * dy, 300 + out * dz, step);
                lineTo(back * dx, back * dy, 300 + back * dz, step);
            }
            return "strokes";
        }
        case 3: {
            const double l = uniform(10, 60), gap = uniform(0.01, 5);
            lineTo(l, 0, 300, step);
            lineTo(l, gap, 300, step);
            lineTo(0, gap, 300, step);
            return "hairpin";
        }
        case 4:
        case 5: {
            const double r = uniform(5, 100), arc = uniform(0.5, 2 * M_PI);
            const double rise = (pick(2) == 0) ? 0 : uniform(-30, 30);
            const int n = std::max(4, static_cast<int>(std::ceil(r * arc / step)));
            g_path.totalPoints = 0;
            for (int i = 0; i <= n; ++i) {
                const double a = arc * i / n;
                record(r * std::sin(a), r - r * std::cos(a), 300 + rise * i / n);
            }
            return rise == 0 ? "circle" : "helix";
        }
        default: {
            const double l = uniform(10, 80);
            lineTo(l, 0, 300, step, uniform(-90, 90));
            for (int k = 1, n = 1 + pick(4); k <= n; ++k) record(l, 0, 300, 180, 0, g_path.OriPoints[g_path.totalPoints - 1][5] + 5.0 * k);
            return "orientation turn";
        }
        }
    }
};

TEST_F(LookAheadSplineLimits, RandomRecordedPaths)
{
    const unsigned seed = 154;
    Shaper s{std::mt19937(seed)};
    for (int index = 0; index < 40; ++index) {
        const double vmax = s.uniform(10, 400), amax = s.uniform(200, 5000), jmax = amax * s.uniform(5, 50);
        reset(vmax, amax, jmax);
        const std::string name = s.shape();
        while (g_path.totalPoints < 4) record(g_path.OriPoints[g_path.totalPoints - 1][0] + 1, 0, 300);
        expectSound("seed " + std::to_string(seed) + " index " + std::to_string(index) + ": " + name);
        if (HasFailure()) break;
    }
}

}  // namespace
