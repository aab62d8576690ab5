#ifndef FORCECTL_TORQUE_KXMCPAYLOAD_H
#define FORCECTL_TORQUE_KXMCPAYLOAD_H

// Payload settings (20 slots and the active payload, persisted in
// user.config and load.config) and the payload identification from joint
// torques while the identification program moves the arm.

#include <stdint.h>

#include "jubomath.h"

// Makes slot loadNum (0..19) the active payload with this mass (kg) and
// centre (mm). 0; -1 mass refused (also NaN), -2 centre refused (also NaN),
// both with mcb.paraError set; -3 slot above 19. Nothing is stored on refusal.
int jmcSetLoadPara(uint8_t loadNum, double weight, VECT loadCoord, int curLine);

// 1 starts, 0 stops an identification: 0, or -1 for another status.
int jmcLoadIdentifyStartEnd(uint8_t status);

// The identification result: finished flag, mass (kg) and centre (mm). 0.
int jmcGetLoadWeightCoord(uint8_t *identify, double *weight, VECT *loadCoord);

// One 1 ms step of a running identification; returns at once when none
// runs. 0.
int kxmcLoadIdentifyControl(void);

#endif
