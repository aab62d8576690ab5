// Lua functions of the Modbus TCP slave, the configured masters and the
// stand-alone client connections: argument checks, conversion, the core
// call and the mapping of its answer to an error code.

#include "cmdiface/clientlink/kxcmdluamodbustcp.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusmaster.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtccontroller.h"

namespace {

// Binds the Modbus functions that robot programs call from Lua. Each one checks and converts its
// arguments, calls a core function and either pushes results or raises an error code, which does
// not return. Slave functions translate the answer once, exchanges with configured masters are
// repeated by masterRetry or polled by masterWait, and stand-alone connections are closed on a
// failed exchange before the error is raised. The stop state and the retry pause are shared by all
// programs and are atomic, so other threads can change them during a call.
const int kBadArg = 4;
const int kSlaveAbsent = 105;
const int kMasterFailed = 131;
const int kWaitTimeout = 132;
const int kNotOwnAddress = 142;
const int kNoContext = 145;
const int kIndexAbove3 = 146;
const int kAlreadyExists = 149;
const int kMaxTries = 50;
// Counted in values, not registers. The largest request is 8192 F64 values, which makes 32768
// registers or 65536 bytes of scratch memory.
const int kMaxStandAloneItems = 8192;

// Set through jciStopStateUpdate. The value 1 alone is taken as a stop.
std::atomic<uint8_t> s_stop_state{0};
// Microseconds between two attempts of masterRetry, one second unless changed.
std::atomic<unsigned int> s_retryPauseUs{1000000};

// A wrong argument count carries its own text.
void needExactly(lua_State *L, int n)
{
    // luaL_error leaves the function by a long jump, so callers need no check afterwards. The
    // count has to be tested before scratch memory is requested, because that pushes onto the same
    // stack.
    if (lua_gettop(L) != n) luaL_error(L, "robot errorcode:%d", 3);
}

void needAtLeast(lua_State *L, int n)
{
    if (lua_gettop(L) < n) luaL_error(L, "robot errorcode:%d", 3);
}

int num(lua_State *L, int arg) { return luaNumberToInt(luaL_checknumber(L, arg)); }
// The cast keeps the low 8 bits: 260 arrives as 4. Range tests in the callers see the value after
// this cut.
uint8_t byteArg(lua_State *L, int arg) { return (uint8_t)num(L, arg); }
uint16_t wordArg(lua_State *L, int arg) { return (uint16_t)num(L, arg); }

// Scratch memory owned by the Lua state: an error raised later unwinds
// without C++ destructors, so no heap object may be alive then.
template <typename T>
T *scratch(lua_State *L, int n)
{
    // The block stays on the Lua stack and so lives until the function returns. A count of 0 or
    // less still gets one element, so the pointer is usable. Positive argument indexes stay valid,
    // since the block is pushed above them.
    return (T *)lua_newuserdata(L, sizeof(T) * (size_t)(n > 0 ? n : 1));
}

// The first count elements of the table at arg.
template <typename T>
void tableArg(lua_State *L, int arg, T *out, int count)
{
    // The numbers are read as doubles first and converted afterwards, which costs a second scratch
    // block. out must have room for count elements.
    double *v = scratch<double>(L, count);
    luaargs::tableNumbers(L, arg, v, count);
    for (int i = 0; i < count; ++i) out[i] = (T)luaNumberToInt(v[i]);
}

// Slave answers: 4 → 4, -1 → 105, -2 → 132.
void slaveResult(lua_State *L, int rc)
{
    // Any other answer, 0 included, falls through and the caller goes on as successful.
    if (rc == 4) luaRaiseCode(L, kBadArg);
    if (rc == -1) luaRaiseCode(L, kSlaveAbsent);
    if (rc == -2) luaRaiseCode(L, kWaitTimeout);
}

template <typename T>
std::string joinList(const T *array, int n, const char *fmt)
{
    // An empty list becomes "0" and not empty text, so a field joined with commas is still present
    // in the result.
    if (n <= 0) return "0";
    std::string s;
    // Holds any 32-bit number: the longest, a negative one with ten digits, takes 11 characters
    // and the terminator.
    char item[24];
    for (int i = 0; i < n; ++i) {
        snprintf(item, sizeof item, fmt, array[i]);
        if (i > 0) s += ',';
        s += item;
    }
    return s;
}

std::string joinBytes(const uint8_t *array, int n)
{
    // Widened to unsigned so that the elements match the %u format.
    std::vector<unsigned> v(array, array + n);
    return joinList(v.data(), n, "%u");
}

std::string joinWords(const uint16_t *array, int n)
{
    std::vector<unsigned> v(array, array + n);
    return joinList(v.data(), n, "%u");
}

// The text goes whole onto the stack and, cut to fit, into the result record.
int pushResultText(lua_State *L, const std::string &text)
{
    luaResultBegin();
    luaResultAppend("%s", text.c_str());
    lua_pushlstring(L, text.c_str(), text.size());
    return 1;
}

// Retry rule of the master exchanges: true when the exchange succeeded,
// false when the program was stopped meanwhile.
template <typename Call>
bool masterRetry(lua_State *L, const char *name, Call call)
{
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        const int rc = call();
        if (rc == 4) luaRaiseCode(L, kBadArg);
        if (rc != -1) return true;
        // The 50th failure raises 131 without another pause. With the pause of one second, a dead
        // device thus costs 49 s plus the time of the attempts themselves.
        if (attempt == kMaxTries - 1) luaRaiseCode(L, kMasterFailed);
        Write_Log(LOG_INFO, "%s Reconnect %d", name, attempt);
        luaSleepUs(L, s_retryPauseUs.load());
        if (s_stop_state.load() == 1) return false;
    }
    return false;
}

