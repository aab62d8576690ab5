// Look-ahead of linear moves: the work one motion cycle adds while a line is
// sampled ahead (five joint over-speed samples with inverse kinematics and
// five singularity samples), and the off-cycle dry run of a queued sequence
// of 60 s of motion.

#include <benchmark/benchmark.h>

#include <string.h>

#include "bench_arm.h"
#include "bench_support.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/online/jmconlinesimplan.h"

namespace {

const double kLineJoints[6] = {0, -30, 60, 0, 45, 0};

// The arm of the singularity model's table at rest, both protections on and
// the bare flange as the tool.
TRSF ArmForLookAhead()
{
    BenchArmAtRest();
    mcb.robotType = 1;
    mpb.toolNum = 0;
    mpb.sampleTime = 0.001f;
    for (int i = 0; i < 6; i++) mpb.preJntPos.v[i] = mpb.jC.v[i] = kLineJoints[i];
    TRSF start;
    unitTrsf(&start);
    unsigned long config = 0;
    newFwdKinematics(&start, &config, mpb.jC.v);
    mpb.configStatus = (int)config;
    return start;
}

// Argument: 1 over-speed only, 2 singularity only, 3 both.
void BM_LookAheadCycle(benchmark::State &state)
{
    const int which = (int)state.range(0);
    const TRSF start = ArmForLookAhead();
    // 200 mm down: a line both protections let run to its end. At 300 mm
    // the arm is nearly stretched at the goal: the singularity check stops
    // the line at its start and the inverse kinematics refuse its last 13 %.
    TRSF goal = start;
    goal.p.z -= 200;
    const JMC_LIMITS_CART limits{1000, 200, 360, 90, {0, 0, 0}, {0, 0, 0}};
    kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, goal, limits);
    mpb.jointPos = mpb.jC;
    const unsigned long cycles =
        (unsigned long)((mpb.finalTrjTime.tPs + mpb.finalTrjTime.tCrs + mpb.finalTrjTime.tNgt) * 1000.0) / 5;
    BenchTimeCycles(state, cycles, [&](unsigned long n) {
        if (n == 0) {
            jmcJointOverSpeedProtectStartEnd((which & 1) ? 3 : 0, 30, 0);
            jmcStrangeProtectStartEnd((which & 2) ? 1 : 0, 0, 5, 5, 5, 0);
            mcb.cmdPointError = kxCtlCmdPointOK;
        }
        int num = 0;
        long blendTime = 0;
        jmcJointOverSpeedStrategyProcess(start, goal, &num, &blendTime);
        int sampleIndex = (int)blendTime;
        jmcStrangeProtectSimProcess(CARTESIANLIN, start, start, goal, &num, &sampleIndex);
        return mpb.jointOverSpeedPara.simPointCount + mpb.strangeProtectPara.strangeSimPointCount;
    });
    state.counters["errors"] = mcb.cmdPointError == kxCtlCmdPointOK ? 0 : 1;
}
BENCHMARK(BM_LookAheadCycle)->Arg(3)->Arg(1)->Arg(2);

// 30 lines of 200 mm at 100 mm/s, back and forth: 60 s of motion.
void BM_SimulatedSequence60s(benchmark::State &state)
{
    const TRSF start = ArmForLookAhead();
    MOTION_REQUEST first;
    memset(&first, 0, sizeof first);
    first.interMode = CARTESIANLIN;
    first.goalPos = start;
    first.jointPos = mpb.jC;
    first.configTarget = (uint64_t)mpb.configStatus;
    first.transVel = 100;
    first.transAccel = 1000;
    first.rotVel = 90;
    first.rotAccel = 360;
    first.simFlag = 1;
    double seconds = 0;
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        jmcSimqClear();
        jmcSimqAddToTail(&first);
        for (int k = 0; k < 30; k++) {
            MOTION_REQUEST r = first;
            r.goalPos.p.z -= (k % 2 == 0) ? 200 : 0;
            r.simFlag = k == 29 ? 3 : 2;
            jmcSimqAddToTail(&r);
        }
        state.ResumeTiming();
        failures += jmcSimPlanErrorBack() != 0;
    }
    JMC_TIMES t;
    JMC_ACC_CART acc;
    TRSF end = start;
    end.p.z -= 200;
    kxmcComputeCartLinMotion(&t, &acc, start, end, JMC_LIMITS_CART{1000, 100, 360, 90, {0, 0, 0}, {0, 0, 0}});
    seconds = 30 * (t.tPs + t.tCrs + t.tNgt);
    state.counters["motion_s"] = seconds;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_SimulatedSequence60s)->Unit(benchmark::kMillisecond);

}  // namespace
