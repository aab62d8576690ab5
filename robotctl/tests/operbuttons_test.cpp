// Operator buttons, drag buttons, web drag limits, force jog, mode switch
// and the button box, each handler called once per 10 ms cycle as the task
// cycle calls it.

#include <stdio.h>

#include <filesystem>
#include <fstream>

#include "basetools/sysroot.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "forcectl/forcesensor/kxmcforcejog.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "robotctl/tm_services.h"
#include "taskmanager_fixture.h"
#include "robotctl/taskmanager_testhooks.h"

namespace {

// Drives the operator-input handlers of the task manager and checks what they leave behind:
// replies, drag and mode fields in mcb, flags in tmb, queued commands and files. A test sets an
// input level in tmb and calls the handler directly, one call standing for a 10 ms cycle, so a
// duration is simply a number of calls. The handlers keep counts between calls, which is why SetUp
// clears them with OperButtonStateReset and why some tests clear them again between cases. Within
// a test, steps often build on the state left by the previous one, so their order matters.
class OperButtonTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        TaskManagerTest::SetUp();
        ResetMotionBlocks();
        // Set after ResetMotionBlocks so that these values stand. Mode 1 is manual and 0
        // automatic; tests start in manual and change it themselves.
        mcb.enabled = 1;
        mcb.mode = 1;
        LuaFile_state = LuaCmd_state = 0;
        SetLuaState(0);
        jciSetDragAlarmState(0);
        OperButtonStateReset();
        tmb.IsWithTeachPendant = 1;
    }

    // Calls handler once per cycle with input at level for each cycle count
    // of the pattern, alternating idle and pressed, starting idle.
    static void pattern(void (*handler)(void), uint8_t &input, uint8_t pressed, std::initializer_list<int> cycles)
    {
        bool isPressed = false;
        // A count of 0 skips its phase, so {0, 15} starts pressed at once. The input keeps its
        // last level afterwards, which lets a test end with the button still held and release it
        // by hand.
        for (int n : cycles) {
            for (int i = 0; i < n; ++i) {
                // The idle level is the logical opposite of pressed, so an active-low button
                // (pressed 0) idles at 1 and an active-high one at 0.
                input = isPressed ? pressed : (uint8_t)!pressed;
                handler();
            }
            isPressed = !isPressed;
        }
    }

    static uint8_t dragAlarm()
    {
        uint8_t v = 0;
        jciGetDragAlarmState(&v);
        return v;
    }

    // One idle, one pressed and one idle cycle: the shortest pattern that shows a handler both
    // edges, enough for the handlers that need no minimum hold.
    static void press(void (*handler)(void), uint8_t &input) { pattern(handler, input, 1, {1, 1, 1}); }

    // The location on disk. The controller's own file information holds the same path without
    // SysPath, so the two forms must not be mixed in comparisons.
    static std::string programFile() { return SysPath("/usr/local/etc/controller/lua/pbtnbox.lua"); }
};

TEST_F(OperButtonTest, RecordPointPressWindow)
{
    struct Case {
        const char *name;
        // Counts are cycles, so {2, 5, 2} is a 50 ms press and {2, 100, 2} a press of 1 s. The
        // message is due on release, so the case that ends while pressed expects none.
        std::initializer_list<int> cycles;  // idle, pressed, idle, ...
        size_t messages;
    };
    const Case cases[] = {
        {"50 ms", {2, 5, 2}, 1},
        {"1 s", {2, 100, 2}, 0},
        {"20 ms is kept, a 50 ms press then sends", {2, 2, 3, 5, 2}, 1},
        {"held, not yet released", {2, 5}, 0},
    };
    struct Button {
        void (*handler)(void);
        uint8_t *input;
        uint8_t pressed;
    };
    const Button buttons[] = {{CheckEndRecordPointSignal, &tmb.mc_end_point_btn_signal, 0},
                              {CheckEndAuxRecordPointSignal, &tmb.mc_end_aux_recordpos_signal, 1}};
    for (const Button &b : buttons) {
        for (const Case &c : cases) {
            // Needed because the last case ends with the button held; without the reset its count
            // would run on into the next pattern.
            OperButtonStateReset();
            pattern(b.handler, *b.input, b.pressed, c.cycles);
            // Taken after each case, so the count covers this case alone; the expected numbers
            // rely on replies() not returning earlier messages again.
            std::vector<Reply> got = replies();
            ASSERT_EQ(c.messages, got.size()) << c.name << " pressed level " << (int)b.pressed;
            for (const Reply &r : got) {
                EXPECT_EQ(502, r.type);
                EXPECT_EQ(2, r.state);  // manual mode, not dragging
            }
        }
    }
    // The same 50 ms press in automatic mode is still answered, but with state 5 instead of 2.
    mcb.mode = 0;
    OperButtonStateReset();
    pattern(CheckEndAuxRecordPointSignal, tmb.mc_end_aux_recordpos_signal, 1, {2, 5, 2});
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(5, got[0].state);
}

