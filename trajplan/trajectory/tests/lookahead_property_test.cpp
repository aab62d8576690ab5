// Random recorded paths as users record them (lines dense and sparse,
// corners of 90 to 179 degrees, strokes back and forth, hairpins, circles
// and helices, mixed spacing, orientation turns), with random limits from
// the loader's whole ranges (vmax from 0.001 mm/s, amax and jmax any
// positive values, corner tolerances and error limits with the values it
// refuses, which it must refuse), scaled to run from some milliseconds to
// minutes, played in every mode and held against the rules every path
// keeps (lookahead_playback.h), once more at a larger vmax, which must not
// make the run longer.
//
// `make test` runs a fixed set of seeds. LOOKAHEAD_SEED and LOOKAHEAD_PATHS
// choose another seed and count (`make lookahead-property` draws one);
// LOOKAHEAD_FIRST starts at a given path, so that the replay line each
// failure prints runs that path alone.

#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lookahead_playback.h"


namespace {

using lookahead_playback::Limits;

// The fixed set of `make test`.
// The fixed set of `make test`: paths that run for minutes make it some
// seconds; under the address checker, which runs it several times slower,
// it plays the first few of each seed.
const uint64_t kFixedSeeds[] = {1, 2, 5};
#if defined(__SANITIZE_ADDRESS__)
const int kFixedPaths = 3;
#else
const int kFixedPaths = 12;
#endif
// Drawn paths that once broke a rule in the polyline modes, played too:
// hairpins that a larger vmax made slower (seed 3, paths 4 and 50), a
// hairpin at tolerance 0 whose corner ran on a curve of a rounding
// (seed 4, path 7), a hairpin's tip above vmax (seed 424242, path 65) and a
// line whose hand-over to a transition jumped (seed 2716411770, path 36);
// in the spline mode, paths of a fraction of a millimetre with jmax small
// against amax, whose every stop lasted 2 amax/jmax seconds
// (seed 1805630154, path 1: 6.9 s; seed 2149708952, path 47: 5.4 s), and
// a line at a jmax of 0.0018 mm/s^3 whose set-point missed its arc by up to
// 1e-12 mm a cycle, 1.75 jmax of jitter on the filter's jmax (seed 13,
// path 138), and a bend at 0.0017 mm/s^3 whose set-point, the sum of its
// weighted rows, was rounded by more than a unit in its last place
// (seed 22, path 184: 1.53 jmax); strokes whose tool turned at 692 deg/s
// as the set-point ran at a steady speed into a reversal with a filter of
// two cycles (seed 2, path 34); a line of small amax whose speeds' rounding
// carried the set-point past the path's end, where it stopped in one cycle
// (seed 22, path 167), and hairpins entered at amax on a tip at a span's
// start, planned by the window before (seed 8, path 51); paths that a
// larger vmax made slower in the spline mode: corners of a tenth of a
// millimetre at an amax of 4e-4 mm/s^2, whose best top speed lay below a
// floor of 0.01 mm/s (seed 22, path 113: 38.2 s against 37.5 s), and
// strokes whose top speed came from a model of the run that measured
// another curvature than the plan and no whole cycles per fifth (seed 8,
// path 48: 1.812 s against 1.768 s; seed 2149708952, path 147: 3.645 s
// against 3.631 s); and in the polyline modes a circle whose pieces,
// planned under a higher top speed, lowered their acceleration by steps and
// took longer (seed 23, path 56: 2.067 s against 2.055 s), and hairpins
// whose straight transitions stopped short of their end by the rounding of
// their length and jumped at the hand-over (seed 2149708952, path 83:
// 3.51 mm/s^2 at an amax of 3.19); hairpins whose tips in the stop at a
// reversal were capped as bends passed at a steady speed, at hundredths of
// a mm/s, and their neighbours with them (seed 2, path 191: 32.8 s
// against 25.8 s); and hairpins whose tips, 0.025 mm long between legs
// that turn the tool by 60 to 80 degrees, the orientation blend turns by
// half of each neighbour, which a stop at every row turning each leg
// evenly did not allow for (seed 1021075581, path 179: 0.78 s against
// 0.70 s); and a hairpin of legs 500 mm long whose tip, of 0.15 um radius,
// the arc measure passed over, so that the set-point ran into it at twice
// the filter's speed and stopped at 1.35 amax (seed 3240157564, path 1679).
const struct {
    uint64_t seed;
    int path;
} kOncePaths[] = {{3, 4},    {3, 50},  {4, 7},   {424242, 65},        {2716411770ULL, 36}, {1805630154ULL, 1},
                  {2149708952ULL, 47}, {13, 138}, {22, 184}, {2, 34}, {22, 167}, {8, 51}, {22, 113}, {8, 48},
                  {2149708952ULL, 147}, {23, 56}, {2149708952ULL, 83}, {2, 191},
                  {1021075581ULL, 179}, {3240157564ULL, 1679}};

OriginalTraj g_path;  // 1.2 MB: static, as the robot-program side keeps it

struct Rng {
    std::mt19937_64 gen;
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); }
    double logUniform(double a, double b) { return std::exp(uniform(std::log(a), std::log(b))); }
    int integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
    bool chance(double p) { return uniform(0, 1) < p; }
};

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double norm(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec unit(Vec a) { return (1.0 / norm(a)) * a; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vec randomDirection(Rng &r)
{
    for (;;) {
        const Vec v = {r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)};
        if (norm(v) > 0.1 && norm(v) <= 1) return unit(v);
    }
}

// A unit vector at right angles to d.
Vec across(Rng &r, Vec d)
{
    for (;;) {
        const Vec c = cross(d, randomDirection(r));
        if (norm(c) > 0.1) return unit(c);
    }
}

// The recorded rows of one path before their orientation.
struct Recording {
    std::vector<Vec> points;
    const char *shape = "";
    // Rows from a to b every `step` mm, a itself left out.
    void legTo(Vec b, double step)
    {
        const Vec a = points.back();
        const Vec d = {b.x - a.x, b.y - a.y, b.z - a.z};
        const int n = std::max(1, static_cast<int>(std::lround(norm(d) / step)));
        for (int i = 1; i <= n; ++i) points.push_back(a + (static_cast<double>(i) / n) * d);
    }
};

double spacing(Rng &r) { return r.chance(0.5) ? r.logUniform(0.1, 2) : r.logUniform(2, 60); }

Recording line(Rng &r)
{
    Recording c;
    c.shape = "line";
    c.points.push_back({0, 0, 0});
    const Vec d = randomDirection(r);
    c.legTo(r.uniform(10, 150) * d, spacing(r));
    if (c.points.size() < 4) c.legTo(c.points.back() + 30.0 * d, 10);
    return c;
}

// Legs that turn by 90 to 179 degrees at each corner.
Recording corners(Rng &r)
{
    Recording c;
    c.shape = "corners";
    c.points.push_back({0, 0, 0});
    Vec d = randomDirection(r);
    const double step = spacing(r);
    const int legs = r.integer(2, 8);
    for (int i = 0; i < legs; ++i) {
        c.legTo(c.points.back() + r.logUniform(0.5, 60) * d, step);
        const double turn = r.uniform(90, 179) * 3.141592653589793 / 180;
        d = unit(std::cos(turn) * d + std::sin(turn) * across(r, d));
    }
    c.legTo(c.points.back() + r.logUniform(0.5, 60) * d, step);
    return c;
}

// Strokes back and forth along one line, of different lengths.
Recording strokes(Rng &r)
{
    Recording c;
    c.shape = "strokes";
    c.points.push_back({0, 0, 0});
    const Vec d = randomDirection(r);
    const double step = r.logUniform(0.1, 5);
    double at = 0;
    const int n = r.integer(2, 5);
    for (int i = 0; i < n; ++i) {
        const double to = (i % 2 == 0) ? at + r.uniform(5, 60) : at - r.uniform(5, 60);
        c.legTo(to * d, step);
        at = to;
    }
    return c;
}

// Out, a small step across, and back: the tip turns on a hair.
Recording hairpins(Rng &r)
{
    Recording c;
    c.shape = "hairpins";
    c.points.push_back({0, 0, 0});
    const Vec d = randomDirection(r), s = across(r, d);
    const double step = spacing(r), length = r.uniform(5, 80), width = r.logUniform(0.02, 3);
    const int n = r.integer(1, 3);
    for (int i = 0; i < n; ++i) {
        c.legTo(c.points.back() + ((i % 2 == 0) ? length : -length) * d, step);
        c.legTo(c.points.back() + width * s, step);
    }
    c.legTo(c.points.back() + ((n % 2 == 0) ? length : -length) * d, step);
    return c;
}

// A circle, or a helix when it climbs.
Recording helix(Rng &r)
{
    Recording c;
    c.shape = "circle or helix";
    const double radius = r.logUniform(2, 300), turns = r.uniform(0.3, 2);
    const double pitch = r.chance(0.5) ? 0 : r.uniform(0.5, 20);
    const double step = r.logUniform(0.05, std::fmax(0.1, radius));
    const Vec u = randomDirection(r), v = across(r, u), w = cross(u, v);
    const int n = std::max(4, static_cast<int>(2 * 3.141592653589793 * radius * turns / step));
    for (int i = 0; i <= std::min(n, 1500); ++i) {
        const double a = 2 * 3.141592653589793 * turns * i / n;
        c.points.push_back(radius * std::cos(a) * u + radius * std::sin(a) * v + (pitch * a / 6.283185307179586) * w);
    }
    return c;
}

// A wandering walk with spacing that changes from row to row.
Recording mixed(Rng &r)
{
    Recording c;
    c.shape = "mixed spacing";
    c.points.push_back({0, 0, 0});
    Vec d = randomDirection(r);
    const int n = r.integer(4, 200);
    for (int i = 0; i < n; ++i) {
        c.points.push_back(c.points.back() + r.logUniform(0.05, 30) * d);
        d = unit(d + r.uniform(0, 1.2) * randomDirection(r));
    }
    return c;
}

struct Drawn {
    Recording rec;
    Limits l;
    double fasterVmax;  // mm/s, a larger vmax the path is played at too
    std::string what;
};

// Path `index` of `seed`: its own generator, so that one path replays alone.
Drawn draw(uint64_t seed, int index)
{
    Rng r{std::mt19937_64(seed * 1000003ULL + static_cast<uint64_t>(index))};
    Recording (*const shapes[])(Rng &) = {line, corners, strokes, hairpins, helix, mixed};
    Drawn d;
    d.rec = shapes[r.integer(0, 5)](r);
    // Limits from the loader's whole ranges: vmax from its least, amax and
    // jmax any positive values, each drawn on its own or (more often) within
    // the spline mode's filter, which the loader holds to 49 s.
    d.l.vmax = r.chance(0.03) ? 0.001 : r.logUniform(0.001, 5000);
    if (r.chance(0.6)) {
        d.l.amax = d.l.vmax / r.logUniform(1e-4, 40);
        d.l.jmax = 2 * d.l.amax / r.logUniform(1e-4, 8);
    } else {
        d.l.amax = r.logUniform(1e-3, 1e5);
        d.l.jmax = r.logUniform(1e-3, 1e7);
    }
    // The corner tolerance and the error limit across theirs, with the
    // values the loader refuses.
    d.fasterVmax = d.l.vmax * r.logUniform(1.2, 20);
    const double nan = NAN, inf = INFINITY;
    const double refusedPrecision[] = {-r.logUniform(1e-9, 5), nan, inf, -inf};
    const double u = r.uniform(0, 1);
    d.l.precision = (u < 0.08) ? refusedPrecision[r.integer(0, 3)] : (u < 0.15) ? 0 : r.logUniform(1e-6, 20);
    const double nonFinite[] = {nan, inf, -inf};
    const double e = r.uniform(0, 1);
    d.l.errorlim = (e < 0.04) ? nonFinite[r.integer(0, 2)] : (e < 0.08) ? -r.logUniform(1e-6, 1) * r.integer(0, 1)
                                                                         : r.logUniform(1e-4, 5);
    // The path is scaled so that stopping at every row takes a drawn time,
    // mostly under two seconds, now and then minutes (a planner may take a
    // little longer than that, never much), with a reach of at most a metre
    // and rows 20 micrometres apart on the average, some hundred times what
    // single precision resolves there; where that takes longer than 300 s,
    // it keeps only its first rows.
    const double target = r.chance(0.85) ? r.logUniform(0.02, 2) : r.logUniform(2, 240);
    std::vector<Vec> &pts = d.rec.points;
    auto measure = [&pts](double *length, double *reach) {
        *length = 0;
        Vec low = pts[0], high = low;
        for (size_t i = 1; i < pts.size(); ++i) {
            const Vec a = pts[i - 1], b = pts[i];
            *length += norm(Vec{b.x - a.x, b.y - a.y, b.z - a.z});
            low = {std::fmin(low.x, b.x), std::fmin(low.y, b.y), std::fmin(low.z, b.z)};
            high = {std::fmax(high.x, b.x), std::fmax(high.y, b.y), std::fmax(high.z, b.z)};
        }
        *reach = norm(Vec{high.x - low.x, high.y - low.y, high.z - low.z});
    };
    auto stopAndGo = [&pts, &d](double scale) {
        double t = 0;
        for (size_t i = 1; i < pts.size(); ++i) {
            const Vec a = pts[i - 1], b = pts[i];
            t += lookahead_playback::restToRest(scale * norm(Vec{b.x - a.x, b.y - a.y, b.z - a.z}), d.l.vmax,
                                                d.l.amax, d.l.jmax);
        }
        return t;
    };
    double length, reach;
    measure(&length, &reach);
    const double least = 0.02 * static_cast<double>(pts.size() - 1) / length;
    while (pts.size() > 4 && stopAndGo(least) > 300) pts.resize(pts.size() * 3 / 4);
    measure(&length, &reach);
    double low = 1e-12, high = 1e12;
    for (int k = 0; k < 100; ++k) {
        const double mid = std::sqrt(low * high);
        (stopAndGo(mid) < target ? low : high) = mid;
    }
    const double scale = std::fmax(std::fmin(low, 1000.0 / std::fmax(reach, 1e-9)),
                                   0.02 * static_cast<double>(pts.size() - 1) / length);
    const Vec origin = {r.uniform(-500, 500), r.uniform(-500, 500), r.uniform(0, 800)};

    std::memset(&g_path, 0, sizeof(g_path));
    double rx = r.uniform(-180, 180), ry = r.uniform(-60, 60), rz = r.uniform(-180, 180);
    const bool turning = r.chance(0.5);
    const double rate = r.logUniform(0.1, 20);  // degrees per row at the most
    for (size_t i = 0; i < d.rec.points.size() && g_path.totalPoints < MAXLOOKAHEAD - 4; ++i) {
        const Vec p = origin + scale * d.rec.points[i];
        const int repeats = (turning && r.chance(0.03)) ? r.integer(1, 3) : 0;
        for (int k = 0; k <= repeats; ++k) {
            if (turning) {
                rx += r.uniform(-rate, rate);
                ry = std::fmax(-80, std::fmin(80, ry + r.uniform(-rate, rate)));
                rz += r.uniform(-rate, rate);
            }
            float *row = g_path.OriPoints[g_path.totalPoints++];
            const double v[6] = {p.x, p.y, p.z, std::remainder(rx, 360.0), ry, std::remainder(rz, 360.0)};
            for (int c = 0; c < 6; ++c) row[c] = static_cast<float>(v[c]);
        }
    }
    char what[260];
    std::snprintf(what, sizeof(what),
                  "%s, %d rows, %.4g mm, vmax %.4g amax %.4g jmax %.4g precision %.4g errorlim %.4g%s",
                  d.rec.shape, g_path.totalPoints, length * scale, d.l.vmax, d.l.amax, d.l.jmax, d.l.precision,
                  d.l.errorlim, turning ? ", turning" : "");
    d.what = what;
    g_path.vmax = d.l.vmax;
    g_path.amax = d.l.amax;
    g_path.jmax = d.l.jmax;
    g_path.precision = d.l.precision;
    g_path.errorlim = static_cast<float>(d.l.errorlim);
    return d;
}

uint64_t envNumber(const char *name, uint64_t fallback)
{
    const char *v = std::getenv(name);
    return (v != nullptr && *v != 0) ? std::strtoull(v, nullptr, 10) : fallback;
}

double rowGap(const float *a, const float *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool keepsOneSplinePoint(const OriginalTraj &o)
{
    for (int r = 1; r < o.totalPoints; ++r)
        if (rowGap(o.OriPoints[r], o.OriPoints[0]) > 5.0) return false;
    const double last = rowGap(o.OriPoints[o.totalPoints - 1], o.OriPoints[0]);
    return last * last <= 0.001;
}

// The loader refuses these limits: a negative or non-finite corner
// tolerance, a non-finite error limit, and in the spline mode a filter
// longer than it holds.
bool refusedLimits(const Limits &l, int mode)
{
    if (!std::isfinite(l.precision) || l.precision < 0) return true;
    if (!std::isfinite(static_cast<float>(l.errorlim))) return true;
    if (mode != 2) return false;
    double nacc, njerk;
    kxmcSplineFilterBoxes(l.vmax, l.amax, l.jmax, &nacc, &njerk);
    return nacc + njerk > LA_MAXFILTER;
}

// One straight piece of the polyline modes between two end speeds, under
// two top speeds, from the planner's whole ranges: amax and jmax any
// positive values, end speeds at or below the lower top, a length from
// just what the change between the end speeds needs to a thousand times
// that.
struct PieceDraw {
    double h, v0, v1, amax, jmax, low, high;
};

PieceDraw drawPiece(uint64_t seed, int index)
{
    Rng r{std::mt19937_64(seed * 1000003ULL + 500000ULL + static_cast<uint64_t>(index))};
    PieceDraw d;
    d.amax = r.logUniform(1e-3, 1e5);
    d.jmax = r.logUniform(1e-3, 1e7);
    d.low = r.logUniform(1e-3, 5000);
    d.high = d.low * r.logUniform(1.01, 20);
    d.v0 = r.chance(0.3) ? 0 : d.low * r.uniform(0, 1);
    d.v1 = r.chance(0.3) ? 0 : d.low * r.uniform(0, 1);
    const double dv = std::fabs(d.v1 - d.v0);
    const double ramp = (dv * d.jmax >= d.amax * d.amax) ? dv / d.amax + d.amax / d.jmax : 2 * std::sqrt(dv / d.jmax);
    d.h = std::fmax((d.v0 + d.v1) / 2 * ramp, 1e-6) * r.logUniform(1.0001, 1000);
    return d;
}

// A long run says how far it got every interval, so that it is not taken
// for a hung one; one path can take seconds, so the word comes from a
// thread of its own rather than between the paths.
class ProgressLines {
public:
    ProgressLines(FILE *out, int count, std::chrono::milliseconds every)
        : start_(std::chrono::steady_clock::now()), thread_([this, out, count, every] {
              std::unique_lock<std::mutex> lock(m_);
              while (!wake_.wait_for(lock, every, [this] { return done_; })) {
                  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
                  std::fprintf(out, "look-ahead: %d of %d paths played in %.0f s\n", played_.load(), count, s);
                  std::fflush(out);
                  lines_.fetch_add(1);
              }
          })
    {
    }
    ~ProgressLines()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void played() { played_.fetch_add(1); }
    int lines() const { return lines_.load(); }

private:
    std::atomic<int> played_{0}, lines_{0};
    std::mutex m_;
    std::condition_variable wake_;
    bool done_ = false;
    const std::chrono::steady_clock::time_point start_;
    std::thread thread_;  // last: it starts once the rest is made
};

class LookAheadProperty : public lookahead_playback::Fixture {
protected:
    // Plans pieces first .. first + count - 1 of seed under both tops: the
    // higher never takes longer where both keep the end speeds.
    void runPieces(uint64_t seed, int first, int count)
    {
        KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
        for (int i = first; i < first + count; ++i) {
            const PieceDraw d = drawPiece(seed, i);
            g.amax = d.amax;
            g.jmax = d.jmax;
            double T[2];
            bool kept = true;
            const double tops[2] = {d.low, d.high};
            for (int k = 0; k < 2; ++k) {
                ASSERT_EQ(0, kxmcPlanSlinePiece(0, d.h, d.v0, d.v1, tops[k])) << "seed " << seed << " piece " << i;
                T[k] = kxsparams.T;
                kept = kept && kxsparams.v0 == d.v0 && kxsparams.v1 == d.v1;
            }
            if (!kept) continue;
            EXPECT_LE(T[1], T[0] * (1 + 1e-9) + 1e-12)
                << "seed " << seed << " piece " << i << " (" << d.h << " mm from " << d.v0 << " to " << d.v1
                << " mm/s, amax " << d.amax << " jmax " << d.jmax << "): slower under the top " << d.high
                << " than under " << d.low << "\n  replay: LOOKAHEAD_SEED=" << seed << " LOOKAHEAD_FIRST=" << i
                << " LOOKAHEAD_PATHS=1 build/trajplan_trajectory_tests --gtest_filter=LookAheadProperty.DrawnPieces";
        }
    }


    // Plays paths first .. first + count - 1 of seed in every mode.
    void run(uint64_t seed, int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            for (int mode = 0; mode <= 2; ++mode) {
                const Drawn d = draw(seed, i);
                g_path.mode = static_cast<int8_t>(mode);
                std::ostringstream replay;
                replay << "seed " << seed << " path " << i << " mode " << mode << " (" << d.what << ")";
                const std::string line = "  replay: LOOKAHEAD_SEED=" + std::to_string(seed) +
                                         " LOOKAHEAD_FIRST=" + std::to_string(i) +
                                         " LOOKAHEAD_PATHS=1 build/trajplan_trajectory_tests" +
                                         " --gtest_filter=LookAheadProperty.DrawnSeed";
                const auto f = lookahead_playback::play(&g_path, lookahead_playback::kCapFromPlan);
                if (refusedLimits(d.l, mode)) {
                    EXPECT_EQ(-1, f.loaded) << replay.str() << "\n" << line;
                    continue;
                }
                // Mode 1 that keeps fewer than three rows (a straight line)
                // has no corner to smooth: the loader refuses it.
                if (mode == 1 && kxlookaheadTraj.TotalPoints < 3) {
                    EXPECT_EQ(-1, f.loaded) << replay.str() << "\n" << line;
                    continue;
                }
                // The spline mode refuses a path that keeps one point: every
                // row within 5 mm of the first, the last one on it.
                if (mode == 2 && keepsOneSplinePoint(g_path)) {
                    EXPECT_EQ(-1, f.loaded) << replay.str() << "\n" << line;
                    continue;
                }
                std::string broken;
                for (const std::string &b : lookahead_playback::brokenRules(f, d.l)) broken += "  " + b + "\n";
                // A larger vmax never slows the path.
                if (f.loaded == 0) {
                    Limits faster = d.l;
                    faster.vmax = d.fasterVmax;
                    draw(seed, i);
                    g_path.mode = static_cast<int8_t>(mode);
                    g_path.vmax = faster.vmax;
                    // As long as the first run might play: the faster run
                    // is measured, not cut, wherever it ends after it.
                    const auto g = lookahead_playback::play(&g_path, f.cap);
                    if (refusedLimits(faster, mode)) {
                        EXPECT_EQ(-1, g.loaded) << replay.str() << "\n" << line;
                    } else if (g.loaded != 0 || !g.endedInTime || g.runTime > f.runTime + 0.005) {
                        char b[200];
                        std::snprintf(b, sizeof(b), "  slower at vmax %.4g: %.6g s against %.6g s%s\n", faster.vmax,
                                      g.runTime, f.runTime,
                                      g.loaded != 0 ? " (not loaded)" : !g.endedInTime ? " (no end)" : "");
                        broken += b;
                    }
                }
                if (broken.empty()) continue;
                ADD_FAILURE() << replay.str() << ":\n" << broken << line;
            }
        }
    }
};

TEST_F(LookAheadProperty, FixedSeeds)
{
    for (uint64_t seed : kFixedSeeds) run(seed, 0, kFixedPaths);
    for (const auto &p : kOncePaths) run(p.seed, p.path, 1);
}

// The seed and count come from the environment; without them it is skipped.
TEST_F(LookAheadProperty, DrawnSeed)
{
    if (std::getenv("LOOKAHEAD_SEED") == nullptr) GTEST_SKIP() << "a drawn seed's run only (make lookahead-property)";
    const uint64_t seed = envNumber("LOOKAHEAD_SEED", 0);
    const int first = static_cast<int>(envNumber("LOOKAHEAD_FIRST", 0));
    const int count = static_cast<int>(envNumber("LOOKAHEAD_PATHS", 1000));
    std::printf("look-ahead paths %d to %d of seed %llu\n", first, first + count - 1,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    ProgressLines progress(stdout, count, std::chrono::seconds(20));
    for (int i = first; i < first + count; ++i) {
        run(seed, i, 1);
        progress.played();
    }
}

// Each progress line gives the paths played by then: three played, a line
// written after them says 3.
TEST(LookAheadProgress, ALineCountsThePathsPlayedBeforeIt)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(nullptr, out);
    {
        ProgressLines progress(out, 5, std::chrono::milliseconds(1));
        for (int i = 0; i < 3; ++i) progress.played();
        // A line under way as the paths were counted may have read the count
        // before them; the second line from now began after them.
        const int before = progress.lines();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (progress.lines() < before + 2 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(progress.lines(), before + 2);
    }
    fclose(out);
    const std::string lines(text, size);
    free(text);
    const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    EXPECT_TRUE(std::regex_match(last, std::regex("look-ahead: 3 of 5 paths played in [0-9]+ s\n"))) << lines;
}

// A straight piece takes no longer under a higher top speed.
TEST_F(LookAheadProperty, FixedPieces)
{
    for (uint64_t seed : kFixedSeeds) runPieces(seed, 0, 2000);
}

TEST_F(LookAheadProperty, DrawnPieces)
{
    if (std::getenv("LOOKAHEAD_SEED") == nullptr) GTEST_SKIP() << "a drawn seed's run only (make lookahead-property)";
    runPieces(envNumber("LOOKAHEAD_SEED", 0), static_cast<int>(envNumber("LOOKAHEAD_FIRST", 0)),
              static_cast<int>(envNumber("LOOKAHEAD_PATHS", 100000)));
}

}  // namespace
