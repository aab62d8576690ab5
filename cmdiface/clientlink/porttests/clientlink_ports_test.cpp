// The whole client link started on loopback: a command on 8080 reaches the
// sequential queue and its reply comes back framed; a program sent on 8082
// lands in the program folder.

#include <string.h>

#include <fstream>

#include "basetools/myqueue_command.h"
#include "cmdiface/clientlink/jcmmodbusmaster.h"
#include "cmdiface/clientlink/kxcmdluamodbustcp.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/msg_queue_ops.h"
#include "exthal/porttests/hal_fixture.h"

namespace {

class ClientLinkPortTest : public HalPortTest {
protected:
    void StartLink()
    {
        cmdRcvMsgID = cmdRpyMsgID = -1;
        msg_queue_drain(msg_queue_get(TO_TASK_MSG_ID));
        msg_queue_drain(msg_queue_get(FROM_TASK_MSG_ID));
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        jtcRobotComInit();
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        for (SOCKINFO *info : {&g_TP_CmdSocketInfo, &g_TP_FileSocketInfo})
            ASSERT_TRUE(WaitFor([info] { return SharedLoad(info->listensocket) >= 0; }));
        usleep(20000);
    }
    void TearDown() override
    {
        // Cleared while the queues' mutexes stand: the release destroys them.
        ClearQueue();
        jtcRobotComRelease();
        started_ = false;
        HalPortTest::TearDown();
    }

    bool TakeSequential(COMMAND_INTERACTION *cmd)
    {
        return WaitFor([cmd] {
            pthread_mutex_lock(&GetThreadMutrex()->mutexCmd_Seq);
            int got = outQueue_Command(&g_Qseqcmd, cmd);
            pthread_mutex_unlock(&GetThreadMutrex()->mutexCmd_Seq);
            return got == 1;
        });
    }
};

TEST_F(ClientLinkPortTest, CommandOn8080IsQueuedAndAnsweredWithAFrame)
{
    StartLink();
    int fd = ConnectServed(PORT_TP_RCVCMD, &g_TP_CmdSocketInfo);
    SendText(fd, Frame("GetVersion()", 201));
    static COMMAND_INTERACTION cmd;
    ASSERT_TRUE(TakeSequential(&cmd));
    // The source names the channel and the client's connection.
    EXPECT_EQ(1, exhalTypeChannel(cmd.CmdSrc));
    EXPECT_LT(0, exhalTypeConnection(cmd.CmdSrc));
    EXPECT_STREQ("GetVersion()", cmd.msgcontent);
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "V1");
    send_reply_cmd(&cmd);
    const std::string expected = "/f/bIII1III201III2IIIV1III/b/f";
    EXPECT_EQ(expected, ReadSome(fd, expected.size()));

    // A malformed frame is answered with the bare text.
    SendText(fd, "/f/bIII1III201III9IIIshortIII/b/f");
    const std::string invalid = "cmd format is invalid\n";
    EXPECT_EQ(invalid, ReadSome(fd, invalid.size()));
}

