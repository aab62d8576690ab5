// The screwdriving torque system: switching it on and off (its command
// connection, the state thread of the peripheral drivers and the saved
// setting) and the commands, each one frame out and one reply back over the
// command connection.

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalDrvapp.h"
#include "peridrv/jdevtcpclient.h"
#include "peridrv/jdevtorquesys.h"

// Keeps one TCP command connection in ts_cmd_socket and runs the torque commands over it.
// TorqueSysSetOnOff opens that connection and starts the state thread, then sets s_ts_on_off and
// saves the setting. The command built-ins go through torqueCommand, which refuses unless
// s_ts_on_off is 1 and the socket is open, so the system must be on first. A failed send or
// receive closes the socket, and the -1 left in ts_cmd_socket stops later commands at the link
// check. Refusals go through luaRaiseCode, and the code after such a call counts on it not
// returning.
int ts_cmd_socket = -1;

namespace {

// Codes handed to luaRaiseCode. kCodeOff answers both a command and a switch-off while the system
// is off; kCodeLink covers a failed connect, send or receive as well as a state thread that did
// not start.
constexpr int kCodeRange = 4;
constexpr int kCodeAlreadyOn = 54;
constexpr int kCodeOff = 55;
constexpr int kCodeLink = 56;
constexpr int kCodeSwitchOff = 57;
constexpr int kCodeBadSetting = 58;
constexpr const char *kSection = "TorqueSys";
// The reply fills the result text, its terminator included.
constexpr int kReplyMax = (int)sizeof(((LUA_C_ERR_INFO *)nullptr)->msgcontent) - 1;
// One byte of cmd_content stays free for the terminator, since torqueCommand copies the text
// without one.
constexpr size_t kContentMax = sizeof(((TORQUE_SYS_CMD *)nullptr)->cmd_content) - 1;

// The value of TS_ON_OFF read at the last switch-on; kept, not used.
uint8_t TorqueSysOnOff = 0;

enum ArgKind { ARG_NONE, ARG_NUMBER, ARG_TEXT };

// A key that is not found leaves out empty, which atoi later reads as 0 for the numeric settings.
// A longer value is cut to size - 1 characters.
void readSetting(const char *key, char *out, size_t size)
{
    char value[256] = "";
    int line = 0;
    out[0] = '\0';
    if (ConfigFindEntry(LUAAPP_DEVICE_CONFIG, kSection, key, &line, value) == 0) snprintf(out, size, "%s", value);
}

// Sets -1 as well as closing, so a second call does nothing and cannot close a descriptor number
// that the system has since given to something else.
void closeCommandSocket(void)
{
    if (ts_cmd_socket >= 0) close(ts_cmd_socket);
    ts_cmd_socket = -1;
}

// One command: the frame is built (the counter advances) whether or not it
// can be sent; the reply becomes the result text.
int torqueCommand(lua_State *L, int32_t id, ArgKind kind)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    TORQUE_SYS_CMD cmd;
    // The zeroing terminates the content: neither the single '0' nor the memcpy of up to
    // kContentMax bytes below writes a terminator.
    memset(&cmd, 0, sizeof cmd);
    cmd.cmd_id = id;
    if (kind == ARG_NONE) {
        cmd.cmd_content[0] = '0';
    } else {
        luaAppCheckCount(L, 1);
        if (kind == ARG_NUMBER) {
            // The number travels as the decimal text of one byte: 7 becomes the character 7, and
            // 255 is the longest content possible.
            snprintf(cmd.cmd_content, sizeof cmd.cmd_content, "%d", (uint8_t)luaAppInt(L, 1));
        } else {
            size_t len = 0;
            // Null comes back for a value that is neither string nor number; it is refused with
            // the same code as a text that is too long.
            const char *text = lua_tolstring(L, 1, &len);
            if (text == nullptr || len > kContentMax) luaRaiseCode(L, kCodeRange);
            memcpy(cmd.cmd_content, text, len);
        }
    }
    // The extra byte leaves room for a terminator, as the send below takes the frame's length from
    // strlen.
    char pkg[TORQUE_SYS_CMD_FRAME_MAX + 1];
    jexhTorqueSysCmdMakePkg(cmd, pkg);
    if (s_ts_on_off != 1) luaRaiseCode(L, kCodeOff);
    if (ts_cmd_socket < 1) luaRaiseCode(L, kCodeLink);
    if (tcp_socket_send(ts_cmd_socket, pkg, (int)strlen(pkg)) != 0) {
        closeCommandSocket();
        luaRaiseCode(L, kCodeLink);
    }
    char reply[kReplyMax + 1];
    memset(reply, 0, sizeof reply);
    // Dropping the connection on failure also means that a reply arriving late cannot be taken for
    // the answer to the next command.
    if (tcp_socket_recv(ts_cmd_socket, reply, kReplyMax, 0) != 0) {
        closeCommandSocket();
        luaRaiseCode(L, kCodeLink);
    }
    luaResultBegin();
    luaResultAppend("%s", reply);
    return luaAppSetterDone(L);
}

