// The slave module's handler, exchange, callbacks and set-up messages,
// stepped one handler pass at a time on the simulated module with the PLC
// library behind it.

#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "abccsim.h"
#include "abccsim_testhooks.h"
#include "bridge_root.h"
#include "plcbridge/fieldbus/abcc_appl.h"
#include "plcbridge/fieldbus/abcc_appl_testhooks.h"
#include "plcbridge/fieldbus/abcc_setup.h"
#include "plcbridge/fieldbus/cifx_cycle.h"
#include "plcbridge/fieldbus/hms_thread.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/tests/plc_sim.h"

using namespace plcbridge;

namespace {

// The module calls recorded by the simulation, as one comma-separated string in call order, which
// lets a test compare a whole sequence at once.
std::string Trace()
{
    char text[4096];
    abccSimTrace(text, sizeof text);
    return text;
}

// Fixture that plays both neighbours of the handler: the simulated module below it and a PLC
// behind the module. Tests climb as far as they need, with open(), toRun() or toProcessActive(),
// and then drive single passes or whole PLC cycles with step(). The library, the simulation and
// the handler keep their state outside the fixture, so it is reset before and after each test.
class AbccModule : public BridgeRoot {
protected:
    void SetUp() override
    {
        BridgeRoot::SetUp();
        memset(&logger, 0, sizeof logger);
        // Several tests read this log back through readFile, so the name here and the name there
        // must agree.
        ASSERT_EQ(CLogInitLogger(&logger, "/tmp/test.log"), 0);
        PlcLibraryResetForTest();
        abccSimReset();
        AbccApplResetForTest();
        fieldbusStop = 0;
        memset(&rci_ctrl_param, 0, sizeof rci_ctrl_param);
    }
    void TearDown() override
    {
        // Tests that close the controller themselves clear open_, which keeps it from being closed
        // a second time here.
        if (open_) ABCC_CloseController(&h_);
        abccSimReset();
        AbccApplResetForTest();
        PlcLibraryResetForTest();
        CLogUninitLogger(&logger);
        BridgeRoot::TearDown();
    }
    void open()
    {
        ASSERT_TRUE(ABCC_OpenController(0, nullptr, &h_));
        open_ = true;
    }
    // Passes until the handler leaves the state (at most n), printing captured.
    APPL_AbccHandlerStatus passes(int n, std::string *printed = nullptr)
    {
        // GoogleTest allows one stdout capture at a time, so passes() cannot be called while a
        // test holds a capture of its own. The returned status is that of the last pass only.
        testing::internal::CaptureStdout();
        APPL_AbccHandlerStatus s = APPL_MODULE_NO_ERROR;
        for (int i = 0; i < n; ++i) s = APPL_HandleAbcc(h_);
        std::string out = testing::internal::GetCapturedStdout();
        if (printed != nullptr) *printed += out;
        return s;
    }
    // Opened, started and in RUN with the module in set-up.
    void toRun()
    {
        // The state is checked before each pass, so this stops right after the pass that entered
        // RUN. A failed ASSERT leaves only this helper, and the calling test goes on.
        open();
        for (int i = 0; i < 10 && appl_eAbccHandlerState != APPL_RUN; ++i) passes(1);
        ASSERT_EQ(appl_eAbccHandlerState, APPL_RUN);
    }
    // RUN passes until the user initialisation is done and the module is
    // exchanging process data.
    void toProcessActive(std::string *printed = nullptr)
    {
        // Only passes made from RUN onwards are added to printed; the output of the way up to RUN
        // is dropped. The limit of 30 turns a set-up that hangs into a failure.
        toRun();
        for (int i = 0; i < 30 && appl_eAnbState != ABP_ANB_STATE_PROCESS_ACTIVE; ++i) passes(1, printed);
        ASSERT_EQ(appl_eAnbState, ABP_ANB_STATE_PROCESS_ACTIVE);
    }
    // One PLC cycle through the module: image in with its read event, one
    // handler pass, the written image back.
    void step()
    {
        // The lifesign runs from 1 to 15 and skips 0: 14 becomes 15, and 15 becomes 15 % 15 + 1 =
        // 1. While it runs, each image differs from the one before, which the exchange needs to
        // call the library.
        if (plc.lifesignRuns) plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
        plc.writeHeader();
        abccSimSetReadPd(plc.in);
        // The image has to be in the module before the event, because the pass fetches process
        // data only when the event has set its flag.
        abccSimRaiseEvent(ABCC_EVENT_RDPDI);
        passes(1);
        abccSimLastWritePd(plc.out);
    }
    // Steps until the library's reply shows telegram state 255, for at most four cycles. The
    // control value follows the last reply: 2 once it shows 253, otherwise 1. It returns to 0
    // afterwards, which reaches the library with the next step.
    bool initialize()
    {
        for (int i = 0; i < 4 && plc.telegramState() != 255; ++i) {
            plc.control = plc.telegramState() == 253 ? 2 : 1;
            step();
        }
        plc.control = 0;
        return plc.telegramState() == 255;
    }
    // Copies of the commands the bridge has sent to the module so far, oldest first.
    std::vector<AbccSimCommand> commands() const
    {
        std::vector<AbccSimCommand> c;
        for (int i = 0; i < abccSimCommandCount(); ++i) c.push_back(abccSimCommand(i));
        return c;
    }

