// The state writers against a private state segment: every frame and packet
// is decoded by the Python decoders of scripts/robotstate.py (a second reading of
// the layouts), the field rules run on scripted state snapshots, and the
// end-axle sensor assembly on a scripted sample queue.
//
// Multi-byte fields of the packed records are compared as +field: gtest
// takes its arguments by reference, and a reference to an unaligned field
// is undefined.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbkstate_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/jdevCNCDrv_testhooks.h"
#include "exthal/kxexhalThread.h"
#include "exthal/tests/cncbridge_sim.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "exthal/shm_app.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "peridrv/jdevopenlua.h"
#include "peridrv/jdevpolishdriver.h"
#include "peridrv/jdevpolishdriver_testhooks.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

namespace {

using Fields = std::map<std::string, std::string>;

// A snapshot with every error word at its no-error value.
STATUS_FBK CleanStatus()
{
    STATUS_FBK s;
    memset(&s, 0, sizeof s);
    // Run mode 1 is the idle planner. With idle interpreters it gives program_state 1, the base
    // from which the scripts of the cases depart.
    s.runMode = 1;
    // The top byte of an error word names its class and the rest is the code, so "no error" is the
    // class with code 0 and not a plain zero: 0x11000000 is clean, 0x11000003 is code 3. A
    // snapshot left at zero would already count as an error in jcmSummaryErrorCode.
    s.servoError = (KX_CTL_SERVO_ERROR)0x11000000;
    s.servoAlarm = (KX_SERVO_ALARM)0x24000000;
    s.softLimitError = (KX_CTL_SOFTLIMIT_ERROR)0x12000000;
    s.collisionError = (KX_CTL_COLLISION_ERROR)0x13000000;
    s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)0x10000000;
    s.slaveNumError = (KX_CTL_SLAVE_NUM_ERROR)0x14000000;
    for (auto &w : s.slaveError) w = (KX_CTL_SLAVE_ERROR)0x15000000;
    s.ioError = (KX_CTL_IO_ERROR)0x16000000;
    s.gripperError = (KX_CTL_GRIPPER_ERROR)0x17000000;
    s.fileError = (KX_CTL_FILE_ERROR)0x18000000;
    s.paraError = (KX_CTL_PARA_ERROR)0x19000000;
    s.exAxisSoftLimitError = (KX_CTL_EXAXIS_SOFTLIMIT_ERROR)0x1A000000;
    s.alarm = (KX_CTL_ALARM)0x20000000;
    s.safetyDoorAlarm = (KX_SAFETYDOOR_ALARM)0x21000000;
    s.motionAlarm = (KX_MOTION_ALARM)0x22000000;
    s.interfereAlarm = (KX_INTERFERE_ALARM)0x23000000;
    s.safetyPlaneAlarm = (KX_SAFETYPLANE_ALARM)0x25000000;
    return s;
}

std::string FramedState(const CTRL_STATE &state)
{
    // Builds the same text as the shared area holds, but from a local record, so many cases can be
    // decoded in one batch. The record is added with its length because it contains zero bytes.
    return CTRL_STATE_FRAME_HEAD + std::string((const char *)&state, sizeof state) + CTRL_STATE_FRAME_TAIL;
}

void SetSimulatedDI(uint16_t simDI)
{
    // The word enters through the heartbeat command, as it does in service, and stays in the
    // module until the next call. SetUp therefore sends 0, so that no test inherits another's
    // inputs.
    ROBOT_HB_CMD_PKG cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.SimDI = simDI;
    ASSERT_EQ(0, HBDataProcess((const char *)&cmd, (int)sizeof cmd, nullptr));
}

// Scripted sample queue of the end-axle sensor.
std::deque<AXLESENSOR_DATA> g_samples;
bool g_queueFull = false;
int g_sampleCalls = 0;

int ScriptedSamples(AXLESENSOR_DATA *frame)
{
    // Counted before the checks, so a call that yields no frame counts too. That lets a test prove
    // that collection switched off does not even ask.
    g_sampleCalls++;
    // The two refusals differ: -1 reports a full queue and raises the sensor error, -2 only says
    // that there is nothing to take. The full flag goes first and leaves scripted frames in place.
    if (g_queueFull) return -1;
    if (g_samples.empty()) return -2;
    *frame = g_samples.front();
    g_samples.pop_front();
    return 0;
}

// A sensor frame: packet number p, byte value b2, words w01, w45, w67.
AXLESENSOR_DATA SensorFrame(int p, uint8_t b2, uint16_t w01, uint16_t w45, uint16_t w67)
{
    // Words go low byte first and the packet number sits in byte 3. A w01 of 303 is 0x012F and
    // becomes 2F 01 in bytes 0 and 1.
    uint8_t b[8] = {(uint8_t)(w01 & 0xFF), (uint8_t)(w01 >> 8), b2,         (uint8_t)p,
                    (uint8_t)(w45 & 0xFF), (uint8_t)(w45 >> 8), (uint8_t)(w67 & 0xFF), (uint8_t)(w67 >> 8)};
    AXLESENSOR_DATA f;
    memcpy(f.data, b, sizeof b);
    return f;
}

// Frames of one record whose values all derive from base.
std::vector<AXLESENSOR_DATA> SensorRecord(int base, std::initializer_list<int> packets)
{
    // Each value tells both its record and its packet. Base 3, packet 3 gives b2 6, w01 303, w45
    // 33 and w67 6, so a field filled from the wrong packet or an older record shows up by its
    // number.
    std::vector<AXLESENSOR_DATA> out;
    for (int p : packets)
        out.push_back(SensorFrame(p, (uint8_t)(base + p), (uint16_t)(base * 100 + p), (uint16_t)(base * 10 + p),
                                  (uint16_t)(base + p)));
    return out;
}