TEST_F(OperButtonTest, FootSwitchHoldsDragModeWhilePressed)
{
    // Nine pressed cycles make 90 ms, just short of the 100 ms hold that switches drag on.
    pattern(CheckFootSwitchSignal, tmb.mc_foot_btn_signal, 1, {2, 9, 3});
    EXPECT_EQ(0, mcb.dragControl) << "under 100 ms";

    // No idle phase is needed, since the pattern above ended with three released cycles. Fifteen
    // cycles, 150 ms, pass the limit.
    pattern(CheckFootSwitchSignal, tmb.mc_foot_btn_signal, 1, {0, 15});
    EXPECT_EQ(1, mcb.dragControl);
    EXPECT_EQ(1, tmb.end_aux_drag_check_flag);
    EXPECT_EQ(1, tmb.box_btn1_drag_check_flag);
    EXPECT_EQ(1, tmb.drag_btnsgl_check_flag);
    EXPECT_EQ(0, dragAlarm());

    // Unlike the press, the release has no delay: a single call must end drag mode and clear the
    // three flags.
    tmb.mc_foot_btn_signal = 0;
    CheckFootSwitchSignal();
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, tmb.end_aux_drag_check_flag);
    EXPECT_EQ(0, tmb.box_btn1_drag_check_flag);
    EXPECT_EQ(0, tmb.drag_btnsgl_check_flag);
}

TEST_F(OperButtonTest, RefusedDragSetsTheAlarmAndIgnoresTheRelease)
{
    struct Case {
        const char *name;
        void (*refuse)(void);
        uint8_t alarm;
    };
    const Case cases[] = {
        {"automatic mode", [] { mcb.mode = 0; }, 1},
        {"back-speed fault", [] { mcb.cmdPointError = kxCtlJointBackSpeedOver; }, 2},
    };
    for (const Case &c : cases) {
        // Run again for each case, because the first leaves mode 0 and alarm 1 behind. With the
        // mode still automatic, the second case would not show that the fault alone causes the
        // refusal.
        SetUp();
        c.refuse();
        // Neither 0 nor 1, so a write by the press as well as by the release would show.
        mcb.dragControl = 7;  // any value the release would overwrite
        pattern(CheckEndAuxDragSignal, tmb.mc_end_aux_drag_signal, 1, {2, 15, 2});
        EXPECT_EQ(c.alarm, dragAlarm()) << c.name;
        EXPECT_EQ(7, mcb.dragControl) << c.name;
        // The aux button sets its inhibit flags only on success.
        EXPECT_EQ(0, tmb.drag_swhsgl_check_flag) << c.name;
    }
}

