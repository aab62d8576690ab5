// Cost of the heaviest single cycles of spline and playback motions: the
// on-line speed-change re-plan of a joint-spline set (2000 and 50000 points)
// and the instantiation of a playback of a 120000-sample recording.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

const double kJoints[6] = {10, -80, 90, -100, -70, 30};

void setUpBlocks() {
    std::memset(&mcb, 0, sizeof mcb);
    jmcmcbinit(&mcb);
    mcb.robotType = 101;
    mcb.mode = 0;
    mcb.speedScaleAuto = 1.0f;
    std::memset(&mpb, 0, sizeof mpb);
    mpb.sysJntsNo = 6;
    mpb.sampleTime = 0.001f;
    mpb.defaultVelRatio = 20;
    mpb.minVelRatio = 1;
    mpb.defaultAccRatio = 20;
    mpb.minAccRatio = 1;
    for (TRSF &t : mpb.TOOLList) unitTrsf(&t);
    for (TRSF &t : mpb.WPList) unitTrsf(&t);
    unitTrsf(&mpb.TOOL);
    for (int i = 0; i < 6; i++) {
        jlc.jmin[i] = -175;
        jlc.jmax[i] = 175;
        mpb.jC.v[i] = mpb.jCLast.v[i] = mpb.j6.v[i] = kJoints[i];
        mpb.defaultJointVel.v[i] = 180;
        mpb.defaultJointAccel.v[i] = 720;
    }
}

// The speed change requested at a quarter of a loaded set of n points: the
// cycle that re-plans it (remaining points moved, splines fitted again).
void BM_JointSplineSpeedChangeCycle(benchmark::State &state) {
    const int n = (int)state.range(0);
    setUpBlocks();
    std::vector<NSPLINEPOS> set(MAXJSPLINEPOINT);
    for (int i = 0; i < MAXJSPLINEPOINT; i++) {
        const double f = std::min(i, n - 1) / double(n - 1);
        NSPLINEPOS &p = set[i];
        p.j1 = (float)(kJoints[0] + 40 * f), p.j2 = (float)(kJoints[1] + 5 * std::sin(M_PI * f));
        p.j3 = (float)kJoints[2], p.j4 = (float)kJoints[3], p.j5 = (float)kJoints[4];
        p.j6 = (float)(kJoints[5] + 20 * f);
    }
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    for (auto _ : state) {
        state.PauseTiming();
        jmcLoadJSplinePoint(set.data(), dyn, ova, n, 1, 1);
        mpb.mpbType = SplineCmd;
        mpb.interMode = JSPLINEPOINT;
        mpb.cycle = 1;
        mpb.curDiscretePNum = n / 4;
        mpb.jSplinePSpeed.speedFlag = 1;
        mpb.jSplinePSpeed.ovlRecord = 50;
        state.ResumeTiming();
        jmcSplineMotionCycle(100);
    }
}
BENCHMARK(BM_JointSplineSpeedChangeCycle)->Arg(2000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Instantiation of a smoothed playback of a full recording: the samples and
// the six fitted curves become the running ones.
void BM_PlaybackInstantiation(benchmark::State &state) {
    setUpBlocks();
    std::unique_ptr<TPD> rec(new TPD());
    rec->num = MAXPNUM;
    rec->ptype = 1;
    rec->blend = 1;
    rec->timeInterval = 1;
    rec->ovl = 1;
    for (int s = 0; s < MAXPNUM; s++) {
        TPDPOS &p = rec->tpdpos[s];
        p.j1 = (float)kJoints[0], p.j2 = (float)kJoints[1], p.j3 = (float)kJoints[2];
        p.j4 = (float)kJoints[3], p.j5 = (float)kJoints[4], p.j6 = (float)kJoints[5];
    }
    for (int i = 0; i < 6; i++) bSplineCurveNext[i].m = POINTRANGEMAXNUM;
    MOTION_REQUEST r;
    std::memset(&r, 0, sizeof r);
    r.mrType = TPDCmd;
    r.interMode = JOINT;
    r.nextTPD = rec.get();
    for (auto _ : state) {
        mpb.nextMotionRequest = r;
        instantiateMotionRequest(&mpb);
        benchmark::DoNotOptimize(mpb.TPDPos.num);
    }
}
BENCHMARK(BM_PlaybackInstantiation)->Unit(benchmark::kMicrosecond);

}  // namespace
