// The common Lua-bridged handler: every method that runs one Lua built-in
// goes through XmlrpcLuaCall with its row.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "basetools/checkedbuild.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

constexpr int kMaxParams = 20;
constexpr int kMaxSlots = 20;
constexpr int kMaxArraySlots = 192;   // the longest array parameter (register values)
constexpr int kMaxListResults = 256;  // the longest table answered value by value
constexpr int kMaxResults = 24;
constexpr int kTextSlotSize = 1024;
constexpr int kTeachingTextSize = 4096;

// ---- bindings -------------------------------------------------------------

std::mutex g_overrideMutex;
std::map<std::string, lua_CFunction> g_overrides;

const std::unordered_map<std::string, lua_CFunction> &BuiltinIndex()
{
    static const std::unordered_map<std::string, lua_CFunction> index = [] {
        std::unordered_map<std::string, lua_CFunction> built;
        for (const LuaBuiltinEntry &e : g_luaBuiltinTable) built.emplace(e.luaName, e.native);
        return built;
    }();
    return index;
}

XmlrpcServoJTimestampFunction g_servoJTimestamp = updateServoJTimestamp;

// ---- fresh states ---------------------------------------------------------

// Opening the standard libraries is most of a bridged call's own time, and
// closing them the next largest part, so a helper opens states ahead of the
// calls and closes the states they are done with. Each state still serves
// one call only: a call never sees what another one left.
//
// The helper keeps the ordinary policy and weight. Under the idle policy it
// ran only when a CPU had nothing else to do: on a busy machine the
// server's end (which joins it), the process's exit, and every thread that
// waited on a lock it held waited for seconds. It can be preempted while it
// holds one of the locks below, so the calls only try them and do the work
// themselves when they are taken.
constexpr int kSpareStates = 4;
constexpr int kRetiredStates = 16;

std::mutex g_spareMutex;  // guards every g_spare and g_retired field
std::condition_variable g_spareWanted;
lua_State *g_spares[kSpareStates] = {};
int g_spareCount = 0;
lua_State *g_retired[kRetiredStates] = {};
int g_retiredCount = 0;
bool g_spareRun = false;
bool g_spareStarted = false;
pthread_t g_spareThread;

// A bridged state allocates some 30 KB, nearly all of it while the standard
// libraries open, and lives for one call. Its blocks come from one arena
// that the state's close leaves whole for the next state: the opening takes
// no block from the process heap and the close frees none one by one, which
// together were a third of a state's cost. What does not fit (a call with
// large tables or texts) comes from the heap as before.
constexpr size_t kArenaBytes = 48 * 1024;
constexpr int kPooledArenas = kSpareStates + kRetiredStates + 8;

struct StateArena {
    alignas(16) char bytes[kArenaBytes];
    size_t used;
    StateArena *next;  // in the pool
};

std::mutex g_arenaMutex;  // guards g_arenaPool and g_arenaPooled
StateArena *g_arenaPool = nullptr;
int g_arenaPooled = 0;

size_t Rounded(size_t n) { return (n + 15) & ~(size_t)15; }

// Lua's allocator contract: nsize 0 frees, a null ptr allocates (osize then
// names the object's type), otherwise the block is resized keeping its
// content; a failure answers null and leaves the block as it was.
void *ArenaAlloc(void *ud, void *ptr, size_t osize, size_t nsize)
{
    StateArena &arena = *(StateArena *)ud;
    char *block = (char *)ptr;
    const bool inArena = block != nullptr && block >= arena.bytes && block < arena.bytes + kArenaBytes;
    if (nsize == 0) {
        if (!inArena) free(ptr);
        return nullptr;
    }
    if (block != nullptr && !inArena) return realloc(ptr, nsize);
    if (inArena && nsize <= osize) return ptr;
    const size_t offset = inArena ? (size_t)(block - arena.bytes) : 0;
    if (inArena && offset + Rounded(osize) == arena.used && offset + Rounded(nsize) <= kArenaBytes) {
        arena.used = offset + Rounded(nsize);  // the newest block grows in place
        return ptr;
    }
    void *fresh = nullptr;
    if (arena.used + Rounded(nsize) <= kArenaBytes) {
        fresh = arena.bytes + arena.used;
        arena.used += Rounded(nsize);
    } else {
        fresh = malloc(nsize);
        if (fresh == nullptr) return nullptr;
    }
    if (block != nullptr) memcpy(fresh, block, osize < nsize ? osize : nsize);
    return fresh;
}

