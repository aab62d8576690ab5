// Worst motion cycle of the Cartesian paths whose planning samples the path
// through the inverse kinematics: a slow MoveL, MoveC and Circle (the joint
// check of the whole path in the cycles that plan it) and a line-circle
// block at full and at a tenth of its speed (the look-ahead of each
// segment's start), a MoveL at full speed paused on its way (its braking
// checked against the joints in the cycle that takes the pause, only the
// cycles from the pause to the stand timed, and the resume's cycles, which
// check the rest against the joints, apart; a MoveL that only turns the
// tool, the pause's own cycle counted apart), and a MoveL into a MoveL and
// a MoveC into a MoveC blended (the joint check of the blend in the cycle
// that plans it), and a B-spline block of one window (its joint check in
// the cycle that plans it). Full motion cycles on the
// stepped simulated bus; one iteration is one whole move from a standing arm
// to a standing arm. Counters: the median, 99th percentile and worst cycle
// in microseconds, and the path's length in cycles; the blended chains also
// give the worst cycle of their first run alone (first_max_us).

#include <benchmark/benchmark.h>
#include <math.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "basetools/systhread.h"
#include "bench_bus.h"
#include "bench_support.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

enum PathKind {
    kLine, kArc, kCircle, kLineCircle, kLineCircleSlow, kPausedLine, kBlendedLines, kBlendedArcs, kBSplineWindow
};

const DYNAMIC kSlow = {100, 100, 2, 100, 100, 100};
const DYNAMIC kFast = {100, 100, 100, 100, 100, 100};
const DYNAMIC kTenth = {100, 100, 10, 100, 100, 100};
const DYNAMIC kBrisk = {100, 100, 50, 100, 100, 100};
// The blend radius of the blended chains, in mm.
const float kBlendMm = 10;
const SPEED_ACC_SCALE kFull = {100, 100};
const EXAXIS_POS kNoAxes = {{0, 0, 0, 0}};

double g_home[6];

ROBPOS poseOff(const double *off) {
    double goal[6];
    for (int j = 0; j < 6; ++j) goal[j] = g_home[j] + off[j];
    return busPoseAt(goal);
}

// The arm up and standing at its home, the calling thread marked as the
// motion thread (log lines never wait for the writer); false, the run
// skipped, when the arm did not come up enabled.
bool timedRunStarts(benchmark::State &state) {
    if (!busArmUp()) {
        state.SkipWithError("the arm did not come up enabled");
        return false;
    }
    busRunToIdle();
    for (int j = 0; j < 6; ++j) g_home[j] = how.ang[j];
    SysThreadMarkRealtime(1);
    return true;
}

// Ends a timed run; a run that stopped the arm is reported skipped.
void timedRunEnds(benchmark::State &state) {
    SysThreadMarkRealtime(0);
    if (const uint32_t w = busArmFaultWord()) {
        char text[64];
        snprintf(text, sizeof text, "the arm was stopped (fault word %#x)", (unsigned)w);
        state.SkipWithError(text);
    }
}

// The planning of a line and of an arc at 30 % override against the same
// at full override (the check of the plan at full override, what a raise
// may take the move to, waits for a raise).
// Each iteration runs the move out and back, one way at each override, the
// ways swapped every other iteration, so that both overrides meet the same
// paths and the same stretch of the machine. The cycle that plans a move is
// its worst; counters: the worst cycle at each override (at30_max_us,
// at100_max_us) and the cycles of a move at each.
enum OverridePlanKind { kOverrideLine, kOverrideArc };

// Steps idle cycles until an override just set has been taken.
void settleOverride(unsigned percent) {
    jmcSetOvl(percent, 0);
    for (int c = 0; c < 20; ++c) {
        busStep();
        jmctimeout();
    }
}

