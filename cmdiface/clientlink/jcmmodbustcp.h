#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSTCP_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSTCP_H

// Stand-alone Modbus TCP masters 0 to 3 that robot programs and device
// scripts open by number.

// Closes master id if it is open; 0.
int jcmModbusTCPMasterClose(int id);

#endif