// Wait rule: reads 100 ms apart on the task-cycle clock, counted from this
// wait's own start so that waits in other threads do not move it. A stop
// ends the wait as it ends the other waits, with 14: told by the task
// cycle's stop state (a fault stops a command line by that alone) or by a
// stop of the arm since the wait began (the emergency-stop input's comes
// first). The input it waited for never came: the line must not go on as
// if it had.
template <typename Call>
int masterWait(lua_State *L, int waitMs, Call call)
{
    // The number of 100 ms steps, 0 meaning no limit. 250 gives 2, and 50 gives 1, so that a short
    // wait does not turn into an endless one.
    const int limit = waitMs <= 0 ? 0 : waitMs < 100 ? 1 : waitMs / 100;
    const int start = GetClockCount();
    // Marks the arm's stops so far, so a stop from before this wait does not end it.
    const uint32_t begin = luaWaitBegin();
    int retries = 0;
    for (;;) {
        // Tested ahead of each read, so an input that is met after a stop is not reported as met.
        if (s_stop_state.load() == 1 || luaStopSince(begin)) return luaRaiseStopped(L);
        const int rc = call();
        if (rc == 4) luaRaiseCode(L, kBadArg);
        if (rc == 0) break;
        // Tested after the read, so there is one read more than steps: a wait of 250 ms reads at
        // 0, 100 and 200 ms and raises 132 if the third is not met either. Answers other than 0
        // and 4, including a failed exchange, just use up a step.
        if (limit > 0 && retries >= limit) luaRaiseCode(L, kWaitTimeout);
        ++retries;
        // The target is counted from the start, not from now, so the time spent in the reads does
        // not add up. Ten clock counts make 100 ms.
        WaitClockCount(start + 10 * retries);
    }
    return luaargs::pushOne(L);
}

template <typename T>
int pushValues(lua_State *L, const T *v, int n)
{
    for (int i = 0; i < n; ++i) lua_pushnumber(L, (lua_Number)v[i]);
    return n;
}

}  // namespace

void jciStopStateUpdate(uint8_t state) { s_stop_state.store(state); }

// A retry that is already pausing finishes its old pause; the new value counts from the next one.
void jcmModbusLuaSetRetryPauseUs(unsigned int us) { s_retryPauseUs.store(us); }

