// Modbus TCP for robot programs: one master towards a remote device and one
// slave serving a remote master, over the programs' own Modbus link. Register
// values travel as "U16", "U32", "F32" or "F64", multi-register values lowest
// 16 bits first.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom_luamodbus.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"

namespace {

// Carries values between Lua and Modbus registers or bits in both roles. A transfer starts in
// readHead, which bounds the count before a fixed stack buffer is used; register values then pass
// through encodeValue or decodeValue, which share one word order. The roles report failure
// differently: a failed master transfer raises a text error, while a slave access returns a flag,
// 1 for failure, ahead of any values. Slave accesses also check their range against the table
// first, which master transfers do not.
constexpr int kCodeRange = 4;
// Bounds the count argument, in values rather than registers. The stack buffers are sized from it,
// so raising it also raises the stack use of each transfer.
constexpr int kMaxValues = 1024;
// Sized in registers: an "F64" value takes four.
constexpr int kMaxRegisters = 4 * kMaxValues;

enum ValueType { TYPE_NONE = 0, TYPE_U16 = 1, TYPE_U32 = 2, TYPE_F32 = 3, TYPE_F64 = 4 };

// Registers per value of a type (0 for an unknown name).
int registersPer(ValueType type)
{
    switch (type) {
    case TYPE_U16: return 1;
    case TYPE_U32:
    case TYPE_F32: return 2;
    case TYPE_F64: return 4;
    default: return 0;
    }
}

// The match is exact and case-sensitive, so "u16" gives TYPE_NONE. Callers test for that, because
// registersPer then gives 0.
ValueType typeOf(const char *name)
{
    if (strcmp(name, "U16") == 0) return TYPE_U16;
    if (strcmp(name, "U32") == 0) return TYPE_U32;
    if (strcmp(name, "F32") == 0) return TYPE_F32;
    if (strcmp(name, "F64") == 0) return TYPE_F64;
    return TYPE_NONE;
}

// An unsigned integer of a number: NaN and negatives give 0, values beyond
// max saturate.
uint64_t toUnsigned(lua_Number v, uint64_t max)
{
    // Written as a negated comparison because NaN fails every comparison; v <= 0 would let it
    // through to the cast.
    if (!(v > 0)) return 0;
    // The limit is 2 to the power 64. Converting a double that large to uint64_t is undefined, so
    // the test must come before the cast. Fractions are cut by the cast: 2.9 gives 2.
    if (v >= 18446744073709551616.0) return max;
    const uint64_t u = (uint64_t)v;
    return u > max ? max : u;
}

// Writes one value into regs (registersPer(type) words, lowest first).
void encodeValue(ValueType type, lua_Number v, uint16_t *regs)
{
    switch (type) {
    case TYPE_U16:
        // This type wraps instead of saturating: 70000 is stored as 70000 - 65536 = 4464. Only
        // values from 2 to the power 64 up give 65535 by saturation.
        regs[0] = (uint16_t)(toUnsigned(v, UINT64_MAX) & 0xFFFFu);
        break;
    case TYPE_U32: {
        // Saturates, unlike "U16": 5000000000 becomes 0xFFFFFFFF. In range, 65538 is split into
        // regs[0] = 2 and regs[1] = 1.
        const uint32_t u = (uint32_t)toUnsigned(v, UINT32_MAX);
        regs[0] = (uint16_t)(u & 0xFFFFu);
        regs[1] = (uint16_t)(u >> 16);
        break;
    }
    case TYPE_F32: {
        const float f = (float)v;
        uint32_t bits;
        // Copies the bit pattern, not the numeric value, and avoids an aliasing violation. 1.0 is
        // 0x3F800000, so regs[0] = 0 and regs[1] = 0x3F80.
        memcpy(&bits, &f, sizeof bits);
        regs[0] = (uint16_t)(bits & 0xFFFFu);
        regs[1] = (uint16_t)(bits >> 16);
        break;
    }
    case TYPE_F64: {
        const double d = v;
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        // Word i takes bits 16*i to 16*i + 15, so the sign and exponent land in regs[3]: 1.0 gives
        // 0, 0, 0, 0x3FF0.
        for (int i = 0; i < 4; ++i) regs[i] = (uint16_t)(bits >> (16 * i));
        break;
    }
    default:
        break;
    }
}

// The inverse of encodeValue; a change of word order in one must be made in the other, or values
// no longer survive a round trip.
lua_Number decodeValue(ValueType type, const uint16_t *regs)
{
    switch (type) {
    case TYPE_U16: return regs[0];
    // The cast comes before the shift because a uint16_t is promoted to signed int, where a high
    // word of 0x8000 or more would shift into the sign bit.
    case TYPE_U32: return (lua_Number)((uint32_t)regs[0] | ((uint32_t)regs[1] << 16));
    case TYPE_F32: {
        const uint32_t bits = (uint32_t)regs[0] | ((uint32_t)regs[1] << 16);
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    case TYPE_F64: {
        uint64_t bits = 0;
        // Widened to 64 bits first, as the shift reaches 48, more than a 32-bit operand allows.
        for (int i = 0; i < 4; ++i) bits |= (uint64_t)regs[i] << (16 * i);
        double d;
        memcpy(&d, &bits, sizeof d);
        return d;
    }
    default: return 0;
    }
}

// Keeps the low 8 bits: 257 gives 1 and 256 gives 0. Negatives and NaN give 0.
uint8_t toByte(lua_Number v) { return (uint8_t)(toUnsigned(v, UINT64_MAX) & 0xFFu); }

// Line step, slave id, address and count of a call; a count above the
// buffers raises 4.
void readHead(lua_State *L, uint8_t *id, uint16_t *addr, uint16_t *count)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    *id = luaAppCheckByte(L, 1);
    *addr = luaAppCheckWord(L, 2);
    *count = luaAppCheckWord(L, 3);
    // Must stay ahead of any buffer access, since the callers index their arrays by this count
    // without a further test. A count of 0 passes.
    if (*count > kMaxValues) luaRaiseCode(L, kCodeRange);
}

// Elements 1..count of the table at argument 4, encoded by type.
void readRegisterTable(lua_State *L, int count, ValueType type, uint16_t *regs)
{
    const int per = registersPer(type);
    // Lua elements count from 1, buffer values from 0. With "F32" the third element (k = 2) goes
    // to regs[4] and regs[5]. For TYPE_NONE the elements are still fetched, but nothing is stored.
    for (int k = 0; k < count; ++k) encodeValue(type, luaAppTableNumber(L, 4, k + 1), regs + k * per);
}

void readBitTable(lua_State *L, int count, uint8_t *bits)
{
    for (int k = 0; k < count; ++k) bits[k] = toByte(luaAppTableNumber(L, 4, k + 1));
}

int pushRegisters(lua_State *L, int count, ValueType type, const uint16_t *regs)
{
    // Lua guarantees a C function only a small number of free stack slots, far below 1024 values,
    // so the stack is grown before pushing; if it cannot grow, this raises.
    luaL_checkstack(L, count + 1, "too many values");
    const int per = registersPer(type);
    for (int k = 0; k < count; ++k) lua_pushnumber(L, decodeValue(type, regs + k * per));
    return count;
}

int pushBits(lua_State *L, int count, const uint8_t *bits)
{
    luaL_checkstack(L, count + 1, "too many values");
    // Any nonzero byte is reported as 1.
    for (int k = 0; k < count; ++k) lua_pushnumber(L, bits[k] != 0 ? 1 : 0);
    return count;
}

// Raises a plain message, without a code.
int raiseText(lua_State *L, const char *text) { return luaL_error(L, "%s", text); }

// ---- slave side: the range of the touched entries must lie in the table ----
void checkSlaveRange(lua_State *L, uint16_t addr, int entries)
{
    // For registers, entries is the register count and not the value count: three "F64" values
    // need 12 entries from addr.
    if (!jcmModbusSlaveRangeValid(addr, entries)) luaRaiseCode(L, kCodeRange);
}

typedef int (*SlaveBitRead)(uint8_t, int, int, uint8_t *);
typedef int (*SlaveRegRead)(uint8_t, int, int, uint16_t *);

int slaveReadBits(lua_State *L, SlaveBitRead read)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    checkSlaveRange(L, addr, count);
    uint8_t bits[kMaxValues];
    // Cleared because the values are pushed even when the read fails; otherwise leftover stack
    // bytes could reach the program.
    memset(bits, 0, sizeof bits);
    const int flag = read(id, addr, count, bits) == -1 ? 1 : 0;
    lua_pushnumber(L, flag);
    // The flag sits below the bits on the stack, so the program receives it first, followed by
    // count values.
    return 1 + pushBits(L, count, bits);
}

