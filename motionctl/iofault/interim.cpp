// Stand-in until the motion state queries are built.

#include "motionctl/iofault/jmcmotionstate.h"

#include "motionctl/motiondata/jmcmotionparamblock.h"

int jmcDragState(void) { return mpb.state == TGEN_DRAG ? 1 : 0; }
