#ifndef INCLUDE_PERIDRV_TYPES_H
#define INCLUDE_PERIDRV_TYPES_H

// Shared records of the peripheral drivers.

#include <stdint.h>

// One laser seam reading: sensor frame, mm and degrees.
typedef struct {
    uint8_t idenify;  // 1 when a seam was found
    float x, y, z;
    float a, b, c;
} WELD_POS;

#endif