int slaveReadRegisters(lua_State *L, SlaveRegRead read)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    const ValueType type = typeOf(luaL_checkstring(L, 4));
    // An unknown type returns no results at all, not even the flag.
    if (type == TYPE_NONE) return 0;
    // The largest request, 1024 values of "F64", is 4096 registers and fills the buffer exactly.
    const int nb = count * registersPer(type);
    checkSlaveRange(L, addr, nb);
    uint16_t regs[kMaxRegisters];
    memset(regs, 0, sizeof regs);
    const int flag = read(id, addr, nb, regs) == -1 ? 1 : 0;
    lua_pushnumber(L, flag);
    return 1 + pushRegisters(L, count, type, regs);
}

// Holding registers: one "U16" value with the single write; input
// registers always with the multiple write.
int slaveWriteRegisters(lua_State *L, bool holding)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    const ValueType type = typeOf(luaL_checkstring(L, 5));
    uint16_t regs[kMaxRegisters];
    memset(regs, 0, sizeof regs);
    readRegisterTable(L, count, type, regs);
    if (type == TYPE_NONE) {
        lua_pushnumber(L, 0);
        return 1;
    }
    const int nb = count * registersPer(type);
    // Checked with nb, after the type is known, because the same count covers one, two or four
    // times as many registers depending on the type.
    checkSlaveRange(L, addr, nb);
    int rc;
    if (holding && type == TYPE_U16 && count == 1)
        rc = jcmModbusSlaveWriteRegister(id, addr, regs[0]);
    else if (holding)
        rc = jcmModbusSlaveWriteRegisters(id, addr, nb, regs);
    else
        rc = jcmModbusSlaveWriteInputRegisters(id, addr, nb, regs);
    lua_pushnumber(L, rc == -1 ? 1 : 0);
    return 1;
}

