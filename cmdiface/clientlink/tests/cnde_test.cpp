// The data exchange: datagram checks and commands through the send seam, the
// configuration answers and their bounds, input frames, output frames
// decoded against the status snapshot, the registers and the ServoJ time
// stamps, and one exchange over a loopback socket on an ephemeral port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Shared by the code below: Capture appends to g_sent under g_sentLock, and Send and the
// start/stop test read it under the same lock. An output thread started by a type 2 frame calls
// Capture in parallel with the test thread, and without the lock a growing vector could move while
// it is being read.
std::mutex g_sentLock;
std::vector<std::vector<uint8_t>> g_sent;

// Stands in for the socket. It copies the frame, since the caller's buffer may be reused after the
// return, and gives back len, as a send that took the whole datagram would.
int Capture(const uint8_t *frame, int len)
{
    std::lock_guard<std::mutex> guard(g_sentLock);
    g_sent.emplace_back(frame, frame + len);
    return len;
}

// Fails with 11 in the manner of pthread_create, without starting a thread, so the start command
// has to take back what it had already set.
int RefuseThread(pthread_t *, void *(*)(void *)) { return 11; }

// Lets the module's own MakeData_CNDE lay out a frame and then rewrites the length field. Eight
// bytes surround the data: head 2, counter 1, type 1, length 2 (low byte first), end 2. lenDelta
// makes that field differ from the real size: "ab" with a delta of 1 says 3 while two bytes
// follow.
std::vector<uint8_t> Frame(uint8_t type, const std::string &data, int lenDelta = 0)
{
    std::vector<uint8_t> f(data.size() + 8);
    MakeData_CNDE(0, type, (const uint8_t *)data.data(), (int)data.size(), f.data());
    const uint16_t n = (uint16_t)(data.size() + lenDelta);
    f[4] = (uint8_t)n, f[5] = (uint8_t)(n >> 8);
    return f;
}

// The period leads the data of a type 1 frame, low byte first: 8 gives 08 00. The bytes are added
// as strings of length 1 so that the zero byte survives, which a C string would cut off.
std::string Period(uint16_t ms) { return std::string(1, (char)(ms & 0xFF)) + std::string(1, (char)(ms >> 8)); }

class CndeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cndeReset();
        cndeSetSendHook(Capture);
        g_sent.clear();
    }
    void TearDown() override
    {
        // The reset runs while Capture is still installed, so a frame sent up to that point lands
        // in g_sent and not on a socket.
        cndeReset();
        cndeSetSendHook(nullptr);
        cndeSetThreadCreateHook(nullptr);
    }

    // Sends one datagram; the answer as "code text", "" when none. A running
    // output thread captures its data frames meanwhile: the answer is the
    // last text frame.
    std::string Send(const std::vector<uint8_t> &f)
    {
        {
            std::lock_guard<std::mutex> guard(g_sentLock);
            g_sent.clear();
        }
        // The lock is released before this call and taken again after it: the reply goes through
        // Capture on this same thread, and a std::mutex cannot be locked twice by one thread.
        ParseData_CNDE(f.data(), (int)f.size());
        std::lock_guard<std::mutex> guard(g_sentLock);
        // The search runs backwards because data frames of type 4 may follow or precede the reply.
        // In a text frame byte 6 is the code and the text runs from byte 7 up to the two end
        // bytes.
        for (auto r = g_sent.rbegin(); r != g_sent.rend(); ++r)
            if ((*r)[3] == 6) return std::to_string((*r)[6]) + " " + std::string(r->begin() + 7, r->end() - 2);
        return "";
    }
    std::string Send(uint8_t type, const std::string &data) { return Send(Frame(type, data)); }
};