// Points the writers at a segment owned by the test and puts module state that outlives a test
// back to a known start. Tests either call a Send function and read the segment with Area, or call
// a Build function on a scripted snapshot, and pass the bytes to Decode.
class StatePacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        ASSERT_EQ(0, InitMutex());
        savedShm = stateFbkShmPtr;
        // The fill of 0xEE is what makes overruns visible: a byte just behind an area must still
        // hold it after the writer ran.
        segment.assign(TASK_SHM_SIZE, (char)0xEE);
        stateFbkShmPtr = segment.data();
        AxleSensorResetForTest();
        AxleSensorSetSampleSource(ScriptedSamples);
        g_samples.clear();
        g_queueFull = false;
        g_sampleCalls = 0;
        // File name, interpreter states and do-state are kept by their modules across tests and
        // feed the controller state record, so a value left over would change program_state or
        // abnormal_stop.
        UpdateCurLuaFileName("");
        jciSetLuaFileInterpreterState(0);
        jciSetLuaCmdInterpreterState(0);
        jciSetLuaFileDoState(0);
        SetSimulatedDI(0);
    }
    void TearDown() override
    {
        AxleSensorSetSampleSource(nullptr);
        AxleSensorResetForTest();
        // The segment dies with the fixture, so the global pointer has to leave it here.
        stateFbkShmPtr = savedShm;
    }

    // Fields of frames or packets of one kind as robotstate.py reads them
    // (one interpreter start for all).
    std::vector<Fields> DecodeAll(const std::string &kind, const std::vector<std::string> &packets)
    {
        // The script answers with a line "#" at the start of each packet, followed by key=value
        // lines. The loop below turns each "#" into a new Fields entry and puts the following
        // pairs into it.
        std::string cmd = (std::string("python3 ") + SourcePath("/scripts/robotstate.py --decode ")) + kind;
        for (size_t i = 0; i < packets.size(); i++) {
            const std::string file = root.path("/packet" + std::to_string(i) + ".bin");
            std::ofstream(file, std::ios::binary).write(packets[i].data(), (std::streamsize)packets[i].size());
            cmd += " " + file;
        }
        // Error output joins the same pipe. Lines that come before the first "#" belong to no
        // packet and are dropped.
        cmd += " 2>&1";
        std::vector<Fields> out;
        FILE *pipe = popen(cmd.c_str(), "r");
        if (pipe == nullptr) return out;
        char line[8192];
        while (fgets(line, sizeof line, pipe) != nullptr) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            if (l == "#") {
                out.emplace_back();
                continue;
            }
            // The split is at the first equals sign, so a value may itself contain one.
            size_t eq = l.find('=');
            if (eq != std::string::npos && !out.empty()) out.back()[l.substr(0, eq)] = l.substr(eq + 1);
        }
        pclose(pipe);
        // Brings the result to one entry per packet. If the decoder stops after two of five, the
        // last three get an "error" key, so the callers' index stays valid and their check for
        // "error" fails with a readable text.
        out.resize(packets.size(), Fields{{"error", "decoder gave no answer"}});
        return out;
    }

    Fields Decode(const std::string &kind, const std::string &bytes) { return DecodeAll(kind, {bytes})[0]; }

    std::string Area(int offset, int size) { return std::string(segment.data() + offset, (size_t)size); }

    static double Num(const Fields &f, const std::string &key)
    {
        auto it = f.find(key);
        // A missing key gives a number that no case expects, so a misspelt or absent field fails
        // the comparison and does not pass as 0.
        return it == f.end() ? -12345.0 : std::stod(it->second);
    }

    TestRoot root;
    std::vector<char> segment;
    char *savedShm = nullptr;
};

// ---- controller state record ----

TEST_F(StatePacketTest, ControllerStateFrameFillsExactlyItsAreaAndDecodes)
{
    ASSERT_EQ(0, SendCtrlFbkState());
    const std::string frame = Area(SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE);
    EXPECT_EQ("/f/bIII", frame.substr(0, 7));
    // The head takes 7 bytes and the record 10007, so the tail starts at 10014 and the frame ends
    // at 10021.
    EXPECT_EQ("III/b/f", frame.substr(10014, 7));
    EXPECT_EQ(std::string("\x17\x27\x00\x00", 4), frame.substr(7, 4));  // 10007 little-endian
    EXPECT_EQ((char)0xEE, segment[SHM_SIZE_CTRL_STATE]);  // no terminating zero, nothing beyond
    Fields f = Decode("ctrl", frame);
    ASSERT_EQ(0u, f.count("error")) << f["error"];
    EXPECT_EQ("10007", f["frame_len"]);
}