int slaveWriteBits(lua_State *L, bool coils)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    uint8_t bits[kMaxValues];
    readBitTable(L, count, bits);
    checkSlaveRange(L, addr, count);
    int rc;
    // Only a single coil takes the one-bit write; input bits use the multiple write even for a
    // count of 1.
    if (coils && count == 1)
        rc = jcmModbusSlaveWriteBit(id, addr, bits[0]);
    else if (coils)
        rc = jcmModbusSlaveWriteBits(id, addr, count, bits);
    else
        rc = jcmModbusSlaveWriteInputBits(id, addr, count, bits);
    lua_pushnumber(L, rc == -1 ? 1 : 0);
    return 1;
}

}  // namespace

// ---- master ----

int ModbusMasterCreate(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const char *ip = luaL_checkstring(L, 1);
    const uint16_t port = luaAppCheckWord(L, 2);
    const uint8_t id = luaAppCheckByte(L, 3);
    // A failed connection is logged and returned as flag 1 rather than raised, so the program can
    // test it and try again. The second result is the id passed in.
    const bool failed = jcmModbusMasterCreate(ip, port, id) == -1;
    if (failed) Write_Log(LOG_WARN, "jcmModbusMasterCreate failed");
    lua_pushnumber(L, failed ? 1 : 0);
    lua_pushnumber(L, id);
    return 2;
}

int ModbusMasterClose(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    jcmModbusMasterClose(luaAppCheckByte(L, 1));
    return 0;
}

int ModbusMasterGetCoils(lua_State *L)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    uint8_t bits[kMaxValues];
    const int rc = jcmModbusMasterReadBits(id, addr, count, bits);
    // Success means exactly count bits arrived, so a short answer fails just like an error code.
    // That is also why the buffer needs no clearing: it is pushed only when full.
    if (rc != count) {
        jcmModbusMasterClose(id);
        Write_Log(LOG_INFO, "modbus master GetCoils failed:rc=%d,nb=%d", rc, count);
        return raiseText(L, "GetCoils failed");
    }
    return pushBits(L, count, bits);
}

int ModbusMasterGetInBits(lua_State *L)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    uint8_t bits[kMaxValues];
    // Unlike GetCoils, a failure here raises without closing the connection.
    if (jcmModbusMasterReadInputBits(id, addr, count, bits) != count) return raiseText(L, "GetInBits failed");
    return pushBits(L, count, bits);
}

int ModbusMasterSetCoils(lua_State *L)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    uint8_t bits[kMaxValues];
    readBitTable(L, count, bits);
    // Each write answers with the number of bits written: 1 for the single write, count for the
    // multiple one.
    const bool ok = count == 1 ? jcmModbusMasterWriteBit(id, addr, bits[0]) == 1
                               : jcmModbusMasterWriteBits(id, addr, count, bits) == count;
    if (!ok) {
        // Closing and logging must precede the raise, because luaL_error does not return.
        jcmModbusMasterClose(id);
        Write_Log(LOG_INFO, "modbus master SetCoils failed");
        return raiseText(L, "SetCoils failed");
    }
    return 0;
}

