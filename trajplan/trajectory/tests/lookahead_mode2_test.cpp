// The spline mode of the look-ahead replay on fixed paths: strokes whose
// time must not grow with vmax, and that take no more than twice what the
// polyline mode takes, each played cycle by cycle and held against the
// rules every path keeps (lookahead_playback.h).

#include <cstring>

#include <cmath>
#include <functional>
#include <string>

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

class LookAheadMode2 : public lookahead_playback::Fixture {};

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

}  // namespace