TEST_F(StatePacketTest, ControllerStateFieldRules)
{
    // A case changes a clean snapshot and lists only the fields that its rule decides. Expected
    // values are text because they share the map type of the decoder's answers; the comparison
    // turns both sides into numbers.
    struct Case {
        const char *what;
        std::function<void(STATUS_FBK &)> script;
        Fields expected;
    };
    const std::vector<Case> cases = {
        {"wrist torques scaled, main joints not",
         [](STATUS_FBK &s) {
             // The feedback is 100 to 600. Index 1 keeps its 200, while indexes 3 and 4 turn 400
             // into 128 and 500 into 160, a factor of 0.32.
             for (int i = 0; i < 6; i++) s.currentFeedback[i] = (int16_t)(100 * (i + 1));
         },
         {{"jt_cur_tor[1]", "200"}, {"jt_cur_tor[4]", "160"}, {"jt_cur_tor[3]", "128"}}},
        {"servo error names joint 3",
         [](STATUS_FBK &s) {
             // The code in the servo word is the joint number counted from 1, and it selects the
             // entry of errorCode one below it: joint 3 reads index 2.
             s.servoError = (KX_CTL_SERVO_ERROR)0x11000003;
             s.errorCode[2] = 17;
         },
         {{"dr_err", "3"}, {"dr_err_code", "17"}}},
        {"servo word without joint",
         [](STATUS_FBK &s) { s.errorCode[2] = 17; },
         {{"dr_err", "0"}, {"dr_err_code", "0"}}},
        {"servo code outside the joints",
         [](STATUS_FBK &s) {
             // Code 9 names no joint, so it must neither be reported nor used as an index. The 17
             // in errorCode[2] stays hidden.
             s.servoError = (KX_CTL_SERVO_ERROR)0x11000009;
             s.errorCode[2] = 17;
         },
         {{"dr_err", "0"}, {"dr_err_code", "0"}}},
        {"servo alarm names joint 6",
         [](STATUS_FBK &s) {
             s.servoAlarm = (KX_SERVO_ALARM)0x24000006;
             s.errorCode[5] = 33;
         },
         {{"dr_alarm", "6"}, {"dr_alarm_code", "33"}}},
        {"manual mode: manual scale, no line",
         [](STATUS_FBK &s) {
             s.mode = 1;
             s.speedScaleManual = 0.25f;
             s.speedScaleAuto = 0.75f;
             s.currentLine = 42;
         },
         {{"vel_ratio", "0.25"}, {"line_number", "0"}, {"robot_mode", "1"}}},
        {"automatic mode: auto scale, current line",
         [](STATUS_FBK &s) {
             // The mode stays 0 from the cleared snapshot, which is automatic: the other scale is
             // used and the line goes through.
             s.speedScaleManual = 0.25f;
             s.speedScaleAuto = 0.75f;
             s.currentLine = 42;
         },
         {{"vel_ratio", "0.75"}, {"line_number", "42"}}},
        {"drag mode: no scale",
         [](STATUS_FBK &s) {
             s.mode = 2;
             s.speedScaleAuto = 0.75f;
         },
         {{"vel_ratio", "0"}}},
        {"planner running", [](STATUS_FBK &s) { s.runMode = 2; }, {{"program_state", "2"}}},
        {"idle with idle interpreters", [](STATUS_FBK &) {}, {{"program_state", "1"}}},
        {"strange position shown while the slave count is right",
         [](STATUS_FBK &s) { s.strangePosFlag = 1; },
         {{"strangePosFlag", "1"}}},
        {"strange position hidden by a slave-count error",
         [](STATUS_FBK &s) {
             // With a wrong slave count the position flag is held back and only the count error is
             // reported, here with code 1.
             s.strangePosFlag = 1;
             s.slaveNumError = (KX_CTL_SLAVE_NUM_ERROR)0x14000001;
         },
         {{"strangePosFlag", "0"}, {"aliveSlaveNumError", "1"}}},
        {"IO bytes",
         [](STATUS_FBK &s) {
             // Words are split into bytes: 0x1234 gives 18 high and 52 low, 0xA55A gives 165 and
             // 90. From the tool words only the low byte is shown, so 0x0102 reads 2. The tool's
             // analog input lands at index 4, behind those of the box.
             s.pioInput[0] = 0x1234;
             s.pioOutput[0] = 0xA55A;
             s.axlePioInput[0] = 0x0003;
             s.axlePioOutput[0] = 0x0102;
             s.adcInput[1] = 77;
             s.axle_adcInput[0] = 99;
         },
         {{"cl_dgt_input_h", "18"},
          {"cl_dgt_input_l", "52"},
          {"cl_dgt_output_h", "165"},
          {"cl_dgt_output_l", "90"},
          {"tl_dgt_input_l", "3"},
          {"tl_dgt_output_l", "2"},
          {"analog_input[1]", "77"},
          {"analog_input[4]", "99"}}},
        {"joints, poses and numbers",
         [](STATUS_FBK &s) {
             // The numbers have exact binary forms, so they survive the way from float to text and
             // back and can be compared without a tolerance.
             s.axisPos.a5 = -12.5f;
             s.axisPosCMD.a1 = 30.0f;
             s.cartPos.z = 400.0f;
             s.cartPosCMD_Base.c = 90.0f;
             s.toolNum = 3;
             s.workPieceNum = 2;
             s.forceFeedback.mz = 1.5;
         },
         {{"jt_cur_pos[4]", "-12.5"},
          {"jt_tgt_pos[0]", "30"},
          {"tl_cur_pos[2]", "400"},
          {"tl_tgt_pos_base[5]", "90"},
          {"toolNum", "3"},
          {"workPieceNum", "2"},
          {"FT_data[5]", "1.5"}}},
    };
    std::vector<std::string> frames;
    for (const Case &c : cases) {
        // A fresh snapshot for each case keeps one script's errors out of the next frame.
        STATUS_FBK s = CleanStatus();
        c.script(s);
        CTRL_STATE state;
        BuildCtrlFbkState(&s, &state);
        frames.push_back(FramedState(state));
    }
    std::vector<Fields> decoded = DecodeAll("ctrl", frames);
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        Fields &f = decoded[i];
        ASSERT_EQ(0u, f.count("error")) << c.what << ": " << f["error"];
        for (const auto &e : c.expected) EXPECT_DOUBLE_EQ(std::stod(e.second), Num(f, e.first)) << c.what << ": " << e.first;
        for (int k = 0; k < 32; k++) {
            EXPECT_EQ("0", f["SlavePortINErrCounter[" + std::to_string(k) + "]"]) << c.what;
            EXPECT_EQ("0", f["SlavePortOUTErrCounter[" + std::to_string(k) + "]"]) << c.what;
        }
    }
}