int Arrayu16ToString(const uint16_t *array, int arrSize, char *string, int stringSize)
{
    // Text that does not fit is cut and still terminated, and the answer stays 0. With a size of 0
    // or less the buffer is left untouched.
    if (stringSize > 0) snprintf(string, (size_t)stringSize, "%s", joinWords(array, arrSize).c_str());
    return 0;
}

int Arrayint32ToString(const int32_t *array, int arrSize, char *string, int stringSize)
{
    if (stringSize > 0) snprintf(string, (size_t)stringSize, "%s", joinList(array, arrSize, "%d").c_str());
    return 0;
}

// ---- slave ----

int ModbusSlaveSetParam(lua_State *L)
{
    needExactly(L, 3);
    const char *ip = luaL_checkstring(L, 1);
    // The answer -2 is the one that raises, with 142. Other answers of the core are not passed on
    // to the program.
    if (jcmModbusSlaveSetParam(ip, wordArg(L, 2), byteArg(L, 3)) == -2) luaRaiseCode(L, kNotOwnAddress);
    return luaargs::pushOne(L);
}

int ModbusSlaveGetParam(lua_State *L)
{
    char ip[20];
    uint16_t port = 0;
    uint8_t id = 0;
    jcmModbusSlaveGetParam(ip, &port, &id);
    // The same three values go out twice: as one comma-separated text in the result record and as
    // separate results on the stack.
    luaResultBegin();
    luaResultAppend("%s,%u,%u", ip, port, id);
    lua_pushstring(L, ip);
    lua_pushnumber(L, port);
    lua_pushnumber(L, id);
    return 3;
}

// start and count, the count refused above 8 before a table is read.
static void slaveRange(lua_State *L, uint8_t *start, uint8_t *count)
{
    *start = byteArg(L, 1);
    *count = byteArg(L, 2);
    // Eight is also the length of the arrays that the callers fill and pass on.
    if (*count > 8) luaRaiseCode(L, kBadArg);
}

int ModbusSlaveWriteDO(lua_State *L)
{
    luaargs::setLine(L);
    uint8_t start, count, v[8];
    slaveRange(L, &start, &count);
    tableArg(L, 3, v, count);
    slaveResult(L, jcmModbusSlaveWriteDO(start, count, v));
    return luaargs::pushOne(L);
}

int ModbusSlaveWriteAO(lua_State *L)
{
    needAtLeast(L, 3);
    luaargs::setLine(L);
    uint8_t start, count;
    int v[8];
    slaveRange(L, &start, &count);
    tableArg(L, 3, v, count);
    slaveResult(L, jcmModbusSlaveWriteAO(start, count, v));
    return luaargs::pushOne(L);
}

static int slaveReadBits(lua_State *L, int (*read)(uint8_t, uint8_t, uint8_t *))
{
    needExactly(L, 2);
    luaargs::setLine(L);
    uint8_t start, count, v[8];
    slaveRange(L, &start, &count);
    // Raises on failure, so v is pushed after the core has accepted the read.
    slaveResult(L, read(start, count, v));
    return pushValues(L, v, count);
}

int ModbusSlaveReadDO(lua_State *L) { return slaveReadBits(L, jcmModbusSlaveReadDO); }
int ModbusSlaveReadDI(lua_State *L) { return slaveReadBits(L, jcmModbusSlaveReadDI); }

// Points from 32 on are floats kept in thousandths; the start index alone
// decides how the whole read is returned.
static int slaveReadAnalog(lua_State *L, int (*read)(uint8_t, uint8_t, int *))
{
    needExactly(L, 2);
    luaargs::setLine(L);
    uint8_t start, count;
    int v[8];
    slaveRange(L, &start, &count);
    slaveResult(L, read(start, count, v));
    // With start 32 a stored 1500 is returned as 1.5. With start 31 and count 2 both values come
    // back as stored, so point 32 gives 1500.
    for (int i = 0; i < count; ++i) lua_pushnumber(L, start >= 32 ? v[i] / 1000.0 : (lua_Number)v[i]);
    return count;
}

