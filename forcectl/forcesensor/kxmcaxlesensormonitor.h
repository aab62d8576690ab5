#ifndef FORCECTL_FORCESENSOR_KXMCAXLESENSORMONITOR_H
#define FORCECTL_FORCESENSOR_KXMCAXLESENSORMONITOR_H

// The tool-flange device's two status words of each motion cycle: queued
// for the client task while buffering is on, and the state nibble and data
// byte of the first word decoded into the monitor bytes tessolmTest of mpb.

#include <stdint.h>

// sensor_data points to the two status words of this cycle's sample.
// Appends the sample while buffFlag is 1, else empties the queue. A full
// queue drops the sample with its console line. 0.
int axleSensorDataAddToBuff(uint32_t *sensor_data);
// tessolmTest[0] = bits 27..24 of word 0, [1] bits 23..16 in state 7
// (else 0), [2] bits 23..16 in state 8 (else 0). Word 1 is not decoded. 0.
int axleSensorDataMonitor(uint32_t *sensor_data);
// The enable flag of the device's special mode: 0 or 1, else -1 and nothing
// changed.
int jmcAxleSensorEnable(uint8_t status);

#endif