// The standard library's answer to an error outside any protected call.
int StatePanic(lua_State *L)
{
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

lua_State *OpenState()
{
    StateArena *arena = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_arenaMutex, std::try_to_lock);
        if (lock.owns_lock() && g_arenaPool != nullptr) {
            arena = g_arenaPool;
            g_arenaPool = arena->next;
            --g_arenaPooled;
        }
    }
    if (arena == nullptr) arena = (StateArena *)malloc(sizeof(StateArena));
    if (arena == nullptr) return nullptr;
    arena->used = 0;
    lua_State *L = lua_newstate(ArenaAlloc, arena);
    if (L == nullptr) {
        free(arena);
        return nullptr;
    }
    lua_atpanic(L, StatePanic);
    luaL_openlibs(L);
    return L;
}

void CloseState(lua_State *L)
{
    void *arena = nullptr;
    lua_getallocf(L, &arena);
    lua_close(L);
    StateArena *done = (StateArena *)arena;
    {
        std::unique_lock<std::mutex> lock(g_arenaMutex, std::try_to_lock);
        if (lock.owns_lock() && g_arenaPooled < kPooledArenas) {
            done->next = g_arenaPool;
            g_arenaPool = done;
            ++g_arenaPooled;
            return;
        }
    }
    free(done);
}

void *SpareStateThread(void *)
{
    // Beside the connection threads, off the client-link CPU that the server
    // thread shares with the other client links: there it was starved.
    XmlrpcPlaceWorkerThread();
    std::unique_lock<std::mutex> lock(g_spareMutex);
    while (g_spareRun) {
        // A spare first: the next call waits for it, not for a close.
        if (g_spareCount < kSpareStates) {
            lock.unlock();
            lua_State *L = OpenState();
            lock.lock();
            if (L != nullptr && g_spareRun && g_spareCount < kSpareStates) g_spares[g_spareCount++] = L;
            else if (L != nullptr) CloseState(L);  // stopped (or filled) meanwhile
            else if (g_spareRun && g_retiredCount == 0) g_spareWanted.wait(lock);  // out of memory: after the next call
        } else if (g_retiredCount > 0) {
            lua_State *used = g_retired[--g_retiredCount];
            lock.unlock();
            CloseState(used);
            lock.lock();
        } else {
            g_spareWanted.wait(lock);
        }
    }
    return nullptr;
}

// A state nobody has used yet, with the standard libraries open.
lua_State *FreshState()
{
    {
        std::unique_lock<std::mutex> lock(g_spareMutex, std::try_to_lock);
        if (lock.owns_lock() && g_spareCount > 0) return g_spares[--g_spareCount];
    }
    return OpenState();
}

// After a call: the helper closes its state and tops the spares up; with
// the helper stopped, behind or holding the lock, the call closes it itself.
void RetireState(lua_State *L)
{
    {
        std::unique_lock<std::mutex> lock(g_spareMutex, std::try_to_lock);
        if (lock.owns_lock() && g_spareRun && g_retiredCount < kRetiredStates) {
            g_retired[g_retiredCount++] = L;
            g_spareWanted.notify_one();
            return;
        }
        if (lock.owns_lock() && g_spareRun && g_spareCount < kSpareStates) g_spareWanted.notify_one();
    }
    CloseState(L);
}

// ---- parameters -----------------------------------------------------------

struct Param {
    char kind = 0;      // i u d s t e E v g x T n z
    int capacity = 0;   // array slots
    bool printed = true;
    bool intElements = false;
    bool whole = false;  // an array the client must send in full
    int32_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
    std::string s;
    int sent = 0;       // array elements the client sent
    std::vector<double> slots;
};

// Splits the row's parameter list into its tokens.
int ParseParams(const char *layout, Param *out)
{
    int n = 0;
    for (const char *p = layout; *p != '\0' && n < kMaxParams;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        Param &param = out[n++];
        param.kind = *p++;
        while (*p >= '0' && *p <= '9') param.capacity = param.capacity * 10 + (*p++ - '0');
        if (param.capacity > kMaxArraySlots) param.capacity = kMaxArraySlots;
        param.slots.assign((size_t)param.capacity, 0.0);
        if (param.kind == 'n') param.intElements = true;
        if (*p == '#') {
            param.intElements = true;
            ++p;
        }
        if (*p == '!') {
            param.whole = true;
            ++p;
        }
        if (*p == '~') {
            param.printed = false;
            ++p;
        }
    }
    return n;
}

// Values of the call's parameter list that a token takes.
int Decoded(const Param &param)
{
    if (param.kind == 'T' || param.kind == 'z') return 0;
    return param.kind == 'g' ? param.capacity : 1;
}

// The external axes of a move are its one table of four values.
constexpr int kExternalAxes = 4;
bool IsExternalAxisArray(const Param &param) { return param.kind == 't' && param.capacity == kExternalAxes; }