int ModbusSlaveReadAO(lua_State *L) { return slaveReadAnalog(L, jcmModbusSlaveReadAO); }
int ModbusSlaveReadAI(lua_State *L) { return slaveReadAnalog(L, jcmModbusSlaveReadAI); }

// The slave's waits end on a program stop as on a met input; the stop count
// noted before tells the stop, which ends the line as stopped.
static int slaveWaitDone(lua_State *L, uint32_t stops)
{
    if (jciLuaStopSince(stops)) return luaRaiseStopped(L);
    return luaargs::pushOne(L);
}

int ModbusSlaveWaitDI(lua_State *L)
{
    needExactly(L, 3);
    luaargs::setLine(L);
    // Has to be noted before the wait starts: a count taken afterwards would already contain the
    // stop and hide it.
    const uint32_t stops = jciLuaStopCount();
    // The core's error codes are raised first, so a timeout is reported as 132 even if a stop came
    // as well.
    slaveResult(L, jcmModbusSlaveWaitDI(byteArg(L, 1), byteArg(L, 2), num(L, 3)));
    return slaveWaitDone(L, stops);
}

int ModbusSlaveWaitAI(lua_State *L)
{
    needExactly(L, 4);
    luaargs::setLine(L);
    const uint32_t stops = jciLuaStopCount();
    slaveResult(L, jcmModbusSlaveWaitAI(byteArg(L, 1), byteArg(L, 2), num(L, 3), num(L, 4)));
    return slaveWaitDone(L, stops);
}

// ---- configured masters ----

int ModbusMasterAdd(lua_State *L)
{
    needExactly(L, 5);
    const char *ip = luaL_checkstring(L, 2);
    // A failed save leaves the change in memory: only a bad argument raises.
    if (jcmModbusMasterAdd(byteArg(L, 1), ip, wordArg(L, 3), byteArg(L, 4), wordArg(L, 5)) == 4)
        luaRaiseCode(L, kBadArg);
    return luaargs::pushOne(L);
}

int ModbusMasterDel(lua_State *L)
{
    needExactly(L, 1);
    if (jcmModbusMasterDel(byteArg(L, 1)) == 4) luaRaiseCode(L, kBadArg);
    return luaargs::pushOne(L);
}

int ModbusMasterGetConfig(lua_State *L)
{
    needExactly(L, 0);
    uint8_t count = 0, ids[MAXSLAVES];
    char ip[MAXSLAVES][20];
    uint16_t port[MAXSLAVES], period[MAXSLAVES];
    jcmModbusMasterGetConfig(&count, ip, port, ids, period);
    std::string ips;
    for (int i = 0; i < count; ++i) ips += std::string(ip[i]) + ",";
    // Count, addresses, ports, ids and periods follow each other, list after list. Two masters
    // give 2, two addresses, two ports, two ids and two periods. No master gives "0,0,0,0", as the
    // address list is then empty and the other three lists become "0".
    return pushResultText(L, std::to_string(count) + "," + ips + joinWords(port, count) + "," + joinBytes(ids, count) +
                                 "," + joinWords(period, count));
}

int ModbusMasterApplyAddress(lua_State *L)
{
    needExactly(L, 4);
    if (jcmModbusMasterApplyAddress(byteArg(L, 1), byteArg(L, 2), byteArg(L, 3), wordArg(L, 4)) == 4)
        luaRaiseCode(L, kBadArg);
    return luaargs::pushOne(L);
}

int ModbusMasterDelAddress(lua_State *L)
{
    needExactly(L, 2);
    // The answer is not looked at, so the program gets the same result whether or not there was
    // anything to delete.
    jcmModbusMasterDelAddress(byteArg(L, 1), byteArg(L, 2));
    return luaargs::pushOne(L);
}