int ModbusMasterGetInRegs(lua_State *L)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    const ValueType type = typeOf(luaL_checkstring(L, 4));
    if (type == TYPE_NONE) return 0;
    const int nb = count * registersPer(type);
    uint16_t regs[kMaxRegisters];
    // The answer is compared in registers: 10 values of "F32" must return 20.
    if (jcmModbusMasterReadInputRegisters(id, addr, nb, regs) != nb) return raiseText(L, "GetInRegs failed");
    return pushRegisters(L, count, type, regs);
}

int ModbusMasterGetHoldRegs(lua_State *L)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    const ValueType type = typeOf(luaL_checkstring(L, 4));
    if (type == TYPE_NONE) return 0;
    const int nb = count * registersPer(type);
    uint16_t regs[kMaxRegisters];
    const int rc = jcmModbusMasterReadRegisters(id, addr, nb, regs);
    if (rc != nb) {
        // The integer types close the connection, the float types keep it.
        if (type == TYPE_U16 || type == TYPE_U32) {
            // After this the program has to create the master again before its next transfer,
            // whereas a failed float read can simply be repeated.
            jcmModbusMasterClose(id);
            Write_Log(LOG_WARN, "ModbusMasterGetHoldRegs failed:rc=%d,nb=%d", rc, count);
            return raiseText(L, type == TYPE_U16 ? "ModbusMasterGetHoldRegs" : "ModbusMasterGetHoldRegs failed");
        }
        Write_Log(LOG_WARN, "ModbusMasterGetHoldRegs failed");
        return raiseText(L, "ModbusMasterGetHoldRegs failed");
    }
    return pushRegisters(L, count, type, regs);
}

int ModbusMasterSetHoldRegs(lua_State *L)
{
    uint8_t id;
    uint16_t addr, count;
    readHead(L, &id, &addr, &count);
    const ValueType type = typeOf(luaL_checkstring(L, 5));
    uint16_t regs[kMaxRegisters];
    // Fills just the registers that are sent, so the rest of the buffer can stay uninitialised.
    readRegisterTable(L, count, type, regs);
    if (type != TYPE_NONE) {
        const int nb = count * registersPer(type);
        bool ok;
        // A single "U16" value uses the one-register write, which answers 1; a single value of a
        // wider type spans several registers and needs the multiple write.
        if (type == TYPE_U16 && count == 1) {
            ok = jcmModbusMasterWriteRegister(id, addr, regs[0]) == 1;
            if (!ok) Write_Log(LOG_INFO, "ModbusMasterSetHoldRegs failed");
        } else {
            const int rc = jcmModbusMasterWriteRegisters(id, addr, nb, regs);
            ok = rc == nb;
            if (!ok && type == TYPE_U16)
                Write_Log(LOG_INFO, "ModbusMasterSetHoldRegs failed:nb=%d,rc=%d", count, rc);
            else if (!ok)
                Write_Log(LOG_INFO, "ModbusMasterSetHoldRegs failed");
        }
        if (!ok) return raiseText(L, "ModbusMasterSetHoldRegs failed");
    }
    lua_pushnumber(L, 1);
    return 1;
}

// ---- slave ----

int ModbusSlaveCreate(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const char *ip = luaL_checkstring(L, 1);
    const uint16_t port = luaAppCheckWord(L, 2);
    const uint8_t id = luaAppCheckByte(L, 3);
    // Same result pair as ModbusMasterCreate: flag first, 1 for failure, then the id passed in.
    lua_pushnumber(L, jcmModbusSlaveCreate(ip, port, id) == -1 ? 1 : 0);
    lua_pushnumber(L, id);
    return 2;
}

int ModbusSlaveClose(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    jcmModbusSlaveClose(luaAppCheckByte(L, 1));
    return 0;
}

int ModbusSlaveGetCoils(lua_State *L) { return slaveReadBits(L, jcmModbusSlaveReadBits); }
int ModbusSlaveGetInBits(lua_State *L) { return slaveReadBits(L, jcmModbusSlaveReadInputBits); }
// The flag picks the target table: true writes coils, false input bits. The register setters below
// use it likewise, true for holding registers.
int ModbusSlaveSetCoils(lua_State *L) { return slaveWriteBits(L, true); }
int ModbusSlaveSetInBits(lua_State *L) { return slaveWriteBits(L, false); }
int ModbusSlaveGetInRegs(lua_State *L) { return slaveReadRegisters(L, jcmModbusSlaveReadInputRegisters); }
int ModbusSlaveGetHoldRegs(lua_State *L) { return slaveReadRegisters(L, jcmModbusSlaveReadRegisters); }
int ModbusSlaveSetInRegs(lua_State *L) { return slaveWriteRegisters(L, false); }
int ModbusSlaveSetHoldRegs(lua_State *L) { return slaveWriteRegisters(L, true); }
