#ifndef MOTIONCTL_CONTROLLER_TESTS_PICK_WINDOW_H
#define MOTIONCTL_CONTROLLER_TESTS_PICK_WINDOW_H

// The pick window of a belt along base y, 50 mm below the flange at home:
// point A 150 mm back along the belt, 50 encoder millimetres after the
// sensor at count io; point B 110 mm further on (short of the wrist
// singularity further along the belt), 160 mm after the sensor; the
// reference point at home. The belt counts 0.01 mm a count.

#include <stdint.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

inline void SetPickWindow(const TRSF &home, int64_t io)
{
    CONVEYOR_PARA &cv = mcb.conveyorPara;
    cv.pointIOEncoder = io;
    cv.pointA = home;
    cv.pointA.p.y -= 150;
    cv.pointA.p.z -= 50;
    cv.pointAEncoder = io + 5000;
    cv.pointB = cv.pointA;
    cv.pointB.p.y += 110;
    cv.pointBEncoder = io + 16000;
    cv.refPoint = home;
}

#endif
