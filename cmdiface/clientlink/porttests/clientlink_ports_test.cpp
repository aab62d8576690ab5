// The whole client link started on loopback: a command on 8080 reaches the
// sequential queue and its reply comes back framed; a program sent on 8082
// lands in the program folder.

#include <fstream>

#include "basetools/myqueue_command.h"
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
        jtcRobotComRelease();
        ClearQueue();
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
    EXPECT_EQ(1, cmd.CmdSrc);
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

}  // namespace
