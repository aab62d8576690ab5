// Stand-in until the motion state queries are built.

#include "motionctl/iofault/jmcmotionstate.h"

#include "motionctl/motiondata/jmcmotionparamblock.h"

int jmcDragState(void) { return mpb.state == TGEN_DRAG ? 1 : 0; }

// Stand-ins until the IO images are built: no input is read, so both words
// report every input low.
int getCtlBoxInput(uint16_t *out) {
    *out = 0;
    return 0;
}

int getAxleInput(uint16_t *out) {
    *out = 0;
    return 0;
}
