#ifndef FORCECTL_FORCESENSOR_KXMCLOADIDENTIFY_H
#define FORCECTL_FORCESENSOR_KXMCLOADIDENTIFY_H

// Identification of the payload hanging on the flange sensor: the mass
// from one sample, the centre from three, mass, centre and sensor offset by
// least squares from three recorded samples, and the arm payload from
// samples taken while the arm is hand-guided.

#include <stdint.h>

#include "forcectl_types.h"
#include "jubomath.h"

// The wait of jmcGetForceSensorData_loadIdentify; tests step the arm in it.
typedef void (*LoadIdentifySleep)(int milliseconds);
// nullptr restores the real sleep.
void kxmcSetLoadIdentifySleep(LoadIdentifySleep sleep);

// Switches the mounting slot, waits 10 ms and copies mpb.forceRCS. -1 bad
// slot, -2 not zeroed, -3 frame not the flange, -4 a sensor payload set.
int jmcGetForceSensorData_loadIdentify(int sensorNum, FORCESENSOR_DATA *data);
// |fz| / 9.8. 0.
int jmcForceSensor_loadWeightIdentify(FORCESENSOR_DATA onePoint, double *loadWeight);
// Centre (mm) from three flange wrenches; -1 with four ERROR lines when
// the forces leave it undetermined.
int jmcForceSensor_loadCoordIdentify(const FORCESENSOR_DATA *threePoint, VECT *loadCoord);
// Records sample 1..3 of the least squares with the flange rotation. -1 no
// visible load on record 1, -2 a sensor payload set, -3 RecordCount
// outside 1..3.
int kxmcSaveSensorDataFlag(int RecordCount);
// Mass, centre (mm) and sensor offset from the three records, stored into
// the sensor payload and zeroOffset; -1 on ill-conditioned records.
int kxmcSensorComload(double *m, double *xyz);
// Persists the sensor payload and zeroOffset.
void forceSensorSaveLoadCoord(void);
// 0 or 1, else -1. Persisted.
int jmcLoadIdentifyDynOnOff(uint8_t status);
// Identification window 0..1000 ms, else -1. Persisted.
int jmcSetLoadIdentifyDynPara(int sampleTime);
// One motion cycle of the identification during hand guiding; -1 when a
// result is not a number or the centre is not observable (previous payload
// kept).
int kxmcLoadIdentifyDynControl(void);
// Mass and centre (mm) from five wrenches and flange rotations. 0.
int kxmcComloaddymIdentify(const FORCESENSOR_DATA *fivePoint, const ROTRSF *R, double *m, double *xyz);

#endif