TEST_F(CndeTest, DatagramChecksAndCommandAnswers)
{
    const std::string longName(30, 'a');
    const std::string longList = std::string(1024, 'x');
    // The cases share one module state and run in order. The type 0 case configures recipe 0 with
    // a UINT8 and a DOUBLE, 9 bytes. The type 5 case then sends 9 bytes, of which the first names
    // the recipe, so 8 values count against 9 configured. Moving either case changes that answer.
    struct Case {
        std::vector<uint8_t> frame;
        std::string answer;
    } cases[] = {
        {std::vector<uint8_t>(7, 0x5A), "3 frame len is invalid\n"},
        {Frame(8, "ab", 1), "3 frame content size is error\n"},
        {Frame(8, "ab", -1), "3 frame content size is error\n"},
        {Frame(1, Period(8) + "actual_joint_pos,output_INT_reg_4"), "0 DOUBLE_6,INT32_4"},
        {Frame(1, Period(8) + "actual_joint_pos,output_INT_reg_65"),
         "3 DOUBLE_6,output_INT_reg_65 : config num is invalid"},
        {Frame(1, Period(8) + "robot_mode,robot_mode"), "3 UINT8,robot_mode : may be used again"},
        {Frame(1, Period(8) + "output_BIT_reg_8x2,,robot_mode"), "0 ,UINT8_2,UINT8"},
        {Frame(1, Period(8) + "output_BIT_reg_8x17"), "3 ,output_BIT_reg_8x17 : config num is invalid"},
        {Frame(1, Period(8) + "robot_modex"), "3 ,robot_modex : NOT_FOUND"},
        {Frame(1, Period(8) + "actual_joint_pos," + longName), "3 DOUBLE_6," + longName + " : NOT_FOUND"},
        {Frame(1, Period(8) + longList), "3 strsplit error"},
        {Frame(0, std::string(1, '\0') + "std_DO_mask,std_AO0_box"), "0 UINT8,DOUBLE"},
        {Frame(5, std::string(9, '\0')), "3 ERROR_INPUT_BYTES : CONFIGED 9 RECVED 8"},
        {Frame(3, ""), "3 please start pkg send fist"},
        {Frame(8, ""), "0 CNDE protocol set success"},
        {Frame(9, ""), "3 rtde cmd is valid"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.answer, Send(c.frame)) << c.answer;

    // A frame above the data bound is refused by its size.
    std::vector<uint8_t> big = Frame(8, "");
    // The bytes go in at offset 6, where the data starts, and the length field is set to match:
    // 4097 is 0x1001, sent as 01 10. The frame agrees with itself, so only the size bound can
    // refuse it.
    big.insert(big.begin() + 6, 4097, 'a');
    big[4] = 4097 & 0xFF, big[5] = 4097 >> 8;
    EXPECT_EQ("3 frame content size is error\n", Send(big));
    std::vector<uint8_t> badHead = Frame(8, "");
    badHead[0] = 0;
    EXPECT_EQ("3 frame head is parsed error\n", Send(badHead));
    std::vector<uint8_t> badEnd = Frame(8, "");
    badEnd.back() = 0;
    EXPECT_EQ("3 frame end is parsed error\n", Send(badEnd));
}

TEST_F(CndeTest, StartStopAndARefusedOutputThread)
{
    ASSERT_EQ("0 DOUBLE_6", Send(1, Period(0) + "actual_joint_pos"));
    cndeSetThreadCreateHook(RefuseThread);
    EXPECT_EQ("3 CNDE Frame create failure!", Send(2, ""));
    // A refused thread must leave the running state at 0. Otherwise the next start would be
    // answered with "please pause first".
    EXPECT_EQ(0, cndeIsRunning());
    cndeSetThreadCreateHook(nullptr);

    EXPECT_EQ("0 pkg start success", Send(2, ""));
    EXPECT_EQ("3 please pause first", Send(2, ""));
    EXPECT_EQ("3 rtde data is sendinig,please pause", Send(1, Period(5) + "robot_mode"));
    // Period 0 runs at 1 ms: frames arrive while running.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> guard(g_sentLock);
            // The size counts the captured refusal text as well as data frames. The lock is
            // dropped before the sleep so that the output thread can append, and 200 rounds of 1
            // ms bound the wait.
            if (g_sent.size() >= 3) break;
        }
        usleep(1000);
    }
    EXPECT_EQ("0 pkg pause success", Send(3, ""));
    EXPECT_EQ(0, cndeIsRunning());
    // The refused configuration above carried a period of 5 ms. The period is stored before the
    // running check, so it has replaced the 0 from the first configuration.
    EXPECT_EQ(5u, cndeOutputPeriodMs()) << "the period is taken over before the refusal";
}