TEST_F(StatePacketTest, ControllerStateModuleSources)
{
    STATUS_FBK s = CleanStatus();
    CTRL_STATE state;
    // The simulated DI word counts in the controller state record only.
    SetSimulatedDI(0x0100);
    BuildCtrlFbkState(&s, &state);
    // 0x0100 is input 8, which is bit 0 of the high byte.
    EXPECT_EQ(1, state.cl_dgt_input_h & 1);
    ROBOT_COMMON_STATE_PKG common;
    BuildRobotCommonState(&s, &common);
    EXPECT_EQ(0, common.cl_dgt_input_h);

    // Interpreter states while the planner is idle.
    const struct {
        int file, cmd, expected;
    } interp[] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 2}, {2, 0, 0}, {2, 3, 0}};
    // Either interpreter at 1 means running, 2. Both at 0 mean idle, 1. A file state of 2 gives 0
    // whatever the command interpreter says, as the pair {2, 3} shows.
    for (const auto &c : interp) {
        jciSetLuaFileInterpreterState(c.file);
        jciSetLuaCmdInterpreterState(c.cmd);
        BuildCtrlFbkState(&s, &state);
        EXPECT_EQ(c.expected, state.program_state) << c.file << "," << c.cmd;
    }
    jciSetLuaFileInterpreterState(0);
    jciSetLuaCmdInterpreterState(0);

    // A program do-state of 2 or 3 is an abnormal stop.
    for (int doState : {0, 1, 2, 3, 4}) {
        jciSetLuaFileDoState(doState);
        BuildCtrlFbkState(&s, &state);
        EXPECT_EQ(doState == 2 || doState == 3 ? 1 : 0, state.abnormal_stop) << doState;
    }
    jciSetLuaFileDoState(0);

    // File name: replaced whole, at most 255 characters, zero-filled.
    UpdateCurLuaFileName("/usr/local/etc/controller/lua/a_long_program_name.lua");
    // The short name follows a long one on purpose. It ends at index 5 with its zero at 6, so
    // index 7 would still hold the "c" of "/usr/local" if only the characters and one zero were
    // copied.
    UpdateCurLuaFileName("/b.lua");
    BuildCtrlFbkState(&s, &state);
    EXPECT_STREQ("/b.lua", state.curLuaFileName);
    EXPECT_EQ(0, state.curLuaFileName[7]);
    // 300 characters are cut to 255, which leaves room for the terminating zero.
    UpdateCurLuaFileName(std::string(300, 'x').c_str());
    BuildCtrlFbkState(&s, &state);
    EXPECT_EQ(std::string(255, 'x'), std::string(state.curLuaFileName));

    // Setters of this record.
    jcmSetRobotFCIMode(0x102);
    // Both setters get more bits than the record keeps. The mode 0x102 set above reads back as 2,
    // and the error code 0x12345 keeps its low 16 bits, 0x2345.
    jcmRCISetBoardDeviceState(1, 0x12345);
    jcmSetToolFrameNoForPos(2, 1);
    BuildCtrlFbkState(&s, &state);
    int mode = -1;
    jcmGetRobotFCIMode(&mode);
    EXPECT_EQ(2, mode);
    EXPECT_EQ(2, state.remote_ctrl_state.robot_ctrl_mode);
    EXPECT_EQ(1, state.remote_ctrl_state.err_state);
    EXPECT_EQ(0x2345, +state.remote_ctrl_state.err_code);
    EXPECT_EQ(2, +state.toolNoSRL);
    EXPECT_EQ(1, +state.frameNOSRL);
    // These values live in the module and not in the fixture, so the test puts them back itself.
    jcmSetRobotFCIMode(0);
    jcmRCISetBoardDeviceState(0, 0);
    jcmSetToolFrameNoForPos(0, 0);
}

TEST_F(StatePacketTest, PeripheralFieldsComeFromTheirDrivers)
{
    // Both drivers keep their state for the whole process. The "before any connection" part holds
    // only from a reset link, and the resets at the end leave nothing for later tests.
    CncLinkResetForTest();
    PolishDriverResetForTest();
    // Before any CNC connection: com_state 1, every other member 0.
    ASSERT_EQ(0, SendCtrlFbkState());
    Fields f = Decode("ctrl", Area(SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE));
    ASSERT_EQ(0u, f.count("error")) << f["error"];
    for (const char *member : {"device_manucfactor", "run_state", "emergency_state", "alarm_state", "door_state",
                               "axis4_state", "disConnectState"})
        EXPECT_EQ(0, Num(f, std::string("cnc_state.") + member)) << member;
    EXPECT_EQ(1, Num(f, "cnc_state.com_state"));

    // A connected CNC, a polishing head reporting through a script, a slot's
    // error code.
    CncBridgeSim bridge;
    ASSERT_TRUE(bridge.ok());
    luaCNCComConnect(1, FOCAS_COM_CONNECT, "10.0.0.5", 8193);
    FOCAS_SYS_STATE cnc = CncBridgeSim::Frame(0, 1);
    cnc.door_state = 1;
    // Sealed only now, because door_state was changed after Frame had built the record and the
    // seal has to cover the final content.
    bridge.Post(CncBridgeSim::Seal(cnc));
    ASSERT_EQ(1, exDeviceIPC_data_step());
    // The position is sent in hundredths, so 1234 at index 10 reads 12.34. The temperature at
    // index 13 is a signed value in an unsigned word, and the record must show -5 and not 65531.
    uint16_t words[14] = {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1234, 0, 0, (uint16_t)-5};
    jdevSetPolishRealtimeState(words);
    jdevSetCtrlOpenLUAErrCode(2, 77);
    ASSERT_EQ(0, SendCtrlFbkState());
    f = Decode("ctrl", Area(SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE));
    EXPECT_EQ(1, Num(f, "cnc_state.device_manucfactor"));
    EXPECT_EQ(0, Num(f, "cnc_state.com_state"));
    EXPECT_EQ(1, Num(f, "cnc_state.run_state"));
    EXPECT_EQ(1, Num(f, "cnc_state.door_state"));
    EXPECT_EQ(0x0105, Num(f, "polish_state.StatusWord"));
    EXPECT_EQ(-5, Num(f, "polish_state.Temperature"));
    // The position needs a tolerance, since 12.34 has no exact binary form.
    EXPECT_NEAR(12.34, Num(f, "polish_state.ActualPos"), 1e-4);
    EXPECT_EQ(77, Num(f, "ctrlOpenLuaErrCode[2]"));
    jdevSetCtrlOpenLUAErrCode(2, 0);
    PolishDriverResetForTest();
    CncLinkResetForTest();
}