// Copies the client's array elements into the slots; elements beyond the
// capacity are not read (the caller refuses them where they matter). Stops
// at the first element that is not a double.
void CopyArray(xmlrpc_env *env, xmlrpc_value *array, Param &param, const XmlrpcLuaRow &row,
               int arrayIndex)
{
    const int count = xmlrpc_array_size(env, array);
    if (env->fault_occurred) return;
    param.sent = count;
    const int used = count < param.capacity ? count : param.capacity;
    const bool circleLog = row.special == XMLRPC_SPECIAL_CIRCLE && arrayIndex == 2;
    for (int k = 0; k < used; ++k) {
        xmlrpc_value *item = nullptr;
        xmlrpc_array_read_item(env, array, k, &item);
        if (env->fault_occurred) {
            if (circleLog) Write_Log(LOG_ERR, "xmlrpc circle failed2:%s", env->fault_string);
            return;
        }
        if (param.intElements) {
            int value = 0;
            xmlrpc_read_int(env, item, &value);
            param.slots[k] = value;
        } else {
            xmlrpc_read_double(env, item, &param.slots[k]);
        }
        xmlrpc_DECREF(item);
        if (env->fault_occurred) {
            if (circleLog) Write_Log(LOG_ERR, "xmlrpc circle failed1:%s", env->fault_string);
            return;
        }
    }
}

// Decodes the call's parameters into the tokens; false with a fault set in
// env when the call does not match the row.
bool DecodeParams(xmlrpc_env *env, xmlrpc_value *params, Param *tokens, int n,
                  const XmlrpcLuaRow &row)
{
    int wanted = 0;
    for (int k = 0; k < n; ++k) wanted += Decoded(tokens[k]);
    if (wanted == 0) return true;  // parameters sent to a method without any are ignored
    if (xmlrpc_value_type(params) != XMLRPC_TYPE_ARRAY) {
        xmlrpc_env_set_fault(env, XMLRPC_TYPE_ERROR, "Value is not an array");
        return false;
    }
    const int sent = xmlrpc_array_size(env, params);
    if (env->fault_occurred) return false;
    if (sent != wanted) {
        xmlrpc_env_set_fault_formatted(env, XMLRPC_INDEX_ERROR,
                                       "Array has %d items; format string requires %d", sent,
                                       wanted);
        return false;
    }
    // All values are taken first, then every array is copied into its slots.
    xmlrpc_value *arrays[kMaxParams] = {};
    int index = 0;
    for (int k = 0; k < n && !env->fault_occurred; ++k) {
        Param &param = tokens[k];
        if (Decoded(param) == 0) continue;
        if (param.kind == 'g') {
            for (int j = 0; j < param.capacity && !env->fault_occurred; ++j) {
                xmlrpc_value *item = nullptr;
                xmlrpc_array_read_item(env, params, index++, &item);
                if (env->fault_occurred) break;
                int value = 0;
                xmlrpc_read_int(env, item, &value);
                param.slots[j] = value;
                xmlrpc_DECREF(item);
            }
            continue;
        }
        xmlrpc_value *item = nullptr;
        xmlrpc_array_read_item(env, params, index++, &item);
        if (env->fault_occurred) break;
        switch (param.kind) {
        case 'i':
        case 'x': xmlrpc_read_int(env, item, &param.i); break;
        case 'u': {
            int raw = 0;
            xmlrpc_read_int(env, item, &raw);
            param.u = (uint64_t)(uint32_t)raw;
            break;
        }
        case 'd': xmlrpc_read_double(env, item, &param.d); break;
        case 's': {
            const char *text = nullptr;
            xmlrpc_read_string(env, item, &text);
            if (!env->fault_occurred) {
                param.s = text;
                free((void *)text);
            }
            break;
        }
        default:
            if (xmlrpc_value_type(item) != XMLRPC_TYPE_ARRAY) {
                xmlrpc_env_set_fault_formatted(env, XMLRPC_TYPE_ERROR,
                                               "Value of type %d is not an array",
                                               (int)xmlrpc_value_type(item));
            } else {
                arrays[k] = item;
                xmlrpc_INCREF(item);
            }
            break;
        }
        xmlrpc_DECREF(item);
    }
    int arrayIndex = 0;
    for (int k = 0; k < n; ++k) {
        if (arrays[k] == nullptr) continue;
        if (!env->fault_occurred) CopyArray(env, arrays[k], tokens[k], row, arrayIndex);
        if (row.special == XMLRPC_SPECIAL_MOVEC && arrayIndex == 9 && !env->fault_occurred)
            printf("size9 = %d\n", tokens[k].sent);
        ++arrayIndex;
    }
    for (int k = 0; k < n; ++k)
        if (arrays[k] != nullptr) xmlrpc_DECREF(arrays[k]);
    return !env->fault_occurred;
}