// The override of the present mode as a benchmark found it, settled back
// when the benchmark ends: those run after it in the same process, in
// whatever order the rounds interleave, move at the configured override
// (a slow MoveL at full override is half as long and plans in more walks).
struct OverrideKept {
    float found = 1;
    OverrideKept() { jmcModeOverride(&found, false); }
    ~OverrideKept() { settleOverride((unsigned)lroundf(found * 100)); }
};

// Runs one move of the kind out or back at percent override; its worst
// cycle in *worst and its cycles in *cycles; false when refused. With
// raiseAt >= 0 the override goes to 100 % raiseAt cycles into the move, and
// the worst cycle of the 50 from there is kept in *raiseWorst.
bool runAtOverride(OverridePlanKind kind, bool out, unsigned percent, double *worst, long *cycles, long raiseAt = -1,
                   double *raiseWorst = nullptr) {
    const double far[6] = {20, -10, 15, -20, 15, 30}, mid[6] = {12, -2, 10, -5, 5, 10}, none[6] = {0, 0, 0, 0, 0, 0};
    const ROBPOS goal = poseOff(out ? far : none), via = poseOff(mid);
    uint8_t turns[4] = {0, 0, 0, 0};
    settleOverride(percent);
    const bool queued = kind == kOverrideLine
                            ? jmcLin(0, 1, goal, kNoAxes, kFast, kFull, 0, 0, 0, 0, 0, 0, turns, 10) == 0
                            : jmcArc(0, via, kNoAxes, goal, kNoAxes, kFast, kFull, 0, 11) == 0;
    if (!queued) return false;
    *worst = 0;
    *cycles = 0;
    for (int c = 0; c < 200000; ++c) {
        if (c == raiseAt) jmcSetOvl(100, 0);
        busStep();
        const auto from = std::chrono::steady_clock::now();
        jmctimeout();
        const auto to = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(to - from).count();
        *worst = std::max(*worst, us);
        if (raiseAt >= 0 && c >= raiseAt && c < raiseAt + 50) *raiseWorst = std::max(*raiseWorst, us);
        ++*cycles;
        if (c > 10 && busArmIdle()) break;
    }
    return true;
}

// raised: both ways at 30 %, raised to full override 300 cycles into the
// move (BM_PathCycleRaiseMoveCOverride).
void runOverridePlan(benchmark::State &state, OverridePlanKind kind, bool raised = false) {
    if (!timedRunStarts(state)) return;
    const OverrideKept kept;
    double worst30 = 0, worst100 = 0, worstRaise = 0;
    long cycles30 = 0, cycles100 = 0, moves = 0;
    const long checks = fullOverrideChecksRun();
    const long raiseAt = raised ? 300 : -1;
    bool slowOut = true;
    for (auto _ : state) {
        double worstOut = 0, worstBack = 0;
        long cyclesOut = 0, cyclesBack = 0;
        if (!runAtOverride(kind, true, slowOut || raised ? 30 : 100, &worstOut, &cyclesOut, raiseAt, &worstRaise) ||
            !runAtOverride(kind, false, slowOut && !raised ? 100 : 30, &worstBack, &cyclesBack, raiseAt,
                           &worstRaise)) {
            state.SkipWithError("the move was refused");
            break;
        }
        worst30 = std::max(worst30, slowOut ? worstOut : worstBack);
        worst100 = std::max(worst100, slowOut ? worstBack : worstOut);
        cycles30 += slowOut ? cyclesOut : cyclesBack;
        cycles100 += slowOut ? cyclesBack : cyclesOut;
        moves += 2;
        slowOut = !slowOut;
    }
    timedRunEnds(state);
    if (raised) {
        state.counters["raise_max_us"] = worstRaise;
        state.counters["max_us"] = std::max(worst30, worst100);
        state.counters["checks_per_move"] = moves ? (double)(fullOverrideChecksRun() - checks) / (double)moves : 0;
        return;
    }
    state.counters["at30_max_us"] = worst30;
    state.counters["at100_max_us"] = worst100;
    state.counters["at30_cycles"] = moves ? 2.0 * (double)cycles30 / (double)moves : 0;
    state.counters["at100_cycles"] = moves ? 2.0 * (double)cycles100 / (double)moves : 0;
}

