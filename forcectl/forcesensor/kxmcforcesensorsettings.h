#ifndef FORCECTL_FORCESENSOR_KXMCFORCESENSORSETTINGS_H
#define FORCECTL_FORCESENSOR_KXMCFORCESENSORSETTINGS_H

// Settings of the tool-flange force/torque sensor: activation, reference
// frame and mounting, zeroing, the payload hanging on the sensor, the
// end-force drag switches, the tool-end device switch and the closing of
// the sensor. They run on command threads and write fields of
// mcb.forceControl and mpb that the motion cycle reads in its next cycle;
// the persisted ones go to section "FORCE_SENSOR" of user.config at once.

#include <stdint.h>

#include "forcectl_types.h"
#include "jubomath.h"

// Bit 0 of the last tool-end device-type mask.
extern uint8_t forcesensorFlag;

// 0 or 1, else kxCtlIOVALUEError and -1. Persists the flag.
int jmcSetForceSensorAct(uint8_t actFlag, int curLine);
// Frame 0 flange, 1 base, 2 tool and the sensor pose on the flange (x, y,
// z mm, a, b, c degrees); another frame sets kxCtlIOVALUEError, -1.
int jmcSetForceSensorRcs(uint8_t rcs, const float *Coord, int curLine);
// 1 takes the present filtered wrench as zero, 0 clears it; the offset is
// cleared either way. -1 bad status (kxCtlIOVALUEError), -2 in the base
// frame, -3 while a sensor payload is set.
int jmcSetForceSensorZero(uint8_t status, int curLine);
int jmcGetForceSensorAct(uint8_t *actFlag);
// 0 or 1, else -1.
int jmcSetForceSensorDragAutoFlag(uint8_t status);
// Starts (1) or stops (0) end-force drag; refused with kxCtlIOVALUEError
// and -1 for another value or while the sensor is inactive.
int kxmcEndForceDragStartStopControl(int status);
int kxmcGetEndForceDragStartStopState(int *status);
// Payload mass on the sensor (kg), within the robot type's limit; a value
// outside it or not a number sets kxCtlLoadWeightError and gives -1.
int jmcSetForceSensorLoadWeight(double weight, int curLine);
// Payload centre in the flange frame (mm), each axis within +-1000; the
// first axis outside it, or not a number, sets its kxCtlLoadCoord error
// and gives -1.
int jmcSetForceSensorLoadCoord(VECT loadCoord, int curLine);
// The tool-end device-type mask: bit 0 the force sensor. Switches the
// sensor on or off only when bit 0 changes against the last switch. 0.
int kxmcSetAxleDeviceType(uint8_t value);
// Both drags, the guard and constant-force control off; the sensor stays
// active. 0.
int kxmcCloseForceSensor(void);
int kxmcGetForceSensorState(uint8_t *state);

// The largest payload (kg) of a robot-type code; 0 for a code without a
// limit, which accepts any payload.
int forceSensorPayloadLimit(int robotType, double *limit);
// 1 while a payload is set on the sensor (mass above 1e-6 kg or a centre
// component outside +-1e-6 mm).
int forceSensorPayloadIsSet(void);

#endif
