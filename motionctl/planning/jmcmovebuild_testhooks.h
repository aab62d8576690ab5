#ifndef MOTIONCTL_PLANNING_JMCMOVEBUILD_TESTHOOKS_H
#define MOTIONCTL_PLANNING_JMCMOVEBUILD_TESTHOOKS_H

// Hooks of the move builders for tests: production code does not call them.

#include "jmcmovebuild.h"

namespace movebuild {

// fn runs inside each move count between its read and its store (nullptr,
// the default, runs nothing).
typedef void (*CountSeamFn)(void);
void setCountSeamForTest(CountSeamFn fn);

}  // namespace movebuild

#endif