int ModbusMasterGetAddressConfig(lua_State *L)
{
    needExactly(L, 0);
    // Static storage keeps these tables off the thread's stack, and one copy per thread keeps
    // parallel calls apart. Contents of earlier calls remain, so only the first num[i] entries of
    // a row are meaningful.
    static thread_local uint8_t types[MAXSLAVES][128];
    static thread_local uint16_t addrs[MAXSLAVES][128];
    uint8_t count = 0, num[MAXSLAVES];
    jcmModbusMasterGetAddressConfig(&count, num, types, addrs);
    std::string text = std::to_string(count) + "," + joinBytes(num, count);
    std::string typeLists, addrLists;
    for (int i = 0; i < count; ++i) {
        // Without this a master with no addresses would add a "0" to both lists, since joinBytes
        // and joinWords turn an empty list into that.
        if (num[i] == 0) continue;
        typeLists += joinBytes(types[i], num[i]) + ",";
        addrLists += joinWords(addrs[i], num[i]) + ",";
    }
    if (!addrLists.empty()) {
        // Removes the trailing comma. The type lists keep theirs as the separator before the
        // addresses: counts 2 and 0, types 1 and 3 and addresses 10 and 11 give "2,2,0,1,3,10,11".
        addrLists.pop_back();
        text += "," + typeLists + addrLists;
    }
    return pushResultText(L, text);
}

// master, addressIndex and count, the count refused above 8 before a table
// is read.
static void masterArgs(lua_State *L, uint8_t *master, uint8_t *index, uint8_t *count)
{
    *master = byteArg(L, 1);
    *index = byteArg(L, 2);
    *count = byteArg(L, 3);
    if (*count > 8) luaRaiseCode(L, kBadArg);
}

int ModbusMasterWriteDO(lua_State *L)
{
    needAtLeast(L, 4);
    luaargs::setLine(L);
    uint8_t m, idx, count, v[8];
    masterArgs(L, &m, &idx, &count);
    tableArg(L, 4, v, count);
    // The values are read from the Lua table once and sent again unchanged on every attempt. A
    // stop between attempts ends the call without an error.
    masterRetry(L, "ModbusMasterWriteDO", [&] { return jcmModbusMasterWriteDO(m, idx, count, v); });
    return luaargs::pushOne(L);
}

int ModbusMasterWriteAO(lua_State *L)
{
    needAtLeast(L, 4);
    luaargs::setLine(L);
    uint8_t m, idx, count;
    double d[8];
    float v[8];
    masterArgs(L, &m, &idx, &count);
    // Read without tableArg, which converts through int and would lose the fractions that these
    // float outputs may carry.
    luaargs::tableNumbers(L, 4, d, count);
    for (int i = 0; i < count; ++i) v[i] = (float)d[i];
    masterRetry(L, "ModbusMasterWriteAO", [&] { return jcmModbusMasterWriteAO(m, idx, count, v); });
    return luaargs::pushOne(L);
}

// Reads through the retry rule; a stop meanwhile returns zeros.
template <typename T>
static int masterRead(lua_State *L, const char *name, int (*read)(uint8_t, uint8_t, uint8_t, T *))
{
    needExactly(L, 3);
    luaargs::setLine(L);
    uint8_t m, idx, count;
    T v[8] = {};
    masterArgs(L, &m, &idx, &count);
    // A stop follows a failed attempt, so whatever that attempt may have left in v is cleared. The
    // program still receives count values.
    if (!masterRetry(L, name, [&] { return read(m, idx, count, v); })) memset(v, 0, sizeof v);
    return pushValues(L, v, count);
}

int ModbusMasterReadDO(lua_State *L) { return masterRead(L, "ModbusMasterReadDO", jcmModbusMasterReadDO); }
int ModbusMasterReadDI(lua_State *L) { return masterRead(L, "ModbusMasterReadDI", jcmModbusMasterReadDI); }
int ModbusMasterReadAO(lua_State *L) { return masterRead(L, "ModbusMasterReadAO", jcmModbusMasterReadAO); }
int ModbusMasterReadAI(lua_State *L) { return masterRead(L, "ModbusMasterReadAI", jcmModbusMasterReadAI); }

