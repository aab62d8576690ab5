// Arbitrary contents of the calibration point files read by the
// all-parameter calibration built-in: the tracker file takes the input up to
// its first NUL, the joint file the rest. The built-in either leaves a result
// text or refuses with code 4; the files exist, so it never reports them
// missing, and its text stays inside the result record.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRoot &root = FuzzWorld();
    std::filesystem::create_directories(root.path("/tmp"));
    const uint8_t *cut = static_cast<const uint8_t *>(memchr(data, 0, size));
    const size_t first = cut != nullptr ? (size_t)(cut - data) : size;
    root.writeFile("/tmp/tracker_all.txt", data, first);
    root.writeFile("/tmp/robot_point_all.txt", data + first, size - first);

    lua_State *L = InitLuaEnv(nullptr);
    LuaCAPIErrorClear();
    const char *chunk = "t = {0, 0, 0, 0, 0, 0} AllParamCalibration(1, 1, t, t)";
    const bool ok = luaL_loadstring(L, chunk) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
    if (!ok) {
        const char *message = lua_tostring(L, -1);
        FUZZ_CHECK(message != nullptr && strstr(message, "robot errcode:4") != nullptr);
    } else {
        FUZZ_CHECK(lua_c_err_info.flag == 2);
        FUZZ_CHECK(strnlen(lua_c_err_info.msgcontent, sizeof lua_c_err_info.msgcontent) <
                   sizeof lua_c_err_info.msgcontent);
    }
    LuaClose(L);
    return 0;
}
