// Cost of a fresh Lua state: a full state from InitLuaEnv with every
// built-in, closed again, and the bridged state of a remote call (standard
// libraries and the one built-in the call needs).

#include <benchmark/benchmark.h>

#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"

namespace {

void BM_InitLuaEnvAndClose(benchmark::State &state)
{
    lua_State *L = nullptr;
    for (auto _ : state) {
        L = InitLuaEnv(L);
        LuaClose(L);
    }
}
BENCHMARK(BM_InitLuaEnvAndClose)->Unit(benchmark::kMicrosecond);

// The state of a Lua-bridged XML-RPC call, made and closed as the handler
// does, with one binding registered.
void BM_BridgedStateAndClose(benchmark::State &state)
{
    for (auto _ : state) {
        lua_State *L = XmlrpcLuaOpenState();
        lua_register(L, "GetDI", GetDI);
        XmlrpcLuaCloseState(L);
    }
}
BENCHMARK(BM_BridgedStateAndClose)->Unit(benchmark::kMicrosecond);

}  // namespace
