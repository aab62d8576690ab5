// Cost per call of the kinematics front that runs in the 1 ms motion cycle:
// the measured TCP pose, the nearest-configuration search and the per-cycle
// set-point solve.

#include <benchmark/benchmark.h>

#include <cstring>

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kJoints[6] = {10, -80, 90, -100, -70, 30};

void startBlocks() {
    std::memset(&mcb, 0, sizeof mcb);
    jmcmcbinit(&mcb);
    mcb.robotType = 101;
    std::memset(&mpb, 0, sizeof mpb);
    mpb.sysJntsNo = 6;
    for (TRSF &t : mpb.TOOLList) unitTrsf(&t);
    for (TRSF &t : mpb.WPList) unitTrsf(&t);
    unitTrsf(&mpb.externalAxisInBase_RT);
    rpyToTrsf(&mpb.TOOL, 30, 0, 0);
    mpb.TOOL.p = {0, 0, 100};
    mpb.toolNum = 1;
    mpb.TOOLList[1] = mpb.TOOL;
    for (int i = 0; i < 6; i++) {
        jlc.jmin[i] = -175;
        jlc.jmax[i] = 175;
        mpb.jC.v[i] = kJoints[i];
        mpb.defaultJointVel.v[i] = 180;
    }
}

void BM_TcpPoseOfJoints(benchmark::State &state) {
    startBlocks();
    ROBCARTPOS pos;
    for (auto _ : state) {
        jointTrsfToToolCartTCF_RT(0, kJoints, &pos);
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_TcpPoseOfJoints);

void BM_NearestConfigurationSearch(benchmark::State &state) {
    startBlocks();
    TRSF flange;
    unsigned long config;
    newFwdKinematics(&flange, &config, kJoints);
    double j[6];
    for (auto _ : state) {
        newInvKinematics(1, kJoints, j, flange, &config);
        benchmark::DoNotOptimize(j);
    }
}
BENCHMARK(BM_NearestConfigurationSearch);

void BM_SetPointToJoints(benchmark::State &state) {
    startBlocks();
    TRSF flange, tcp;
    unsigned long config;
    newFwdKinematics(&flange, &config, kJoints);
    multTrsf(&tcp, &flange, &mpb.TOOL);
    double j[6];
    for (auto _ : state) {
        jmcCurTrsfToJc(0, tcp, j);
        benchmark::DoNotOptimize(j);
    }
}
BENCHMARK(BM_SetPointToJoints);

}  // namespace
