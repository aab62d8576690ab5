// Recorded paths that once broke the look-ahead's limits, each played cycle
// by cycle and held against the rules every path keeps: speed, acceleration
// and jerk within the limits, the tool's rotation rate bounded, the motion
// from the first to the last recorded pose within its duration and the
// corner tolerance.

#include <cstring>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "lookahead_playback.h"


namespace {

using lookahead_playback::Limits;

OriginalTraj g_path;  // 1.2 MB: static, as the robot-program side keeps it

void addRow(double x, double y, double z, double rz = 0)
{
    float *r = g_path.OriPoints[g_path.totalPoints++];
    const double v[6] = {x, y, z, 180, 0, rz};
    for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
}

// Rows every `step` mm along x from a to b (both included).
void strokeX(double a, double b, double step, bool skipFirst)
{
    const int n = static_cast<int>(std::lround(std::fabs(b - a) / step));
    for (int i = skipFirst ? 1 : 0; i <= n; ++i) addRow(a + (b - a) * i / n, 0, 300);
}

void line4() { for (int i = 0; i < 4; ++i) addRow(i * 100.0, 0, 300); }
void denseLine51() { for (int i = 0; i <= 50; ++i) addRow(i * 2.0, 0, 300); }
void squareL()
{
    for (double x : {0.0, 400.0, 425.0, 450.0}) addRow(x, 0, 300);
    for (double y : {25.0, 50.0}) addRow(450, y, 300);
}
void fineCircle()
{
    const double r = 127, step = 0.14;
    const int n = static_cast<int>(2 * 3.141592653589793 * r / step);
    for (int i = 0; i <= n; ++i) addRow(r * std::cos(i * step / r), r * std::sin(i * step / r), 300);
}
void outAndBack() { for (double x : {0.0, 25.0, 50.0, 25.0, 0.0}) addRow(x, 0, 300); }
// A leg of 0.15 mm, then a piece of 33 mm into a corner.
void shortLegLongPiece()
{
    addRow(0, 0, 300);
    addRow(0.15, 0, 300);
    addRow(33, 0, 300);
    addRow(33, 10, 300);
    addRow(33, 20, 300);
}
// A kink of 0.1 mm between two pieces of 33 mm.
void kink()
{
    addRow(0, 0, 300);
    addRow(33, 0, 300);
    addRow(33.1, 0.1, 300);
    addRow(66, 0.15, 300);
    addRow(66, 10, 300);
}
void strokes()
{
    strokeX(0, 30, 0.5, false);
    strokeX(30, 10, 0.5, true);
    strokeX(10, 30, 0.5, true);
    strokeX(30, 0, 0.5, true);
}
void longStroke()
{
    strokeX(0, 50, 0.5, false);
    strokeX(50, 0, 0.5, true);
}
void turnInPlace()
{
    line4();
    for (int i = 1; i <= 3; ++i) addRow(300, 0, 300, 10.0 * i);
}
void orientationPath()
{
    for (int i = 0; i < 20; ++i) addRow(i * 2.0, (i % 2) * 1.0, 300, (i % 2) * 60.0 - 30.0);
}
// Strokes that return exactly onto the rows before them.
void collinearStrokes()
{
    for (int s = 0; s < 7; ++s) addRow((s % 2) ? 40.0 : 0.0, 0, 300);
}
void shortLine() { for (int i = 0; i <= 4; ++i) addRow(i * 5.0, 0, 300); }
// Legs of 5 mm turning by 90 degrees, alternately left and right.
void zigZag()
{
    const double s = 5.0 / std::sqrt(2.0);
    for (int i = 0; i <= 20; ++i) addRow(i * s, (i % 2) * s, 300);
}
// Steps of 100 mm, along x and along y by turns.
void squareSteps()
{
    for (int i = 0; i <= 6; ++i) addRow(((i + 1) / 2) * 100.0, (i / 2) * 100.0, 300);
}

class LookAheadLimits : public lookahead_playback::Fixture {};

TEST_F(LookAheadLimits, PathsThatBrokeTheLimitsKeepThem)
{
    struct Case {
        const char *what;
        std::function<void()> path;
        int mode;
        Limits l;
    };
    const Limits base = {100, 1000, 10000, 0.5, 0.1};
    const Limits fast = {500, 1e4, 1e6, 0.05, 0.1};
    const Case cases[] = {
        {"vmax whose float lies above it", line4, 0, {100.3, 1000, 10000, 0.5, 0.1}},
        {"dense line ends on its end", denseLine51, 0, fast},
        {"corner after a carry-over", squareL, 0, {100, 1000, 10000, 0.05, 0.1}},
        {"circle of segments shorter than a cycle", fineCircle, 0, {1240, 1e5, 1e7, 0.5, 0.1}},
        {"transitions too small to read a curvature", squareL, 0, {100, 1000, 10000, 0.003, 0.1}},
        {"reversal, mode 0", outAndBack, 0, base},
        {"reversal, mode 1", outAndBack, 1, base},
        {"reversal, mode 2", outAndBack, 2, base},
        {"short leg into a long piece", shortLegLongPiece, 0, {100, 1000, 1e6, 0.005, 0.1}},
        {"kink between long pieces", kink, 0, {100, 1000, 1e4, 0.005, 0.1}},
        {"strokes, mode 1", strokes, 1, base},
        {"long stroke, mode 1", longStroke, 1, base},
        {"turn in place at the end, mode 0", turnInPlace, 0, base},
        {"turn in place at the end, mode 2", turnInPlace, 2, base},
        {"collinear strokes, mode 2", collinearStrokes, 2, base},
        {"speed below the spline's floor", shortLine, 2, {0.5, 1000, 10000, 0.5, 0.1}},
        {"orientation turns, mode 0", orientationPath, 0, base},
        {"orientation turns, mode 1", orientationPath, 1, base},
        // A tolerance of 0 passes every corner at its point.
        {"zig-zag at tolerance 0, mode 0", zigZag, 0, {150, 1000, 10000, 0, 0.1}},
        {"zig-zag at tolerance 0, mode 1", zigZag, 1, {150, 1000, 10000, 0, 0.1}},
        {"square steps at tolerance 0, mode 0", squareSteps, 0, {150, 1000, 10000, 0, 0.1}},
        {"collinear strokes at tolerance 0, mode 0", collinearStrokes, 0, {150, 1000, 10000, 0, 0.1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&g_path, 0, sizeof(g_path));
        c.path();
        g_path.vmax = c.l.vmax;
        g_path.amax = c.l.amax;
        g_path.jmax = c.l.jmax;
        g_path.precision = c.l.precision;
        g_path.errorlim = static_cast<float>(c.l.errorlim);
        g_path.mode = static_cast<int8_t>(c.mode);
        const auto f = lookahead_playback::play(&g_path, 600000);
        std::string broken;
        for (const std::string &b : lookahead_playback::brokenRules(f, c.l)) broken += b + "\n";
        EXPECT_EQ("", broken);
    }
}

// The loader's refusals, read from its log, which the test writes itself.
class LookAheadLoaderRanges : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path(lookahead_playback::kLogDir));
        LogModuleResetForTest(0);
        kxmcInitLookAhead();
    }
    void TearDown() override
    {
        kxmcInitLookAhead();
        LogModuleResetForTest(0);
    }
};