    IDL_CTRL_HDL h_ = 0;
    bool open_ = false;
    // Its in buffer is the image given to the module, and its out buffer receives the image the
    // bridge wrote last.
    PlcSim plc;
};

// Marker bytes show whether the exchange ran: a conversion of the image or a library answer would
// overwrite them, so a marker that survives means the pass stopped at its comparison.
TEST_F(AbccModule, WordsAreSwappedAroundTheLibraryOnChangedImagesOnly)
{
    // Nothing reaches the library before the first non-zero image.
    PLC2ROBOTData[5] = 0xEE;
    Read_AND_Write();
    EXPECT_EQ(PLC2ROBOTData[5], 0xEE);

    // A changed word makes the image new. It reaches the library high byte first, so 0x1234
    // becomes 0x12, 0x34.
    U16MapPLC2ROBOT_ADI10[0] = 0x1234;
    Read_AND_Write();
    EXPECT_EQ(PLC2ROBOTData[0], 0x12);
    EXPECT_EQ(PLC2ROBOTData[1], 0x34);

    // The same image again: no library call, the previous answer stays.
    PLC2ROBOTData[5] = 0xEE;
    // A second marker, on the answer side: it would be lost if the library were called again for
    // the unchanged image.
    OutputLast[7] = 0x5A;
    Read_AND_Write();
    EXPECT_EQ(PLC2ROBOTData[5], 0xEE);
    EXPECT_EQ(OutputLast[7], 0x5A);
}

// Runs the whole path in both directions: PLC image, module, word swap, library and back.
TEST_F(AbccModule, PlcInitializesTheLinkThroughTheModule)
{
    toProcessActive();
    ASSERT_TRUE(initialize());
    // The answer's bytes 2 and 3 travel as word 1 of the write instance.
    uint16_t word1;
    // The word is read in the machine's own byte order and must equal the PLC's two bytes taken
    // high byte first: reply bytes 0x12, 0x34 stand for 0x1234.
    memcpy(&word1, OutputLast + 2, 2);
    EXPECT_EQ(word1, (plc.out[2] << 8) | plc.out[3]);
    EXPECT_EQ(U16MapROBOT2PLC_ADI20[1], word1);

    uint8_t lifesigns[3];
    // Three running cycles; only neighbours are compared, so the first and third reply may carry
    // the same lifesign.
    for (uint8_t &l : lifesigns) {
        step();
        l = plc.replyLifesign();
    }
    EXPECT_NE(lifesigns[0], lifesigns[1]);
    EXPECT_NE(lifesigns[1], lifesigns[2]);

    // A frozen image: the previous answer goes out again.
    plc.lifesignRuns = false;
    // The first frozen cycle supplies the reference answer, and the second must repeat it byte for
    // byte. The write count still grows by one, since the module is written in each pass, whether
    // or not the library ran.
    step();
    std::vector<uint8_t> first(plc.out, plc.out + 256);
    uint64_t writes = abccSimWriteCount();
    step();
    EXPECT_EQ(std::vector<uint8_t>(plc.out, plc.out + 256), first);
    EXPECT_EQ(abccSimWriteCount(), writes + 1);
}

// The library echoes a sequence once, when it is new. A bridge one PLC image
// behind processes the next image before the PLC has read the answer with
// the echo: the echo must survive that pass.
TEST_F(AbccModule, ASequenceEchoStaysUntilTheNextSequence)
{
    // Byte offsets of the sequence number, 18 in the image to the library and 10 in its answer.
    const int seqIn = 18, seqOut = 10;
    toProcessActive();
    ASSERT_TRUE(initialize());
    plc.putSeqHeader(seqIn, 1, 0);
    step();
    ASSERT_EQ(PlcSim::get16(plc.out + seqOut), 1);
    // The lifesign keeps running here, so each of these images is new and the library does run; a
    // pass skipped for an unchanged image would prove nothing.
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_EQ(PlcSim::get16(plc.out + seqOut), 1) << "image " << i << " after the sequence";
    }
    plc.putSeqHeader(seqIn, 2, 0);
    step();
    EXPECT_EQ(PlcSim::get16(plc.out + seqOut), 2);
}

