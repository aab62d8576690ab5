#ifndef CMDIFACE_CLIENTLINK_KXCMDLUAMODBUSTCP_H
#define CMDIFACE_CLIENTLINK_KXCMDLUAMODBUSTCP_H

// Lua functions of the Modbus TCP slave, the configured masters and the
// stand-alone connections (registered from the built-in table).

#include <stdint.h>

// The task manager's program-stop flag, copied once per task cycle; the
// master retries and waits give up when it is 1.
void jciStopStateUpdate(uint8_t state);

// Comma lists: "%u," per element and "%u" for the last ("%d" for the
// 32-bit variant), "0" for an empty array; cut to fit stringSize. 0.
int Arrayu16ToString(const uint16_t *array, int arrSize, char *string, int stringSize);
int Arrayint32ToString(const int32_t *array, int arrSize, char *string, int stringSize);

// Pause between two tries of a master exchange (1 s); tests shorten it.
void jcmModbusLuaSetRetryPauseUs(unsigned int us);

#endif
