// The direct methods: program load, start, resume, stop and state, the
// program list and the reset of all errors.

#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "basetools/myqueue_command.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcfiletransfer.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "xmlrpc_fixture.h"


namespace {

COMMAND_INTERACTION Front(LiQueue_Command *q)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    peekQueue_Command(q, &cmd);
    return cmd;
}

}  // namespace

class XmlrpcProgramTest : public XmlrpcHandlerTest {
protected:
    void SetUp() override
    {
        XmlrpcHandlerTest::SetUp();
        ASSERT_EQ(0, InitMutex());
        for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) initQueue_Command(q);
        FILEINFO *info = GetFileInfo();
        memset(info->filename, 0, sizeof info->filename);
        info->enbled = 0;
    }
    void TearDown() override
    {
        for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) clearQueue_Command(q);
        unInstMutex();
        SetLuaState(0);
        jciSetLuaFileInterpreterCmd(0);
        jciSetLuaCmdInterpreterCmd(0);
        XmlrpcHandlerTest::TearDown();
    }
};

// Any path shorter than 256 characters loads, inside the program folder or
// not; a longer one leaves the loaded program as it was.
TEST_F(XmlrpcProgramTest, ProgramLoadTakesEveryPathShorterThan256Characters)
{
    EXPECT_EQ("[-1,\"\"]", call(xmlrpc_GetLoadedProgram, params("()")));
    const std::string longName = "/usr/local/etc/controller/lua/" + std::string(256 - 30, 'a');
    for (const std::string &taken :
         {std::string("/usr/local/etc/controller/lua/sub/weld_long_name.lua"),
          std::string("/usr/local/etc/web/file/user/demo.lua"), std::string("/tmp/x.lua"), std::string("x.lua"),
          std::string("/usr/local/etc/controller/lua/a.lua")}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ("0", call(xmlrpc_ProgramLoad, params("(s)", taken.c_str())));
        EXPECT_EQ("[0,\"" + taken + "\"]", call(xmlrpc_GetLoadedProgram, params("()")));
    }
    EXPECT_EQ("-1", call(xmlrpc_ProgramLoad, params("(s)", longName.c_str())));
    EXPECT_EQ("[0,\"/usr/local/etc/controller/lua/a.lua\"]", call(xmlrpc_GetLoadedProgram, params("()")));
    EXPECT_EQ(255u, (longName.substr(0, 255)).size());
    EXPECT_EQ("0", call(xmlrpc_ProgramLoad, params("(s)", longName.substr(0, 255).c_str())));
    EXPECT_EQ("fault", call(xmlrpc_ProgramLoad, params("(i)", 1)));
    EXPECT_EQ("[0,\"" + longName.substr(0, 255) + "\"]", call(xmlrpc_GetLoadedProgram, params("()")));
}

// Start and resume queue their commands for the dispatcher on the instant
// queue as the controller's own requests: the method answers its caller,
// the command's answer goes to no command port. With no dispatcher here to
// start the program the start answers -1 once its wait has run out.
TEST_F(XmlrpcProgramTest, RunAndResumeQueueTheirCommands)
{
    struct Case {
        xmlrpc_method2 handler;
        int type;
        const char *text, *code;
    } cases[] = {{xmlrpc_ProgramRun, 101, "START", "-1"}, {xmlrpc_ProgramResume, 104, "RESUME", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.code, call(c.handler, params("(i)", 3)));
        ASSERT_EQ(1, getNumQueue_Command(&g_Qinstcmd));
        const COMMAND_INTERACTION cmd = Front(&g_Qinstcmd);
        EXPECT_EQ(CMD_SRC_INTERNAL, cmd.CmdSrc);
        EXPECT_EQ(c.type, cmd.nType);
        EXPECT_STREQ(c.text, cmd.msgcontent);
        EXPECT_EQ((int)strlen(c.text), +cmd.nMsglen);
        const int head = atoi(cmd.msghead);
        EXPECT_TRUE(head >= 0 && head <= 255) << cmd.msghead;
        EXPECT_EQ(0, +cmd.Lua_line);
        clearQueue_Command(&g_Qinstcmd);
    }
}

