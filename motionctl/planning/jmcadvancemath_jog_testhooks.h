#ifndef MOTIONCTL_PLANNING_JMCADVANCEMATH_JOG_TESTHOOKS_H
#define MOTIONCTL_PLANNING_JMCADVANCEMATH_JOG_TESTHOOKS_H

// Hooks of the jog for tests: production code does not call them.

#include "jmcadvancemath.h"

// fn runs in jmcUnlessJogRuns between its check that no jog runs and the
// store it guards (nullptr, the default, runs nothing).
typedef void (*NoJogSeamFn)(void);
void jmcSetNoJogSeamForTest(NoJogSeamFn fn);

#endif
