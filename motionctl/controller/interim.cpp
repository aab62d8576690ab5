// Stand-in until the configurable-output service of the motion cycle is
// built: no cabinet output is assigned a function, so nothing is driven.

#include <stdint.h>

int doConfigHandle(uint8_t configNum, uint8_t status) {
    (void)configNum;
    (void)status;
    return 0;
}

// jmcStop
#include "motionctl/motiondata/jmcmotionparamblock.h"
int jmcStop(void) {
    mcb.stopReq = 1;
    return 0;
}

// jmcStart
int jmcStart(void) {
    mcb.stopReq = 0;
    return 0;
}

// diConfigHandle: no cabinet input is assigned a function, so none is active.
int diConfigHandle(uint8_t configNum, uint8_t *status, uint8_t *configFlag) {
    (void)configNum;
    *status = 0;
    *configFlag = 0;
    return 0;
}
