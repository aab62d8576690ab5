// Bodies of XML-RPC calls on port 20003: the server's own call processor
// refuses what it does not let through to the parser (too deep, document
// types and entities); xmlrpc-c parses the rest and dispatches it, as the
// server does, to the controller's handlers, whose
// parameter decoding, Lua call and reply building run on what was sent. The
// Lua built-ins are replaced by one stand-in that answers with what it got,
// so that no motion is commanded.

#include <stddef.h>
#include <stdint.h>
#include <string.h>


#include <xmlrpc-c/base.h>
#include <xmlrpc-c/server.h>

#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "fuzz_support.h"

namespace {

// Handlers that act on the motion controller directly, not through a Lua
// built-in: left out, they stop motion and wait for it.
bool ActsDirectly(const char *name)
{
    static const char *const direct[] = {"StopMotion", "StopJOG", "ImmStopJOG"};
    for (const char *d : direct)
        if (strcmp(name, d) == 0) return true;
    return false;
}

// A built-in that raises its first argument when that is a text, and
// otherwise answers a table of its arguments followed by the arguments.
int EchoBuiltin(lua_State *L)
{
    const int n = lua_gettop(L);
    if (n > 0 && lua_type(L, 1) == LUA_TSTRING) {
        lua_pushvalue(L, 1);
        return lua_error(L);
    }
    lua_createtable(L, n, 0);
    for (int k = 1; k <= n; ++k) {
        lua_pushvalue(L, k);
        lua_rawseti(L, -2, k);
    }
    lua_insert(L, 1);
    return n + 1;
}

int NoTimestamp(uint64_t, uint64_t, int) { return 0; }

xmlrpc_registry *Registry()
{
    static xmlrpc_registry *registry = [] {
        // Debug level: the timing lines of the timed methods are composed too.
        FuzzWorld(LOG_DEBUG);
        for (const LuaBuiltinEntry &e : g_luaBuiltinTable) XmlrpcLuaBindingOverride(e.luaName, EchoBuiltin);
        XmlrpcSetServoJTimestampFunction(NoTimestamp);
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_registry *made = xmlrpc_registry_new(&env);
        if (env.fault_occurred) abort();
        static xmlrpc_method_info3 infos[kXmlrpcMethodCount];
        for (int k = 0; k < kXmlrpcMethodCount; ++k) {
            if (ActsDirectly(XmlrpcMethodName(k))) continue;
            memset(&infos[k], 0, sizeof infos[k]);
            infos[k].methodName = XmlrpcMethodName(k);
            infos[k].methodFunction = XmlrpcMethodHandler(k);
            xmlrpc_registry_add_method3(&env, made, &infos[k]);
            if (env.fault_occurred) abort();
        }
        xmlrpc_env_clean(&env);
        return made;
    }();
    return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    xmlrpc_registry *registry = Registry();
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_mem_block *response = nullptr;
    XmlrpcProcessCall(&env, registry, (const char *)data, size, nullptr, &response);
    // A call that cannot be parsed or dispatched still gets a fault response;
    // only a failure to build one leaves env set.
    if (!env.fault_occurred) {
        FUZZ_CHECK(response != nullptr);
        const char *text = XMLRPC_MEMBLOCK_CONTENTS(char, response);
        const size_t len = XMLRPC_MEMBLOCK_SIZE(char, response);
        FUZZ_CHECK(len > 0 && memmem(text, len, "<methodResponse>", 16) != nullptr);
        XMLRPC_MEMBLOCK_FREE(char, response);
    }
    xmlrpc_env_clean(&env);
    return 0;
}