// ---- error fields ----

TEST_F(StatePacketTest, HandleErrorTakesOnlyDefinedCodes)
{
    // Defined codes have gaps, so a range check would not do. Command point 16 (0x10) gives 0
    // while 17 (0x11) passes, and 146 gives 0 while 149 passes. The class counts as well: a soft
    // limit word in the servo field reads as 0.
    struct Case {
        const char *what;
        std::function<void(STATUS_FBK &)> script;
        std::function<double(const CTRL_STATE &)> field;
        double expected;
    };
    const std::vector<Case> cases = {
        {"servo 4", [](STATUS_FBK &s) { s.servoError = (KX_CTL_SERVO_ERROR)0x11000004; },
         [](const CTRL_STATE &c) { return c.dr_err; }, 4},
        {"servo 9 undefined", [](STATUS_FBK &s) { s.servoError = (KX_CTL_SERVO_ERROR)0x11000009; },
         [](const CTRL_STATE &c) { return c.dr_err; }, 0},
        {"word of another class", [](STATUS_FBK &s) { s.servoError = (KX_CTL_SERVO_ERROR)0x12000002; },
         [](const CTRL_STATE &c) { return c.dr_err; }, 0},
        {"command point 16 undefined", [](STATUS_FBK &s) { s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)0x10000010; },
         [](const CTRL_STATE &c) { return c.cmdPointError; }, 0},
        {"command point 17", [](STATUS_FBK &s) { s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)0x10000011; },
         [](const CTRL_STATE &c) { return c.cmdPointError; }, 17},
        {"command point 146 undefined", [](STATUS_FBK &s) { s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)0x10000092; },
         [](const CTRL_STATE &c) { return c.cmdPointError; }, 0},
        {"command point 149", [](STATUS_FBK &s) { s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)0x10000095; },
         [](const CTRL_STATE &c) { return c.cmdPointError; }, 149},
        {"collision 7", [](STATUS_FBK &s) { s.collisionError = (KX_CTL_COLLISION_ERROR)0x13000007; },
         [](const CTRL_STATE &c) { return c.collision_err; }, 7},
        {"soft limit 7 undefined", [](STATUS_FBK &s) { s.softLimitError = (KX_CTL_SOFTLIMIT_ERROR)0x12000007; },
         [](const CTRL_STATE &c) { return c.out_sflimit_err; }, 0},
        {"slave 5 code 3", [](STATUS_FBK &s) { s.slaveError[5] = (KX_CTL_SLAVE_ERROR)0x15000003; },
         [](const CTRL_STATE &c) { return c.slaveComError[5]; }, 3},
        {"parameter 17", [](STATUS_FBK &s) { s.paraError = (KX_CTL_PARA_ERROR)0x19000011; },
         [](const CTRL_STATE &c) { return c.paraError; }, 17},
        {"alarm 14 undefined", [](STATUS_FBK &s) { s.alarm = (KX_CTL_ALARM)0x2000000E; },
         [](const CTRL_STATE &c) { return c.alarm; }, 0},
        {"safety plane 1", [](STATUS_FBK &s) { s.safetyPlaneAlarm = (KX_SAFETYPLANE_ALARM)0x25000001; },
         [](const CTRL_STATE &c) { return c.safetyPlaneAlarm; }, 1},
    };
    for (const Case &c : cases) {
        STATUS_FBK s = CleanStatus();
        c.script(s);
        CTRL_STATE state;
        // HandleError is called alone here, without the builder around it, so the record has to
        // start from zero for an undefined code to compare equal to 0.
        memset(&state, 0, sizeof state);
        HandleError(&state, &s);
        EXPECT_EQ(c.expected, c.field(state)) << c.what;
    }
}

TEST_F(StatePacketTest, SummaryErrorCodeTakesTheFirstRowThatHolds)
{
    // The rows are ordered and one number is reported. Collision together with soft limit gives
    // the collision's 2, and a file error hides the force sensor's 13 behind its 9. Adding a row
    // in the middle changes which error wins.
    struct Case {
        const char *what;
        std::function<void(STATUS_FBK &)> script;
        uint8_t sensorState;
        int expected;
    };
    const std::vector<Case> cases = {
        {"none", [](STATUS_FBK &) {}, 0, 0},
        {"servo communication flag", [](STATUS_FBK &s) { s.servoComError[4] = 1; }, 0, 1},
        {"collision and soft limit",
         [](STATUS_FBK &s) {
             s.collisionError = (KX_CTL_COLLISION_ERROR)0x13000001;
             s.softLimitError = (KX_CTL_SOFTLIMIT_ERROR)0x12000002;
         },
         0, 2},
        {"strange position", [](STATUS_FBK &s) { s.strangePosFlag = 1; }, 0, 4},
        {"one slave word", [](STATUS_FBK &s) { s.slaveError[7] = (KX_CTL_SLAVE_ERROR)0x15000001; }, 0, 5},
        {"file only", [](STATUS_FBK &s) { s.fileError = (KX_CTL_FILE_ERROR)0x18000003; }, 0, 9},
        {"alarm", [](STATUS_FBK &s) { s.alarm = (KX_CTL_ALARM)0x20000001; }, 0, 12},
        {"force sensor only", [](STATUS_FBK &) {}, 1, 13},
        {"file before force sensor", [](STATUS_FBK &s) { s.fileError = (KX_CTL_FILE_ERROR)0x18000003; }, 1, 9},
    };
    for (const Case &c : cases) {
        STATUS_FBK s = CleanStatus();
        c.script(s);
        EXPECT_EQ(c.expected, jcmSummaryErrorCode(&s, c.sensorState)) << c.what;
    }
    // An all-zero snapshot has every word off its no-error value.
    STATUS_FBK zero;
    memset(&zero, 0, sizeof zero);
    // The communication flags are 0 here, so the answer 1 comes from an error word: the first row
    // looks at more than those flags.
    EXPECT_EQ(1, jcmSummaryErrorCode(&zero, 0));
}