int ModbusMasterWaitDI(lua_State *L)
{
    needExactly(L, 4);
    luaargs::setLine(L);
    const uint8_t m = byteArg(L, 1), idx = byteArg(L, 2), status = byteArg(L, 3);
    const int waitMs = num(L, 4);
    return masterWait(L, waitMs, [&] { return jcmModbusMasterWaitDI(m, idx, status, waitMs); });
}

int ModbusMasterWaitAI(lua_State *L)
{
    needExactly(L, 5);
    luaargs::setLine(L);
    const uint8_t m = byteArg(L, 1), idx = byteArg(L, 2), type = byteArg(L, 3);
    // Taken directly as a number, because num would turn the compared value into an int.
    const float value = (float)luaL_checknumber(L, 4);
    const int waitMs = num(L, 5);
    return masterWait(L, waitMs, [&] { return jcmModbusMasterWaitAI(m, idx, type, value, waitMs); });
}

// ---- stand-alone connections ----

// index, addr and nb of an exchange: an index above 3 raises 146, nb above
// 8192 raises 4, both before any exchange.
static void standAloneArgs(lua_State *L, int *index, uint16_t *addr, int *nb)
{
    *index = byteArg(L, 1);
    *addr = wordArg(L, 2);
    *nb = num(L, 3);
    if (*index >= MDBSMASTERNUM) luaRaiseCode(L, kIndexAbove3);
    // Bounds nb before it sizes any scratch memory. It also keeps nb times 4 registers far inside
    // the range of int.
    if (*nb > kMaxStandAloneItems || *nb < 0) luaRaiseCode(L, kBadArg);
}

int ModbusTCPMasterCreate(lua_State *L)
{
    const char *ip = luaL_checkstring(L, 1);
    const int rc = jcmModbusTCPMasterCreate(ip, wordArg(L, 2), byteArg(L, 3), byteArg(L, 4));
    // Indexed by the negated answer: -1 raises 145, -2 raises 131, -3 raises 146 and -4 raises
    // 149. Anything outside that range is returned to the program as 0.
    static const int kCodes[5] = {0, kNoContext, kMasterFailed, kIndexAbove3, kAlreadyExists};
    if (rc < 0 && rc >= -4) luaRaiseCode(L, kCodes[-rc]);
    lua_pushnumber(L, 0);
    return 1;
}

int ModbusTCPMasterClose(lua_State *L)
{
    jcmModbusTCPMasterClose(byteArg(L, 1));
    // Leaves no result for the program, unlike the create function, which returns 0.
    return 0;
}

// The bits read on success; otherwise the connection is closed, -1 raises
// 131 and a short read raises text.
static int standAloneReadBits(lua_State *L, bool coils)
{
    int index, nb;
    uint16_t addr;
    standAloneArgs(L, &index, &addr, &nb);
    uint8_t *v = scratch<uint8_t>(L, nb);
    const int rc = coils ? jcmModbusTCPMasterReadBits(index, addr, nb, v)
                         : jcmModbusTCPMasterReadInputBits(index, addr, nb, v);
    if (rc != nb) {
        // Closed before raising, because nothing after a raise is executed. A short read closes
        // the connection just like a failed one.
        jcmModbusTCPMasterClose(index);
        if (coils) Write_Log(LOG_INFO, "modbus master GetCoils failed:rc=%d,nb=%d", rc, nb);
        if (rc == -1) luaRaiseCode(L, kMasterFailed);
        luaL_error(L, coils ? "GetCoils failed" : "GetInBits failed");
    }
    return pushValues(L, v, nb);
}

int ModbusTCPMasterGetCoils(lua_State *L) { return standAloneReadBits(L, true); }
int ModbusTCPMasterGetInBits(lua_State *L) { return standAloneReadBits(L, false); }

