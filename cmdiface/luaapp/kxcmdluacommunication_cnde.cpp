// The data-exchange registers and text messages for robot programs: reads of
// the input and output banks, writes of the output banks, and a text message
// to the data-exchange peer.

#include <stdint.h>

#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeSendFailed = 14;
constexpr uint8_t kMaxRegisters = 8;
// One message frame: 8 bytes of framing and the kind byte around the text.
constexpr size_t kMaxMessageText = CNDE_REPLY_FRAME - 9;

typedef int (*IntBankRead)(uint8_t, uint8_t, int32_t *);
typedef int (*DoubleBankRead)(uint8_t, uint8_t, double *);

// Line, count, start and register count of a read or a write.
void readRange(lua_State *L, int args, uint8_t *start, uint8_t *count)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, args);
    *start = luaAppCheckByte(L, 1);
    *count = luaAppCheckByte(L, 2);
    if (*count > kMaxRegisters) luaRaiseCode(L, kCodeRange);
}

int readIntRegs(lua_State *L, IntBankRead read)
{
    uint8_t start = 0, count = 0;
    readRange(L, 2, &start, &count);
    int32_t values[kMaxRegisters] = {0};
    if (read(start, count, values) == -1) luaRaiseCode(L, kCodeRange);
    luaResultBegin();
    for (int i = 0; i < count; i++) {
        luaResultAppend(i == 0 ? "%d" : ",%d", values[i]);
        lua_pushnumber(L, values[i]);
    }
    return count;
}

int readDoubleRegs(lua_State *L, DoubleBankRead read)
{
    uint8_t start = 0, count = 0;
    readRange(L, 2, &start, &count);
    double values[kMaxRegisters] = {0};
    if (read(start, count, values) == -1) luaRaiseCode(L, kCodeRange);
    luaResultBegin();
    for (int i = 0; i < count; i++) {
        luaResultAppend(i == 0 ? "%f" : ",%f", values[i]);
        lua_pushnumber(L, values[i]);
    }
    return count;
}

int writeIntRegs(lua_State *L, int (*write)(uint8_t, uint8_t, const int32_t *))
{
    uint8_t start = 0, count = 0;
    readRange(L, 3, &start, &count);
    int32_t values[kMaxRegisters] = {0};
    for (int k = 1; k <= count; k++) values[k - 1] = luaNumberToInt(luaAppTableNumber(L, 3, k));
    if (write(start, count, values) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

}  // namespace

int ReadInputBITRegs(lua_State *L) { return readIntRegs(L, jcmReadInputBITRegs); }
int ReadInputINTRegs(lua_State *L) { return readIntRegs(L, jcmReadInputINTRegs); }
int ReadInputDBLRegs(lua_State *L) { return readDoubleRegs(L, jcmReadInputDBLRegs); }
int ReadOutputBITRegs(lua_State *L) { return readIntRegs(L, jcmReadOutputBITRegs); }
int ReadOutputINTRegs(lua_State *L) { return readIntRegs(L, jcmReadOutputINTRegs); }
int ReadOutputDBLRegs(lua_State *L) { return readDoubleRegs(L, jcmReadOutputDBLRegs); }

int WriteOutputBITRegs(lua_State *L) { return writeIntRegs(L, jcmWriteOutputBITRegs); }
int WriteOutputINTRegs(lua_State *L) { return writeIntRegs(L, jcmWriteOutputINTRegs); }

int WriteOutputDBLRegs(lua_State *L)
{
    uint8_t start = 0, count = 0;
    readRange(L, 3, &start, &count);
    double values[kMaxRegisters] = {0};
    for (int k = 1; k <= count; k++) values[k - 1] = luaAppTableNumber(L, 3, k);
    if (jcmWriteOutputDBLRegs(start, count, values) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int SendCNDEMsg(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const uint8_t kind = luaAppCheckByte(L, 1);
    size_t len = 0;
    const char *text = luaL_checklstring(L, 2, &len);
    // A longer text would be cut by the frame: refused whole instead.
    if (len > kMaxMessageText) luaRaiseCode(L, kCodeRange);
    if (jcmSendCNDEMsg(kind, text) == -1) luaRaiseCode(L, kCodeSendFailed);
    return luaAppSetterDone(L);
}

// Messages from the peer are not taken by programs.
int RecvCNDEMsg(lua_State *L) { return luaAppSetterDone(L); }