void BM_PathCyclePlanMoveLOverride(benchmark::State &state) { runOverridePlan(state, kOverrideLine); }
void BM_PathCyclePlanMoveCOverride(benchmark::State &state) { runOverridePlan(state, kOverrideArc); }
// A MoveC planned at 30 % raised to full override on its way: the cycle that
// takes the raise checks the arc's plan at full override against the
// joints. Counters: the worst of the 50 cycles from the raise
// (raise_max_us), the worst cycle of the moves and the checks run per move
// (checks_per_move, 1 when each move took its raise).
void BM_PathCycleRaiseMoveCOverride(benchmark::State &state) { runOverridePlan(state, kOverrideArc, true); }

BENCHMARK(BM_PathCyclePlanMoveLOverride)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCyclePlanMoveCOverride)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleRaiseMoveCOverride)->Iterations(8)->Unit(benchmark::kMillisecond);

// Queues one move of the kind from home and back to home; false when refused.
bool queuePath(PathKind kind, bool out) {
    const double far[6] = {20, -10, 15, -20, 15, 30}, mid[6] = {12, -2, 10, -5, 5, 10}, none[6] = {0, 0, 0, 0, 0, 0};
    const double mid2[6] = {4, -8, 10, -10, 10, 20};
    const ROBPOS home = poseOff(none), away = poseOff(far), via = poseOff(mid), via2 = poseOff(mid2);
    const double mid3[6] = {18, -4, 14, -14, 12, 22};
    const ROBPOS via3 = poseOff(mid3);
    uint8_t turns[4] = {0, 0, 0, 0};
    switch (kind) {
        case kPausedLine:
            return jmcLin(0, 1, out ? away : home, kNoAxes, kFast, kFull, 0, 0, 0, 0, 0, 0, turns, 2) == 0;
        case kLine:
            return jmcLin(0, 1, out ? away : home, kNoAxes, kSlow, kFull, 0, 0, 0, 0, 0, 0, turns, 2) == 0;
        case kArc:
            return jmcArc(0, via, kNoAxes, out ? away : home, kNoAxes, kSlow, kFull, 0, 3) == 0;
        case kCircle:
            return jmcCircle(via, kNoAxes, via2, kNoAxes, via2, kNoAxes, kSlow, kFull, 4) == 0;
        case kLineCircle:
        case kLineCircleSlow: {
            if (jmcNewSplineStartEnd(1, 0, 10, 5) != 0) return false;
            const ROBPOS points[] = {home, via, via2, away, via, home};
            for (size_t k = 0; k < sizeof points / sizeof points[0]; ++k)
                if (jmcNewSplinePoint(points[k], kind == kLineCircle ? kFast : kTenth, kFull, 10, k + 1 == sizeof points / sizeof points[0], 5) != 0)
                    return false;
            return jmcNewSplineStartEnd(0, 0, 10, 5) == 0;
        }
        // A B-spline block of one window whose wrist turns back near its
        // fold: the joint check of the cycle that plans it slows it.
        case kBSplineWindow: {
            const double offs[4][6] = {{0, 0, 0, 0, 0, 0}, {10, -5, 5, 0, 0, 5}, {20, 0, 10, 5, -5, 10},
                                       {30, -5, 5, 5, -5, 15}};
            const DYNAMIC half = {100, 100, 50, 50, 100, 100};
            const SPEED_ACC_SCALE ova = {100, 50};
            if (jmcNewSplineStartEnd(1, 1, 10, 10) != 0) return false;
            for (int k = 0; k < 4; ++k)
                if (jmcNewSplinePoint(poseOff(offs[out ? k : 3 - k]), half, ova, 10, k == 3, 10) != 0) return false;
            return jmcNewSplineStartEnd(0, 1, 10, 10) == 0;
        }
        // Out through via to away, back through via2 to home, blended at the via point.
        case kBlendedLines:
            return jmcLin(0, 1, out ? via : via2, kNoAxes, kBrisk, kFull, kBlendMm, 0, 0, 0, 0, 0, turns, 6) == 0 &&
                   jmcLin(0, 1, out ? away : home, kNoAxes, kBrisk, kFull, 0, 0, 0, 0, 0, 0, turns, 7) == 0;
        // Out through via2 to via and through via3 to away, back the same way, blended at via.
        case kBlendedArcs:
            return jmcArc(0, out ? via2 : via3, kNoAxes, via, kNoAxes, kBrisk, kFull, kBlendMm, 8) == 0 &&
                   jmcArc(0, out ? via3 : via2, kNoAxes, out ? away : home, kNoAxes, kBrisk, kFull, 0, 9) == 0;
    }
    return false;
}