// A negative or non-finite corner tolerance and a non-finite error limit are
// refused in every mode with the loader's refusal line; the zig-zag and the
// square steps at a negative tolerance once ran far above amax and off their
// rows.
TEST_F(LookAheadLoaderRanges, NegativeOrNonFiniteToleranceAndErrorLimitAreRefused)
{
    const double inf = INFINITY, nan = NAN;
    struct Case {
        double precision, errorlim;
    };
    const Case refused[] = {{-0.5, 0.1}, {-2, 0.1},  {-0.02, 0.1}, {-1e-9, 0.1}, {nan, 0.1},
                            {inf, 0.1},  {-inf, 0.1}, {0.5, nan},   {0.5, inf},   {0.5, -inf}};
    for (void (*path)() : {zigZag, squareSteps}) {
        for (const Case &c : refused) {
            for (int mode = 0; mode <= 2; ++mode) {
                std::memset(&g_path, 0, sizeof(g_path));
                path();
                g_path.vmax = 150;
                g_path.amax = 1000;
                g_path.jmax = 10000;
                g_path.precision = c.precision;
                g_path.errorlim = static_cast<float>(c.errorlim);
                g_path.mode = static_cast<int8_t>(mode);
                char line[200];
                std::snprintf(line, sizeof(line),
                              "totalPnts %d mode %d vmax %lf amax %lf jmax %lf error %lf precision %lf type %d",
                              g_path.totalPoints, mode, g_path.vmax, g_path.amax, g_path.jmax,
                              static_cast<double>(g_path.errorlim), g_path.precision, 0);
                SCOPED_TRACE(line);
                EXPECT_EQ(-1, kxmcLoadLookAheadTraj(&g_path));
                EXPECT_NE(std::string::npos, lookahead_playback::loggedText(root).find(line));
            }
        }
    }
}

}  // namespace
