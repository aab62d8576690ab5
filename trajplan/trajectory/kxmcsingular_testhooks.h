#ifndef TRAJPLAN_TRAJECTORY_KXMCSINGULAR_TESTHOOKS_H
#define TRAJPLAN_TRAJECTORY_KXMCSINGULAR_TESTHOOKS_H

// Hooks of kxmcsingular for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmcsingular.h"

// For tests only: the judgement the recording calls for each sample (it must
// behave as kxmcSingularJudgement does on singularRecord); nullptr restores it.
typedef int (*SingularJudgeFn)(int robotType, double *DHcmpst, double *refJntPos, TRSF tr,
                               float minShoulderPos, float minElbowPos, float minWristPos);
void kxmcSetSingularJudgeForTest(SingularJudgeFn fn);

#endif