// A paused line is paused this many cycles after it was queued, and resumed
// once it stands; the resume is taken within the first kResumeCycles cycles
// from there, the one that checks the rest against the joints.
constexpr int kPauseAt = 250, kResumeAt = 750, kResumeCycles = 3;

void runPath(benchmark::State &state, PathKind kind) {
    if (!timedRunStarts(state)) return;
    std::vector<double> micros;
    micros.reserve(1 << 22);
    bool out = true;
    long cycles = 0;
    size_t firstRun = 0;  // cycles of the first iteration
    std::vector<double> worstOfRun;
    double resumeWorst = 0;
    for (auto _ : state) {
        if (!queuePath(kind, out)) {
            state.SkipWithError("the move was refused");
            break;
        }
        if (kind != kCircle) out = !out;
        const size_t runFrom = micros.size();
        // Cycles until the arm stands again, each timed on its own; a
        // paused line is paused at full speed, timed until it stands, and
        // resumed.
        const bool paused = kind == kPausedLine;
        for (int c = 0; c < 200000; ++c) {
            if (paused && c == kPauseAt) jmcPause();
            if (paused && c == kResumeAt) jmcResume();
            busStep();
            const auto from = std::chrono::steady_clock::now();
            jmctimeout();
            const auto to = std::chrono::steady_clock::now();
            const double us = std::chrono::duration<double, std::micro>(to - from).count();
            if (!paused || (c >= kPauseAt && c < kResumeAt)) {
                micros.push_back(us);
                ++cycles;
            }
            if (paused && c >= kResumeAt && c < kResumeAt + kResumeCycles) resumeWorst = std::max(resumeWorst, us);
            if (c > (paused ? kResumeAt : 10) && busArmIdle()) break;
        }
        if (firstRun == 0) firstRun = micros.size();
        worstOfRun.push_back(*std::max_element(micros.begin() + runFrom, micros.end()));
    }
    timedRunEnds(state);
    state.counters["cycles"] = (double)cycles / (double)state.iterations();
    // The median of the runs' worst cycles: the cycle that plans the block,
    // apart from a shared machine's spikes.
    if (kind == kBSplineWindow && !worstOfRun.empty()) {
        std::sort(worstOfRun.begin(), worstOfRun.end());
        state.counters["run_max_p50_us"] = worstOfRun[(worstOfRun.size() - 1) / 2];
    }
    if (kind == kPausedLine) state.counters["resume_max_us"] = resumeWorst;
    if (kind == kBlendedLines || kind == kBlendedArcs)
        state.counters["first_max_us"] = *std::max_element(micros.begin(), micros.begin() + firstRun);
    BenchReportPercentiles(state, micros);
}