TEST_F(CndeTest, MessageAndVersionAnswerTheVersionText)
{
    // The first data byte of a message frame is a code of its own, here 2, and the text follows
    // it. The content does not shape the reply: the empty type 7 request below gets the same text.
    const std::string answer = Send(6, std::string(1, '\2') + "hello");
    EXPECT_EQ(0u, answer.find("0 software Version : ")) << answer;
    EXPECT_NE(std::string::npos, answer.find("firmware Version : ")) << answer;
    EXPECT_EQ(answer, Send(7, ""));
    g_sent.clear();
    EXPECT_EQ(0, jcmSendCNDEMsg(4, "text"));
    ASSERT_EQ(1u, g_sent.size());
    EXPECT_EQ(4, g_sent[0][6]);
    // Counting starts at 0 after the reset in SetUp: the two version replies took 0 and 1, so this
    // message carries 2.
    EXPECT_EQ(2, g_sent[0][2]) << "the counter moved on after each of the two replies";
}

TEST_F(CndeTest, InputFramesApplyInConfiguredOrder)
{
    // The leading byte 3 is the recipe number. The answer lists the types in the order of the
    // names, and a later type 5 frame must pack its values in that order: mask 1 byte, outputs 1,
    // two integers 8, bits 2.
    ASSERT_EQ("0 UINT8,UINT8,INT32_2,UINT8_2", Send(0, std::string(1, '\3') +
                                                          "std_DO_mask,std_DO_box,input_INT_reg_2,input_BIT_reg_8x2"));
    howOutputBuf.pioOutput[0] = 0;
    mpb.pioOutNo = 16;
    // Recipe 3, then mask 0x01 and outputs 0x03. Both DO 0 and DO 1 are asked for, but only bit 0
    // is in the mask, so the low two bits end up as 1.
    std::string values = std::string(1, '\3') + "\x01\x03";
    const int32_t ints[2] = {7, -8};
    values += std::string((const char *)ints, 8) + "\xAA\x55";
    EXPECT_EQ("", Send(5, values));
    EXPECT_EQ(1u, howOutputBuf.pioOutput[0] & 0x3u) << "only DO 0 follows the mask";
    int32_t back[2];
    ASSERT_EQ(0, jcmReadInputINTRegs(0, 2, back));
    EXPECT_EQ(7, back[0]);
    EXPECT_EQ(-8, back[1]);
    int32_t bits[16];
    ASSERT_EQ(0, jcmReadInputBITRegs(0, 16, bits));
    // Bits count from the lowest of each byte. 0xAA has bit 0 clear and bit 1 set, and 0x55 fills
    // registers 8 to 15, starting with a 1.
    EXPECT_EQ(0, bits[0]);
    EXPECT_EQ(1, bits[1]);
    EXPECT_EQ(1, bits[8]);
    // Another recipe was never configured.
    EXPECT_EQ("3 ERROR_INPUT_BYTES : CONFIGED 0 RECVED 1", Send(5, std::string(1, '\4') + "x"));
}