TEST_F(ClientLinkPortTest, ProgramSentOn8082IsWrittenToTheProgramFolder)
{
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/"));
    std::ofstream(root.path("/usr/local/etc/controller/ex_device.config")) << "[TM_INIT]\nTM_LAST_PROG_NAME = none\n";
    StartLink();
    int fd = ConnectServed(PORT_TP_RCVFILE, &g_TP_FileSocketInfo);
    const std::string name = "/usr/local/etc/controller/lua/a.lua";
    SendText(fd, "/f/b7III105III" + std::to_string(name.size()) + "III" + name + "/b/f");
    const std::string nameReply = "/f/bIII7III105III1III1III/b/f";
    EXPECT_EQ(nameReply, ReadSome(fd, nameReply.size()));
    const std::string program = "MoveJ(j1,100)\nWaitMs(10)\n";
    SendText(fd, "/f/b8III106III" + std::to_string(program.size()) + "III" + program + "/b/f");
    const std::string contentReply = "/f/bIII8III106III1III1III/b/f";
    EXPECT_EQ(contentReply, ReadSome(fd, contentReply.size()));
    std::ifstream in(root.path(name));
    EXPECT_EQ(program, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Every Modbus call text sent under its id on 8080 reaches the sequential
// queue with that id, runs in a real function (no stand-in's code 14) and is
// answered. The program-stop flag ends the master retries and waits at once.
TEST_F(ClientLinkPortTest, ModbusCommandIdsAreQueuedRunAndAnswered)
{
    const struct {
        int id;
        const char *text;
    } calls[] = {
        {872, "ModbusSlaveSetParam('127.0.0.1',502,1)"}, {873, "ModbusSlaveGetParam()"},
        {874, "ModbusSlaveWriteDO(0,1,{1})"}, {876, "ModbusSlaveWriteAO(32,1,{1500})"},
        {878, "ModbusSlaveReadDO(0,1)"}, {879, "ModbusSlaveReadDI(0,1)"}, {880, "ModbusSlaveReadAO(0,1)"},
        {881, "ModbusSlaveReadAI(0,1)"}, {882, "ModbusSlaveWaitDI(0,1,100)"}, {883, "ModbusSlaveWaitAI(0,0,1,100)"},
        {884, "ModbusMasterAdd(0,'127.0.0.1',15610,1,100)"}, {885, "ModbusMasterDel(0)"},
        {886, "ModbusMasterGetConfig()"}, {887, "ModbusMasterApplyAddress(0,0,0,1)"},
        {888, "ModbusMasterDelAddress(0,0)"}, {889, "ModbusMasterGetAddressConfig()"},
        {890, "ModbusMasterWriteDO(0,0,1,{1})"}, {891, "ModbusMasterWriteAO(0,0,1,{1})"},
        {892, "ModbusMasterReadDO(0,0,1)"}, {893, "ModbusMasterReadDI(0,0,1)"}, {894, "ModbusMasterReadAO(0,0,1)"},
        {895, "ModbusMasterReadAI(0,0,1)"}, {896, "ModbusMasterWaitDI(0,0,1,100)"},
        {897, "ModbusMasterWaitAI(0,0,0,1,100)"}, {1000, "ModbusTCPMasterCreate('127.0.0.1',15610,1,0)"},
        {1003, "ModbusTCPMasterClose(0)"}, {1004, "ModbusTCPMasterGetCoils(0,0,1)"},
        {1005, "ModbusTCPMasterSetCoils(0,0,1,{1})"}, {1006, "ModbusTCPMasterGetInBits(0,0,1)"},
        {1007, "ModbusTCPMasterGetInRegs(0,0,1,'U16')"}, {1008, "ModbusTCPMasterGetHoldRegs(0,0,1,'U16')"},
        {1009, "ModbusTCPMasterSetHoldRegs(0,0,1,{1},'U16')"},
    };
    StartLink();
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    for (const LuaBuiltinEntry &e : g_luaBuiltinTable)
        if (strcmp(e.module, "kxcmdluamodbustcp") == 0) lua_register(L, e.luaName, e.native);
    jciStopStateUpdate(1);
    jcmModbusLuaSetRetryPauseUs(1000);
    int fd = ConnectServed(PORT_TP_RCVCMD, &g_TP_CmdSocketInfo);
    for (const auto &c : calls) {
        SCOPED_TRACE(c.text);
        SendText(fd, Frame(c.text, c.id));
        static COMMAND_INTERACTION cmd;
        ASSERT_TRUE(TakeSequential(&cmd));
        EXPECT_EQ(c.id, +cmd.nType);
        EXPECT_STREQ(c.text, cmd.msgcontent);
        luaTakeStoppedWait();
        const std::string err = luaL_dostring(L, cmd.msgcontent) == 0 ? "" : lua_tostring(L, -1);
        // The waits end on the stop state with 14, noted as a stopped wait;
        // any other 14 is a stand-in's.
        const bool stoppedWait = luaTakeStoppedWait();
        const std::string standIn = "errcode:14";
        EXPECT_FALSE(!stoppedWait && err.size() >= standIn.size() &&
                     err.compare(err.size() - standIn.size(), standIn.size(), standIn) == 0)
            << err;
        lua_settop(L, 0);
        snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "1");
        send_reply_cmd(&cmd);
        const std::string expected = "/f/bIII1III" + std::to_string(c.id) + "III1III1III/b/f";
        EXPECT_EQ(expected, ReadSome(fd, expected.size()));
    }
    lua_close(L);
    jciStopStateUpdate(0);
    jcmModbusLuaSetRetryPauseUs(1000000);
    jcmModbusMasterStop();  // the save after the deletion
    jcmModbusMasterReset();
}

}  // namespace
