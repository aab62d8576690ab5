// Stand-ins until the client link is built: no real-time data exchange sets
// the simulated inputs, and the reply ring is only filled, not yet sent.

#include <stdint.h>

#include "basetools/ringbuffer.h"

ring_buffer_t g_send_ring_buffer;

int GetSimDI(uint16_t *value)
{
    *value = 0;
    return 0;
}

int GetSimToolDI(uint16_t *value)
{
    *value = 0;
    return 0;
}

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