// ---- timing text ----------------------------------------------------------

struct BoundedText {
    char text[kXmlrpcParamTextSize] = {};
    size_t used = 0;
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (used + 1 >= sizeof text) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = vsnprintf(text + used, sizeof text - used, fmt, ap);
        va_end(ap);
        if (n < 0) return;
        used = (size_t)n < sizeof text - used ? used + (size_t)n : sizeof text - 1;
    }
};

// Entries of the table a 'v' array becomes: the elements sent, at most its capacity.
int PushedElements(const Param &param) { return param.sent < param.capacity ? param.sent : param.capacity; }

void PrintParams(BoundedText &out, const Param *tokens, int n)
{
    bool first = true;
    for (int k = 0; k < n; ++k) {
        const Param &param = tokens[k];
        if (param.kind == 'T') {
            out.add(",\t");
            first = true;  // the tab stands in for the next separator
            continue;
        }
        if (!param.printed || param.kind == 'z') continue;
        if (!first) out.add(",");
        first = false;
        switch (param.kind) {
        case 'i':
        case 'x': out.add("%d", param.i); break;
        case 'g':
            for (int j = 0; j < param.capacity; ++j) out.add(j == 0 ? "%d" : ",%d", (int)param.slots[j]);
            break;
        case 'n':
            out.add("{");
            for (int j = 0; j < param.capacity; ++j) out.add(j == 0 ? "%d" : ",%d", (int)param.slots[j]);
            out.add("}");
            break;
        case 'u': out.add("%llu", (unsigned long long)param.u); break;
        case 'd': out.add("%f", param.d); break;
        case 's': out.add("%s", param.s.c_str()); break;
        default: {
            const bool braces = param.kind != 'e';
            const int shown = param.kind == 'v' ? PushedElements(param) : param.capacity;
            if (braces) out.add("{");
            for (int j = 0; j < shown; ++j) out.add(j == 0 ? "%f" : ",%f", param.slots[j]);
            if (braces) out.add("}");
        }
        }
    }
}

double NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ((double)ts.tv_sec + (double)ts.tv_nsec / 1e9) * 1000.0;
}

// ---- results --------------------------------------------------------------

struct Result {
    char kind = 0;  // d i b w s P F L n
    bool quiet = false;             // no not-a-number line
    int capacity = kTextSlotSize;   // string bytes, terminator included
    double d = 0.0;
    int i = 0;
    std::string s;
};

struct ResultPlan {
    Result values[kMaxResults];
    int count = 0;
    char tableKind = 0;  // T, P, V or F: one table result
    int tableSize = 0;
    std::vector<double> list;  // the values of a V table
    int textListSize = 0;      // L: separate results printed as one text
    bool textListQuiet = false;
    double textList[kMaxResults] = {};
};

void ParseResults(const char *layout, ResultPlan &plan)
{
    for (const char *p = layout; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        const char kind = *p++;
        int size = 0;
        while (*p >= '0' && *p <= '9') size = size * 10 + (*p++ - '0');
        const int first = plan.count;
        if (kind == 'L') {
            plan.textListSize = size > kMaxResults ? kMaxResults : size;
            if (plan.count < kMaxResults) plan.values[plan.count++].kind = 'L';
        } else if (kind == 'V') {
            plan.tableKind = kind;
            plan.tableSize = size > kMaxListResults ? kMaxListResults : size;
        } else if (kind == 'T' || kind == 'P' || kind == 'F') {
            plan.tableKind = kind;
            plan.tableSize = size > kMaxSlots ? kMaxSlots : size;
            const int slots = kind == 'T' ? plan.tableSize : 1;
            for (int k = 0; k < slots && plan.count < kMaxResults; ++k)
                plan.values[plan.count++].kind = kind == 'T' ? 'd' : kind;
        } else if (kind == 'S') {
            if (plan.count < kMaxResults) {
                Result &slot = plan.values[plan.count++];
                slot.kind = 's';
                slot.capacity = size > 1 && size < kTextSlotSize ? size : kTextSlotSize;
            }
        } else {
            if (size == 0) size = 1;
            for (int k = 0; k < size && plan.count < kMaxResults; ++k) plan.values[plan.count++].kind = kind;
        }
        if (*p == '~') {
            ++p;
            for (int k = first; k < plan.count; ++k) plan.values[k].quiet = true;
            if (kind == 'L') plan.textListQuiet = true;
        }
    }
}

void NotANumber(const XmlrpcLuaRow &row) { printf("function '%s' should return a number\n", row.luaName); }

