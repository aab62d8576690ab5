#ifndef MOTIONCTL_WELDING_JMCWELDSENSOR_H
#define MOTIONCTL_WELDING_JMCWELDSENSOR_H

// Laser seam sensor mountings (on the flange or fixed in the cell: the active
// one and a list of 256) and the sensor settings of seam tracking, persisted
// in section WELD_TRACKING of user.config.

#include <stdint.h>

#include "motioncontroller_types.h"

// Active mounting from the pose, persisted and stored as list entry
// posSensorNum. 0; -1 for a number outside 0..255 (parameter error word) or
// install above 1 (nothing changed).
int jmcSetPosSensor(int posSensorNum, uint8_t install, TOOL posSensor);
// List entry posSensorNum only (the other frame is the identity); stamps
// curLine. 0, or -1 with the parameter error word for a number outside 0..255.
int jmcSetPosSensorList(int posSensorNum, uint8_t install, TOOL posSensor, int curLine);
// Flange frame of the active mounting, persisted. 0.
int jmcSetLaser_SixPoint_End(TOOL sensorInEnd);
int jmcSetLaser_EightPoint_End(TOOL sensorInEnd);

// Sampling period (ms) and coordinate mode of the sensor read; no check. 0.
int jmcSetLaserSensorPeriod(int period);
int jmcSetLaserSensorCoord(uint8_t coord);
// Largest accepted jump 1e-6..10 mm, data usage 0..2, sensitivities
// -1e-6..1.000001; stored and persisted. 0, or -1 with nothing changed.
int jmcSetWeldTrackMaxPosDiff(double posDiff);
int jmcSetLaserSensorUsage(uint8_t usage);
int jmcSetWeldTrackSensitivity(double sensitiveX, double sensitiveY, double sensitiveZ);

#endif
