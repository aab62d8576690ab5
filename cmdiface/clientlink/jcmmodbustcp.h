#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSTCP_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSTCP_H

// Stand-alone Modbus TCP masters 0 to 3 that robot programs and device
// scripts open by number.

#include <stdint.h>

// Closes master id if it is open; 0.
int jcmModbusTCPMasterClose(int id);

// Current values of the Modbus TCP slave and of the masters for the state
// record; 0.
int jcmModbusSlaveGetCurValue(uint8_t *connState, uint16_t *DI, uint16_t *DO, int *AI, int *AO, int *ctrlDIState,
                              uint16_t *ctrlRobotState);
int jcmModbusMasterGetCurValue(uint8_t *connectedState, float (*value)[128]);

#endif