// Each row injects one condition, makes a fixed number of passes and compares status, state and
// start-up time. Three faults halt the handler in its first pass, while the communication error
// shows only in the second, once the handler waits for the module. A module that is not ready is
// no error: five passes later the handler is still waiting.
TEST_F(AbccModule, HandlerStatesOverTheInjections)
{
    struct Case {
        const char *name;
        void (*inject)();
        int passes;
        APPL_AbccHandlerStatus status;
        appl_AbccHandlerState state;
        uint32_t startup;
    };
    const Case cases[] = {
        {"no module", [] { abccSimSetModulePresent(0); }, 1, APPL_MODULE_NOT_DETECTED, APPL_HALT, 0},
        {"data object", [] { abccSimSetAdObjectFails(1); }, 1, APPL_MODULE_UNEXPECTED_ERROR, APPL_HALT, 0},
        {"start refused", [] { abccSimRefuseStart(1); }, 1, APPL_MODULE_NOT_ANSWERING, APPL_HALT, 0},
        {"not ready", [] { abccSimSetReadyAfter(100); }, 5, APPL_MODULE_NO_ERROR, APPL_WAITCOM, 0},
        {"communication error", [] { abccSimSetCommError(1); }, 2, APPL_MODULE_NOT_ANSWERING, APPL_HALT, 0},
        {"firmware candidate", [] { abccSimSetCandidateFirmware(1); }, 4, APPL_MODULE_NO_ERROR, APPL_RUN, 120000},
        {"healthy", [] {}, 4, APPL_MODULE_NO_ERROR, APPL_RUN, 0},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not per row, so the loop resets by itself. The condition is
        // injected before opening, so the first pass already meets it.
        abccSimReset();
        AbccApplResetForTest();
        c.inject();
        open();
        std::string out;
        EXPECT_EQ(passes(c.passes, &out), c.status) << c.name;
        EXPECT_EQ(appl_eAbccHandlerState, c.state) << c.name;
        // Only the row with candidate firmware expects a longer start-up time, 120000; the others
        // leave it at 0.
        EXPECT_EQ(abccSimStartupTime(), c.startup) << c.name;
        EXPECT_NE(out.find("eModuleStatus1 = "), std::string::npos) << c.name;
        // Closed by hand so the next row can open again; clearing open_ tells TearDown that
        // nothing is left to close.
        ABCC_CloseController(&h_);
        open_ = false;
    }
}