// Reads the value on top of the stack into one result slot.
void ReadValue(lua_State *L, Result &slot, const XmlrpcLuaRow &row)
{
    if (slot.kind == 's') {
        size_t len = 0;
        const char *text = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                               ? lua_tolstring(L, -1, &len)
                               : nullptr;
        if (text != nullptr) slot.s.assign(text, len < (size_t)slot.capacity - 1 ? len : slot.capacity - 1);
        return;
    }
    int isNumber = 0;
    if (slot.kind == 'n') {
        const lua_Integer v = lua_tointegerx(L, -1, &isNumber);
        if (!isNumber && !slot.quiet) NotANumber(row);
        slot.i = isNumber ? (int)v : 0;
        return;
    }
    if (slot.kind == 'b') {
        const lua_Integer v = lua_tointegerx(L, -1, &isNumber);
        if (!isNumber && !slot.quiet) NotANumber(row);
        slot.i = isNumber && v != 0 ? 1 : 0;
        return;
    }
    double v = lua_tonumberx(L, -1, &isNumber);
    if (!isNumber) {
        if (!slot.quiet) NotANumber(row);
        v = 0.0;
    }
    if (slot.kind == 'i') slot.i = (int)v;
    else if (slot.kind == 'w') slot.d = (double)(long long)v;
    else slot.d = v;
}

// Reads one table result at keys 1..K. Raw reads only: nothing here can
// raise a Lua error outside the protected call. False when it is no table.
bool ReadTable(lua_State *L, ResultPlan &plan, const XmlrpcLuaRow &row, double *values)
{
    if (!lua_istable(L, -1)) return false;
    int size = plan.tableSize;
    if (plan.tableKind == 'V') {
        const size_t length = lua_rawlen(L, -1);
        size = length < (size_t)plan.tableSize ? (int)length : plan.tableSize;
        plan.list.assign((size_t)size, 0.0);
        values = plan.list.data();
    }
    for (int key = 1; key <= size; ++key) {
        lua_rawgeti(L, -1, key);
        int isNumber = 0;
        const double v = lua_tonumberx(L, -1, &isNumber);
        if (!isNumber) NotANumber(row);
        values[key - 1] = isNumber ? v : 0.0;
        lua_pop(L, 1);
    }
    return true;
}

int CodeFromError(lua_State *L, const XmlrpcLuaRow &row, ResultPlan &plan)
{
    if (!lua_isstring(L, -1)) return -1;  // an error value that is no text
    const char *text = lua_tostring(L, -1);
    switch (row.errorRule) {
    case XMLRPC_ERR_FIXED_LOGGED:
        Write_Log(LOG_INFO, "xmlrpc %s:%s", row.luaName, text);
        return -1;
    case XMLRPC_ERR_FIXED_TEXT:
        for (int k = 0; k < plan.count; ++k)
            if (plan.values[k].kind == 's') {
                plan.values[k].s.assign(text, strnlen(text, (size_t)plan.values[k].capacity - 1));
                break;
            }
        return -1;
    default: break;
    }
    if (row.special == XMLRPC_SPECIAL_CIRCLE) Write_Log(LOG_INFO, "circle err:%s", text);
    const char *colon = strrchr(text, ':');
    const int code = atoi(colon != nullptr ? colon + 1 : text);
    return code == 0 && row.zeroCodeOnError != 0 ? row.zeroCodeOnError : code;
}

void PushArgs(lua_State *L, const Param *tokens, int n, int *argc)
{
    for (int k = 0; k < n; ++k) {
        const Param &param = tokens[k];
        switch (param.kind) {
        case 'i': lua_pushnumber(L, param.i); ++*argc; break;
        case 'x': break;
        case 'z': lua_pushnumber(L, 0); ++*argc; break;
        case 'u': lua_pushnumber(L, (lua_Number)param.u); ++*argc; break;
        case 'd': lua_pushnumber(L, param.d); ++*argc; break;
        case 's': lua_pushstring(L, param.s.c_str()); ++*argc; break;
        case 't':
        case 'n':
        case 'g':
        case 'v': {
            const int entries = param.kind == 'v' ? PushedElements(param) : param.capacity;
            lua_createtable(L, entries, 0);
            for (int j = 0; j < entries; ++j) {
                lua_pushnumber(L, param.slots[j]);
                lua_rawseti(L, -2, j + 1);
            }
            ++*argc;
            break;
        }
        case 'e':
        case 'E':
            for (int j = 0; j < param.capacity; ++j) lua_pushnumber(L, param.slots[j]);
            *argc += param.capacity;
            break;
        default: break;
        }
    }
}

