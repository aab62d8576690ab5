// The welding built-ins: auxiliary IO, arc start and weaving with a
// simulated welder, welding IO numbers and switches, through-arc tracking,
// segment welds and seam geometry, and wire search with its point database.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/simwelder.h"
#include "pointdb_query.h"
#include "trajplan/trajectory/kxmcarctrace.h"
#include "basetools/tests/test_paths.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kPointDb[] = "/usr/local/etc/controller/kx_controller_data.db";
// The configurable inputs and outputs start at number 8, so number n has its function at index n -
// 8 of the configuration arrays.
constexpr int kDoArc = 8, kDiArcDone = 8;

std::string defaultFile(const char *sysPath)
{
    // If the file cannot be opened, the iterators meet at once and the result is an empty string.
    std::ifstream in(std::string(SourcePath("/config/root")) + sysPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// name, chunk and error are borrowed pointers, so text built in a test must live until runCases
// returns. setUp, event and check may be empty, but error must point at a string because its first
// character is read.
struct Case {
    const char *name;
    const char *chunk;                // stores its results in r
    std::function<void()> setUp;
    std::function<void(long)> event;  // before each stepped cycle
    const char *error;                // tail of the error text, "" for success
    std::function<bool()> check;      // what the run did (or did not do)
};

// The built-ins over the arm at rest with the default user configuration;
// a simulated welder answers on the cabinet IO image every stepped cycle.
class LuaWeldingTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        // The file is written anew for each case, since many built-ins save their settings in it
        // and checks read them back.
        root.writeFile(kUserConfig, defaultFile(kUserConfig));
        // runCases calls SetUp repeatedly on one fixture object, so the welder has to be replaced
        // for an earlier case's arc or neverOn not to carry over.
        welder = SimWelder();
        welder.neverOn = false;
        // Output 8 gets function 6, the arc start; the loop gives outputs 9, 10 and 11 the
        // functions of the same numbers. Input 8 gets function 1, the arc-done signal.
        mcb.doConfig[kDoArc - 8] = 6;
        for (int n = 0; n < 3; ++n) mcb.doConfig[kDoArc - 8 + 1 + n] = (uint8_t)(9 + n);
        mcb.diConfig[kDiArcDone - 8] = 1;
        // A tool must be set for weaving: the case that puts 0 here ends with error 20.
        mpb.toolNum = 1;
        jciSetLuaStopFlag(0);
        jciSetWeldIOType(0);
        ROBCARTPOS none = {};
        // This clears a touch reported by an earlier case, which a new WireSearchWait could
        // otherwise take as its own.
        jciSetWireSearchState(0, 0, &none);
        setSimDI(0);
        extendedWelder = false;
        // Arc waits then step the simulated clock, so a limit of 10000 ms costs no such real time
        // and the cycle events run during the wait.
        jmcSetArcWaitSleep(arcSleep);
    }
    void TearDown() override
    {
        jmcSetArcWaitSleep(nullptr);
        // A case's event may refer to the fixture or to locals of the test, so it is dropped
        // before the base class tears down.
        onCycle() = nullptr;
        jciSetLuaStopFlag(0);
        LuaRuntimeTest::TearDown();
    }

    // steppedSleep counts in microseconds: 200 ms becomes 200000.
    static void arcSleep(int ms) { steppedSleep((unsigned)ms * 1000u); }

    static void setSimDI(uint32_t word)
    {
        // Simulated inputs are set by handing over a heartbeat packet as a client would send it.
        // Bit n of SimDI stands for input n.
        ROBOT_HB_CMD_PKG cmd;
        memset(&cmd, 0, sizeof cmd);
        cmd.SimDI = word;
        HBDataProcess((const char *)&cmd, sizeof cmd, nullptr);
    }

    // Runs every case on a fresh fixture.
    void runCases(const Case *cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const Case &k = cases[i];
            SCOPED_TRACE(k.name);
            // GoogleTest has already set the fixture up, so each round tears down first. The last
            // case stays set up, which lets a caller look at its files and leaves one TearDown for
            // GoogleTest. Both calls are virtual, so a derived fixture's SetUp runs too.
            TearDown();
            SetUp();
            // The case's own setup comes after SetUp so that it can override the defaults, such as
            // the tool number.
            if (k.setUp) k.setUp();
            onCycle() = k.event;
            const std::string error = run(k.chunk);
            // An empty expectation demands no error text whatever, while any other is compared
            // with the end of the text only.
            if (k.error[0] == '\0') {
                EXPECT_EQ("", error);
            } else {
                EXPECT_TRUE(endsWith(error, k.error)) << error;
            }
            // The check also runs after an expected error; many cases use it to show that a
            // refused call changed nothing.
            if (k.check) {
                EXPECT_TRUE(k.check());
            }
        }
    }

    // The planner busy from the start of a case, idle from a cycle on.
    static void busy() { mpb.state = TGEN_SERVICE; }
    static std::function<void(long)> idleAt(long cycle)
    {
        // The cycle is captured by value because the returned function outlives this call. It acts
        // once, when n equals it.
        return [cycle](long n) {
            if (n == cycle) mpb.state = TGEN_IDLE;
        };
    }

    std::string resultText() { return resultRecord().msgcontent; }

    SimWelder welder;
    bool extendedWelder = false;  // wired to the extended IO, else to the cabinet
};