void BM_PathCycleMoveL(benchmark::State &state) { runPath(state, kLine); }
void BM_PathCycleMoveC(benchmark::State &state) { runPath(state, kArc); }
void BM_PathCycleCircle(benchmark::State &state) { runPath(state, kCircle); }
void BM_PathCycleLineCircle(benchmark::State &state) { runPath(state, kLineCircle); }
void BM_PathCycleLineCircleSlow(benchmark::State &state) { runPath(state, kLineCircleSlow); }
void BM_PathCyclePausedMoveL(benchmark::State &state) { runPath(state, kPausedLine); }
void BM_PathCycleBlendedMoveL(benchmark::State &state) { runPath(state, kBlendedLines); }
void BM_PathCycleBlendedMoveC(benchmark::State &state) { runPath(state, kBlendedArcs); }
void BM_PathCycleBSplineWindow(benchmark::State &state) { runPath(state, kBSplineWindow); }

BENCHMARK(BM_PathCycleMoveL)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleMoveC)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleCircle)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleLineCircle)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleLineCircleSlow)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCyclePausedMoveL)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleBlendedMoveL)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleBlendedMoveC)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleBSplineWindow)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

// A MoveC at full speed paused on its way and resumed once it stands: the
// cycle that takes the pause checks the arc's braking against the joints
// and lengthens it where a joint would brake past its limit. The plain arc
// runs between home and a pose off on every joint, paused halfway, at its
// full speed; the wrist's arc bows
// 150 mm out from home to a goal 300 mm away with the flange's orientation
// kept, its wrist turning fast, paused the argument's cycles after it was
// queued: at 2400 its braking is lengthened by about as much again, at 5600
// to about six times its way (a MoveJ takes it home between iterations, not
// timed). Only the cycles from the pause to the stand are timed.
namespace {

// The joints that put the flange of home moved by dx and dy mm, its
// orientation turned by drx degrees about x (kept by default), solved near
// home.
bool flangeMovedBy(double dx, double dy, ROBPOS *to, double drx = 0) {
    const double none[6] = {0, 0, 0, 0, 0, 0};
    ROBPOS at = poseOff(none);
    const ROBCARTPOS moved = {(float)(at.a1 + dx), (float)(at.a2 + dy), (float)at.a3, (float)(at.a4 + drx),
                              (float)at.a5, (float)at.a6, 0};
    if (jmcGetInverseKinematic_ref(0, g_home, moved, &at, 0) != 0) return false;
    const double joints[6] = {at.j1, at.j2, at.j3, at.j4, at.j5, at.j6};
    *to = busPoseAt(joints);
    return true;
}

// Cycles from the queue to the pause of the plain arc, and from the pause
// to the resume.
constexpr int kArcPauseAt = 700, kArcResumeAfter = 500;

// Runs the move queued until the arm stands, paused pauseAt cycles in and
// resumed resumeAfter cycles later; the cycles from the pause to the resume
// are timed into micros. The microseconds of the pause's own cycle.
double runPausedToItsStand(int pauseAt, int resumeAfter, std::vector<double> &micros) {
    double pauseCycle = 0;
    for (int c = 0; c < 200000; ++c) {
        if (c == pauseAt) jmcPause();
        if (c == pauseAt + resumeAfter) jmcResume();
        busStep();
        const auto from = std::chrono::steady_clock::now();
        jmctimeout();
        const auto to = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(to - from).count();
        if (c >= pauseAt && c < pauseAt + resumeAfter) micros.push_back(us);
        if (c == pauseAt) pauseCycle = us;
        if (c > pauseAt + resumeAfter && busArmIdle()) break;
    }
    return pauseCycle;
}

void runPausedArc(benchmark::State &state, bool wrist) {
    if (!busArmUp()) {
        state.SkipWithError("the arm did not come up enabled");
        return;
    }
    busRunToIdle();
    for (int j = 0; j < 6; ++j) g_home[j] = how.ang[j];
    const double far[6] = {20, -10, 15, -20, 15, 30}, mid[6] = {12, -2, 10, -5, 5, 10}, none[6] = {0, 0, 0, 0, 0, 0};
    ROBPOS via = poseOff(mid), goal = poseOff(far);
    const ROBPOS home = poseOff(none);
    if (wrist && !(flangeMovedBy(150, 150, &via) && flangeMovedBy(300, 0, &goal))) {
        state.SkipWithError("the wrist's arc is out of reach");
        return;
    }
    const int pauseAt = wrist ? (int)state.range(0) : kArcPauseAt;
    SysThreadMarkRealtime(1);
    std::vector<double> micros;
    bool out = true;
    for (auto _ : state) {
        if (jmcArc(0, via, kNoAxes, out || wrist ? goal : home, kNoAxes, kFast, kFull, 0, 10) != 0) {
            state.SkipWithError("the arc was refused");
            break;
        }
        if (!wrist) out = !out;
        runPausedToItsStand(pauseAt, kArcResumeAfter, micros);
        if (wrist) {
            if (jmcPtp(0, 1, home, kNoAxes, kFast, kFull, 0, 11) != 0) {
                state.SkipWithError("the way home was refused");
                break;
            }
            busRunToIdle();
        }
    }
    SysThreadMarkRealtime(0);
    busSkipIfArmStopped(state);
    BenchReportPercentiles(state, micros);
}

void BM_PathCyclePausedMoveC(benchmark::State &state) { runPausedArc(state, false); }
void BM_PathCyclePausedWristMoveC(benchmark::State &state) { runPausedArc(state, true); }

BENCHMARK(BM_PathCyclePausedMoveC)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCyclePausedWristMoveC)->Arg(2400)->Arg(5600)->Arg(5800)->Iterations(10)->Unit(benchmark::kMillisecond);