// The flags of a gripper's command table beyond the 16 that a client
// sends keep their stored values, so a call changes only the flags it carries.
void AddStoredGripperFlags(lua_State *L, int gripperId)
{
    constexpr int kSentFlags = 16, kAllFlags = 32;
    const uint32_t mask = luaAppGripperFuncMask(gripperId);
    for (int key = kSentFlags + 1; key <= kAllFlags; ++key) {
        lua_pushnumber(L, (mask >> (key - 1)) & 1u);
        lua_rawseti(L, -2, key);
    }
}

// Protected: the table at 1 read at keys 1..n (upvalue) with the checking
// reader into one "%d,%d,..." text.
int FormatFlagsText(lua_State *L)
{
    const int n = (int)lua_tointeger(L, lua_upvalueindex(1));
    luaL_checktype(L, 1, LUA_TTABLE);
    char text[kTextSlotSize] = {};
    size_t used = 0;
    for (int key = 1; key <= n && used < sizeof text; ++key) {
        lua_rawgeti(L, 1, key);
        const int flag = (int)luaL_checknumber(L, -1);
        lua_pop(L, 1);
        used += (size_t)snprintf(text + used, sizeof text - used, key == 1 ? "%d" : ",%d", flag);
    }
    lua_pushstring(L, text);
    return 1;
}

// The slave write reports its outcome only as the result text "<id>,<1|0>"
// of this thread's record; no such text counts as done.
bool SlaveWriteSucceeded()
{
    const char *comma = lua_c_err_info.flag == 2 ? strchr(lua_c_err_info.msgcontent, ',') : nullptr;
    if (comma == nullptr) return true;
    char *end = nullptr;
    const unsigned long done = strtoul(comma + 1, &end, 10);
    return end == comma + 1 || done != 0;
}

// Runs the binding; returns the code and fills the result slots.
int RunLua(const XmlrpcLuaRow &row, const Param *tokens, int n, ResultPlan &plan)
{
    const lua_CFunction binding = XmlrpcLuaBinding(row.luaName);
    lua_State *L = binding != nullptr ? FreshState() : nullptr;
    if (L == nullptr) return -1;
    const char *global = row.special == XMLRPC_SPECIAL_OWN_NAME ? row.method : row.luaName;
    lua_register(L, global, binding);
    lua_getglobal(L, global);
    if (row.special == XMLRPC_SPECIAL_SLAVE_FILE) LuaCAPIErrorClear();
    int argc = 0;
    PushArgs(L, tokens, n, &argc);
    if (row.special == XMLRPC_SPECIAL_GRIPPERFUNC && lua_istable(L, -1)) AddStoredGripperFlags(L, tokens[0].i);
    if (row.special == XMLRPC_SPECIAL_THRESHOLDMODE) {
        // The saved threshold mode goes with the method, so that setting
        // the method keeps it.
        lua_pushnumber(L, mpb.collisionThresholdMode);
        ++argc;
    }
    int code = 0;
    luaMotionTakeJogRefusal();
    if (lua_pcall(L, argc, row.luaResults, 0) != LUA_OK) {
        code = CodeFromError(L, row, plan);
        lua_pop(L, 1);
    } else if (luaMotionTakeJogRefusal()) {
        // A move refused for the running jog did nothing: a client must not
        // read that as done.
        Write_Log(LOG_ERR, "xmlrpc_%s refused: a jog cycle runs", row.method);
        code = luaCode(LUA_E_CMD_FAILURE);
    } else if (plan.count > 0 || plan.tableKind != 0) {
        if (plan.tableKind == 'F') {
            lua_pushinteger(L, plan.tableSize);
            lua_pushcclosure(L, FormatFlagsText, 1);
            lua_insert(L, -2);
            if (lua_pcall(L, 1, 1, 0) != LUA_OK || !lua_isstring(L, -1)) code = -1;
            else plan.values[0].s = lua_tostring(L, -1);
            lua_pop(L, 1);
        } else if (plan.tableKind != 0) {
            double values[kMaxSlots] = {};
            if (!ReadTable(L, plan, row, values)) {
                code = -1;  // a table was due
            } else if (plan.tableKind == 'T') {
                for (int k = 0; k < plan.tableSize; ++k) plan.values[k].d = values[k];
            } else if (plan.tableKind == 'P') {
                char text[kTeachingTextSize] = {};
                size_t used = 0;
                for (int k = 0; k < plan.tableSize && used < sizeof text; ++k)
                    used += (size_t)snprintf(text + used, sizeof text - used, k == 0 ? "%f" : ",%f", values[k]);
                plan.values[0].s = text;
            }
            lua_pop(L, 1);
        } else if (plan.textListSize > 0) {
            for (int k = plan.textListSize - 1; k >= 0; --k) {
                Result value;
                value.kind = 'd';
                value.quiet = plan.textListQuiet;
                ReadValue(L, value, row);
                plan.textList[k] = value.d;
                lua_pop(L, 1);
            }
        } else {
            // The last value returned lies on top: read downwards.
            for (int k = plan.count - 1; k >= 0; --k) {
                ReadValue(L, plan.values[k], row);
                lua_pop(L, 1);
            }
        }
    }
    RetireState(L);
    if (code == 0 && row.special == XMLRPC_SPECIAL_SLAVE_FILE && !SlaveWriteSucceeded()) code = 14;
    return code;
}

