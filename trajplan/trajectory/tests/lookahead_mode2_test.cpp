// The spline mode of the look-ahead replay on fixed paths: strokes and a
// circle held by its curvature limit, whose time must not grow with vmax,
// the strokes taking no more than twice what the polyline mode takes;
// hairpins and bends whose jerk must stay within 1.5 jmax on every cycle, a
// narrow hairpin's tip within amax; a reversal on a span's start, a turning
// tool at a reversal a hair off a span's end, and a run that ends a
// rounding short of its last point. Each is played cycle by cycle and held
// against the rules every path keeps (lookahead_playback.h).

#include <cstring>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lookahead_playback.h"

namespace {

using lookahead_playback::Limits;

OriginalTraj g_path;  // 1.2 MB: static, as the robot-program side keeps it

void addRow(double x, double y, double z)
{
    float *r = g_path.OriPoints[g_path.totalPoints++];
    const double v[6] = {x, y, z, 180, 0, 0};
    for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
}

// Rows every `step` mm from the last row to (x, y, z), that point included.
void legTo(double x, double y, double z, double step)
{
    const float *a = g_path.OriPoints[g_path.totalPoints - 1];
    const double x0 = a[0], y0 = a[1], z0 = a[2];
    const double d = std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0) + (z - z0) * (z - z0));
    const int n = std::max(1, static_cast<int>(std::lround(d / step)));
    for (int i = 1; i <= n; ++i) addRow(x0 + (x - x0) * i / n, y0 + (y - y0) * i / n, z0 + (z - z0) * i / n);
}

// Ten strokes of 50 mm out and back along x, a row every millimetre.
void tenStrokes()
{
    addRow(0, 0, 300);
    for (int k = 0; k < 10; ++k) legTo((k % 2 == 0) ? 50 : 0, 0, 300, 1);
}

struct Played {
    lookahead_playback::Playback f;
    double seconds;  // mode 2: to the end flag; modes 0/1: the planned duration
    std::string broken;
};

Played playIn(const std::function<void()> &path, int mode, const Limits &l)
{
    std::memset(&g_path, 0, sizeof(g_path));
    path();
    g_path.vmax = l.vmax;
    g_path.amax = l.amax;
    g_path.jmax = l.jmax;
    g_path.precision = l.precision;
    g_path.errorlim = static_cast<float>(l.errorlim);
    g_path.mode = static_cast<int8_t>(mode);
    Played r;
    r.f = lookahead_playback::play(&g_path, 1000000);
    r.seconds = (mode == 2) ? r.f.endCycle * 0.001 : r.f.planned;
    for (const std::string &b : lookahead_playback::brokenRules(r.f, l)) r.broken += b + "\n";
    return r;
}

// Out 40 mm along x and back at 179 degrees, a row every 20 mm.
void hairpin()
{
    addRow(0, 0, 300);
    legTo(40, 0, 300, 20);
    legTo(40 - 40 * std::cos(M_PI / 180), 40 * std::sin(M_PI / 180), 300, 20);
}

// Turns of 150 to 179 degrees in space, on legs of 1.4 to 51 mm, then a
// long one: the curvature between rows rises and falls within a fifth of
// a span.
void sharpTurns()
{
    const double rows[][3] = {{0, 0, 300},          {-2.9901, 0.7638, 298.5981}, {-1.7381, 0.4184, 299.1910},
                              {-3.2765, 0.8126, 298.4561}, {33.7296, -9.1136, 316.8492},
                              {21.5877, -5.7118, 311.0159}, {73.0444, -19.2541, 334.9960},
                              {124.5010, -32.7965, 358.9761}, {175.9577, -46.3388, 382.9563}};
    for (const auto &r : rows) addRow(r[0], r[1], r[2]);
}

// Legs of the given lengths from the origin, each turned `turn` degrees
// from the last to the same side, a row only at each end.
std::function<void()> turningLegs(std::vector<double> lengths, double turn)
{
    return [lengths, turn] {
        addRow(0, 0, 300);
        double heading = 0, x = 0, y = 0;
        for (size_t k = 0; k < lengths.size(); ++k) {
            if (k > 0) heading += turn * M_PI / 180;
            x += lengths[k] * std::cos(heading);
            y += lengths[k] * std::sin(heading);
            addRow(x, y, 300);
        }
    };
}