int ModbusTCPMasterSetCoils(lua_State *L)
{
    int index, nb;
    uint16_t addr;
    standAloneArgs(L, &index, &addr, &nb);
    uint8_t *v = scratch<uint8_t>(L, nb);
    tableArg(L, 4, v, nb);
    // A single coil goes through the single-write call, any other count through the multiple one.
    // Both are expected to answer with the number of coils written, so one comparison serves both.
    const int rc = nb == 1 ? jcmModbusTCPMasterWriteBit(index, addr, v[0])
                           : jcmModbusTCPMasterWriteBits(index, addr, nb, v);
    if (rc != nb) {
        jcmModbusTCPMasterClose(index);
        Write_Log(LOG_INFO, "modbus master SetCoils failed");
        if (rc == -1) luaRaiseCode(L, kMasterFailed);
        luaL_error(L, "SetCoils failed");
    }
    return 0;
}

// Registers per value of a type text; 0 for a text other than the four.
static int registersPerValue(const char *type)
{
    if (strcmp(type, "U16") == 0) return 1;
    if (strcmp(type, "U32") == 0 || strcmp(type, "F32") == 0) return 2;
    if (strcmp(type, "F64") == 0) return 4;
    return 0;
}

// Values from registers, the first register the lowest part.
static void decodeRegs(const char *type, const uint16_t *regs, int nb, lua_Number *out)
{
    const int per = registersPerValue(type);
    for (int i = 0; i < nb; ++i) {
        const uint16_t *r = &regs[i * per];
        uint64_t bits = 0;
        // Starts with the highest register, so the first one ends up in the low 16 bits: for U32
        // the registers 1 and 2 give 2 * 65536 + 1 = 131073.
        for (int k = per - 1; k >= 0; --k) bits = (bits << 16) | r[k];
        // Among the four types the first letter separates integers from floats, and the register
        // count then separates F32 from F64. Every U16 and U32 value fits exactly into a Lua
        // number.
        if (type[0] == 'U') {
            out[i] = (lua_Number)bits;
        } else if (per == 2) {
            const uint32_t b32 = (uint32_t)bits;
            float f;
            // Copies the bit pattern; a cast would convert the integer's value instead. The
            // registers 0x0000 and 0x3F80 give 1.0.
            memcpy(&f, &b32, sizeof f);
            out[i] = f;
        } else {
            double d;
            memcpy(&d, &bits, sizeof d);
            out[i] = d;
        }
    }
}

// The inverse of decodeRegs, with the same register order. regs must have room for nb times the
// registers per value.
static void encodeRegs(const char *type, const double *values, int nb, uint16_t *regs)
{
    const int per = registersPerValue(type);
    for (int i = 0; i < nb; ++i) {
        uint64_t bits = 0;
        if (type[0] == 'U') {
            // Goes through a signed 64-bit integer because converting a negative double directly
            // to an unsigned type is undefined. The fraction is dropped and the low bits are kept:
            // for U16, -1 becomes 65535 and 70000 becomes 4464.
            bits = per == 1 ? (uint16_t)(int64_t)values[i] : (uint32_t)(int64_t)values[i];
        } else if (per == 2) {
            // Rounds to the nearest float, so a value read back may differ slightly from the one
            // written.
            const float f = (float)values[i];
            uint32_t b32;
            memcpy(&b32, &f, sizeof b32);
            bits = b32;
        } else {
            memcpy(&bits, &values[i], sizeof bits);
        }
        // Lowest part first: 131073 as U32 becomes the registers 1 and 2.
        for (int k = 0; k < per; ++k) regs[i * per + k] = (uint16_t)(bits >> (16 * k));
    }
}

static int typeArg(lua_State *L, int arg, const char **type)
{
    *type = luaL_checkstring(L, arg);
    const int per = registersPerValue(*type);
    // Raised before any exchange, so a wrong type text leaves the connection open. The returned
    // count is therefore 1, 2 or 4.
    if (per == 0) luaRaiseCode(L, kBadArg);
    return per;
}

