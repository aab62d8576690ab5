#ifndef MOTIONCTL_WELDING_JMCWELDCALIB_H
#define MOTIONCTL_WELDING_JMCWELDCALIB_H

// Calibrations of the laser seam sensor from taught points: its frame in the
// flange frame by point pairs (eight and ten points) and by one reference
// point seen from four poses (five points), the frame of a sensor fixed in
// the cell (three points) and the sensor's seam-point offset. All run on the
// calling thread and only return their results.

#include "iofault_status.h"
#include "jubomath.h"
#include "motioncontroller_types.h"
#include "peridrv_types.h"

// One reference point seen from four flange poses differing only by
// translation (group 1), then from four poses of other orientations (group 2).
typedef struct {
    CARTPOS refPair1Point1EndInBase;
    WELD_POS refPair1Point1PointInSensor;
    CARTPOS refPair1Point2EndInBase;
    WELD_POS refPair1Point2PointInSensor;
    CARTPOS refPair1Point3EndInBase;
    WELD_POS refPair1Point3PointInSensor;
    CARTPOS refPair1Point4EndInBase;
    WELD_POS refPair1Point4PointInSensor;
    CARTPOS refPair2Point1EndInBase;
    WELD_POS refPair2Point1PointInSensor;
    CARTPOS refPair2Point2EndInBase;
    WELD_POS refPair2Point2PointInSensor;
    CARTPOS refPair2Point3EndInBase;
    WELD_POS refPair2Point3PointInSensor;
    CARTPOS refPair2Point4EndInBase;
    WELD_POS refPair2Point4PointInSensor;
} WELDTRACK_EIGHTPOINT;

// Two reference points touched with the tool tip, then four flange
// orientations, each seeing point 1 and point 2.
typedef struct {
    CARTPOS refPoint1ToolInBase;
    CARTPOS refPoint2ToolInBase;
    CARTPOS refPair1Point1EndInBase;
    WELD_POS refPair1Point1PointInSensor;
    CARTPOS refPair1Point2EndInBase;
    WELD_POS refPair1Point2PointInSensor;
    CARTPOS refPair2Point1EndInBase;
    WELD_POS refPair2Point1PointInSensor;
    CARTPOS refPair2Point2EndInBase;
    WELD_POS refPair2Point2PointInSensor;
    CARTPOS refPair3Point1EndInBase;
    WELD_POS refPair3Point1PointInSensor;
    CARTPOS refPair3Point2EndInBase;
    WELD_POS refPair3Point2PointInSensor;
    CARTPOS refPair4Point1EndInBase;
    WELD_POS refPair4Point1PointInSensor;
    CARTPOS refPair4Point2EndInBase;
    WELD_POS refPair4Point2PointInSensor;
} WELDTRACK_TENPOINT;

// One reference point known in the base, seen from four flange frames.
typedef struct {
    VECT refPointInBase;
    TRSF refPoint1EndInBase;
    WELD_POS refPoint1PointInSensor;
    TRSF refPoint2EndInBase;
    WELD_POS refPoint2PointInSensor;
    TRSF refPoint3EndInBase;
    WELD_POS refPoint3PointInSensor;
    TRSF refPoint4EndInBase;
    WELD_POS refPoint4PointInSensor;
} WELDTRACK_FIVEPOINT;

// 0 when no element of rot1 differs from rot2's by more than 0.1, else -1.
int tenPointCalibrationRotChange(ROTRSF rot1, ROTRSF rot2);
// 0 and the sensor frame; -1 group 1 orientation changed; -2 a zero reading
// or no numerical solution; -3 external axes configured or a tool active.
int jmcEyeInHandCalibration_EightPoint(TOOL *sensorInEnd, WELDTRACK_EIGHTPOINT eightPoint);
// 0 and the sensor frame; -1..-4 orientation changed inside pair 1..4; -5 the
// decomposition failed or the translation has no unique solution.
int jmcEyeInHandCalibration_TenPoint(TOOL *sensorInEnd, WELDTRACK_TENPOINT tenPoint);
// Sensor measuring in its y-z plane (XZero) or x-z plane (YZero): 0 with the
// frame, the mean absolute residual per axis and its length; -1 a reading off
// the plane; -2 a zero reading or no usable point triple; -3 external axes
// configured or a tool active.
int jmcEyeInHandCalibration_FivePoint_XZero(TOOL *sensorInEnd, VECT *calibDiffXYZ, double *calibDiff,
                                            WELDTRACK_FIVEPOINT fivePoint);
int jmcEyeInHandCalibration_FivePoint_YZero(TOOL *sensorInEnd, VECT *calibDiffXYZ, double *calibDiff,
                                            WELDTRACK_FIVEPOINT fivePoint);
// Frame through three tool frames' positions: origin 1, x towards 2, z
// towards 3 (o and a not normalised again). Always 0.
int threePointCalibration(TRSF *tcfTrsf, TRSF *trsfTtoB);
// Fixed sensor's frame in the base from three tool frames: 0; -1 external
// axes configured; -2 no tool active.
int jmcEyeInHandCalibration_ThreePoint_External(TOOL *sensorInBase, TRSF *trsfTtoB);
// Vector from the tool point to the laser point in the sensor frame: 0; -1
// when the two points' orientations differ (outputs untouched).
int jmcLaserSensorOffsetCalibration(TRSF endInBase, ROBPOS laserPoint, ROBPOS toolPoint, double *xOffset,
                                    double *yOffset, double *zOffset);

#endif