TEST_F(CndeTest, OutputFrameOfTheWholeCatalogueMatchesTheSnapshot)
{
    const char *all =
        "std_DI_box,cfg_DI_box,cfg_DI_tool,std_AI0_box,std_AI1_box,std_AI_tool,run_up_time,target_joint_pos,"
        "target_joint_vel,target_joint_acc,target_joint_current,target_joint_torque,actual_joint_torque,"
        "actual_joint_pos,actual_joint_vel,actual_joint_current,actual_TCP_pos,actual_TCP_vel,actual_TCP_force,"
        "target_TCP_pos,target_TCP_vel,std_DO_box,cfg_DO_box,cfg_DO_tool,std_AO0_box,std_AO1_box,std_AO_tool,"
        "robot_mode,collision_level,speed_scaling_man,speed_scaling_auto,program_state,line_number,payload,"
        "pay_cog,output_BIT_reg_8x,output_INT_reg_,output_DOUBLE_reg_,motion_queue_len,ft_sensor_data,"
        "servoj_time,main_code,sub_code,emergency_stop,motion_done,timestamp_us,actual_joint_temp";
    const std::string answer = Send(1, Period(10) + all);
    ASSERT_EQ('0', answer[0]) << answer;
    const int bytes = cndeOutputByteCount();
    EXPECT_EQ(968, bytes);
    const int32_t ints[1] = {12345};
    jcmWriteOutputINTRegs(0, 1, ints);
    g_sent.clear();
    // Called directly, with no output thread running, so exactly one frame is captured. The clear
    // above removes the configuration reply, which would otherwise be g_sent[0].
    ASSERT_EQ(0, CNDE_Frame_Proc());
    ASSERT_EQ(1u, g_sent.size());
    const std::vector<uint8_t> &f = g_sent[0];
    ASSERT_EQ((size_t)bytes + 8, f.size());
    EXPECT_EQ(4, f[3]);
    STATUS_FBK s;
    memset(&s, 0, sizeof s);
    jmcReadStatus(&s);
    const uint8_t *d = f.data() + 6;
    EXPECT_EQ((uint8_t)(s.pioInput[0] & 0xFF), d[0]);
    double pos[6];
    // Offsets add up the sizes of the names before the wanted one: three DI bytes, three analog
    // inputs of 8, the run time of 8 and six joint arrays of 48 give 323. Inserting a name into
    // the list shifts what follows it.
    const int actualJointPos = 3 + 24 + 8 + 6 * 48;
    memcpy(pos, d + actualJointPos, sizeof pos);
    EXPECT_FLOAT_EQ(s.axisPos.a1, (float)pos[0]);
    EXPECT_FLOAT_EQ(s.axisPos.a6, (float)pos[5]);
    // From 323 on: eight arrays of 48, three DO bytes, three analog outputs, mode 1, collision
    // levels 6, two scales 16, program state 1, which gives 758. The offsets are not aligned,
    // hence memcpy in place of a cast.
    const int lineNumber = actualJointPos + 8 * 48 + 3 + 3 * 8 + 1 + 6 + 16 + 1;
    int32_t line;
    memcpy(&line, d + lineNumber, 4);
    EXPECT_EQ(s.currentLine, line);
    int32_t reg;
    memcpy(&reg, d + lineNumber + 4 + 8 + 24 + 1, 4);
    EXPECT_EQ(12345, reg);
    uint64_t servoj[5];
    memcpy(servoj, d + lineNumber + 4 + 8 + 24 + 1 + 4 + 8 + 4 + 48, sizeof servoj);
    for (uint64_t v : servoj) EXPECT_EQ(0u, v) << "no complete time stamp";
}

TEST_F(CndeTest, RegisterBanksAndTheirBounds)
{
    const int32_t set[2] = {1, 0};
    // Byte 1 holds registers 8 to 15, so 0x04 is register 10. Writing {1, 0} from register 9 sets
    // 9 and clears 10, which leaves 0x02 and shows that a write also clears bits.
    cnde_output_data.output_BIT_reg[1] = 0x04;
    ASSERT_EQ(0, jcmWriteOutputBITRegs(9, 2, set));
    EXPECT_EQ(0x02, cnde_output_data.output_BIT_reg[1]);
    int32_t four[4];
    // The bound is on start plus count: 60 + 4 reaches 64 and passes, 61 + 4 and 62 + 3 reach 65
    // and fail. The bit bank fails at 120 + 9 = 129.
    EXPECT_EQ(0, jcmReadOutputINTRegs(60, 4, four));
    EXPECT_EQ(-1, jcmReadOutputINTRegs(61, 4, four));
    double d[4];
    EXPECT_EQ(-1, jcmWriteOutputDBLRegs(62, 3, d));
    EXPECT_EQ(-1, jcmReadOutputBITRegs(120, 9, four));
}