TEST_F(AbccModule, WaitForCommunicationPrintsOnlyChanges)
{
    // With the module ready only after a delay, six passes include some that just wait. The
    // expected text is one unbroken string, so a line printed by a waiting pass would break the
    // match.
    abccSimSetReadyAfter(3);
    open();
    std::string out;
    passes(6, &out);
    EXPECT_EQ(appl_eAbccHandlerState, APPL_RUN);
    // Once from the set-up, once entering the wait, once entering RUN.
    EXPECT_NE(out.find("appl_eAbccHandlerState = 1\nappl_eAbccHandlerState = 1\nappl_eAbccHandlerState = 2\n"),
              std::string::npos)
        << out;
}

// Pins the order inside one RUN pass. Input, messages and status are served first, so the output
// written afterwards can already answer an image read in the same pass.
TEST_F(AbccModule, RunPassOrder)
{
    toRun();
    abccSimRaiseEvent(ABCC_EVENT_RDPDI | ABCC_EVENT_RDMSGI | ABCC_EVENT_WRMSG | ABCC_EVENT_STATUS);
    // Cleared after the events are raised, so the trace holds only what the pass itself calls.
    abccSimClearTrace();
    int sent = abccSimCommandCount();
    passes(1);
    EXPECT_EQ(Trace(), "TriggerRdPdUpdate,TriggerReceiveMessage,TriggerTransmitMessage,TriggerAnbStatusUpdate,"
                       "TriggerWrPdUpdate,RunDriver");
    // The module is in set-up: the pass ends with a user-initialisation step.
    EXPECT_EQ(abccSimCommandCount(), sent + 1);
    // The flags were cleared: no triggers in the next pass.
    abccSimClearTrace();
    passes(1);
    // The process data write and the driver run need no event; they happen in this pass as well.
    EXPECT_EQ(Trace(), "TriggerWrPdUpdate,RunDriver");
}

// No handler pass is made: raising the event alone must set the flag, so the callback does the
// work directly.
TEST_F(AbccModule, EachEventBitSetsItsFlag)
{
    struct Case {
        uint16_t bit;
        volatile int *flag;
    };
    const Case cases[] = {{0x01, &appl_fRdPdReceivedEvent},
                          {0x02, &appl_fMsgReceivedEvent},
                          {0x04, &appl_fTransmitMsgEvent},
                          {0x08, &appl_fAbccStatusEvent}};
    for (const Case &c : cases) {
        AbccApplResetForTest();
        abccSimRaiseEvent(c.bit);
        // All four flags are checked for each bit, which also catches a bit that sets a second
        // flag.
        for (const Case &o : cases) EXPECT_EQ(*o.flag, o.flag == c.flag ? 1 : 0) << std::hex << c.bit;
    }
}

// A request is carried out by the next pass, and each of the three resets the hardware there. They
// differ in what follows: shutdown and device reset halt the handler with a status of their own,
// while a module reset reports no error and goes back to INIT to start again.
TEST_F(AbccModule, ShutdownAndResetRequests)
{
    struct Case {
        const char *name;
        void (*request)();
        APPL_AbccHandlerStatus status;
        appl_AbccHandlerState state;
        const char *printed;
    };
    const Case cases[] = {
        {"shutdown", APPL_Shutdown, APPL_MODULE_SHUTDOWN, APPL_HALT, ""},
        {"module reset", APPL_RestartAbcc, APPL_MODULE_NO_ERROR, APPL_INIT, "APPL_ABCCRESET:0\n"},
        {"device reset", APPL_Reset, APPL_MODULE_RESET, APPL_HALT, ""},
    };
    for (const Case &c : cases) {
        abccSimReset();
        AbccApplResetForTest();
        toRun();
        c.request();
        // Cleared after the request, so the HWReset found below must come from the pass.
        abccSimClearTrace();
        std::string out;
        EXPECT_EQ(passes(1, &out), c.status) << c.name;
        EXPECT_EQ(appl_eAbccHandlerState, c.state) << c.name;
        EXPECT_EQ(Trace(), "HWReset") << c.name;
        EXPECT_EQ(out, c.printed) << c.name;
        ABCC_CloseController(&h_);
        open_ = false;
    }
    // After a module reset the user initialisation starts over.
    EXPECT_EQ(appl_eUserInitState, APPL_ABCC_USER_INIT_IDLE);
}

