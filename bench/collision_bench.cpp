// One collision supervision step per call, with the gate open in the middle
// of a joint move and the diagnosis ring full: the level detector alone, and
// with the TCP detector of the custom detection on. Each call is timed on
// its own; the counters give the median, the 99th percentile and the worst
// call in microseconds.

#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench_support.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmccollision_testhooks.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void startBlocks(uint8_t customFlag)
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    kxmcCollisionSupervisionReset();
    mcb.robotType = 102;
    mcb.fricCompensationFlag = 0;  // the model friction is part of the model
    mpb.sysJntsNo = 6;
    mpb.state = TGEN_SERVICE;
    mpb.interMode = JOINT;
    mpb.ci.c = 1000;
    mpb.ci.sigma = 1000000;
    mpb.moterRatedTorque_60 = 0.637f;
    mpb.moterRatedTorque_80 = 2.39f;
    mpb.collisionErrorTime = 10;
    mpb.defaultJointAccel.v[1] = 1440.0;
    mpb.j1CollisionValue = mpb.j2CollisionValue = mpb.j3CollisionValue = 0.05f;
    mpb.j4CollisionValue = mpb.j5CollisionValue = mpb.j6CollisionValue = 0.05f;
    mpb.limitsJnt.maxVel.v[0] = 90;
    for (int j = 0; j < 6; ++j) {
        mpb.collisionLevel[j] = 50;
        mpb.jointDynFFRatio[j] = 1;
        mpb.defaultJointVel.v[j] = 180;
        mpb.jC.v[j] = 10 + 15 * j;
        mpb.jCvel.v[j] = 0.03;
        how.currentSet[j] = 100;
        how.currentFeedback[j] = 70;
    }
    float joint[6] = {5, 5, 5, 5, 5, 5}, tcp[6] = {1e6, 1e6, 1e6, 1e6, 1e6, 1e6};
    kxmcSetCustomCollisionDetection(customFlag, joint, tcp);
    for (int i = 0; i < 250; ++i) kxmcCheckForCollisionError();  // ring full, J2 history full
}

void runCalls(benchmark::State &state, uint8_t customFlag)
{
    startBlocks(customFlag);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int n = 0;
    for (auto _ : state) {
        // Acceleration jumps now and then keep the transient window running.
        for (int j = 0; j < 6; ++j) mpb.jCaccRaw.v[j] = (n % 300) < 150 ? 1e-4 : 0;
        ++n;
        const auto from = std::chrono::steady_clock::now();
        kxmcCheckForCollisionError();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    BenchReportPercentiles(state, micros);
}

void BM_CollisionCheckLevelDetector(benchmark::State &state) { runCalls(state, 0); }
void BM_CollisionCheckTcpDetector(benchmark::State &state) { runCalls(state, 3); }

BENCHMARK(BM_CollisionCheckLevelDetector)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionCheckTcpDetector)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