// s_ts_on_off and the saved setting change only after both the command connection and the state
// thread are up, so a failed attempt leaves the system marked off. Both halves are tried before a
// failure is raised, which lets each error flag show its own outcome.
void switchOn(lua_State *L)
{
    char address[30], port[32], onOff[32];
    readSetting("TS_IP", address, sizeof address);
    readSetting("TS_CMD_PORT", port, sizeof port);
    readSetting("TS_ON_OFF", onOff, sizeof onOff);
    TorqueSysOnOff = (uint8_t)atoi(onOff);
    printf("ts on off = %d\n", s_ts_on_off);
    if (s_ts_on_off != 0) luaRaiseCode(L, kCodeAlreadyOn);
    // The connection the task manager may have opened at start-up is
    // replaced, not leaked.
    closeCommandSocket();
    ts_cmd_socket = tcp_socket_connect(address, atoi(port));
    const bool cmdFailed = ts_cmd_socket == -1;
    printf(cmdFailed ? "cmd connnect fail\n" : "tm ts cmd create success\n");
    jciSetTorqueSysCmdError(cmdFailed ? 1 : 0);
    const bool stateFailed = jexhTorqueSysStateThreadCreate() == 1;
    printf(stateFailed ? "tm ts state create  fail\n" : "tm ts state create success\n");
    jciSetTorqueSysStateError(stateFailed ? 1 : 0);
    if (cmdFailed || stateFailed) luaRaiseCode(L, kCodeLink);
    s_ts_on_off = 1;
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, "TS_ON_OFF", "1");
}

// Runs the closing steps before judging them: when the close fails, the state thread is still
// cancelled and its socket closed. Only if both results are 0 do s_ts_on_off and the saved setting
// go to off.
void switchOff(lua_State *L)
{
    if (s_ts_on_off == 0) luaRaiseCode(L, kCodeOff);
    const int closed = close(ts_cmd_socket);
    if (closed != 0) {
        printf("cmd close:%s\n", strerror(errno));
    } else {
        ts_cmd_socket = -1;  // never used again once closed
    }
    const int cancelled = jexhTorqueSysStateThreadCancel();
    jexhCloseTorqueSysStateSocket();
    if (cancelled != 0 || closed != 0) luaRaiseCode(L, kCodeSwitchOff);
    s_ts_on_off = 0;
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, "TS_ON_OFF", "0");
}

}  // namespace

int TorqueSysSetOnOff(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    // Reduced to a byte before the tests: -1 becomes 255 and is refused as out of range.
    const uint8_t enable = (uint8_t)luaAppInt(L, 1);
    if (enable == 1)
        switchOn(L);
    else if (enable == 0)
        switchOff(L);
    else
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Answers from the saved setting, not from s_ts_on_off: the result text is 10 for off and 11 for
// on. A missing key reads as 0 and so gives 10.
int TorqueSysGetOnOff(lua_State *L)
{
    char onOff[32];
    readSetting("TS_ON_OFF", onOff, sizeof onOff);
    const int value = atoi(onOff);
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    if (value != 0 && value != 1) luaRaiseCode(L, kCodeBadSetting);
    luaResultBegin();
    luaResultAppend("%d", 10 + value);
    return luaAppSetterDone(L);
}

// Ids 101 to 113 tell the commands apart on the wire. The last argument decides what the script
// must pass: exactly one value for ARG_NUMBER and ARG_TEXT, while ARG_NONE leaves the argument
// count unchecked.
int TorqueSysTestTighten(lua_State *L) { return torqueCommand(L, 101, ARG_NONE); }
int TorqueSysTestUnscrew(lua_State *L) { return torqueCommand(L, 102, ARG_NONE); }
int TorqueSysTestFree(lua_State *L) { return torqueCommand(L, 103, ARG_NONE); }
int TorqueSysTestStop(lua_State *L) { return torqueCommand(L, 104, ARG_NONE); }
int TorqueSysSetControlMode(lua_State *L) { return torqueCommand(L, 105, ARG_NUMBER); }
int TorqueSysGetControlMode(lua_State *L) { return torqueCommand(L, 106, ARG_NONE); }
int TorqueSysGetProgramArray(lua_State *L) { return torqueCommand(L, 107, ARG_NONE); }
int TorqueSysGetProgramContent(lua_State *L) { return torqueCommand(L, 108, ARG_TEXT); }
int TorqueSysSaveProgram(lua_State *L) { return torqueCommand(L, 109, ARG_TEXT); }
int TorqueSysUploadProgram(lua_State *L) { return torqueCommand(L, 110, ARG_TEXT); }
int TorqueSysGetCurrentProduct(lua_State *L) { return torqueCommand(L, 111, ARG_NONE); }
int TorqueSysGetCurrentRange(lua_State *L) { return torqueCommand(L, 112, ARG_TEXT); }
int TorqueSysSetTorqueUnit(lua_State *L) { return torqueCommand(L, 113, ARG_NUMBER); }
