#ifndef TRAJPLAN_TRAJECTORY_KXMCBSPLINE_TESTHOOKS_H
#define TRAJPLAN_TRAJECTORY_KXMCBSPLINE_TESTHOOKS_H

// Hooks of kxmcbspline for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmcbspline.h"

// Forgets the fitting matrix, so that the next fit builds it again. Tests only.
void bspline_fitting_reset(void);

#endif