// ---- binary packets ----

TEST_F(StatePacketTest, EachPacketFillsItsAreaWithHeadLengthAndSum)
{
    // All four writers run before the first check, so the guard byte behind each area also shows
    // that no other writer reached into it.
    SendRobotOpenState();
    SendRobotCommonState();
    SendRobotSpecialState();
    SendRobotRealtimeState();
    const struct {
        const char *kind;
        int offset, size;
    } areas[] = {{"open", SHM_OFFSET_OPEN_STATE, 429},
                 {"common", SHM_OFFSET_COMMON_STATE, 221},
                 {"special", SHM_OFFSET_SPECIAL_STATE, 293},
                 {"realtime", SHM_OFFSET_REALTIME_STATE, 950}};
    for (const auto &a : areas) {
        Fields f = Decode(a.kind, Area(a.offset, a.size));
        EXPECT_EQ(0u, f.count("error")) << a.kind << ": " << f["error"];
        // Seven bytes are not counted as data: two of head, the counter, two of length and two of
        // sum. The 221 bytes of the common packet give 214, which is the D6 00 checked below.
        EXPECT_EQ(std::to_string(a.size - 7), f["data_len"]) << a.kind;
        EXPECT_EQ((char)0xEE, segment[(size_t)(a.offset + a.size)]) << a.kind;
    }
    // The common packet's first and last bytes.
    const std::string common = Area(SHM_OFFSET_COMMON_STATE, 221);
    EXPECT_EQ(std::string("\x5A\x5A", 2), common.substr(0, 2));
    EXPECT_EQ(std::string("\xD6\x00", 2), common.substr(3, 2));
    // The sum is a plain 16-bit addition of the bytes before it, 0 to 218, overflow dropped,
    // stored low byte first.
    uint16_t sum = 0;
    for (int i = 0; i < 219; i++) sum = (uint16_t)(sum + (uint8_t)common[(size_t)i]);
    EXPECT_EQ((char)(sum & 0xFF), common[219]);
    EXPECT_EQ((char)(sum >> 8), common[220]);
}

TEST_F(StatePacketTest, CountersAdvanceByOneAndWrapEachKindApart)
{
    // The counter is byte 2 of a packet. It is read from the segment after a first send because it
    // goes on from earlier tests, so no fixed start can be expected.
    auto counter = [&](int offset) { return (uint8_t)segment[(size_t)offset + 2]; };
    SendRobotOpenState();
    SendRobotCommonState();
    const uint8_t open0 = counter(SHM_OFFSET_OPEN_STATE);
    const uint8_t common0 = counter(SHM_OFFSET_COMMON_STATE);
    SendRobotOpenState();
    EXPECT_EQ((uint8_t)(open0 + 1), counter(SHM_OFFSET_OPEN_STATE));
    EXPECT_EQ(common0, counter(SHM_OFFSET_COMMON_STATE));
    // One send above and 255 here make 256, a full turn of the 8-bit counter, so it is back at
    // open0. The decode afterwards shows that the packet is still valid after the wrap.
    for (int i = 0; i < 255; i++) SendRobotOpenState();
    EXPECT_EQ(open0, counter(SHM_OFFSET_OPEN_STATE));
    Fields f = Decode("open", Area(SHM_OFFSET_OPEN_STATE, 429));
    EXPECT_EQ(0u, f.count("error")) << f["error"];
}

TEST_F(StatePacketTest, PacketFieldRules)
{
    STATUS_FBK s = CleanStatus();
    s.runMode = 3;
    s.mode = 1;
    s.axisPos.a2 = 45.0f;
    s.currentFeedback[5] = 1000;
    s.currentLine = 0x1234;
    s.pioInput[0] = 0x0201;
    // The external axis limit is the only error set, so the summary code is that row's 11, while
    // the field of its own carries the 3.
    s.exAxisSoftLimitError = (KX_CTL_EXAXIS_SOFTLIMIT_ERROR)0x1A000003;
    s.forceFeedback.fz = -3.27;
    GetFileInfo()->filename[0] = '\0';
    strcpy(GetFileInfo()->filename, "/usr/local/etc/controller/lua/p.lua");

    CTRL_OPEN_STATE_PKG open;
    BuildRobotOpenState(&s, &open);
    Fields f = Decode("open", std::string((const char *)&open, sizeof open));
    ASSERT_EQ(0u, f.count("error")) << f["error"];
    EXPECT_EQ("3", f["program_state"]);
    EXPECT_EQ("11", f["error_code"]);
    EXPECT_EQ("3", f["exaxis_out_slimit_error"]);
    EXPECT_EQ("45.0", f["jt_cur_pos[1]"]);
    EXPECT_DOUBLE_EQ(320.0, Num(f, "jt_cur_tor[5]"));
    EXPECT_EQ("52", f["prog_cur_line"]);  // low byte of 0x1234
    EXPECT_EQ("2", f["cl_dgt_input_h"]);
    EXPECT_EQ("/usr/local/etc/cont", f["program_name"].substr(0, 19));
    // The 20 bytes are filled to the end by a longer path, with no room for a zero. A reader has
    // to take the field by its size and not as a C string.
    EXPECT_EQ(std::string("/usr/local/etc/contr", 20), std::string(open.program_name, 20));  // not terminated
    // The file information is global and would otherwise show this path in later tests.
    memset(GetFileInfo(), 0, sizeof(FILEINFO));

    ROBOT_REALTIME_STATE_PKG rt;
    BuildRobotRealtimeState(&s, &rt);
    f = Decode("realtime", std::string((const char *)&rt, sizeof rt));
    ASSERT_EQ(0u, f.count("error")) << f["error"];
    EXPECT_EQ("3", f["robot_state"]);
    EXPECT_EQ("1", f["robot_mode"]);

    // With collection off the sensor record is zero except the force and
    // the motion-queue length.
    ROBOT_SPECIAL_STATE_PKG special;
    BuildRobotSpecialState(&s, &special);
    f = Decode("special", std::string((const char *)&special, sizeof special));
    ASSERT_EQ(0u, f.count("error")) << f["error"];
    // The force goes out in tenths and is cut towards zero: -3.27 becomes -32.7 and then -32,
    // where rounding would give -33.
    EXPECT_EQ("-32", f["axle_sensor_data_jk.m_iPresor[0]"]);
    EXPECT_EQ("0", f["axle_sensor_data_jk.m_iPresor[1]"]);
    EXPECT_EQ("0", f["sensor_actState"]);
    for (const auto &kv : f) {
        // The two pressure fields are left out because the force fills them even while collection
        // is off. The other members of the sensor record must be 0.
        if (kv.first.rfind("axle_sensor_data_jk.", 0) == 0 && kv.first.find("m_iPresor") == std::string::npos) {
            EXPECT_EQ("0", kv.second) << kv.first;
        }
    }
}