TEST_F(OperButtonTest, WebDragAlarmAndExitAfterTheirLimits)
{
    tmb.drag_timing_flag = 1;
    tmb.drag_alarm_timing_flag = 1;
    tmb.drag_btnsgl_check_flag = 1;
    mcb.dragControl = 1;
    // Stops one call short of the alarm: 95999 calls here, and the 96000th below is the one that
    // must send it. At 10 ms a call that is 960 s, or 16 minutes.
    for (int cycle = 1; cycle < 96000; ++cycle) {
        WebExitDragModeAlarm();
        WebSwitchToDragMode();
    }
    EXPECT_TRUE(replies().empty());
    WebExitDragModeAlarm();
    WebSwitchToDragMode();
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(501, got[0].type);
    EXPECT_EQ(2, got[0].state);
    EXPECT_EQ(0, tmb.drag_alarm_timing_flag);

    // Continues the same count: 96000 + 5999 = 101999 calls leave drag on, and call 102000, at
    // 1020 s or 17 minutes, ends it.
    for (int cycle = 96001; cycle < 102000; ++cycle) WebSwitchToDragMode();
    EXPECT_EQ(1, mcb.dragControl);
    WebSwitchToDragMode();
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, tmb.drag_timing_flag);
    EXPECT_EQ(0, tmb.drag_btnsgl_check_flag);

    // A flag dropped early restarts the count.
    tmb.drag_timing_flag = 1;
    mcb.dragControl = 1;
    for (int cycle = 1; cycle < 102000; ++cycle) WebSwitchToDragMode();
    // One call with the flag at 0 comes after 101999 counted calls. Had the count only paused, the
    // next call would be number 102000 and would end drag mode.
    tmb.drag_timing_flag = 0;
    WebSwitchToDragMode();
    tmb.drag_timing_flag = 1;
    WebSwitchToDragMode();
    EXPECT_EQ(1, mcb.dragControl);
}

TEST_F(OperButtonTest, ForceJogQueuesOneMoveOnlyAboveThreshold)
{
    tmb.robot_runmode = 1;
    tmb.FT_gain = 0.5f;
    const double forces[6] = {2, -4, 1, 0.2, -0.4, 0.6};
    // At first all six thresholds are 10, above the largest force of 4, so nothing may be queued.
    for (int i = 0; i < 6; ++i) {
        tmb.FT_xyz[i] = forces[i];
        tmb.FT_ref_xyz[i] = 10;
    }
    FT_Jog_Enable();
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));

    // The y force is -4, so passing a threshold of 3 shows that the magnitude is compared, not the
    // signed value.
    tmb.FT_ref_xyz[1] = 3;  // only y above its threshold
    tmb.robot_runmode = 2;
    FT_Jog_Enable();
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd)) << "planner busy";
    tmb.robot_runmode = 1;
    FT_Jog_Enable();
    ASSERT_EQ(1, getNumQueue_Command(&g_Qseqcmd));
    COMMAND_INTERACTION c;
    ASSERT_EQ(1, outQueue_Command(&g_Qseqcmd, &c));
    EXPECT_EQ(352, c.nType);
    EXPECT_EQ(CMD_SRC_INTERNAL, c.CmdSrc);
    EXPECT_EQ((int)strlen(c.msgcontent), +c.nMsglen);
    // The forces times the gain of 0.5, for example -4 * 0.5 = -2 in y. All six axes enter the
    // move, including the five that stayed below their thresholds.
    CARTPOS_FORCE add = {1, -2, 0.5f, 0.1f, -0.2f, 0.3f}, goal;
    jmcPosAddTrsfToRCS(add, &goal);
    char want[256];
    snprintf(want, sizeof want, "MoveCart({%f,%f,%f,%f,%f,%f},0,0,30,30,30,0)", goal.x, goal.y, goal.z, goal.a,
             goal.b, goal.c);
    EXPECT_STREQ(want, c.msgcontent);
}

TEST_F(OperButtonTest, ModeSwitchOnlyWhenIdle)
{
    mcb.mode = 0;
    LuaFile_state = 1;
    jtmRobotModeSwitch(true);
    EXPECT_EQ(0u, mcb.mode) << "program running";
    LuaFile_state = 0;
    mpb.state = TGEN_PAUSE;
    jtmRobotModeSwitch(true);
    EXPECT_EQ(0u, mcb.mode) << "planner paused";
    mpb.state = TGEN_IDLE;
    jtmRobotModeSwitch(true);
    EXPECT_EQ(1u, mcb.mode);

    tmb.CustSpeedMTAOnOff = 1;
    tmb.CustSpeedMTA = 42.7f;
    jtmRobotModeSwitch(false);
    EXPECT_EQ(0u, mcb.mode);
    // 42.7 gives 0.42: the fraction of the percentage is dropped, not rounded. The tolerance is
    // tight enough to tell this from 0.427 and 0.43.
    EXPECT_NEAR(0.42f, mcb.speedScaleAuto, 1e-4f);
}