// A MoveL at full speed and full override that only turns the tool, about x
// by 30 degrees (first argument 0) or about z by 90 (joint 6 alone, 1),
// paused the second argument's cycles after it was queued, where the wrist's
// bend leaves its braking the most ways and coasts to try: the cycle that
// takes the pause finds the braking, and is the worst of those from the
// pause to the stand. A MoveJ takes it home between iterations, not timed.
// Counters beside the percentiles: the pause's cycle, worst and mean over
// the iterations, and the most walks of its braking through the joints that
// cycle took.
void BM_PathCyclePausedToolTurnMoveL(benchmark::State &state) {
    if (!timedRunStarts(state)) return;
    const OverrideKept kept;
    settleOverride(100);
    const double none[6] = {0, 0, 0, 0, 0, 0}, aboutZ[6] = {0, 0, 0, 0, 0, 90};
    const ROBPOS home = poseOff(none);
    ROBPOS goal = poseOff(aboutZ);
    if (state.range(0) == 0 && !flangeMovedBy(0, 0, &goal, 30)) {
        timedRunEnds(state);
        state.SkipWithError("the turn is out of reach");
        return;
    }
    const int pauseAt = (int)state.range(1), resumeAfter = 1500;
    uint8_t turns[4] = {0, 0, 0, 0};
    std::vector<double> micros;
    double recordWorst = 0, recordSum = 0;
    int walks = 0;
    for (auto _ : state) {
        if (jmcLin(0, 1, goal, kNoAxes, kFast, kFull, 0, 0, 0, 0, 0, 0, turns, 12) != 0) {
            state.SkipWithError("the line was refused");
            break;
        }
        const double us = runPausedToItsStand(pauseAt, resumeAfter, micros);
        recordWorst = std::max(recordWorst, us);
        walks = std::max(walks, slowDownPauseWalksOfRecord());
        recordSum += us;
        if (jmcPtp(0, 1, home, kNoAxes, kFast, kFull, 0, 13) != 0) {
            state.SkipWithError("the way home was refused");
            break;
        }
        busRunToIdle();
    }
    timedRunEnds(state);
    state.counters["record_max_us"] = recordWorst;
    state.counters["walks"] = walks;
    state.counters["record_mean_us"] = recordSum / (double)std::max<int64_t>(1, (int64_t)state.iterations());
    BenchReportPercentiles(state, micros);
}

