// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(ModbusSlaveSetParam)
LUA_BUILTIN_STANDIN(ModbusSlaveGetParam)
LUA_BUILTIN_STANDIN(ModbusSlaveWriteDO)
LUA_BUILTIN_STANDIN(ModbusSlaveWriteAO)
LUA_BUILTIN_STANDIN(ModbusSlaveReadDO)
LUA_BUILTIN_STANDIN(ModbusSlaveReadDI)
LUA_BUILTIN_STANDIN(ModbusSlaveReadAO)
LUA_BUILTIN_STANDIN(ModbusSlaveReadAI)
LUA_BUILTIN_STANDIN(ModbusSlaveWaitDI)
LUA_BUILTIN_STANDIN(ModbusSlaveWaitAI)
LUA_BUILTIN_STANDIN(ModbusMasterAdd)
LUA_BUILTIN_STANDIN(ModbusMasterDel)
LUA_BUILTIN_STANDIN(ModbusMasterGetConfig)
LUA_BUILTIN_STANDIN(ModbusMasterApplyAddress)
LUA_BUILTIN_STANDIN(ModbusMasterDelAddress)
LUA_BUILTIN_STANDIN(ModbusMasterGetAddressConfig)
LUA_BUILTIN_STANDIN(ModbusMasterWriteDO)
LUA_BUILTIN_STANDIN(ModbusMasterWriteAO)
LUA_BUILTIN_STANDIN(ModbusMasterReadDO)
LUA_BUILTIN_STANDIN(ModbusMasterReadDI)
LUA_BUILTIN_STANDIN(ModbusMasterReadAO)
LUA_BUILTIN_STANDIN(ModbusMasterReadAI)
LUA_BUILTIN_STANDIN(ModbusMasterWaitDI)
LUA_BUILTIN_STANDIN(ModbusMasterWaitAI)
LUA_BUILTIN_STANDIN(ModbusTCPMasterCreate)
LUA_BUILTIN_STANDIN(ModbusTCPMasterClose)
LUA_BUILTIN_STANDIN(ModbusTCPMasterGetCoils)
LUA_BUILTIN_STANDIN(ModbusTCPMasterSetCoils)
LUA_BUILTIN_STANDIN(ModbusTCPMasterGetInBits)
LUA_BUILTIN_STANDIN(ModbusTCPMasterGetInRegs)
LUA_BUILTIN_STANDIN(ModbusTCPMasterGetHoldRegs)
LUA_BUILTIN_STANDIN(ModbusTCPMasterSetHoldRegs)
LUA_BUILTIN_STANDIN(GetBitWithIndex)
// ---- end generated built-in stand-ins ----

// ---- task-manager services of the client link ----
// No client ports are opened yet: the link starts nothing, replies go into
// the reply ring for the reply thread to come, and the program file info is
// the external-device HAL's record.

#include <stdio.h>
#include <string.h>

#include "basetools/myqueue_command.h"
#include "exthal_types.h"

// jciStopStateUpdate: no Lua Modbus wait exists yet to end.
void jciStopStateUpdate(uint8_t) {}

// ---- stand-alone Modbus TCP masters ----
// No master can be opened yet, so there is nothing to close, and no polled
// master has a value yet.
#include "cmdiface/clientlink/jcmmodbustcp.h"

int jcmModbusTCPMasterClose(int) { return 0; }

int jcmModbusMasterGetCurValue(uint8_t *connectedState, float (*value)[128])
{
    *connectedState = 0;
    memset(value, 0, 8 * sizeof *value);
    return 0;
}