TEST_F(OperButtonTest, ButtonBox)
{
    // Teach-pendant operation: button 1 asks the pendant, queues nothing.
    mcb.mode = 0;
    press(lBoxBtn1OperationProcess, tmb.mc_box_btn1_signal);
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(502, got[0].type);
    EXPECT_EQ(3, got[0].state);
    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));

    // Button 5: to button-box operation; button 1 then queues START.
    press(lBoxBtn5OperationProcess, tmb.mc_box_btn5_signal);
    EXPECT_EQ(0, tmb.IsWithTeachPendant);
    press(lBoxBtn1OperationProcess, tmb.mc_box_btn1_signal);
    COMMAND_INTERACTION c;
    ASSERT_EQ(1, getNumQueue_Command(&g_Qinstcmd));
    ASSERT_EQ(1, outQueue_Command(&g_Qinstcmd, &c));
    EXPECT_EQ(101, c.nType);
    EXPECT_STREQ("START", c.msgcontent);
    EXPECT_EQ(5, +c.nMsglen);

    // Button 2 in automatic mode records nothing.
    press(lBoxBtn2OperationProcess, tmb.mc_box_btn2_signal);
    EXPECT_FALSE(std::ifstream(programFile()).good());

    // With the program folder missing the press only shows the error colour.
    mcb.mode = 1;
    // The folder is created only after this press, so the order of these steps is what makes the
    // case. The press must also leave nothing behind, as exactly two lines are expected later.
    press(lBoxBtn2OperationProcess, tmb.mc_box_btn2_signal);
    EXPECT_FALSE(std::ifstream(programFile()).good());
    std::filesystem::create_directories(SysPath("/usr/local/etc/controller/lua"));

    // In manual mode each press appends one MoveJ line and makes the file current.
    mcb.mode = 1;
    press(lBoxBtn2OperationProcess, tmb.mc_box_btn2_signal);
    press(lBoxBtn2OperationProcess, tmb.mc_box_btn2_signal);
    std::ifstream in(programFile());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        float f[12], ex[4], vel;
        int tool, wp, v[3], blend;
        float off[6];
        char end = 0;
        // The final %c takes the character right after the last number. A count of 30 therefore
        // means 29 numbers plus one closing character, and a line with a missing field stops the
        // scan early.
        const int n = sscanf(line.c_str(),
                             "MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d,%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f%c",
                             &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11],
                             &tool, &wp, &v[0], &v[1], &v[2], &ex[0], &ex[1], &ex[2], &ex[3], &vel, &blend, &off[0],
                             &off[1], &off[2], &off[3], &off[4], &off[5], &end);
        ASSERT_EQ(30, n) << line;
        EXPECT_EQ(')', end);
        EXPECT_EQ(50, v[0]);
        EXPECT_EQ(500.0f, vel);
    }
    // Also guards the loop above, whose checks would pass unnoticed on an empty file.
    EXPECT_EQ(2, lines);
    FILEINFO info;
    get_luafile_info(&info);
    EXPECT_STREQ("/usr/local/etc/controller/lua/pbtnbox.lua", info.filename);
    EXPECT_EQ(3, info.enbled);

    // Button 5 twice from here: teach-pendant operation with no program name,
    // then button-box operation again with the program file deleted.
    press(lBoxBtn5OperationProcess, tmb.mc_box_btn5_signal);
    EXPECT_EQ(1, tmb.IsWithTeachPendant);
    get_luafile_info(&info);
    EXPECT_STREQ("", info.filename);
    // Going to teach-pendant operation clears only the program name; the file itself is deleted on
    // the way back to button-box operation.
    EXPECT_TRUE(std::ifstream(programFile()).good());
    press(lBoxBtn5OperationProcess, tmb.mc_box_btn5_signal);
    EXPECT_EQ(0, tmb.IsWithTeachPendant);
    EXPECT_FALSE(std::ifstream(programFile()).good());
}

