#ifndef CMDIFACE_XMLRPC_KXCMDXMLRPCLUACALL_H
#define CMDIFACE_XMLRPC_KXCMDXMLRPCLUACALL_H

// The common handler of the Lua-bridged methods: decode the call's
// parameters, run one Lua built-in in a fresh state, answer its error code
// and results. Each method is one row of data.

#include <stdint.h>

#include <lua5.2/lua.hpp>
#include <xmlrpc-c/base.h>

// How a Lua error becomes the method's code.
enum XmlrpcErrorRule : uint8_t {
    XMLRPC_ERR_LAST_COLON,   // the number after the last ':' of the error text
    XMLRPC_ERR_FIXED_LOGGED, // -1, the text logged at INFO as "xmlrpc <lua>:<text>"
    XMLRPC_ERR_FIXED_TEXT,   // -1, the text answered as the string result
};

// Handler-specific steps of the few methods that have them.
enum XmlrpcSpecial : uint8_t {
    XMLRPC_SPECIAL_NONE,
    XMLRPC_SPECIAL_MOVEC,   // prints the element count of its tenth array
    XMLRPC_SPECIAL_CIRCLE,  // logs copy faults of its third array and the Lua error text
    XMLRPC_SPECIAL_SERVOJ,  // time-stamps a command id before the call; logs its code
    XMLRPC_SPECIAL_SERVOJT, // logs its code on a failure
    XMLRPC_SPECIAL_GRIPPERFUNC, // flags 17..32 of the gripper's table as stored
    XMLRPC_SPECIAL_WEIGHT,      // logs "the weight is %lf" with the first value
    XMLRPC_SPECIAL_OWN_NAME,    // the binding of luaName is registered and run under the method's name
    XMLRPC_SPECIAL_SLAVE_FILE,  // 14 when the result text the call left reads "<id>,0"
    XMLRPC_SPECIAL_THRESHOLDMODE, // pushes the saved collision threshold mode last
    XMLRPC_SPECIAL_FULLARRAYS,    // every array as if marked '!': a shorter one answers 4, Lua not run
    XMLRPC_SPECIAL_TPDPRELOAD,    // empties the trajectory preloads once decoding succeeded
};

// One method. params lists the call's parameters, one token each, in call
// order, which is also the order of the Lua arguments:
//   i  int, pushed as a number        d  double       s  string
//   u  int taken as an unsigned 32-bit command id
//   tK array of K doubles pushed as one table with keys 1..K
//   eK array of K doubles pushed as K separate numbers (printed bare)
//   EK as eK, printed in braces
//   vK array cut to K doubles pushed as one table of as many as sent
//   gK K int parameters pushed as one table with keys 1..K
//   x  int decoded and not handed to Lua
//   nK array of K ints pushed as one table, printed "{%d,...}"
//   z  no parameter: pushes the number 0, prints nothing
// A '#' after an array's capacity makes its elements ints; a '!' after it
// refuses a shorter array with 4 (logged) instead of filling it with zeros.
// A trailing '~' leaves the parameter out of the timing text; the token T
// only prints a tab there. An empty list decodes nothing and ignores any
// parameters sent. results lists the values answered after the code, in
// the Lua function's order:
//   d double   i int (cut toward zero)   b boolean (integer reader)
//   w double cut to a whole number      s string
//   n int by the integer reader
//   TK one Lua table read at keys 1..K into K doubles
//   PK one Lua table of K values answered as one "%f,%f,..." text
//   SK string cut to K-1 characters (s: 1023)
//   VK one Lua table of up to K values answered as that many doubles
//   FK one Lua table of K numbers read with the checking reader and
//      answered as one "%d,%d,..." text
//   LK K separate results answered as one "%f,%f,..." text, cut to the
//      string slot; also built from the zeros of a failed call
// A '~' after a result reads its values without the not-a-number line: a
// value that is no number counts as 0 silently.
// An empty list makes the method a setter: it answers the code alone and
// never reads what the function returned.
struct XmlrpcLuaRow {
    const char *method;   // the method name; the handler is "xmlrpc_" + method
    const char *luaName;  // the Lua built-in run
    const char *params;
    int luaResults;       // results asked of the protected call
    const char *results;
    XmlrpcErrorRule errorRule;
    bool timed;
    bool decodeLog;       // logs "%s function running error." on a decoding fault
    int zeroCodeOnError;  // code answered when an error's text yields 0 (0: keep 0)
    XmlrpcSpecial special;
};

xmlrpc_value *XmlrpcLuaCall(xmlrpc_env *env, xmlrpc_value *params, const XmlrpcLuaRow &row);

// Defines the handler xmlrpc_<name> of the row k<name>.
#define XMLRPC_LUA_HANDLER(name)                                                       \
    xmlrpc_value *xmlrpc_##name(xmlrpc_env *env, xmlrpc_value *params, void *, void *) \
    {                                                                                  \
        return XmlrpcLuaCall(env, params, k##name);                                    \
    }

// Defines the row k<name> of the common form (the Lua function of the
// method's name, the code after the last colon, not timed, no decoding log,
// no special steps) and its handler.
#define XMLRPC_LUA_METHOD(name, params, luaResults, results)                                       \
    static const XmlrpcLuaRow k##name = {#name, #name, params, luaResults, results,                \
                                         XMLRPC_ERR_LAST_COLON, false, false, 0, XMLRPC_SPECIAL_NONE}; \
    XMLRPC_LUA_HANDLER(name)

// Defines a row k<name> with every field given and its handler; lua is the
// Lua built-in's name.
#define XMLRPC_LUA_ROW(name, lua, params, luaResults, results, rule, timed, decodeLog, special) \
    static const XmlrpcLuaRow k##name = {#name, lua, params, luaResults, results,              \
                                         rule, timed, decodeLog, 0, special};                  \
    XMLRPC_LUA_HANDLER(name)

// The native function that runs under a Lua name: taken from the built-in
// name table unless a test has put its own function in its place.
lua_CFunction XmlrpcLuaBinding(const char *luaName);
// For tests: runs fn under luaName (nullptr puts the built-in back).
void XmlrpcLuaBindingOverride(const char *luaName, lua_CFunction fn);

// The helper that opens the calls' fresh states ahead of them, run while
// the server serves; without it each call opens its own.
void XmlrpcLuaStatesStart(void);
void XmlrpcLuaStatesStop(void);

// A bridged call's state as the handler makes it (the standard libraries
// open, nothing else registered) and its close.
lua_State *XmlrpcLuaOpenState(void);
void XmlrpcLuaCloseState(lua_State *L);

// The time-stamp service called by ServoJ with a command id; tests may
// put a recorder in its place.
typedef int (*XmlrpcServoJTimestampFunction)(uint64_t id, uint64_t timeNs, int kind);
void XmlrpcSetServoJTimestampFunction(XmlrpcServoJTimestampFunction fn);
int XmlrpcServoJTimestamp(uint64_t id, uint64_t timeNs, int kind);

// The timing line of the timed methods, shared with the direct handlers:
// XmlrpcTimingBegin returns the start in ms (0 unless the log level is 1),
// XmlrpcTimingEnd logs "<handler>(<text>):<code> --- Consumption time ...".
double XmlrpcTimingBegin(void);
void XmlrpcTimingEnd(const char *method, const char *paramText, int code, double startMs);

// The code of a value refused as out of range.
constexpr int kXmlrpcValueRefused = 4;

// Capacity of the timing parameter text, terminator included.
constexpr int kXmlrpcParamTextSize = 1920;

#endif