TEST_F(StatePacketTest, RealtimeRawForceKeepsItsAxes)
{
    const FORCESENSOR_DATA saved = mpb.forceOrigin;
    // Six different values, so that a swapped or repeated axis shows.
    mpb.forceOrigin = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    jmcPublishCycleState();  // as the motion cycle leaves it for the getters
    STATUS_FBK s = CleanStatus();
    ROBOT_REALTIME_STATE_PKG rt;
    BuildRobotRealtimeState(&s, &rt);
    // Restored and published again before the checks, so a failing expectation cannot leave the
    // altered force to the next test.
    mpb.forceOrigin = saved;
    jmcPublishCycleState();
    Fields f = Decode("realtime", std::string((const char *)&rt, sizeof rt));
    for (int i = 0; i < 6; i++) EXPECT_EQ(i + 1.0, Num(f, "ft_sensor_raw_data[" + std::to_string(i) + "]")) << i;
}

TEST_F(StatePacketTest, OpenPacketIsRewrittenEveryHalfPeriod)
{
    int period = 0;
    jtcGetRobotOpenStatePeriod(&period);
    ASSERT_EQ(100, period);
    // A first packet gives the counter byte a real start value. Before it, the segment holds only
    // the fill.
    SendRobotOpenState();
    const uint8_t before = (uint8_t)segment[SHM_OFFSET_OPEN_STATE + 2];
    // The writers are enabled before the thread starts, since a stop left in force would end its
    // loop at once.
    jcmStateWritersRun();
    pthread_t tid;
    ASSERT_EQ(0, pthread_create(&tid, nullptr, FbkOpenStateThread, nullptr));
    usleep(330 * 1000);
    jcmStateWritersStop();
    pthread_join(tid, nullptr);
    // Undoes the stop, which is global, after the thread is gone.
    jcmStateWritersRun();
    // Subtracting in 8 bits stays right across a wrap: from 254 to 3 gives 5. The bounds leave
    // room around the 7 writes of an undisturbed run for a busy machine.
    const int writes = (uint8_t)((uint8_t)segment[SHM_OFFSET_OPEN_STATE + 2] - before);
    EXPECT_GE(writes, 5);  // at 0, 50, ... 300 ms
    EXPECT_LE(writes, 9);
}

// ---- end-axle sensor assembly ----

