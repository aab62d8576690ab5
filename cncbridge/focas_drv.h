#ifndef CNCBRIDGE_FOCAS_DRV_H
#define CNCBRIDGE_FOCAS_DRV_H
// The bridge's access to the CNC through its library: connect and release
// handles, PMC byte read and write, the four machine controls, the status poll.

#include <stdint.h>

#include <mutex>

#include "exthal_types.h"

#define BRIDGE_STATE_HEAD 0xA5A5
#define BRIDGE_CTRL_HEAD 0x5A5A
#define BRIDGE_DEVICE_TYPE 5
#define BRIDGE_MANUFACTURER 1
#define BRIDGE_VALUE_BYTES 5   // value_wr of a control frame
#define BRIDGE_PMC_DATA_BYTES 40

extern FOCAS_CTRL gfocas_ctrl;
extern FOCAS_SYS_STATE focas_state;
extern uint16_t libh_cmd, libh_cycledata;
// The bridge's threads share the applied control frame, the kept state and
// the connect and heartbeat words under this mutex, held only to copy them
// (never across a library call or a pause), so no thread sees half a record.
extern std::mutex focas_link_mutex;

// A copy of the kept state, taken whole under the link mutex.
FOCAS_SYS_STATE focasKeptState(void);

// Address-type code of a frame letter, or -1.
int focasAddrType(uint8_t letter);
int cncbridgeConnect(int libh_type, const char *ip, uint16_t port);
int focas_disConnect(uint16_t libh);
int16_t readPMCAddr(uint16_t FlibHndl, uint8_t type_a, uint8_t addr_s, uint8_t addr_e, uint8_t len,
                    uint8_t *output);
int16_t writePMCAddr(uint16_t FlibHndl, uint8_t type_a, uint16_t addr_s, uint16_t addr_e, uint8_t len,
                     const uint8_t *value);
int16_t focas_runCtrl(int16_t run, uint16_t libh);
int16_t focas_energencyCtrl(int16_t value, uint16_t libh);
int16_t focas_doorCtrl(int16_t doorCtrlValue, uint16_t libh);
int16_t focas_4axisCtrl(int16_t value, uint16_t libh);
void focas_getSysStatus(uint16_t libh);

#endif