TEST_F(AbccModule, ProcessActiveWritesAtOnceAndExceptionIsRead)
{
    std::string out;
    toProcessActive();
    // The module already exchanges data, so it is sent to IDLE first; coming back then gives a
    // fresh state change inside the counted pass.
    abccSimSetAnbState(ABP_ANB_STATE_IDLE);
    passes(1);
    abccSimSetAnbState(ABP_ANB_STATE_PROCESS_ACTIVE);
    uint64_t writes = abccSimWriteCount();
    passes(1, &out);
    EXPECT_EQ(abccSimWriteCount(), writes + 2);  // the pass's write and the state's
    EXPECT_NE(out.find("ANB_STATUS: ABP_ANB_STATE_PROCESS_ACTIVE \n"), std::string::npos);
    EXPECT_NE(readFile("/tmp/test.log").find("ANB_STATUS: ABP_ANB_STATE_PROCESS_ACTIVE"), std::string::npos);

    // The code and information are in place before the state changes, because the pass that sees
    // the exception asks for the code at once.
    abccSimSetException(0x2B, 0x7C);
    abccSimSetAnbState(ABP_ANB_STATE_EXCEPTION);
    out.clear();
    passes(1, &out);  // state reported, code requested
    EXPECT_EQ(appl_eReadExceptionState, APPL_READ_EXCEPTION);
    passes(1, &out);  // code answered, information requested
    EXPECT_EQ(appl_eReadExceptionState, APPL_READ_EXCEPTION_INFO);
    // The exception read takes one message at a time: the information is asked for only after the
    // code has arrived, and the state ends at DONE.
    passes(2, &out);
    EXPECT_EQ(appl_eReadExceptionState, APPL_READ_EXCEPTION_DONE);
    EXPECT_NE(out.find("Exception Code:    2B:\n\nException Info:    7C:\n\n"), std::string::npos) << out;
    std::vector<AbccSimCommand> c = commands();
    // The last two commands are these reads, attribute 6 of the Anybus object and then attribute 7
    // of the network object. The size check keeps the index from running below zero.
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[c.size() - 2].bObj, ABP_OBJ_NUM_ANB);
    EXPECT_EQ(c[c.size() - 2].bAttr, 6);
    EXPECT_EQ(c.back().bObj, ABP_OBJ_NUM_NW);
    EXPECT_EQ(c.back().bAttr, 7);
}

// Objects the application serves get a plain response, while object 7 stands for one it does not
// know and must be refused, not ignored.
TEST_F(AbccModule, CommandsFromTheNetworkByObject)
{
    struct Case {
        uint8_t obj;
        bool error;
    };
    const Case cases[] = {{ABP_OBJ_NUM_APPD, false}, {ABP_OBJ_NUM_APP, false}, {7, true}};
    toRun();
    for (const Case &c : cases) {
        abccSimNetworkCommand(c.obj, 1, ABP_CMD_GET_ATTR);
        passes(1);
        ABP_MsgType resp;
        ASSERT_TRUE(abccSimLastResponse(&resp)) << int(c.obj);
        EXPECT_EQ(resp.sHeader.bDestObj, c.obj);
        // The C bit marks a command, so a response has to carry it cleared. A refusal also sets
        // the E bit and holds the error code as its single data byte.
        EXPECT_EQ(resp.sHeader.bCmd & ABP_MSG_HEADER_C_BIT, 0) << int(c.obj);
        EXPECT_EQ((resp.sHeader.bCmd & ABP_MSG_HEADER_E_BIT) != 0, c.error) << int(c.obj);
        if (c.error) {
            EXPECT_EQ(resp.sHeader.iDataSize, 1);
            EXPECT_EQ(resp.abData[0], ABP_ERR_UNSUP_OBJ);
        }
    }
}

