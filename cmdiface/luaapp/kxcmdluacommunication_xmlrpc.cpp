// A robot program's call of a method on an outside XML-RPC server: one array
// of doubles or of strings goes out as the only parameter, the answer array
// comes back as a Lua table. The library's global client exists only during
// a call, so one call runs at a time in the whole process.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <atomic>
#include <mutex>

#include <xmlrpc-c/base.h>
#include <xmlrpc-c/client.h>
#include <xmlrpc-c/client_global.h>

#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"

namespace {

constexpr int kCodeRange = 4;
constexpr uint8_t kTypeDouble = 1;
constexpr uint8_t kTypeString = 2;
constexpr unsigned kDefaultTimeoutMs = 30000;

// Held from the creation of the global client to its destruction; a second
// call does not wait for it.
std::mutex s_clientLock;
std::atomic<unsigned> s_timeoutMs{kDefaultTimeoutMs};

// The error text of a failed step, built before anything is released, so
// that nothing with a destructor is alive when it is raised.
struct CallError {
    char text[1024];
};

bool isHttpAddress(const char *url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// Every table element of the right type, checked before any client exists:
// the strict number read raises the runtime's argument error for type 1.
void checkElements(lua_State *L, uint8_t type, uint16_t length)
{
    for (int k = 1; k <= length; k++) {
        if (type == kTypeDouble) {
            luaAppTableNumber(L, 4, k);
            continue;
        }
        lua_pushnumber(L, k);
        lua_gettable(L, 4);
        const bool text = lua_isstring(L, -1) != 0;
        lua_pop(L, 1);
        if (!text) {
            Write_Log(LOG_DEBUG, "x7");
            luaL_error(L, "arg#4 expected string");
        }
    }
}

// Logs the marker and formats the fault of env; true when env holds one.
bool failed(xmlrpc_env *env, const char *marker, CallError *err)
{
    if (!env->fault_occurred) return false;
    Write_Log(LOG_DEBUG, "%s", marker);
    snprintf(err->text, sizeof err->text, "ERROR: %s (%d)\n", env->fault_string ? env->fault_string : "",
             env->fault_code);
    return true;
}

xmlrpc_value *makeParams(lua_State *L, xmlrpc_env *env, uint8_t type, uint16_t length, CallError *err)
{
    xmlrpc_value *array = xmlrpc_array_new(env);
    if (failed(env, type == kTypeDouble ? "x2" : "x6", err)) return nullptr;
    for (int k = 1; k <= length; k++) {
        lua_pushnumber(L, k);
        lua_gettable(L, 4);
        xmlrpc_value *item = nullptr;
        if (type == kTypeDouble) {
            const double value = lua_tonumberx(L, -1, nullptr);
            Write_Log(LOG_DEBUG, "douValue is %lf", value);
            item = xmlrpc_double_new(env, value);
        } else {
            const char *text = lua_tostring(L, -1);
            item = xmlrpc_string_new(env, text != nullptr ? text : "");
        }
        lua_pop(L, 1);
        if (failed(env, type == kTypeDouble ? "x3" : "x8", err)) {
            xmlrpc_DECREF(array);
            return nullptr;
        }
        xmlrpc_array_append_item(env, array, item);
        xmlrpc_DECREF(item);
        if (failed(env, type == kTypeDouble ? "x4" : "x9", err)) {
            xmlrpc_DECREF(array);
            return nullptr;
        }
    }
    return array;
}

// Fills the table on top of the stack with the answer's items.
bool readAnswer(lua_State *L, xmlrpc_env *env, xmlrpc_value *answer, uint8_t type, CallError *err)
{
    const int size = xmlrpc_array_size(env, answer);
    if (failed(env, "x11", err)) return false;
    for (int i = 0; i < size; i++) {
        xmlrpc_value *item = nullptr;
        xmlrpc_array_read_item(env, answer, (unsigned)i, &item);
        if (failed(env, "x12", err)) return false;
        if (type == kTypeDouble) {
            double value = 0;
            xmlrpc_read_double(env, item, &value);
            if (failed(env, "x13", err)) {
                xmlrpc_DECREF(item);
                return false;
            }
            Write_Log(LOG_DEBUG, "Server says dquotient %u is %lf", (unsigned)i, value);
            lua_pushnumber(L, value);
        } else {
            const char *value = nullptr;
            xmlrpc_read_string(env, item, &value);
            if (failed(env, "x14", err)) {
                xmlrpc_DECREF(item);
                return false;
            }
            Write_Log(LOG_DEBUG, "Server says squotient %u is %s", (unsigned)i, value);
            lua_pushstring(L, value);
            free((void *)value);
        }
        lua_rawseti(L, -2, i + 1);
        xmlrpc_DECREF(item);
    }
    return true;
}

// The call between client creation and client destruction; false with the
// error text on any fault. Leaves the answer table on the stack on success.
bool callWithClient(lua_State *L, const char *url, const char *method, uint8_t type, uint16_t length,
                    CallError *err)
{
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    struct xmlrpc_curl_xportparms curl = {};
    curl.timeout = s_timeoutMs.load();
    struct xmlrpc_clientparms parms = {};
    parms.transport = "curl";
    parms.transportparmsP = &curl;
    // Sizes up to and including the last member set, by offsetof: the
    // library's size macros reach the member through a null pointer.
    parms.transportparm_size = offsetof(struct xmlrpc_curl_xportparms, timeout) + sizeof curl.timeout;
    xmlrpc_client_init2(&env, XMLRPC_CLIENT_NO_FLAGS, "Xmlrpc-c Test Client", "1.0", &parms,
                        offsetof(struct xmlrpc_clientparms, transportparm_size) + sizeof parms.transportparm_size);
    if (failed(&env, type == kTypeDouble ? "x1" : "x5", err)) {
        xmlrpc_env_clean(&env);
        return false;
    }
    bool ok = false;
    xmlrpc_value *params = makeParams(L, &env, type, length, err);
    if (params != nullptr) {
        xmlrpc_value *answer = xmlrpc_client_call(&env, url, method, "(A)", params);
        xmlrpc_DECREF(params);
        if (!failed(&env, "x10", err)) {
            lua_newtable(L);
            ok = readAnswer(L, &env, answer, type, err);
            if (!ok) lua_pop(L, 1);
            xmlrpc_DECREF(answer);
        }
    }
    xmlrpc_env_clean(&env);
    xmlrpc_client_cleanup();
    return ok;
}

}  // namespace

void XmlrpcClientCallSetTimeout(unsigned ms) { s_timeoutMs.store(ms == 0 ? kDefaultTimeoutMs : ms); }

int XmlrpcClientCall(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 4);
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) luaL_error(L, "arg#1,arg#2 expected string");
    const char *url = lua_tostring(L, 1);
    const char *method = lua_tostring(L, 2);
    const uint8_t type = luaAppCheckByte(L, 3);
    const uint16_t length = (uint16_t)luaL_len(L, 4);
    // Only HTTP: the transport also knows local files and other protocols.
    if ((type != kTypeDouble && type != kTypeString) || !isHttpAddress(url)) luaRaiseCode(L, kCodeRange);
    checkElements(L, type, length);

    CallError err;
    if (!s_clientLock.try_lock()) {
        Write_Log(LOG_DEBUG, type == kTypeDouble ? "x1" : "x5");
        snprintf(err.text, sizeof err.text, "ERROR: %s (%d)\n", "an XML-RPC client call is already in progress",
                 XMLRPC_INTERNAL_ERROR);
        return luaL_error(L, "%s", err.text);
    }
    const bool ok = callWithClient(L, url, method, type, length, &err);
    s_clientLock.unlock();
    if (!ok) return luaL_error(L, "%s", err.text);
    return 1;
}
