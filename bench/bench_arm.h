#ifndef BENCH_BENCH_ARM_H
#define BENCH_BENCH_ARM_H

// An arm at rest for the kinematics benchmarks: robot type 101, identity
// frames but a tool (100 mm along z, turned 30 degrees), limits of +-175
// degrees and the commanded joints at kBenchJoints.

#include <cstring>

#include "motionctl/motiondata/jmcmotionparamblock.h"

const double kBenchJoints[6] = {10, -80, 90, -100, -70, 30};

inline void BenchArmAtRest() {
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
        mpb.jC.v[i] = kBenchJoints[i];
        mpb.defaultJointVel.v[i] = 180;
    }
}

#endif