// Calls the thread's own pass function directly, under one capture for all three passes. The
// status stays free of errors and the handler stays in RUN, so neither a driver error nor a
// watchdog change ends the exchange.
TEST_F(AbccModule, DriverErrorsAndWatchdogAreOnlyPrinted)
{
    toProcessActive();
    abccSimDriverError(2, 17, 99);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AbccThreadPass(h_, 1), APPL_MODULE_NO_ERROR);
    abccSimWatchdog(1);
    EXPECT_EQ(AbccThreadPass(h_, 1), APPL_MODULE_NO_ERROR);
    abccSimWatchdog(0);
    EXPECT_EQ(AbccThreadPass(h_, 1), APPL_MODULE_NO_ERROR);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Severity:2 Error code:17, AddInfo:99\n"), std::string::npos);
    EXPECT_NE(out.find("ABCC watchdog timeout"), std::string::npos);
    EXPECT_NE(out.find("ABCC watchdog recovered"), std::string::npos);
    EXPECT_EQ(appl_eAbccHandlerState, APPL_RUN);
}

// ---- set-up messages ----

TEST_F(AbccModule, ProfinetWithoutSwitchValuesReadsThreeAndCompletes)
{
    // The numbers show the print format: minor version 5 is padded to "05", while the serial
    // number's bytes are printed high byte first without leading zeros, 0x0A0B0C0D as A:B:C:D.
    abccSimSetFirmware(2, 5, 17);
    abccSimSetSerialNumber(0x0A0B0C0D);
    std::string out;
    toProcessActive(&out);
    EXPECT_NE(out.find("\nNetwork type:     PROFINET IO\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nFirmware version: 2.05 build 17\n"), std::string::npos);
    EXPECT_NE(out.find("\nSerial number:    A:B:C:D\n\n"), std::string::npos);
    EXPECT_NE(out.find("Network type 84"), std::string::npos);
    std::vector<AbccSimCommand> c = commands();
    // Exactly three commands, all reads: network type, firmware and serial number. No switch value
    // was given, so nothing is set before the initialisation completes.
    ASSERT_EQ(c.size(), 3u);
    const uint8_t objs[3] = {ABP_OBJ_NUM_NW, ABP_OBJ_NUM_ANB, ABP_OBJ_NUM_ANB}, attrs[3] = {2, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c[i].bCmd, ABP_CMD_GET_ATTR);
        EXPECT_EQ(c[i].bObj, objs[i]);
        EXPECT_EQ(c[i].bAttr, attrs[i]);
    }
    EXPECT_TRUE(abccSimInitCompleted());
    EXPECT_EQ(appl_eUserInitState, APPL_ABCC_USER_INIT_DONE);
}

// The same two switch values, 5 and 3, lead to different set commands. CANopen takes both, as
// instances 1 and 2. PROFINET takes only the address, as the last byte of a four-byte value in
// instance 3 that begins with 192.
TEST_F(AbccModule, SwitchValuesSetWhatTheNetworkTakes)
{
    struct Case {
        uint16_t type;
        const char *text;
        std::vector<uint16_t> instances;  // set commands, in order
        std::vector<uint8_t> firstData;
    };
    const Case cases[] = {
        {ABCCSIM_NW_CANOPEN, "CANopen", {1, 2}, {5, 3}},
        {ABCCSIM_NW_PROFINET, "PROFINET IO", {3}, {192}},
    };
    for (const Case &c : cases) {
        abccSimReset();
        AbccApplResetForTest();
        abccSimSetNetwork(c.type, c.text, 1);
        // Given before the controller is opened, so that the user initialisation finds them and
        // sends them itself.
        APPL_SetAddress(5);
        APPL_SetBaudrate(3);
        EXPECT_EQ(abccSimHwConfAddress(), 1);
        toProcessActive();
        std::vector<uint16_t> instances;
        std::vector<uint8_t> data;
        for (const AbccSimCommand &cmd : commands()) {
            // The reads of the set-up are in the list too; only set commands count here.
            if (cmd.bCmd != ABP_CMD_SET_ATTR) continue;
            EXPECT_EQ(cmd.bObj, ABP_OBJ_NUM_NC);
            EXPECT_EQ(cmd.bAttr, 5);
            instances.push_back(cmd.iInstance);
            data.push_back(cmd.abData[0]);
            if (cmd.iInstance == 3) {
                EXPECT_EQ(cmd.iDataSize, 4);
                EXPECT_EQ(cmd.abData[3], 5);
            }
        }
        EXPECT_EQ(instances, c.instances) << c.text;
        EXPECT_EQ(data, c.firstData) << c.text;
        ABCC_CloseController(&h_);
        open_ = false;
    }
}