TEST_F(StatePacketTest, SensorFramesOfOneStepPublishOneRecord)
{
    // Collection must be on before the step, otherwise the frames stay in the scripted queue.
    // Packets 1 to 3 form the head of a record, 4 to 8 the middle, and 9 completes it.
    AxleSensorAct(1);
    for (const auto &fr : SensorRecord(1, {1, 2, 3, 4, 5, 6, 7, 8, 9})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    AXLE_SENSOR_DATA_JK_PKG r;
    AxleSensorGetRecord(&r);
    // Packet p carries b2 = 1 + p, w01 = 100 + p, w45 = 10 + p, w67 = 1 + p.
    EXPECT_EQ(2, r.eMBErrorCode);
    EXPECT_EQ(3, r.m_ucTBStatus);
    EXPECT_EQ(4, r.m_bLaserSwitch);
    EXPECT_EQ(101, +r.m_TBTemperature[0]);
    EXPECT_EQ(103, +r.m_TBTemperature[2]);
    EXPECT_EQ(11, +r.m_iDistance[0]);
    EXPECT_EQ(13, +r.m_iDistance[2]);
    // Packets 1 to 3 carry two distances each: w45 fills indexes 0 to 2 and w67 fills 3 to 5.
    // Index 3 is therefore w67 of packet 1, which is 2.
    EXPECT_EQ(2, +r.m_iDistance[3]);
    EXPECT_EQ(4, +r.m_iDistance[5]);
    EXPECT_EQ(104, +r.m_ucTBFaultCode);
    EXPECT_EQ(105, +r.m_iTB_VOLAT);
    // The two pressures arrive in reverse: packet 7 fills index 0 and packet 6 index 1.
    EXPECT_EQ(107, +r.m_iPresor[0]);
    EXPECT_EQ(106, +r.m_iPresor[1]);
    EXPECT_EQ(108, +r.m_usReserve);
    EXPECT_EQ(5, r.m_sSensorstatus[0]);
    EXPECT_EQ(10, r.m_sSensorstatus[5]);
    // A signal rate joins two words, w45 as the lower half and w67 as the upper. Packet 4 has 14
    // and 5, which makes 5 * 65536 + 14 = 327694. Packets 4 to 9 fill indexes 0 to 5.
    EXPECT_EQ((int32_t)(14 | 5 << 16), +r.m_iSignalRate[0]);
    EXPECT_EQ((int32_t)(19 | 10 << 16), +r.m_iSignalRate[5]);

    // The special packet carries it while collection is on and error-free.
    STATUS_FBK s = CleanStatus();
    ROBOT_SPECIAL_STATE_PKG special;
    BuildRobotSpecialState(&s, &special);
    EXPECT_EQ(1, special.sensor_actState);
    EXPECT_EQ(105, +special.axle_sensor_data_jk.m_iTB_VOLAT);
    EXPECT_EQ(0, +special.axle_sensor_data_jk.m_iPresor[0]);  // the force, not the frame
}

TEST_F(StatePacketTest, MissingMiddlePacketsComeFromThePreviousRecord)
{
    AxleSensorAct(1);
    for (const auto &fr : SensorRecord(1, {1, 2, 3, 4, 5, 6, 7, 8, 9})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    // The second record lacks packets 4 to 8, and its tail still completes it. Its own values are
    // 200 and up in w01, so a field around 100 can only come from the first record.
    for (const auto &fr : SensorRecord(2, {1, 2, 3, 9})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    AXLE_SENSOR_DATA_JK_PKG r;
    AxleSensorGetRecord(&r);
    EXPECT_EQ(201, +r.m_TBTemperature[0]);  // head of the new record
    EXPECT_EQ(203, +r.m_TBTemperature[2]);
    EXPECT_EQ(11, r.m_sSensorstatus[5]);  // tail of the new record
    EXPECT_EQ(104, +r.m_ucTBFaultCode);  // packets 4 to 8 from the first
    EXPECT_EQ(105, +r.m_iTB_VOLAT);
    EXPECT_EQ(108, +r.m_usReserve);
    EXPECT_EQ(5, r.m_sSensorstatus[0]);
    // Index 4 belongs to packet 8, so it still shows the first record's 18 and 9 although the tail
    // next to it is new.
    EXPECT_EQ((int32_t)(18 | 9 << 16), +r.m_iSignalRate[4]);
}

TEST_F(StatePacketTest, FramesAfterATailWaitForTheNextStep)
{
    AxleSensorAct(1);
    // Eleven frames for one step: the tail at position 9 ends the assembly, and the head frames 1
    // and 2 behind it must be neither lost nor mixed into the record just published.
    for (const auto &fr : SensorRecord(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    AXLE_SENSOR_DATA_JK_PKG r;
    AxleSensorGetRecord(&r);
    EXPECT_EQ(101, +r.m_TBTemperature[0]);
    // The second head waited: with the rest of its record it publishes.
    for (const auto &fr : SensorRecord(3, {3, 4, 5, 6, 7, 8, 9})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    AxleSensorGetRecord(&r);
    EXPECT_EQ(101, +r.m_TBTemperature[0]);  // from the queued frame of record 1's values
    // The published record is a blend: packets 1 and 2 come from the frames held over (101),
    // packet 3 onwards from base 3 (303, and 3 + 9 = 12 for the last status).
    EXPECT_EQ(303, +r.m_TBTemperature[2]);
    EXPECT_EQ(12, r.m_sSensorstatus[5]);
    EXPECT_EQ(0, AxleSensorGetErrorCode());
}

TEST_F(StatePacketTest, CollectionOffTakesNothingAndHoldsACompletedRecord)
{
    // SetUp's reset leaves collection off, so the step must return before it touches the sample
    // source.
    for (const auto &fr : SensorRecord(1, {1, 2, 3, 4, 5, 6, 7, 8, 9})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    EXPECT_EQ(0, g_sampleCalls);
    EXPECT_EQ(9u, g_samples.size());

    // Taken while on, completed while off: published only once on again.
    AxleSensorAct(2);  // not 1: samples are taken, nothing is published
    AxleSensorDataProcess();
    AXLE_SENSOR_DATA_JK_PKG r;
    AxleSensorGetRecord(&r);
    EXPECT_EQ(0, +r.m_TBTemperature[0]);
    // Switching off does not discard the completed record. It stays held, and the step in this
    // state publishes nothing.
    AxleSensorAct(0);
    AxleSensorDataProcess();
    AxleSensorGetRecord(&r);
    EXPECT_EQ(0, +r.m_TBTemperature[0]);
    AxleSensorAct(1);
    // No new sample has arrived since, so the 101 proves that the held record is published by the
    // first step after switching on.
    AxleSensorDataProcess();
    AxleSensorGetRecord(&r);
    EXPECT_EQ(101, +r.m_TBTemperature[0]);
}

TEST_F(StatePacketTest, FullSampleQueueHidesTheRecordUntilSwitchedOff)
{
    AxleSensorAct(1);
    for (const auto &fr : SensorRecord(1, {1, 2, 3, 4, 5, 6, 7, 8, 9})) g_samples.push_back(fr);
    AxleSensorDataProcess();
    // From here on the source answers -1. The record published before is intact, yet the special
    // packet must show zeros while the error stands.
    g_queueFull = true;
    AxleSensorDataProcess();
    EXPECT_EQ(1, AxleSensorGetErrorCode());
    STATUS_FBK s = CleanStatus();
    ROBOT_SPECIAL_STATE_PKG special;
    BuildRobotSpecialState(&s, &special);
    EXPECT_EQ(1, special.sensor_errorcode);
    EXPECT_EQ(0, +special.axle_sensor_data_jk.m_iTB_VOLAT);
    g_queueFull = false;
    AxleSensorDataProcess();
    EXPECT_EQ(1, AxleSensorGetErrorCode());  // stays until switched off
    // Switching off is what clears the error. The successful step above, with the queue no longer
    // full, did not.
    AxleSensorAct(0);
    EXPECT_EQ(0, AxleSensorGetErrorCode());
}

TEST_F(StatePacketTest, WrappedFrameQueueSetsItsBit)
{
    AxleSensorAct(1);
    // Packet number 0 is no tail, so nothing ends the assembly early and all 256 frames pile up in
    // the frame queue within one step. That is enough to wrap it, which reports 2, distinct from
    // the 1 of a full sample queue.
    for (int i = 0; i < 256; i++) g_samples.push_back(SensorFrame(0, 0, 0, 0, 0));
    AxleSensorDataProcess();
    EXPECT_EQ(2, AxleSensorGetErrorCode());
}

}  // namespace
