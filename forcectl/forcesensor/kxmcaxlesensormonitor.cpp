// Cyclic buffering and status decode of the tool-flange device.

#include "forcectl/forcesensor/kxmcaxlesensormonitor.h"

#include "basetools/sharedword.h"
#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Queues the raw status words and, separately, decodes word 0 into monitor bytes; neither path
// needs the other. Any buffFlag value but 1 empties the ring on each call, so samples not yet
// drained are lost once buffering stops.
int axleSensorDataAddToBuff(uint32_t *sensor_data)
{
    if (SharedLoad(mcb.forceControl.buffFlag) == 1) {
        AXLESENSOR_DATA sample;
        sample.data[0] = sensor_data[0];
        sample.data[1] = sensor_data[1];
        jmcAsqAddToTail(sample);
    } else {
        jmcAsqClear();
    }
    return 0;
}

int axleSensorDataMonitor(uint32_t *sensor_data)
{
    const uint32_t status1 = sensor_data[0];
    // Word 0 = 0x07120000 gives state 7 and data 18, so the three bytes become 7, 18, 0.
    const uint8_t state = (uint8_t)((status1 >> 24) & 15);
    const uint8_t data = (uint8_t)((status1 >> 16) & 255);
    SharedStore(mpb.tessolmTest[0], state);
    SharedStore(mpb.tessolmTest[1], (uint8_t)(state == 7 ? data : 0));
    SharedStore(mpb.tessolmTest[2], (uint8_t)(state == 8 ? data : 0));
    return 0;
}

int jmcAxleSensorEnable(uint8_t status)
{
    if (status > 1) return -1;
    SharedStore(mpb.tessolmEnable, status);
    return 0;
}
