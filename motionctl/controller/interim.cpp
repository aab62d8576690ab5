// Stand-in until the configurable-output service of the motion cycle is
// built: no cabinet output is assigned a function, so nothing is driven.

#include <stdint.h>

int doConfigHandle(uint8_t configNum, uint8_t status) {
    (void)configNum;
    (void)status;
    return 0;
}