TEST_F(OperButtonTest, UncalledBoxVariants)
{
    // Held presses: the short window, then the long one.
    struct Case {
        const char *name;
        void (*handler)(void);
        uint8_t *input;
        // Cycles of 10 ms: 10 is a short press of 100 ms, 120 a long one of 1.2 s, and 95 falls
        // between the two windows.
        int held;
        void (*check)(void);
    };
    mcb.mode = 0;
    tmb.IsWithTeachPendant = 0;
    std::filesystem::create_directories(SysPath("/usr/local/etc/web/file_factory/controller"));
    std::filesystem::create_directories(SysPath("/usr/local/etc/robot"));
    std::ofstream(SysPath("/usr/local/etc/web/file_factory/controller/robot.config")) << "factory;$(x)\n";
    // Differs from the factory text, so the check can pass only if the file was really replaced.
    std::ofstream(SysPath("/usr/local/etc/robot/robot.config")) << "old\n";
    const Case cases[] = {
        {"box 3 short: start", jBoxBtn3OperationProcess, &tmb.mc_box_btn3_signal, 10,
         [] { EXPECT_EQ(1, getNumQueue_Command(&g_Qinstcmd)); }},
        {"box 3 long: factory settings", jBoxBtn3OperationProcess, &tmb.mc_box_btn3_signal, 120,
         [] {
             std::ifstream in(SysPath("/usr/local/etc/robot/robot.config"));
             std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             EXPECT_EQ("factory;$(x)\n", text);
         }},
        {"box 1 short: mode switch", jBoxBtn1OperationProcess, &tmb.mc_box_btn1_signal, 10,
         [] { EXPECT_EQ(1u, mcb.mode); }},
        {"box 1 between windows: nothing", jBoxBtn1OperationProcess, &tmb.mc_box_btn1_signal, 95,
         [] { EXPECT_EQ(0, mcb.dragControl); }},
        {"box 1 long: drag on", jBoxBtn1OperationProcess, &tmb.mc_box_btn1_signal, 120,
         [] { EXPECT_EQ(1, mcb.dragControl); }},
        {"box 2 long: operation switch", jBoxBtn2OperationProcess, &tmb.mc_box_btn2_signal, 120,
         [] { EXPECT_EQ(1, tmb.IsWithTeachPendant); }},
    };
    // The cases share state and run in order: the mode switch starts from the automatic mode set
    // above, and the operation switch from IsWithTeachPendant 0.
    for (const Case &c : cases) {
        // held cycles counted after the press edge
        pattern(c.handler, *c.input, 1, {2, c.held + 1, 2});
        c.check();
        // The checks are lambdas, so a failed EXPECT in them does not stop the test. This names
        // the case and ends the run before later cases build on a wrong state.
        if (HasFailure()) FAIL() << c.name;
    }

    // Button 3 of the box holds drag mode; the active-low end button too.
    mcb.dragControl = 0;
    tmb.is3PETeachPendant = 0;
    // A released call first, so that the next one is seen as a press. Here a single pressed cycle
    // is enough, without the 100 ms hold.
    tmb.mc_box_btn3_signal = 0;
    lBoxBtn3OperationProcess();
    tmb.mc_box_btn3_signal = 1;
    lBoxBtn3OperationProcess();
    EXPECT_EQ(1, mcb.dragControl);
    EXPECT_EQ(1, tmb.end_aux_drag_check_flag);
    tmb.mc_box_btn3_signal = 0;
    lBoxBtn3OperationProcess();
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, tmb.end_aux_drag_check_flag);

    pattern(CheckDragButtonSignal, tmb.mc_end_btn_signal, 0, {2, 15});
    EXPECT_EQ(1, mcb.dragControl);
    // High is the released level of this button, and one call at that level must end drag mode.
    tmb.mc_end_btn_signal = 1;
    CheckDragButtonSignal();
    EXPECT_EQ(0, mcb.dragControl);
}

}  // namespace
