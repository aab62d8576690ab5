// Stand-ins until the IO images are built: no input is read, so both words
// report every input low.

#include <stdint.h>

int getCtlBoxInput(uint16_t *out) {
    *out = 0;
    return 0;
}

int getAxleInput(uint16_t *out) {
    *out = 0;
    return 0;
}