TEST_F(XmlrpcProgramTest, ProgramStopEmptiesInstantAndSequentialQueues)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) enQueue_Command(q, cmd);
    mcb.stopReq = 0;
    // No task cycle runs here to take the stop requests: the answer says
    // that the stop was not taken, and the queues are emptied all the same.
    EXPECT_EQ("-1", call(xmlrpc_ProgramStop, params("()")));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqinstcmd));
    EXPECT_EQ(1, GetLuaState());
    EXPECT_EQ(1, mcb.stopReq);
    mcb.stopReq = 0;
    jciSetStopState(0);
}

// Idle: the interpreters decide; any other planner state is answered as it is.
TEST_F(XmlrpcProgramTest, ProgramStateFromPlannerAndInterpreters)
{
    struct Case {
        int plannerState, file, line;
        const char *expected;
    } cases[] = {{1, 0, 0, "[0,1]"}, {1, 1, 0, "[0,2]"}, {1, 0, 1, "[0,2]"}, {1, 2, 0, "[0,0]"},
                 {2, 0, 0, "[0,2]"}, {3, 1, 0, "[0,3]"}, {4, 1, 1, "[0,4]"}};
    const int saved = mpb.state;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plannerState * 100 + c.file * 10 + c.line);
        mpb.state = c.plannerState;
        readStatus();
        jciSetLuaFileInterpreterState(c.file);
        jciSetLuaCmdInterpreterState(c.line);
        EXPECT_EQ(c.expected, call(xmlrpc_GetProgramState, params("()")));
    }
    mpb.state = saved;
    readStatus();
    jciSetLuaFileInterpreterState(0);
    jciSetLuaCmdInterpreterState(0);
}

// The list counts every program but answers only its first 590 characters.
TEST_F(XmlrpcProgramTest, LuaListIsCutTo590Characters)
{
    std::filesystem::create_directories(root.path(USERFILEPATH));
    for (int k = 0; k < 40; ++k) {
        char name[64];
        snprintf(name, sizeof name, "program_with_a_long_name_%02d.lua", k);
        std::ofstream(root.path(std::string(USERFILEPATH) + name)) << "-- x\n";
    }
    xmlrpc_env e;
    xmlrpc_env_init(&e);
    xmlrpc_value *reply = xmlrpc_GetLuaList(&e, params("()"), nullptr, nullptr);
    ASSERT_FALSE(e.fault_occurred);
    int code = -9, count = 0;
    const char *list = nullptr;
    xmlrpc_decompose_value(&e, reply, "(iis)", &code, &count, &list);
    ASSERT_FALSE(e.fault_occurred);
    EXPECT_EQ(0, code);
    EXPECT_EQ(40, count);
    EXPECT_EQ(590u, strlen(list));
    free((void *)list);
    xmlrpc_DECREF(reply);
    xmlrpc_env_clean(&e);
}