// The list results as one text, cut at the string slot's end.
void FillListText(ResultPlan &plan)
{
    if (plan.textListSize == 0) return;
    char text[kTextSlotSize] = {};
    size_t used = 0;
    for (int k = 0; k < plan.textListSize && used + 1 < sizeof text; ++k) {
        const int n = snprintf(text + used, sizeof text - used, k == 0 ? "%lf" : ",%lf", plan.textList[k]);
        if (n < 0) break;
        used = (size_t)n < sizeof text - used ? used + (size_t)n : sizeof text - 1;
    }
    for (int k = 0; k < plan.count; ++k)
        if (plan.values[k].kind == 'L') plan.values[k].s = text;
}

// The teaching-point text of zero slots, answered when the call failed.
void FillZeroTexts(ResultPlan &plan)
{
    for (int k = 0; k < plan.count; ++k) {
        if (plan.values[k].kind != 'P' || !plan.values[k].s.empty()) continue;
        std::string text;
        for (int j = 0; j < plan.tableSize; ++j) text += j == 0 ? "0.000000" : ",0.000000";
        plan.values[k].s = text;
    }
}

xmlrpc_value *BuildReply(xmlrpc_env *env, int code, const ResultPlan &plan)
{
    if (plan.count == 0 && plan.tableKind == 0) return xmlrpc_int_new(env, code);
    xmlrpc_value *array = xmlrpc_array_new(env);
    if (env->fault_occurred) return nullptr;
    auto append = [&](xmlrpc_value *v) {
        if (env->fault_occurred) return;
        xmlrpc_array_append_item(env, array, v);
        xmlrpc_DECREF(v);
    };
    append(xmlrpc_int_new(env, code));
    for (int k = 0; k < plan.count && !env->fault_occurred; ++k) {
        const Result &r = plan.values[k];
        switch (r.kind) {
        case 'i':
        case 'n': append(xmlrpc_int_new(env, r.i)); break;
        case 'b': append(xmlrpc_bool_new(env, r.i != 0)); break;
        case 's':
        case 'F':
        case 'L':
        case 'P': append(xmlrpc_string_new(env, r.s.c_str())); break;
        default: append(xmlrpc_double_new(env, r.d)); break;
        }
    }
    for (size_t k = 0; k < plan.list.size() && !env->fault_occurred; ++k) append(xmlrpc_double_new(env, plan.list[k]));
    if (env->fault_occurred) {
        xmlrpc_DECREF(array);
        return nullptr;
    }
    return array;
}

}  // namespace

lua_CFunction XmlrpcLuaBinding(const char *luaName)
{
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_overrides.empty()) {
            auto it = g_overrides.find(luaName);
            if (it != g_overrides.end()) return it->second;
        }
    }
    const auto &index = BuiltinIndex();
    auto it = index.find(luaName);
    return it != index.end() ? it->second : nullptr;
}

void XmlrpcLuaBindingOverride(const char *luaName, lua_CFunction fn)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (fn == nullptr) g_overrides.erase(luaName);
    else g_overrides[luaName] = fn;
}

void XmlrpcLuaStatesStart(void)
{
    std::lock_guard<std::mutex> lock(g_spareMutex);
    if (g_spareStarted) return;
    g_spareRun = true;
    g_spareStarted = SysThreadCreate(&g_spareThread, "XmlrpcLuaState", -1, 0, 0, SpareStateThread, nullptr) == 0;
    if (!g_spareStarted) g_spareRun = false;
}

void XmlrpcLuaStatesStop(void)
{
    {
        std::lock_guard<std::mutex> lock(g_spareMutex);
        if (!g_spareStarted) return;
        g_spareRun = false;
        g_spareWanted.notify_one();
    }
    pthread_join(g_spareThread, nullptr);
    lua_State *left[kSpareStates + kRetiredStates] = {};
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(g_spareMutex);
        g_spareStarted = false;
        for (; g_spareCount > 0; ++count) left[count] = g_spares[--g_spareCount];
        for (; g_retiredCount > 0; ++count) left[count] = g_retired[--g_retiredCount];
    }
    for (int k = 0; k < count; ++k) CloseState(left[k]);
    StateArena *pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_arenaMutex);
        pool = g_arenaPool;
        g_arenaPool = nullptr;
        g_arenaPooled = 0;
    }
    while (pool != nullptr) {
        StateArena *next = pool->next;
        free(pool);
        pool = next;
    }
}

