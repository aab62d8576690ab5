#ifndef MOTIONCTL_WELDING_JMCWELDSEAMREAD_H
#define MOTIONCTL_WELDING_JMCWELDSEAMREAD_H

// Seam reading of the motion cycle's input phase: the laser seam sensor is
// read at its sampling period while tracking or a recording runs, empty and
// implausible readings are rejected, the rest smoothed, placed in robot
// coordinates and queued; and the supervision of a seam search.

#include <stdint.h>

#include "jubomath.h"
#include "peridrv_types.h"

// One cycle of reading and queueing. 0, or -1 when the jump error was raised.
int weldTrackProcess(void);
// One cycle of seam-search supervision. 0.
int weldSearchProcess(void);
// Places one smoothed reading and appends it to the weld-track queue; 0, or
// -1 when the queue is full.
int weldTrackingQueue(WELD_POS weldInSensor);
// The reading's seam point (position only; the reading's angles are not
// used) for the flange pose, in the external-axis frame; with offsets 1 the
// search offsets of a tracked seam apply. 0.
int weldSeamPointOf(WELD_POS reading, TRSF flange, uint8_t offsets, TRSF *point);
// Seam point in base for a sensor on the flange (sensorInEnd) or fixed in the
// cell (sensorInBase), with the tool orientation of the flange pose. 0.
int trsfToWeldInBase(TRSF tEndInBase, TRSF sensorInEnd, TRSF weldInSensor, TRSF *trsf);
int trsfToWeldInBase_External(TRSF tEndInBase, TRSF sensorInBase, TRSF weldInSensor, TRSF *trsf);
// The sensor's latest reading in the configured coordinate mode; 0, or 1
// when the driver copied nothing.
int weldReadSensor(WELD_POS *reading);

#endif