// Covers values that change after the initialisation is done: RUN passes have to notice and send
// them.
TEST_F(AbccModule, ChangedSwitchValuesAreSentOnceLater)
{
    abccSimSetNetwork(ABCCSIM_NW_CANOPEN, "CANopen", 1);
    toProcessActive();
    APPL_SetAddress(9);
    APPL_SetBaudrate(4);
    int before = abccSimCommandCount();
    // Three passes but exactly two new commands: one for each changed value, and no repeat while
    // the values stay the same.
    passes(3);
    std::vector<AbccSimCommand> c = commands();
    ASSERT_EQ(static_cast<int>(c.size()), before + 2);
    EXPECT_EQ(c[before].iInstance, 1);
    EXPECT_EQ(c[before].abData[0], 9);
    EXPECT_EQ(c[before + 1].iInstance, 2);
    EXPECT_EQ(c[before + 1].abData[0], 4);
}

// A step can fail in two ways, by an error response or by a send that is refused. Both must raise
// the unexpected error, keep the state at the step that failed and leave the module without its
// completion message.
TEST_F(AbccModule, FailedUserInitStepsRaiseTheUnexpectedError)
{
    struct Case {
        const char *name;
        void (*inject)();
        int state;
    };
    const Case cases[] = {
        {"error response to the firmware", [] { abccSimErrorResponses(ABP_OBJ_NUM_ANB, 2, 1); },
         APPL_ABCC_USER_FIRMWARE},
        {"failed send of the network type", [] { abccSimFailSends(1); }, APPL_ABCC_USER_NW_TYPE},
    };
    for (const Case &c : cases) {
        abccSimReset();
        AbccApplResetForTest();
        c.inject();
        toRun();
        // As the thread does: passes until the first non-zero status.
        APPL_AbccHandlerStatus status = APPL_MODULE_NO_ERROR;
        // Stops at the first error, because a further pass could replace the status that is being
        // checked.
        for (int i = 0; i < 6 && status == APPL_MODULE_NO_ERROR; ++i) status = passes(1);
        EXPECT_EQ(status, APPL_MODULE_UNEXPECTED_ERROR) << c.name;
        EXPECT_EQ(appl_eUserInitState, c.state) << c.name;
        EXPECT_FALSE(abccSimInitCompleted()) << c.name;
        ABCC_CloseController(&h_);
        open_ = false;
    }
}

// A missing command buffer is a delay, not an error: the state stays at the first step without
// sending anything.
TEST_F(AbccModule, NoFreeBufferDelaysTheStep)
{
    abccSimSetFreeCmdBuffers(0);
    toRun();
    passes(4);
    EXPECT_EQ(abccSimCommandCount(), 0);
    EXPECT_EQ(appl_eUserInitState, APPL_ABCC_USER_NW_TYPE);
    // With -1 buffers can be had again, and the waiting step goes on to the end without a restart.
    abccSimSetFreeCmdBuffers(-1);
    EXPECT_EQ(passes(10), APPL_MODULE_NO_ERROR);
    EXPECT_EQ(appl_eUserInitState, APPL_ABCC_USER_INIT_DONE);
}

// ---- the thread ----

class AbccThread : public AbccModule {
protected:
    // Runs the thread function on the test's own thread, so it returns only if the injected fault
    // makes the function end.
    std::string runThread()
    {
        testing::internal::CaptureStdout();
        HMS_PN_thread(nullptr);
        return testing::internal::GetCapturedStdout();
    }
};

