// Cost of one motion cycle of a linear move: the line's main window (profile
// sampling, orientation trapezoid and the services around it) and the
// inverse kinematics of its set-point, stepped through the whole move.

#include <benchmark/benchmark.h>

#include <cstring>

#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kJoints[6] = {10, -80, 90, -100, -70, 30};

TRSF flangeOf(const double *j) {
    TRSF t;
    unitTrsf(&t);
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j);
    return t;
}

// Puts the global control blocks into the state of a planned line and returns its length in
// cycles. Both blocks are wiped before anything is set in them; a later wipe would lose the
// settings.
long setUpLine() {
    std::memset(&mcb, 0, sizeof mcb);
    jmcmcbinit(&mcb);
    mcb.robotType = 101;
    std::memset(&mpb, 0, sizeof mpb);
    mpb.sysJntsNo = 6;
    // After the wipe these transforms are all zeros, which is not an identity, so each is set to
    // unit explicitly.
    for (TRSF &t : mpb.TOOLList) unitTrsf(&t);
    for (TRSF &t : mpb.WPList) unitTrsf(&t);
    unitTrsf(&mpb.TOOL);
    unitTrsf(&mpb.externalAxisInBase_RT);
    for (int i = 0; i < 6; i++) {
        jlc.jmin[i] = -175;
        jlc.jmax[i] = 175;
        mpb.jC.v[i] = kJoints[i];
        mpb.jCLast.v[i] = kJoints[i];
        mpb.defaultJointVel.v[i] = 180;
    }
    double goalJoints[6] = {25, -70, 80, -95, -75, 50};
    mpb.preGoalPos = flangeOf(kJoints);
    mpb.goalPos = flangeOf(goalJoints);
    mpb.interMode = CARTESIANLIN;
    mpb.curLimitsGoto.maxVel = 250;
    mpb.curLimitsGoto.maxAcc = 2500;
    mpb.curLimitsGoto.maxVelRot = 90;
    mpb.curLimitsGoto.maxAccRot = 900;
    kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, mpb.preGoalPos, mpb.goalPos, mpb.curLimitsGoto);
    // Seconds to whole 1 ms cycles, the fraction cut off: phases of 0.1, 1.05 and 0.15 s give
    // 1300.
    return (long)((mpb.finalTrjTime.tPs + mpb.finalTrjTime.tCrs + mpb.finalTrjTime.tNgt) * 1000);
}

void BM_LinearMoveCycle(benchmark::State &state) {
    const long cycles = setUpLine();
    long n = 0;
    for (auto _ : state) {
        // The call takes pointers, so it gets copies and cannot disturb the loop's own counter n.
        int num = (int)n;
        long blendTime = n;
        TRSF cur = mpb.preGoalPos, weaveSim = cur;
        jmcLinMotionCycle(&num, &blendTime, &cur, &weaveSim);
        double j[6];
        // A solved set-point becomes the current joints for the next cycle; on failure the last
        // good joints stay.
        if (jmcCurTrsfToJc((unsigned long)n, cur, j) == 0) {
            for (int i = 0; i < 6; i++) mpb.jC.v[i] = j[i];
        }
        benchmark::DoNotOptimize(j);
        // n runs from 0 to cycles inclusive, so 1300 cycles take 1301 iterations. The joints go
        // back to the start with it, or the next pass would begin with those of the line's end.
        if (++n > cycles) {
            n = 0;
            for (int i = 0; i < 6; i++) mpb.jC.v[i] = kJoints[i];
        }
    }
}
BENCHMARK(BM_LinearMoveCycle);

}  // namespace
