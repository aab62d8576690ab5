// Cost of one jog cycle of a base-frame jog with a tool: the trapezoid step,
// the pose shift, the inverse kinematics, the checks and the joint filters.

#include <benchmark/benchmark.h>

#include "bench_arm.h"
#include "bench_support.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

void startBlocks() {
    BenchArmAtRest();
    mcb.enabled = 1;
    mcb.fileError = kxCtlFileOK;
    mcb.collisionError = kxCtlCollisionOK;
    mpb.state = TGEN_IDLE;
    mpb.sampleTime = 0.001f;
    for (int &g : mpb.gripperState) g = GRIPPER_IDLE;
    mpb.defaultTransVel = 1000;
    mpb.defaultTransAccel = 10000;
    jmcMqInit();
}

// Every 2000 cycles the jog starts again from the same joints (a 60 mm x jog).
int jogCycle(unsigned long n) {
    if (n == 0) {
        for (int i = 0; i < 6; i++) mpb.jC.v[i] = kBenchJoints[i];
        unsigned long config = 0;
        newFwdKinematics(&mpb.tC, &config, mpb.jC.v);
        jmcStartJOG(JOG_CMD{2, 1, 1, 10, 100, 60});
        jmcJogCycleStartStop(1);
    }
    return jmcJogCycle();
}

void BM_BaseFrameJogCycle(benchmark::State &state) {
    startBlocks();
    BenchTimeCycles(state, 2000, jogCycle);
}
BENCHMARK(BM_BaseFrameJogCycle);

}  // namespace