// Whatever stops the start, the thread must go through the same close: release the reset, shut the
// driver down, close the controller.
TEST_F(AbccThread, FailuresEndInTheCloseSequence)
{
    struct Case {
        const char *name;
        void (*inject)();
        const char *printed;
        bool passes;
    };
    const Case cases[] = {
        {"no controller", [] { abccSimSetOpenFails(1); }, "ABCC_OpenController failed\n", false},
        {"hardware", [] { abccSimSetHwInitFails(1); }, "ABCC_HwInit failed\n", false},
        {"no module", [] { abccSimSetModulePresent(0); }, "eModuleStatus1 = 1\n", true},
    };
    for (const Case &c : cases) {
        abccSimReset();
        AbccApplResetForTest();
        c.inject();
        std::string out = runThread();
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.name << out;
        EXPECT_NE(out.find("PN Device Close\n"), std::string::npos) << c.name;
        // ModuleDetect belongs to the first handler pass. It must be missing when opening or
        // hardware set-up failed, and present when only the module is absent.
        EXPECT_EQ(Trace().find("ModuleDetect") != std::string::npos, c.passes) << c.name;
        EXPECT_NE(Trace().find("HWReleaseReset,ShutdownDriver,CloseController"), std::string::npos) << c.name;
        EXPECT_TRUE(abccSimClosed()) << c.name;
    }
    std::string log = readFile("/tmp/test.log");
    EXPECT_NE(log.find("HMS_PN_thread pid: "), std::string::npos);
    EXPECT_NE(log.find("PN Device Close"), std::string::npos);
}

// Here the thread runs for real beside the test. Both a reset from the network and the bridge's
// own close request must end it through the close sequence, or the join would hang.
TEST_F(AbccThread, NetworkResetOrCloseRequestEndsTheThread)
{
    struct Case {
        const char *name;
        void (*request)();
    };
    const Case cases[] = {
        {"network reset", [] { abccSimRequestReset(); }},
        {"close request", [] { kxRCIHalThreadClose(); }},
    };
    rci_ctrl_param.inf_param[0] = 1;
    for (const Case &c : cases) {
        abccSimReset();
        AbccApplResetForTest();
        // The capture begins before the thread starts and ends after the join, so everything the
        // thread prints is in it.
        testing::internal::CaptureStdout();
        std::thread t(HMS_PN_thread, nullptr);
        // Waits at most about five seconds for ten writes, so that the request meets a running
        // exchange. If they do not come, the request still goes out and the count check below
        // reports it.
        for (int i = 0; i < 5000 && abccSimWriteCount() < 10; ++i) usleep(1000);
        c.request();
        t.join();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_GE(abccSimWriteCount(), 10u) << c.name;
        EXPECT_NE(out.find("ANB_STATUS: ABP_ANB_STATE_PROCESS_ACTIVE"), std::string::npos) << c.name;
        EXPECT_NE(out.find("PN Device Close\n"), std::string::npos) << c.name;
        EXPECT_TRUE(abccSimClosed()) << c.name;
    }
}

// Only mode 1 puts the high byte first; 2 and -1 behave like 0, so the mode is not a plain true or
// false.
TEST(AbccWordBytes, ModeOnePutsTheHighByteFirstAnyOtherModeTheLowByte)
{
    const struct {
        int mode;
        unsigned char first, second;
    } cases[] = {{1, 0xA1, 0x02}, {0, 0x02, 0xA1}, {2, 0x02, 0xA1}, {-1, 0x02, 0xA1}};
    for (const auto &c : cases) {
        // The third byte is a guard that shows a write past the two bytes of the word.
        unsigned char bytes[3] = {0, 0, 0x77};
        DataToUnchar(bytes, 0xA102, c.mode);
        EXPECT_EQ(bytes[0], c.first) << c.mode;
        EXPECT_EQ(bytes[1], c.second) << c.mode;
        EXPECT_EQ(bytes[2], 0x77) << c.mode;  // two bytes only
        // Reading back in the same mode must return the original word.
        EXPECT_EQ(DataToUnshort(bytes, c.mode), 0xA102) << c.mode;
    }
    // The second byte has its top bit set: if it were sign-extended, mode 1 would give 0xFFFE
    // instead of 0x12FE.
    const unsigned char wire[2] = {0x12, 0xFE};
    EXPECT_EQ(DataToUnshort(wire, 1), 0x12FE);
    EXPECT_EQ(DataToUnshort(wire, 0), 0xFE12);
}

}  // namespace