// Out 50 mm along x and back onto the rows it came by: the turn lies on a
// kept row, where one span ends and the next begins.
void outAndBack()
{
    for (double x : {0.0, 25.0, 50.0, 25.0, 0.0}) addRow(x, 0, 300);
}

// Out 20 mm along x, 0.02 mm across and back, a row every 2.3 mm: the
// rows across are thinned away and the tip turns on a radius of
// nanometres.
void narrowHairpin()
{
    addRow(0, 0, 300);
    legTo(20, 0, 300, 2.3);
    legTo(20, 0.02, 300, 2.3);
    legTo(0, 0.02, 300, 2.3);
}

// Half a circle of radius 100 mm, a row every 5 mm: the window plan holds
// it to sqrt(100) = 10 mm/s, its curvature limit.
void halfCircle()
{
    for (int k = 0; k <= 63; ++k) addRow(100 * std::cos(k * 0.05), 100 * std::sin(k * 0.05), 300);
}

// Out 18 mm along x and back, the tool turning 10 degrees a row, with the
// first row back `off` mm past the mirror of the last one out: the path
// turns back a hair before or after a span's end, where |p'| nearly
// vanishes.
std::function<void()> strokeTurningNearASpanEnd(double off)
{
    return [off] {
        const double xs[] = {0, 6, 12, 18, 12 + off, 6, 0};
        int n = 0;
        for (double x : xs) {
            float *r = g_path.OriPoints[g_path.totalPoints++];
            const double v[6] = {x, 0, 300, 180, 0, 10.0 * n++};
            for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
        }
    };
}

// Points at which the loaded spline turns back.
int reversals()
{
    int count = 0;
    for (int i = 0; i < kxlookaheadTraj.duanshu; ++i) {
        double at[2];
        count += kxmcGetQURBSReversal(i, at);
    }
    return count;
}

class LookAheadMode2 : public lookahead_playback::Fixture {};

// The tool turns within its rate up to the standstill of a reversal that
// lies a hair off a span's end, and the pieces beside it do not crawl at
// the rate per mm of the point next to the standstill.
TEST_F(LookAheadMode2, TurningToolNearAReversalOffASpanEnd)
{
    const Limits l = {200, 5e5, 5e8, 0.5, 0.1};
    for (double off : {0.0005, 0.0024, 0.01}) {
        SCOPED_TRACE(off);
        const Played spline = playIn(strokeTurningNearASpanEnd(off), 2, l);
        EXPECT_EQ("", spline.broken);
    }
}

// The rest at each turn and every slow-down are sized by the speed the
// strokes reach, not by a vmax they never reach.
TEST_F(LookAheadMode2, StrokesTakeNoLongerAtALargerVmax)
{
    const Limits slow = {400, 50, 250, 0.5, 0.1}, fast = {2000, 50, 250, 0.5, 0.1};
    const Played at400 = playIn(tenStrokes, 2, slow), at2000 = playIn(tenStrokes, 2, fast);
    const Played polyline = playIn(tenStrokes, 0, fast);
    EXPECT_EQ("", at400.broken);
    EXPECT_EQ("", at2000.broken);
    EXPECT_EQ("", polyline.broken);
    EXPECT_LE(at2000.seconds, at400.seconds + 0.005);
    EXPECT_LE(at2000.seconds, 2 * polyline.seconds);
}

// A stretch's top speed is chosen from the speeds the window plan will
// run its bends at: taken from another measure of their curvature, the
// circle's top speed came out above its limit, and its filter with it,
// the longer the larger vmax was.
TEST_F(LookAheadMode2, CircleAtItsCurvatureLimitTakesNoLongerAtALargerVmax)
{
    const Limits slow = {10, 10, 1000, 0.5, 0.1}, fast = {40, 10, 1000, 0.5, 0.1};
    const Played at10 = playIn(halfCircle, 2, slow), at40 = playIn(halfCircle, 2, fast);
    EXPECT_EQ("", at10.broken);
    EXPECT_EQ("", at40.broken);
    EXPECT_LE(at40.seconds, at10.seconds + 0.005);
}