// The reset pulses the drives only for a servo error, stops programs and
// queues only when an error was present (answering once the task cycle, here
// a thread, has taken the stop requests), answers -1 for a latched error and
// -1 when the task cycle did not take the stop within its bound (the
// requests withdrawn). After every -1 the fault stays latched, named and
// blocking motion, whether or not the task cycle had latched it before; a 0
// acknowledges it and releases the motion-issue block. A reset sent again
// after a -1 finds the error words cleared but the fault still latched: it
// owes the stop all the same, and answers 0 only once that stop is taken.
TEST_F(XmlrpcProgramTest, ResetAllErrorSteps)
{
    struct Reset {
        const char *code;
        bool pulse, stopped, cycleServes;
    };
    struct Case {
        const char *name;
        std::function<void()> arrange;
        Reset first;
        Reset again;  // code nullptr: sent once
    };
    const Reset none = {nullptr, false, false, false};
    const Reset heldAgain = {"-1", false, false, false};
    const Reset servedAgain = {"0", false, true, true};
    const Case cases[] = {
        {"no error", [] {}, {"0", false, false, true}, none},
        {"io error", [] { mcb.ioError = kxCtlIOOK + 1; }, {"0", false, true, true}, none},
        {"servo error, latched", [] { mcb.servoError = kxCtlServoOK + 1; }, {"-1", true, true, true}, none},
        {"io error, the task cycle held", [] { mcb.ioError = kxCtlIOOK + 1; }, {"-1", false, false, false}, none},
        {"io error latched by the fault abort, the task cycle held",
         [] {
             mcb.ioError = kxCtlIOOK + 1;
             jmcLatchErrorCode();
         },
         {"-1", false, false, false}, none},
        {"io error, the task cycle held, sent again while it is held", [] { mcb.ioError = kxCtlIOOK + 1; },
         {"-1", false, false, false}, heldAgain},
        {"io error, the task cycle held, sent again once it runs", [] { mcb.ioError = kxCtlIOOK + 1; },
         {"-1", false, false, false}, servedAgain},
    };
    auto send = [this](const Reset &r) {
        COMMAND_INTERACTION cmd;
        memset(&cmd, 0, sizeof cmd);
        for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd}) enQueue_Command(q, cmd);
        jciSetDragAlarmState(1);
        std::atomic<bool> answered{false}, taken{false};
        std::thread taskCycle([&] {
            while (!answered.load()) {
                uint8_t file = 0, line = 0;
                jciGetLuaFileInterpreterCmd(&file);
                jciGetLuaCmdInterpreterCmd(&line);
                if (r.cycleServes && file == 1 && line == 1) {
                    taken = true;
                    jciStopRequestsLock();
                    jciSetLuaFileInterpreterCmd(0);
                    jciSetLuaCmdInterpreterCmd(0);
                    jciStopRequestsUnlock();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(r.code, call(xmlrpc_ResetAllError, params("(ii)", 1, 2)));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const bool takenBeforeAnswer = taken.load();
        answered = true;
        taskCycle.join();
        EXPECT_EQ(r.stopped, takenBeforeAnswer);
        if (r.cycleServes) EXPECT_EQ(r.pulse, ms >= 500) << ms;
        else EXPECT_GE(ms, 1000) << "the reset waits its bound for the task cycle";
        const int left = r.stopped || !r.cycleServes ? 0 : 1;
        EXPECT_EQ(left, getNumQueue_Command(&g_Qinstcmd));
        EXPECT_EQ(left, getNumQueue_Command(&g_Qseqcmd));
        uint8_t file = 0, line = 0, drag = 1;
        jciGetLuaFileInterpreterCmd(&file);
        jciGetLuaCmdInterpreterCmd(&line);
        jciGetDragAlarmState(&drag);
        EXPECT_EQ(0, file);
        EXPECT_EQ(0, line);
        EXPECT_EQ(0, drag);
        const int refused = strcmp(r.code, "-1") == 0 ? 1 : 0;
        EXPECT_EQ(refused, jmcErrorCodeIsLatched()) << "the fault stays latched only after a -1";
        EXPECT_EQ(refused, GetLuaState()) << "motion stays refused only after a -1";
        for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd}) clearQueue_Command(q);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jmcmcbinit(&mcb);
        c.arrange();
        SetLuaState(1);
        jciSetLuaFileInterpreterCmd(0);
        jciSetLuaCmdInterpreterCmd(0);
        send(c.first);
        if (c.again.code != nullptr) {
            SCOPED_TRACE("sent again");
            send(c.again);
        }
        jmcClearLatchedErrorCode();
        SetLuaState(0);
    }
    jmcmcbinit(&mcb);
}