static int standAloneReadRegs(lua_State *L, bool holding)
{
    int index, nb;
    uint16_t addr;
    standAloneArgs(L, &index, &addr, &nb);
    const char *type;
    const int per = typeArg(L, 4, &type);
    // nb counts values while the exchange counts registers: three U32 values read six registers
    // starting at addr.
    uint16_t *regs = scratch<uint16_t>(L, nb * per);
    const int rc = holding ? jcmModbusTCPMasterReadRegisters(index, addr, nb * per, regs)
                           : jcmModbusTCPMasterReadInputRegisters(index, addr, nb * per, regs);
    if (rc == -1) {
        jcmModbusTCPMasterClose(index);
        luaRaiseCode(L, kMasterFailed);
    }
    // A short read is refused as a whole, since the missing registers could leave a value half
    // filled.
    if (rc != nb * per) {
        jcmModbusTCPMasterClose(index);
        if (!holding) luaL_error(L, "GetInRegs failed");
        if (per == 1 || strcmp(type, "U32") == 0) {
            Write_Log(LOG_WARN, "ModbusMasterGetHoldRegs failed:rc=%d,nb=%d", rc, nb);
            // The text depends on the type: U16 raises the bare name, the other types the name
            // followed by "failed".
            luaL_error(L, per == 1 ? "ModbusMasterGetHoldRegs" : "ModbusMasterGetHoldRegs failed");
        }
        Write_Log(LOG_WARN, "ModbusMasterGetHoldRegs failed");
        luaL_error(L, "ModbusMasterGetHoldRegs failed");
    }
    lua_Number *values = scratch<lua_Number>(L, nb);
    decodeRegs(type, regs, nb, values);
    return pushValues(L, values, nb);
}

int ModbusTCPMasterGetInRegs(lua_State *L) { return standAloneReadRegs(L, false); }
int ModbusTCPMasterGetHoldRegs(lua_State *L) { return standAloneReadRegs(L, true); }

int ModbusTCPMasterSetHoldRegs(lua_State *L)
{
    int index, nb;
    uint16_t addr;
    standAloneArgs(L, &index, &addr, &nb);
    const char *type;
    // The type comes fifth here, after the table of values, whereas the register reads take it
    // fourth.
    const int per = typeArg(L, 5, &type);
    double *values = scratch<double>(L, nb);
    luaargs::tableNumbers(L, 4, values, nb);
    uint16_t *regs = scratch<uint16_t>(L, nb * per);
    encodeRegs(type, values, nb, regs);
    // One U16 is the one case that fits a single register. One U32, F32 or F64 value spans several
    // and needs the multiple write.
    const bool single = per == 1 && nb == 1;
    const int rc = single ? jcmModbusTCPMasterWriteRegister(index, addr, regs[0])
                          : jcmModbusTCPMasterWriteRegisters(index, addr, nb * per, regs);
    if (rc == -1) {
        jcmModbusTCPMasterClose(index);
        luaRaiseCode(L, kMasterFailed);
    }
    if (rc != nb * per) {
        jcmModbusTCPMasterClose(index);
        if (per == 1 && !single)
            Write_Log(LOG_INFO, "ModbusMasterSetHoldRegs failed:nb=%d,rc=%d", nb, rc);
        else
            Write_Log(LOG_INFO, "ModbusMasterSetHoldRegs failed");
        luaL_error(L, "ModbusMasterSetHoldRegs failed");
    }
    // Returns a result on success, while ModbusTCPMasterSetCoils returns none.
    return luaargs::pushOne(L);
}

int GetBitWithIndex(lua_State *L)
{
    needExactly(L, 2);
    // Read as 64 bits, so an unsigned 32-bit value such as 2147483648 keeps its bit 31.
    const int64_t value = (int64_t)luaL_checknumber(L, 1);
    const int index = num(L, 2);
    // The index is wrapped into 0 to 31, where the added 32 corrects the negative remainder that
    // C++ gives: 33 reads bit 1 and -1 reads bit 31. For the value 10, index 1 gives 1 and index 2
    // gives 0.
    lua_pushnumber(L, (lua_Number)((value >> (index % 32 + (index % 32 < 0 ? 32 : 0))) & 1));
    return 1;
}