lua_State *XmlrpcLuaOpenState(void) { return OpenState(); }

void XmlrpcLuaCloseState(lua_State *L) { CloseState(L); }

void XmlrpcSetServoJTimestampFunction(XmlrpcServoJTimestampFunction fn)
{
    g_servoJTimestamp = fn != nullptr ? fn : updateServoJTimestamp;
}

int XmlrpcServoJTimestamp(uint64_t id, uint64_t timeNs, int kind) { return g_servoJTimestamp(id, timeNs, kind); }

double XmlrpcTimingBegin(void) { return GetLogLevel() == LOG_DEBUG ? NowMs() : 0.0; }

void XmlrpcTimingEnd(const char *method, const char *paramText, int code, double startMs)
{
    if (GetLogLevel() != LOG_DEBUG) return;
    Write_Log(LOG_DEBUG, "xmlrpc_%s(%s):%d --- Consumption time %lf(ms)", method, paramText, code,
              NowMs() - startMs);
}

xmlrpc_value *XmlrpcLuaCall(xmlrpc_env *env, xmlrpc_value *params, const XmlrpcLuaRow &row)
{
    const double startMs = row.timed ? XmlrpcTimingBegin() : 0.0;
    Param tokens[kMaxParams];
    const int n = ParseParams(row.params, tokens);
    if (!DecodeParams(env, params, tokens, n, row)) {
        if (row.decodeLog && GetLogLevel() == LOG_DEBUG)
            Write_Log(LOG_ERR, "xmlrpc_%s function running error.", row.method);
        return nullptr;
    }
    if (row.special == XMLRPC_SPECIAL_SERVOJ) {
        for (int k = 0; k < n; ++k) {
            if (tokens[k].kind != 'u' || tokens[k].u == 0) continue;
            struct timespec ts;
            const uint64_t nowNs = clock_gettime(CLOCK_REALTIME, &ts) == 0
                                       ? (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec
                                       : 0;
            XmlrpcServoJTimestamp(tokens[k].u, nowNs, 1);
        }
    }
    if (row.special == XMLRPC_SPECIAL_TPDPRELOAD) jciTPDPreReadInit();
    ResultPlan plan;
    ParseResults(row.results, plan);
    // A missing element would be stored as a value of 0 (a joint sent to 0,
    // a speed of 0 run at the full default): refused as out of range. So is
    // an external-axis array with more values than there are axes: cut to
    // four, an offset or pose sent in its place would move the axes.
    bool complete = true;
    for (int k = 0, position = 1; k < n && complete; position += Decoded(tokens[k]), ++k) {
        const Param &param = tokens[k];
        if (IsExternalAxisArray(param) && param.sent > param.capacity) {
            Write_Log(LOG_ERR, "xmlrpc_%s refused: parameter %d has %d elements, more than its %d", row.method,
                      position, param.sent, param.capacity);
            complete = false;
            continue;
        }
        const bool whole = param.whole || row.special == XMLRPC_SPECIAL_FULLARRAYS;
        if (!whole || param.capacity == 0 || param.sent >= param.capacity) continue;
        Write_Log(LOG_ERR, "xmlrpc_%s refused: parameter %d has %d of its %d elements", row.method, position,
                  param.sent, param.capacity);
        complete = false;
    }
    const int code = complete ? RunLua(row, tokens, n, plan) : kXmlrpcValueRefused;
    if (code != 0) {
        // A failed getter answers zeros in every value place.
        for (int k = 0; k < plan.count; ++k) {
            Result &r = plan.values[k];
            r.d = 0.0;
            r.i = 0;
            if (row.errorRule != XMLRPC_ERR_FIXED_TEXT) r.s.clear();
        }
        plan.list.clear();
        for (double &v : plan.textList) v = 0.0;
        if (row.special == XMLRPC_SPECIAL_SERVOJ || row.special == XMLRPC_SPECIAL_SERVOJT)
            Write_Log(LOG_DEBUG, "xmlrpc %s errcode:%d", row.luaName, code);
    }
    if (code == 0 && row.special == XMLRPC_SPECIAL_WEIGHT && plan.count > 0)
        Write_Log(LOG_INFO, "the weight is %lf", plan.values[0].d);
    FillListText(plan);
    FillZeroTexts(plan);
    if (row.timed && GetLogLevel() == LOG_DEBUG) {
        BoundedText text;
        PrintParams(text, tokens, n);
        XmlrpcTimingEnd(row.method, text.text, code, startMs);
    }
    return BuildReply(env, code, plan);
}