BENCHMARK(BM_PathCyclePausedToolTurnMoveL)->Args({0, 700})->Args({0, 800})->Args({1, 700})->Iterations(10)->Unit(benchmark::kMillisecond);

// A three-quarter circle of 45 mm, its centre ahead of home, run at full
// speed and lowered to 25 % override at the argument's share (percent) of
// its unchanged cycles, where the wrist turns fast: the cycle that takes the
// lowering tries ramps on the side until each joint keeps its acceleration
// limit (59: a ramp of about 0.9 s, its longest). Only the cycles from the
// lowering to the stand are timed; a MoveJ takes it home between
// iterations, not timed.

// Runs the circle from home at full override, lowered to percent lowerAt
// cycles in (never where negative), and takes the arm home; the cycles from
// the lowering on are timed into micros; its cycles in *cycles. False when
// a move was refused.
bool runLoweredCircle(const ROBPOS &via, const ROBPOS &goal, long lowerAt, unsigned percent,
                      std::vector<double> *micros, long *cycles) {
    settleOverride(100);
    if (jmcArc(0, via, kNoAxes, goal, kNoAxes, kFast, kFull, 0, 10) != 0) return false;
    for (*cycles = 0; *cycles < 200000; ++*cycles) {
        const long c = *cycles;
        if (c == lowerAt) jmcSetOvl(percent, 0);
        busStep();
        const auto from = std::chrono::steady_clock::now();
        jmctimeout();
        const auto to = std::chrono::steady_clock::now();
        if (lowerAt >= 0 && c >= lowerAt) micros->push_back(std::chrono::duration<double, std::micro>(to - from).count());
        if (c > 10 && busArmIdle()) break;
    }
    settleOverride(100);
    const double none[6] = {0, 0, 0, 0, 0, 0};
    if (jmcPtp(0, 1, poseOff(none), kNoAxes, kFast, kFull, 0, 11) != 0) return false;
    busRunToIdle();
    return true;
}

void runLoweredWristCircle(benchmark::State &state, unsigned percent) {
    if (!timedRunStarts(state)) return;
    const OverrideKept kept;
    const double radius = 45, start = 1.5 * M_PI;
    ROBPOS via, goal;
    std::vector<double> micros;
    long unchanged = 0, cycles = 0;
    // The first run, unchanged and not timed, counts the circle's cycles.
    if (!flangeMovedBy(radius * cos(start + 0.75 * M_PI), radius + radius * sin(start + 0.75 * M_PI), &via) ||
        !flangeMovedBy(radius * cos(start + 1.5 * M_PI), radius + radius * sin(start + 1.5 * M_PI), &goal)) {
        state.SkipWithError("the circle is out of reach");
    } else if (!runLoweredCircle(via, goal, -1, percent, &micros, &unchanged)) {
        state.SkipWithError("the circle was refused");
    } else {
        for (auto _ : state) {
            if (!runLoweredCircle(via, goal, unchanged * state.range(0) / 100, percent, &micros, &cycles)) {
                state.SkipWithError("the circle was refused");
                break;
            }
        }
    }
    timedRunEnds(state);
    BenchReportPercentiles(state, micros);
}

void BM_PathCycleLoweredWristMoveC(benchmark::State &state) { runLoweredWristCircle(state, 25); }
// The same lowered to half, late (62): its ramp takes tries of about 1.5 s,
// carried over several cycles after the change's.
void BM_PathCycleHalvedWristMoveC(benchmark::State &state) { runLoweredWristCircle(state, 50); }

BENCHMARK(BM_PathCycleLoweredWristMoveC)->Arg(55)->Arg(59)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCycleHalvedWristMoveC)->Arg(62)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