// The jerk of the set-points (third differences, steps under 50 nm not
// counted) within 1.5 jmax on every cycle, the bends' too; the set-point
// stops at a reversal on a span's start and ends on its end flag when the
// plan has run out a rounding short of the last point.
//
// On a path that never turns back, each bend is run no faster than takes
// 0.3 jmax of jerk across the motion (v^3 |T''|, at the samples of each
// fifth), at a speed held over the filter's reach either side, so that
// the filter's own jerk lies along the motion: the jerk across it is the
// bend's. Between the samples it takes up to a quarter more (0.37 jmax on
// the sharp turns); held to 0.45 jmax, the bends fail with three samples
// a fifth (0.59) and without the share (1.23 on the sharp turns). The
// filter's own jerk reaches jmax where a rise and a fall of its sequence
// overlap, as before the two corners' reversal, so the whole jerk has no
// tighter bound there; where the path turns back, a bend in the stop may
// take up to 0.9 jmax beside the filter's jmax / 2, which the 1.5 jmax
// bound holds.
TEST_F(LookAheadMode2, BendsHairpinsAndReversalsKeepTheRules)
{
    const double kAcrossBound = 0.45;  // of jmax, on paths that do not turn back
    struct Case {
        const char *what;
        std::function<void()> path;
        Limits l;
        bool turnsBack;
    };
    const Case cases[] = {
        // The arc measure of the plan and of the step erred along the legs.
        {"hairpin of 179 degrees", hairpin, {5.83, 68.3, 110.6, 0.5, 0.1}, true},
        // The caps sampled the curvature three times a fifth and left out
        // v^3 K^2: 11.7 jmax at 0.65 mm/s.
        {"sharp turns in space", sharpTurns, {5.83, 68.3, 110.6, 0.5, 0.1}, false},
        // Not taken for a reversal, the turn was made at speed; and the
        // run ends by the window end's flag, a rounding short of its end.
        {"turn on a kept row", outAndBack, {100, 1000, 10000, 0.5, 0.1}, true},
        // Left and entered from rest at amax, the tip's bend added up to
        // 0.83 amax of centripetal acceleration within a few of its radii.
        {"narrow hairpin", narrowHairpin, {30, 2.8, 2e5, 0.5, 0.1}, true},
        // Two corners of 90 degrees on legs of 9.66, 2.91 and 181 mm: 1.69,
        // 1.54 and 1.53 jmax at these limits. The spline turns back between
        // them.
        {"two corners at vmax 20", turningLegs({9.66, 2.91, 181}, 90), {20, 50, 250, 0.5, 0.1}, true},
        {"two corners at vmax 10", turningLegs({9.66, 2.91, 181}, 90), {10, 50, 250, 0.5, 0.1}, true},
        {"two corners at vmax 3.57", turningLegs({9.66, 2.91, 181}, 90), {3.57, 29.4, 209, 0.5, 0.1}, true},
        // Five hairpins of 179 degrees: 3.27 jmax.
        {"five hairpins", turningLegs({60.8, 7.55, 151, 10.2, 2.09, 13.8}, 179), {5.83, 68.3, 110.6, 0.5, 0.1},
         true},
        // Bends whose |T''| peaks between three samples of a fifth.
        {"three turns of 78.5 degrees", turningLegs({6.99, 70.34, 6.34, 31.71}, 78.5), {10, 50, 250, 0.5, 0.1},
         false},
        {"two turns of 60 degrees", turningLegs({5.87, 38.71, 11.52}, 60), {5.83, 68.3, 110.6, 0.5, 0.1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Played r = playIn(c.path, 2, c.l);
        EXPECT_EQ("", r.broken);
        EXPECT_LE(r.f.topJerk, 1.5 * c.l.jmax);
        if (!c.turnsBack) {
            EXPECT_EQ(0, reversals());
            EXPECT_LE(r.f.topAcrossJerk, kAcrossBound * c.l.jmax);
        }
    }
}

}  // namespace