// Sixteen bits to a word: number 37 is word 2, bit 5.
bool extBit(const uint16_t *words, int no) { return (words[no / 16] >> (no % 16)) & 1u; }

TEST_F(LuaWeldingTest, AuxiliaryIoAndWelderIoNumbers)
{
    // Leaves the cabinet's outputs out of it: switching an extended output must not touch them.
    auto noCabinetOutput = [] { return howOutputBuf.pioOutput[0] == 0; };
    // This local name hides the member function results, hence the this-> inside. The wanted
    // values are copied into the returned check, which runs later.
    auto results = [this](std::vector<double> want) { return [this, want] { return this->results() == want; }; };
    // The planner stays busy for the whole first case, so success with 0 stepped cycles proves
    // that the no-block form skips the wait. Timeouts depend on the last argument of WaitAuxDI: 1
    // returns -6, 0 raises error 76. Full scale 4095 reads as 100. The simulated word 0xFFFF
    // covers inputs 0 to 15, so input 16 reads 0.
    const Case cases[] = {
        {"no-block output switches at once", "r = {SetAuxDO(37, 1, 0, 1)}", [] { mpb.state = TGEN_SERVICE; },
         nullptr, "", [&] { return extBit(howOutputBuf.extPioOutput, 37) && noCabinetOutput() && stepped() == 0; }},
        {"idle output waits", "r = {SetAuxDO(37, 1, 0)}", busy, idleAt(30), "",
         [] { return extBit(howOutputBuf.extPioOutput, 37) && stepped() >= 30; }},
        {"smooth 2 stops the arm", "SetAuxDO(37, 1, 2)", nullptr, nullptr, "robot errcode:4",
         [] { return mcb.stopReq == 1 && !extBit(howOutputBuf.extPioOutput, 37); }},
        {"output number 128", "SetAuxDO(128, 1, 0)", nullptr, nullptr, "robot errcode:75", nullptr},
        {"count", "SetAuxDO(1, 1)", nullptr, nullptr, "robot errcode:3", nullptr},
        {"wait with alarm times out", "r = {WaitAuxDI(5, 1, 100, 1)}", nullptr, nullptr, "", results({-6})},
        {"wait with error times out", "WaitAuxDI(5, 1, 100, 0)", nullptr, nullptr, "robot errcode:76",
         [] { return stepped() >= 100; }},
        {"wait met", "r = {WaitAuxDI(5, 1, 0, 2)}", nullptr,
         [](long n) {
             // Input 5 is bit 5 of word 0. It rises at cycle 40, so a result before that would
             // show a wait that did not wait, and a limit of 0 must not end it early.
             if (n == 40) howInputBuf.extPioInput[0] = 1u << 5;
         },
         "", [&] { return this->results() == std::vector<double>{1} && stepped() >= 40; }},
        {"a stop request ends the wait with 14", "r = {WaitAuxDI(5, 1, 0, 2)}", nullptr,
         [](long n) {
             // The input stays off to the end, so the stop request is what ended the wait.
             if (n == 40) jmcStop();
         },
         "robot errcode:14", [] { return stepped() >= 40 && !extBit(howInputBuf.extPioInput, 5); }},
        {"analog input 4095", "r = {GetAuxAI(2)}", [] { howInputBuf.extAdcInput[2] = 4095; }, nullptr, "",
         [&] { return this->results() == std::vector<double>{100} && resultText() == "100.000000"; }},
        {"simulated bit 3", "r = {GetAuxDI(3)}", [] { setSimDI(1u << 3); }, nullptr, "",
         [&] { return this->results() == std::vector<double>{1} && resultText() == "1"; }},
        {"input 16 has no simulated bit", "r = {GetAuxDI(16, 1)}", [] { setSimDI(0xFFFF); }, nullptr, "",
         results({0})},
        {"change sign of 200", "GetAuxDIChangeSign(200, 0)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"control-mode output 128", "SetWeldMachineCtrlModeExtDoNum(128)", nullptr, nullptr, "robot errcode:4",
         nullptr},
        {"control mode 2", "SetWeldMachineCtrlMode(2)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"wire-search numbers", "r = {SetWireSearchExtDIONum(5, 6)}", nullptr, nullptr, "",
         [] { return mcb.wireSearchDoneExtDiNum == 5 && mcb.wireSearchStartExtDoNum == 6; }},
        {"wire-search output 200", "SetWireSearchExtDIONum(5, 200)", nullptr, nullptr, "robot errcode:4",
         [] { return mcb.wireSearchDoneExtDiNum != 5; }},
        // The extended IO reached only through the UDP driver, which is not loaded.
        {"input without the driver", "GetAuxDI(3)", [] { mcb.exAxisComType = 0; }, nullptr, "robot errcode:116",
         nullptr},
        {"output without the driver", "SetAuxDO(3, 1, 0, 1)", [] { mcb.exAxisComType = 0; }, nullptr,
         "robot errcode:116", nullptr},
        {"wait without the driver", "WaitAuxDI(3, 1, 100, 0)", [] { mcb.exAxisComType = 0; }, nullptr,
         "robot errcode:116", nullptr},
    };
    runCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(LuaWeldingTest, ArcStartAndWeave)
{
    const Case cases[] = {
        {"arc with the welder answering", "r = {ARCStart(0, 0, 10000)}", nullptr, nullptr, "",
         [&] {
             // The welder answers 60 ms after the arc-start output rose.
             return results() == std::vector<double>{1} && doIsOn(kDoArc) && welder.arcDone &&
                    mcb.weldControl.arcStart == 1 && stepped() >= 60;
         }},
        {"arc never comes", "ARCStart(1, 0, 200)",
         [&] {
             // The welder is moved to the extended IO and told to stay silent, so ARCStart has to
             // run out its 200 ms and raise 76. The arc-done signal is assigned to extended input
             // 20.
             welder.neverOn = true;
             extendedWelder = true;
             mcb.arcDoneExtDiNum = 20;
         },
         nullptr, "robot errcode:76",
         [] {
             // Starting from 9, a value the test does not expect, shows that the call really wrote
             // the 1 that ARCStart's first argument selected.
             uint8_t type = 9;
             jciGetWeldIOType(&type);
             return type == 1 && stepped() >= 200;
         }},
        {"process number 100", "ARCStart(0, 100, 200)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"arc end", "r = {ARCEnd(0, 0, 1000)}", nullptr, nullptr, "", [] { return !doIsOn(kDoArc); }},
        {"weave without a tool after the wait", "WeaveStart(3)",
         [] {
             // With the planner busy until cycle 30, at least 30 stepped cycles prove that the
             // tool is checked after the wait, not before it.
             busy();
             mpb.toolNum = 0;
         },
         idleAt(30), "robot errcode:20", [] { return stepped() >= 30 && mcb.weldControl.weaveStart == 0; }},
        {"weave set 8", "WeaveStart(8)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"weave end of set 9", "WeaveEnd(9)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"weave start and end", "WeaveSetPara(0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)\n"
                                "r = {WeaveStart(0), WeaveEnd(0)}", nullptr, nullptr, "",
         [&] { return results() == std::vector<double>{1, 1} && mcb.weldControl.weaveStart == 0; }},
        {"type 2 loses its side dwells", "WeaveSetPara(2, 2, 1, 0, 3, 0, 0, 0, 50, 60, 0, 0, 0)", nullptr, nullptr,
         "",
         [&] {
             // The saved values are text, so atof makes the comparison independent of trailing
             // decimals. The dwells 50 and 60 were passed in and must be saved as 0 for type 2.
             return atof(savedValue("WEAVE2_TYPE").c_str()) == 2 && atof(savedValue("WEAVE2_LTIME").c_str()) == 0 &&
                    atof(savedValue("WEAVE2_RTIME").c_str()) == 0;
         }},
        {"type 0 keeps them", "WeaveSetPara(2, 0, 1, 0, 3, 0, 0, 0, 50, 60, 0, 0, 0)", nullptr, nullptr, "",
         [&] {
             // The same call with type 0 saves 50 and 60, which ties the zeros of the case before
             // to the weave type.
             return atof(savedValue("WEAVE2_LTIME").c_str()) == 50 && atof(savedValue("WEAVE2_RTIME").c_str()) == 60;
         }},
        {"on-line change", "WeaveOnlineSetPara(7, 0, 2.5, 0, 3, 10, 20, 0, 0)", nullptr, nullptr, "",
         [] {
             // The on-line change is left in weaveChangePara with the flag raised. 2.5 is exact in
             // binary, so comparing it with == holds.
             const WEAVE_PARA &p = mcb.weaveChangePara;
             return mcb.weaveChangeFlag == 1 && p.weaveFrequency == 2.5f && p.weaveLeftStayTime == 10 &&
                    p.weaveRightStayTime == 20;
         }},
        {"weave set count", "WeaveSetPara(2, 2, 1)", nullptr, nullptr, "robot errcode:3", nullptr},
        {"incremental weave is no global", "r = {IncTWeaveStart == nil and DincTWeaveEnd == nil and 1 or 0}",
         nullptr, nullptr, "", [&] { return results() == std::vector<double>{1}; }},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The welder answers whatever the built-in waits on.
        const Case &k = cases[i];
        // The table is const, so the case is copied before its event is replaced.
        Case withWelder = k;
        // Capturing k by value copies the whole case, so the handler keeps the original event
        // itself. That event runs first and the welder steps after it in the same cycle.
        withWelder.event = [this, k](long n) {
            if (k.event) k.event(n);
            // Read anew in every cycle, because the case's setUp chooses the wiring after SetUp
            // has put it back to the cabinet.
            if (extendedWelder)
                welder.ExtendedCycle();
            else
                welder.ImageCycle();
        };
        runCases(&withWelder, 1);
    }
}

TEST_F(LuaWeldingTest, WeldingIoNumbersAndSwitches)
{
    // The highest output number is 127, and -1 unassigns an input while -2 is refused. Expecting 0
    // in the file relies on the default configuration holding 0 for these keys. With the link
    // down, neither the live number nor the saved one changes. SetAspirated answers 1 even when it
    // refuses, so that case looks at the outputs as well.
    const Case cases[] = {
        {"arc-start output 200", "SetArcStartExtDoNum(200)", nullptr, nullptr, "robot errcode:4",
         [&] { return atof(savedValue("EXT_NUM_ARCSTART").c_str()) == 0; }},
        {"arc-start output 127", "SetArcStartExtDoNum(127)", nullptr, nullptr, "",
         [&] { return mcb.arcStartExtDoNum == 127 && atof(savedValue("EXT_NUM_ARCSTART").c_str()) == 127; }},
        {"arc-done input unassigned", "SetArcDoneExtDiNum(-1)", [] { mcb.arcDoneExtDiNum = 4; }, nullptr, "",
         [] { return mcb.arcDoneExtDiNum == -1; }},
        {"arc-done input -2", "SetArcDoneExtDiNum(-2)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"gas output with the link down", "SetAirControlExtDoNum(5)", [] { mcb.exAxisComType = 0; }, nullptr,
         "robot errcode:116",
         [&] { return mcb.airCtlExtDoNum != 5 && atof(savedValue("EXT_NUM_AIRCONTROL").c_str()) == 0; }},
        {"recovery stored, exit 300 refused", "SetExtDIWeldBreakOffRecover(7, 300)", nullptr, nullptr,
         "robot errcode:4",
         [&] {
             // The two numbers are handled one after the other: 7 is stored and saved before 300
             // is refused, and it stays.
             return mcb.interruptRecoverExtDiNum == 7 && atof(savedValue("EXT_NUM_INTERRUPTRECOVER").c_str()) == 7 &&
                    atof(savedValue("EXT_NUM_INTERRUPTEXIT").c_str()) == 0;
         }},
        {"refused gas switch answers 1", "r = {SetAspirated(2, 1)}", nullptr, nullptr, "",
         [&] { return results() == std::vector<double>{1} && howOutputBuf.pioOutput[0] == 0; }},
        {"wire feed on the extended output", "r = {SetWireForwardFeedExtDoNum(9), SetForwardWireFeed(1, 1)}", nullptr,
         nullptr, "", [] { return extBit(howOutputBuf.extPioOutput, 9); }},
        {"reverse feed count", "SetReverseWireFeed(1)", nullptr, nullptr, "robot errcode:3", nullptr},
    };
    runCases(cases, sizeof cases / sizeof cases[0]);
}

// Arguments 1 to 18 of a tracking set with flag, tstartlr and offsetType.
std::string traceArgs(int flag, double tstartlr, int offsetType)
{
    // The flag is argument 1, tstartlr argument 5 and offsetType argument 18; callers append
    // argument 19 themselves.
    char text[256];
    snprintf(text, sizeof text, "%d, 0, 1, 0.1, %g, 1, 5, 0, 0, 0, 0, 0, 0, 1, 3, 5, 150, %d", flag, tstartlr,
             offsetType);
    return text;
}

TEST_F(LuaWeldingTest, ThroughArcTracking)
{
    // The text 'not read' is no number, so the call would fail if argument 19 were read. The
    // strings are named variables because the cases keep their c_str() pointers.
    const std::string ignored = "ArcWeldTraceControl(" + traceArgs(1, 4, 0) + ", 'not read')";
    // Offset type 1 takes argument 19 as a sample count; with 5 given, tstartlr ends at 6 instead
    // of the 2 passed in.
    const std::string bySamples = "ArcWeldTraceControl(" + traceArgs(1, 2, 1) + ", 5)";
    // The flag -1 is wrong from the outset, yet the case expects its error after the planner goes
    // idle at cycle 30.
    const std::string refused = "ArcWeldTraceControl(" + traceArgs(-1, 4, 0) + ", 0)";
    const Case cases[] = {
        {"offset type 0 leaves argument 19 unread", ignored.c_str(), nullptr, nullptr, "",
         [] { return fpb.arctrace.flag == 1 && fpb.arctrace.offsetSampleCount == 0 && fpb.arctrace.offsetPcnt == 0; }},
        {"sample offset moves the start", bySamples.c_str(), nullptr, nullptr, "",
         [] { return fpb.arctrace.tstartlr == 6 && fpb.arctrace.offsetSampleCount == 5; }},
        {"negative flag after the wait", refused.c_str(), busy, idleAt(30), "robot errcode:4",
         [] { return stepped() >= 30; }},
        {"count", "ArcWeldTraceControl(1, 2, 3)", nullptr, nullptr, "robot errcode:3", nullptr},
        {"channel 4", "ArcWeldTraceExtAIChannelConfig(4)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"channel 3 answers nothing", "r = {ArcWeldTraceExtAIChannelConfig(3)}", nullptr, nullptr, "",
         [&] { return results().empty() && atof(savedValue("EXT_AI_ARCWELDTRACE").c_str()) == 3; }},
        {"replay on and off", "r = {ArcWeldTraceReplayStart(), ArcWeldTraceReplayEnd()}", nullptr, nullptr, "",
         [&] { return results() == std::vector<double>{1, 1}; }},
    };
    runCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(LuaWeldingTest, SegmentWeldSwitch)
{
    // A welded length of 0 is refused before the switch is set. In the accepted call the fifth
    // argument, 20, is what arrives in segmentWeldDist.
    const Case cases[] = {
        {"welded length 0", "SegmentWeldStart(1, 0, 100, 0, 0, 10)", nullptr, nullptr, "robot errcode:4",
         [] { return mcb.weldControl.segmentStart == 0; }},
        {"on", "SegmentWeldStart(1, 3, 100, 1, 20, 10)", nullptr, nullptr, "",
         [] { return mcb.weldControl.segmentStart == 1 && mcb.weldControl.segmentWeldDist == 20; }},
        {"end with the flag 1", "SegmentWeldEnd(1)", nullptr, nullptr, "robot errcode:4", nullptr},
        {"end switches the arc and job outputs off", "SegmentWeldEnd(0)",
         [] {
             // The segment weld is marked as running and its outputs as on, so that the zeros
             // checked afterwards come from SegmentWeldEnd. 0x0F00 has bits 8 to 11 set, the
             // outputs to which SetUp gave functions.
             mcb.weldControl.segmentStart = 1;
             howOutputBuf.pioOutput[0] = 0x0F00;  // DO 8 to 11: functions 6, 9, 10, 11
         },
         nullptr, "", [] { return mcb.weldControl.segmentStart == 0 && howOutputBuf.pioOutput[0] == 0; }},
    };
    runCases(cases, sizeof cases / sizeof cases[0]);
}

// ---- wire search ----

class LuaWireSearchTest : public LuaWeldingTest {
protected:
    void SetUp() override
    {
        LuaWeldingTest::SetUp();
        // Several checks ask whether the database file exists at all, so each case starts without
        // it. Removing a file that is not there is no error.
        std::filesystem::remove(root.path(kPointDb));
        // The offset, its flag and the reference mark are globals that the base fixture does not
        // reset.
        setOffsetFlag(0, 0);
    }
    static void setOffsetFlag(uint8_t flag, uint8_t refPos)
    {
        s_WireSearchOffsetFlag = flag;
        s_WireSearchRefPos = refPos;
        for (double &v : s_WireSearchOffset) v = 0;
    }
    // A touch at (x, y, z) reported a few cycles into the wait.
    static std::function<void(long)> touchAt(float x, float y, float z, int done = 1, int error = 0)
    {
        // Captured by copy, since the arguments are gone when the handler runs. Cycle 5 falls
        // inside the wait, so WireSearchWait sees the touch arrive rather than finding it there.
        return [=](long n) {
            if (n != 5) return;
            ROBCARTPOS p = {};
            p.x = x;
            p.y = y;
            p.z = z;
            // The fixed angle of 90 is the rz value the expected rows show, and the last offset is
            // worked out from it.
            p.c = 90;
            jciSetWireSearchState(done, error, &p);
        };
    }
    bool offsetIs(std::vector<double> want)
    {
        // Exact comparison works because the tests use small whole numbers, which doubles hold
        // without rounding.
        return std::vector<double>(s_WireSearchOffset, s_WireSearchOffset + 6) == want;
    }
};

TEST_F(LuaWireSearchTest, WaitsStoresAndOffsets)
{
    // The first argument 0 makes this a result run, whose wait computes an offset; 1 below makes a
    // reference run.
    const char *resultRun = "WireSearchStart(0, 10, 100, 0, 10, 10, 1)\n";
    auto chunk = [](const char *start, const char *rest) { return std::string(start) + rest; };
    // The touch (11, 22, 33) with angle 90 less REF3 (1, 2, 3) with angle 80 gives the offset 10,
    // 20, 30, 0, 0, 10.
    const std::string res3 = chunk(resultRun, "SetPointToDatabase('REF3', {1, 2, 3, 0, 0, 80})\n"
                                              "r = {WireSearchWait('RES3')}");
    // The touched point is stored before the reference is looked up, so the row for RES3 remains
    // although the call fails.
    const std::string noRef = chunk(resultRun, "WireSearchWait('RES3')");
    // P1 has no matching reference name, so the look-up uses an empty one; that accounts for the
    // two spaces in the expected error.
    const std::string p1 = chunk(resultRun, "WireSearchWait('P1')");
    const std::string reference = "WireSearchStart(1, 10, 100, 0, 10, 10, 1)\nr = {WireSearchWait('REF3')}";
    // No touch is reported here. The stop flag alone ends the wait, which then answers 1 without
    // an error.
    const std::string stopped = chunk(resultRun, "r = {WireSearchWait('RES3')}");
    // The name R'1 must reach the table unchanged, which shows that the quote does not end a
    // string in the SQL statement.
    const std::string quoted = chunk(resultRun, "SetPointToDatabase('REF1', {0, 0, 0, 0, 0, 0})\n"
                                                "WireSearchWait(\"R'1\")");
    // The query is wrapped in a function because it has to run after the case. Ordering by rowid
    // lists the rows in the order they were inserted.
    auto row = [this](const char *where) {
        return [this, where] {
            return pointDbQuery(root.path(kPointDb),
                                std::string("SELECT name, x, rz FROM point_variables WHERE ") + where + " ORDER BY rowid");
        };
    };
    // Pairs a case with the rows it should leave behind; a null rows function means the database
    // is not looked at.
    struct WsCase {
        Case c;
        std::function<std::string()> rows;  // rows the database holds afterwards
        const char *wantRows;
    } cases[] = {
        {{"result point shifts by RES3 - REF3", res3.c_str(), nullptr, touchAt(11, 22, 33), "",
          [&] { return results() == std::vector<double>{1} && offsetIs({10, 20, 30, 0, 0, 10}); }},
         row("name = 'RES3'"), "RES3|11.0|90.0\n"},
        {{"no reference row", noRef.c_str(), nullptr, touchAt(11, 22, 33), "sqlite3 REF3 is not exsit",
          [&] { return offsetIs({0, 0, 0, 0, 0, 0}); }},
         row("name = 'RES3'"), "RES3|11.0|90.0\n"},
        {{"other names look up the empty name", p1.c_str(), nullptr, touchAt(1, 2, 3), "sqlite3  is not exsit",
          nullptr},
         row("1"), "P1|1.0|90.0\n"},
        {{"reference run computes nothing", reference.c_str(), nullptr, touchAt(4, 5, 6), "",
          [&] { return offsetIs({0, 0, 0, 0, 0, 0}) && s_WireSearchRefPos == 1; }},
         row("1"), "REF3|4.0|90.0\n"},
        {{"a quote is kept as given", quoted.c_str(), nullptr, touchAt(7, 0, 0), "sqlite3  is not exsit", nullptr},
         row("name LIKE 'R%'"), "REF1|0.0|0.0\nR'1|7.0|90.0\n"},
        {{"stop while waiting", stopped.c_str(), nullptr,
          [](long n) {
              if (n == 30) jciSetLuaStopFlag(1);
          },
          "", [&] { return results() == std::vector<double>{1} && stepped() >= 30; }},
         nullptr, nullptr},
        {{"search error 1", "WireSearchWait('RES1')", nullptr, touchAt(0, 0, 0, 2, 1), "robot errcode:32", nullptr},
         nullptr, nullptr},
        {{"search error 2", "WireSearchWait('RES1')", nullptr, touchAt(0, 0, 0, 2, 2), "robot errcode:38", nullptr},
         nullptr, nullptr},
        {{"search error 3", "WireSearchWait('RES1')", nullptr, touchAt(0, 0, 0, 2, 3), "robot errcode:96", nullptr},
         nullptr, nullptr},
        {{"reference flag 2 arms the state", "WireSearchStart(2, 10, 100, 0, 10, 10, 1)", nullptr, nullptr,
          "robot errcode:4", [] { return s_WireSearchRefPos == 2 && s_WireSearchOffsetFlag == 1; }},
         nullptr, nullptr},
        {{"end clears the state", "WireSearchEnd(0, 10, 100, 0, 10, 10, 1)",
          [] {
              // The offset starts out set, so finding it zero shows that WireSearchEnd cleared it.
              s_WireSearchOffsetFlag = 1;
              s_WireSearchOffset[0] = 5;
          },
          nullptr, "", [&] { return s_WireSearchOffsetFlag == 0 && offsetIs({0, 0, 0, 0, 0, 0}); }},
         nullptr, nullptr},
    };
    for (const WsCase &k : cases) {
        // runCases leaves the last fixture standing, so the database can still be read below.
        // Running the cases one at a time is what makes that possible.
        runCases(&k.c, 1);
        SCOPED_TRACE(k.c.name);
        if (k.rows) {
            EXPECT_EQ(k.wantRows, k.rows());
        }
        // This check is tied to the case by its name, so renaming the case in the table would
        // silently drop it.
        if (std::string(k.c.name) == "stop while waiting") {
            EXPECT_FALSE(std::filesystem::exists(root.path(kPointDb)));
        }
    }
}

TEST_F(LuaWireSearchTest, OffsetFromNamedPoints)
{
    // Twelve names are expected, six reference points followed by six result points, with '#' for
    // one that is not given.
    const std::string hashes = "'#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#'";
    // Every name empty: no database is opened, the method gets zero points.
    const std::string error = run("GetWireSearchOffset(0, 0, " + hashes + ")");
    // The error text itself is left open; the point is that it does not come from the database.
    EXPECT_EQ(std::string::npos, error.find("sqlite")) << error;
    EXPECT_FALSE(std::filesystem::exists(root.path(kPointDb)));
    // A name the name fields cannot hold is refused before any look-up.
    EXPECT_TRUE(endsWith(run("GetWireSearchOffset(0, 0, 'ABCDEFGHIJ', '#', '#', '#', '#', '#', "
                             "'#', '#', '#', '#', '#', '#')"),
                         "robot errcode:4"));
    EXPECT_FALSE(std::filesystem::exists(root.path(kPointDb)));
    // The number of arguments is checked as well: three instead of fourteen give error 3.
    EXPECT_TRUE(endsWith(run("GetWireSearchOffset(0, 0, '#')"), "robot errcode:3"));

    // One reference and one result point: the newest row of a name wins.
    ASSERT_EQ("", run("SetPointToDatabase('REF1', {9, 9, 9, 0, 0, 0})\n"
                      "SetPointToDatabase('REF1', {100, 200, 300, 0, 0, 0})\n"
                      "SetPointToDatabase('RES1', {103, 198, 300, 0, 0, 0})"));
    // Against the newer REF1 the shift is 103 - 100 = 3 and 198 - 200 = -2. The older row at 9, 9,
    // 9 would have given 94 and 189.
    ASSERT_EQ("", run("r = {GetWireSearchOffset(0, 0, 'REF1', '#', '#', '#', '#', '#', "
                      "'RES1', '#', '#', '#', '#', '#')}"));
    const std::vector<double> r = results();
    // The shift in x, y and z is in values 1 to 3, after a leading value that is not checked here.
    ASSERT_EQ(7u, r.size());
    EXPECT_NEAR(3, r[1], 1e-4);
    EXPECT_NEAR(-2, r[2], 1e-4);
    EXPECT_NEAR(0, r[3], 1e-4);
    // A reference name with no row is reported by name, here REF9, even though RES1 exists.
    EXPECT_TRUE(endsWith(run("GetWireSearchOffset(0, 0, 'REF9', '#', '#', '#', '#', '#', "
                             "'RES1', '#', '#', '#', '#', '#')"),
                         "sqlite3 REF9 is not exsit"));
}

}  // namespace