TEST_F(CndeTest, ServoJTimeStampsAreConsumedWithTheExecutedRecord)
{
    initServoJTimestampQueue();
    uint64_t five[5] = {9, 9, 9, 9, 9};
    cndeServoJTimeTake(five);
    for (uint64_t v : five) EXPECT_EQ(0u, v);

    // The last argument picks the time: 1 opens a record with the command's first time, 2 adds the
    // queue time and completes it. Records are completed in the order they were opened, so command
    // 2 has to wait for command 1, and 3 is refused.
    EXPECT_EQ(0, updateServoJTimestamp(1, 100, 1));
    EXPECT_EQ(0, updateServoJTimestamp(2, 110, 1));
    EXPECT_EQ(-1, updateServoJTimestamp(2, 120, 2)) << "the write index holds command 1";
    EXPECT_EQ(0, updateServoJTimestamp(1, 130, 2));
    EXPECT_EQ(-1, updateServoJTimestamp(1, 130, 3));
    ServoJTimestampNode node;
    // This read only looks at the oldest complete record. The same record is still there for
    // cndeServoJTimeTake below.
    ASSERT_EQ(0, readCompleteData(&node));
    EXPECT_EQ(1u, node.servoJCmdNum);
    EXPECT_EQ(130u, node.servoJPutCmdTime);

    // Without a matching executed record nothing is consumed.
    jmcServoJParaqClear();
    cndeServoJTimeTake(five);
    EXPECT_EQ(0u, five[0]);
    SERVOJPARA_REQUEST done = {};
    done.servoJCmdNum = 1;
    done.servoJGetCmdTime = 140;
    done.servoJCmdDoneTime = 150;
    ASSERT_EQ(0, jmcServoJParaqAddToTail(done));
    // The executed record matches by command number 1, so both are consumed together: number, the
    // two times of the time stamp record, then the two of the executed one.
    cndeServoJTimeTake(five);
    const uint64_t expected[5] = {1, 100, 130, 140, 150};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], five[i]) << i;
    EXPECT_EQ(1, jmcServoJParaqIsEmpty());
    EXPECT_EQ(-1, readCompleteData(&node)) << "command 2 still waits for its queue time";
    EXPECT_EQ(0, updateServoJTimestamp(2, 160, 2));
    EXPECT_EQ(0, readCompleteData(&node));
}

// The receiver on an ephemeral loopback port answers the sender.
TEST(CndeSocketTest, TheSenderOfTheLastDatagramGetsTheAnswer)
{
    // This test runs outside the fixture and installs no send hook, so the reply goes out through
    // the real socket.
    cndeReset();
    setenv("ROBOT_BIND_LOOPBACK", "1", 1);
    ASSERT_EQ(0, cndeReceiverStart(0));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    // With port 0 the system picks a free port, so the number can be asked for only after the
    // receiver has started.
    to.sin_port = htons(cndeReceiverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<uint8_t> f = Frame(8, "");
    ASSERT_EQ((ssize_t)f.size(), sendto(fd, f.data(), f.size(), 0, (sockaddr *)&to, sizeof to));
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 2000));
    uint8_t answer[1024];
    const ssize_t n = recv(fd, answer, sizeof answer, 0);
    ASSERT_GT(n, 8);
    // Nine bytes are not text: six before the data, the reply code and the two end bytes.
    EXPECT_EQ("CNDE protocol set success", std::string((const char *)answer + 7, (size_t)n - 9));
    close(fd);
    RcvCNDECmdThreadRelease();
}

}  // namespace
