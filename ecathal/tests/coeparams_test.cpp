// Parameter services over CoE against the simulated slaves' dictionaries:
// the transfer and wait sequences, the command-word handshakes and their
// failures.

#include <stdlib.h>

#include "basetools/tools_config.h"
#include "bus_fixture.h"

namespace {

std::vector<size_t> &WaitMarks()
{
    static std::vector<size_t> marks;
    return marks;
}

// A wait is recorded at the place it falls between the transfers.
void MarkWait(unsigned ms)
{
    RecordWait(ms);
    WaitMarks().push_back(ecrtSimSdoTrace(nullptr, 0));
}

class CoeTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        ASSERT_EQ(0, jecatActiveMaster());
        ecrtSimSdoTraceClear();
        RecordedWaits().clear();
        WaitMarks().clear();
        jecatSetWaitHook(MarkWait);
    }

    // The transfers since SetUp as "W s:index:sub=value", "R s:index:sub=value"
    // and "wait" entries, in order.
    std::vector<std::string> Sequence()
    {
        std::vector<EcrtSimSdo> trace(ecrtSimSdoTrace(nullptr, 0));
        ecrtSimSdoTrace(trace.data(), trace.size());
        std::vector<std::string> out;
        size_t w = 0;
        for (size_t k = 0; k <= trace.size(); ++k) {
            while (w < WaitMarks().size() && WaitMarks()[w] == k) {
                out.push_back("wait");
                ++w;
            }
            if (k == trace.size()) break;
            char text[64];
            snprintf(text, sizeof text, "%c %d:%04X:%d=%lld", trace[k].write ? 'W' : 'R', trace[k].position,
                     trace[k].index, trace[k].subindex, (long long)trace[k].value);
            out.push_back(text);
        }
        return out;
    }

    static std::vector<std::string> Expect(std::initializer_list<const char *> items)
    {
        return std::vector<std::string>(items.begin(), items.end());
    }

    void Stored32(int slave, uint16_t index, uint8_t sub, int32_t value)
    {
        ecrtSimSetStoredObject(slave, index, sub, &value, 4);
    }

    int32_t Object32(int slave, uint16_t index, uint8_t sub)
    {
        int32_t v = 0;
        size_t size = 4;
        ecrtSimGetObject(slave, index, sub, reinterpret_cast<uint8_t *>(&v), &size);
        return v;
    }
};

TEST_F(CoeTest, EmergencyStopParametersStoreAndLoadBack)
{
    ASSERT_EQ(0, kxHalSetEmergencyStopPara(2, 150, -300));
    EXPECT_EQ(Expect({"W 0:2008:1=2", "wait", "R 0:2008:1=0", "R 0:2008:1=0", "W 0:2008:3=2", "W 0:2008:5=150",
                      "W 0:2008:6=-300", "wait", "W 0:2008:1=1", "wait", "R 0:2008:1=0"}),
              Sequence());

    // The working set is lost (the board restarts); a read loads the stored set.
    int32_t junk = 77;
    ecrtSimSetObject(0, 0x2008, 3, &junk, 4);
    ecrtSimSetObject(0, 0x2008, 5, &junk, 4);
    ecrtSimSdoTraceClear();
    WaitMarks().clear();
    uint8_t mode = 0;
    int32_t time = 0, distance = 0;
    ASSERT_EQ(0, kxHalGetEmergencyStopPara(&mode, &time, &distance));
    EXPECT_EQ(2, mode);
    EXPECT_EQ(150, time);
    EXPECT_EQ(-300, distance);
    EXPECT_EQ(Expect({"W 0:2008:1=2", "wait", "R 0:2008:1=0", "wait", "R 0:2008:3=2", "R 0:2008:5=150",
                      "R 0:2008:6=-300"}),
              Sequence());
}

TEST_F(CoeTest, StopModesUseTheirOwnSubIndex)
{
    ASSERT_EQ(0, kxHalSetProtectiveStopPara(3));
    ASSERT_EQ(0, kxHalSetSafetyStopPara(1));
    uint8_t protective = 0, safety = 0;
    ASSERT_EQ(0, kxHalGetProtectiveStopPara(&protective));
    ASSERT_EQ(0, kxHalGetSafetyStopPara(&safety));
    EXPECT_EQ(3, protective);
    EXPECT_EQ(1, safety);
    std::vector<std::string> seq = Sequence();
    EXPECT_EQ(Expect({"W 0:2008:1=2", "wait", "R 0:2008:1=0", "W 0:2008:4=3", "wait", "W 0:2008:1=1", "wait",
                      "R 0:2008:1=0"}),
              std::vector<std::string>(seq.begin(), seq.begin() + 8));
    EXPECT_EQ("W 0:2008:2=1", seq[11]);
}

TEST_F(CoeTest, UnfinishedCommandWordEndsTheSequence)
{
    // The board never clears the command word: nothing is written after the check.
    ecrtSimPinObject(0, 0x2008, 1, 2, 4);
    EXPECT_EQ(-1, kxHalSetProtectiveStopPara(3));
    EXPECT_EQ(Expect({"W 0:2008:1=2", "wait", "R 0:2008:1=2"}), Sequence());
    uint8_t mode = 9;
    EXPECT_EQ(-1, kxHalGetProtectiveStopPara(&mode));
    EXPECT_EQ(9, mode);

    // A transfer that aborts part-way leaves the writes already made.
    ecrtSimUnpinObject(0, 0x2008, 1);
    ecrtSimFailSdo(0, 0x2008, 6, 1);
    ecrtSimSdoTraceClear();
    WaitMarks().clear();
    EXPECT_EQ(-1, kxHalSetEmergencyStopPara(1, 10, 20));
    EXPECT_EQ("W 0:2008:6=20", Sequence().back());
    EXPECT_EQ(10, Object32(0, 0x2008, 5));
}

TEST_F(CoeTest, ReadBackRejection)
{
    struct Case {
        int (*set)(uint16_t);
        int (*get)(uint16_t *);
        uint16_t written, readBack;
    } cases[] = {{kxHalSetTeachPendantType, kxHalGetTeachPendantType, 0x2004, 0x2005},
                 {kxHalSetEStopCtrlIOState, kxHalGetEStopCtrlIOState, 0x2006, 0x2007}};
    for (const Case &c : cases) {
        ecrtSimUnpinObject(0, c.readBack, 0);
        ASSERT_EQ(0, c.set(3));
        uint16_t value = 0;
        ASSERT_EQ(0, c.get(&value));
        EXPECT_EQ(3, value);
        // The board takes the write but answers 0xFF: rejected.
        ecrtSimPinObject(0, c.readBack, 0, 0xFF, 2);
        ecrtSimSdoTraceClear();
        WaitMarks().clear();
        EXPECT_EQ(-1, c.set(4));
        char written[32], answered[32];
        snprintf(written, sizeof written, "W 0:%04X:0=4", c.written);
        snprintf(answered, sizeof answered, "R 0:%04X:0=255", c.readBack);
        EXPECT_EQ(Expect({written, "wait", answered}), Sequence());
    }
}

TEST_F(CoeTest, ModbusTypeReportsTheTransfer)
{
    EXPECT_EQ(0, kxHalSetCtrlModbusType(2));
    uint16_t type = 0;
    EXPECT_EQ(0, kxHalGetCtrlModbusType(&type));
    EXPECT_EQ(2, type);
    ecrtSimFailSdo(0, 0x2001, 0, 1);
    ecrtSimFailSdo(0, 0x2002, 0, 1);
    EXPECT_EQ(-1, kxHalSetCtrlModbusType(1));
    EXPECT_EQ(-1, kxHalGetCtrlModbusType(&type));
    EXPECT_EQ(0, type);
}

TEST_F(CoeTest, PowerOnOutputLevel)
{
    ASSERT_EQ(0, kxHalSetPowerOnDOLevel(0x00A5));
    uint16_t level = 0;
    ASSERT_EQ(0, kxHalGetPowerOnDOLevel(&level));
    EXPECT_EQ(0x00A5, level);
    EXPECT_EQ(Expect({"W 0:2009:2=165", "wait", "W 0:2009:1=1", "W 0:2009:1=2", "wait", "R 0:2009:2=165"}),
              Sequence());
}

TEST_F(CoeTest, ToolBoardCommunicationParameters)
{
    uint16_t values[18];
    for (int k = 0; k < 18; ++k) values[k] = (uint16_t)(100 + k);
    ASSERT_EQ(0, kxHalSetAxleCommunicationParam(values));
    std::vector<std::string> seq = Sequence();
    ASSERT_EQ(21u, seq.size());
    EXPECT_EQ("W 7:2005:2=100", seq[0]);
    EXPECT_EQ("W 7:2005:19=117", seq[17]);
    EXPECT_EQ(Expect({"W 7:2005:1=1", "wait", "R 7:2005:1=0"}), std::vector<std::string>(seq.begin() + 18, seq.end()));

    uint16_t back[18] = {};
    ASSERT_EQ(0, kxHalGetAxleCommunicationParam(back));
    EXPECT_EQ(0, memcmp(values, back, sizeof back));

    // A failed read leaves the values read before it.
    ecrtSimFailSdo(7, 0x2005, 5, 1);
    uint16_t partial[18] = {};
    EXPECT_EQ(-1, kxHalGetAxleCommunicationParam(partial));
    EXPECT_EQ(102, partial[2]);
    EXPECT_EQ(0, partial[3]);
}

TEST_F(CoeTest, ToolParametersInTenths)
{
    const int32_t raw[7] = {5, 60, 15, 20, 35, 3, 4};
    for (int k = 0; k < 7; ++k) ecrtSimSetObject(7, 0x200A, (uint8_t)(k + 2), &raw[k], 4);
    float values[16];
    for (float &v : values) v = -1;
    ASSERT_EQ(0, kxHalGetAxleToolParam(values));
    const float expected[7] = {5, 60, 1.5f, 2.0f, 3.5f, 0.3f, 0.4f};
    for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(expected[k], values[k]) << "entry " << k;
    EXPECT_EQ(-1, values[7]);  // entries 7 to 15 are not transferred
    // The values are read first; the reload command comes after, unchecked.
    std::vector<std::string> seq = Sequence();
    EXPECT_EQ("R 7:200A:2=5", seq[0]);
    EXPECT_EQ(Expect({"R 7:200A:8=4", "wait", "W 7:200A:1=2"}), std::vector<std::string>(seq.begin() + 6, seq.end()));

    float set[16] = {7.9f, 61, 1.25f, 2.0f, 3.5f, 0.3f, 0.4f, 99};
    ecrtSimSdoTraceClear();
    WaitMarks().clear();
    ASSERT_EQ(0, kxHalSetAxleToolParam(set));
    const int32_t sent[7] = {7, 61, 12, 20, 35, 3, 4};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(sent[k], Object32(7, 0x200A, (uint8_t)(k + 2))) << "entry " << k;
    seq = Sequence();
    EXPECT_EQ(Expect({"W 7:200A:1=1", "wait", "R 7:200A:1=0"}), std::vector<std::string>(seq.end() - 3, seq.end()));
}

TEST_F(CoeTest, ToolBoardProgramAndFileType)
{
    WriteExDevice("[GRIPPER_CONDITION]\nSET_AXLE_ENABLE = 0\n");
    ASSERT_EQ(0, kxHalSetAxleLuaEnable(1));
    uint16_t status = 9;
    ASSERT_EQ(0, kxHalGetAxleLuaEnableStatus(&status));
    EXPECT_EQ(1, status);
    // Recorded where start-up reads it.
    char value[256] = {0};
    int line = 0;
    ASSERT_EQ(0, ConfigFindEntry("/usr/local/etc/controller/ex_device.config", "GRIPPER_CONDITION", "SET_AXLE_ENABLE",
                                 &line, value));
    EXPECT_EQ(1, atoi(value));

    // A refused write records nothing; a failed status read gives 0.
    ecrtSimFailSdo(7, 0x2007, 0, 1);
    EXPECT_EQ(-1, kxHalSetAxleLuaEnable(0));
    ConfigFindEntry("/usr/local/etc/controller/ex_device.config", "GRIPPER_CONDITION", "SET_AXLE_ENABLE", &line, value);
    EXPECT_EQ(1, atoi(value));
    EXPECT_EQ(-1, kxHalGetAxleLuaEnableStatus(&status));
    EXPECT_EQ(0, status);

    EXPECT_EQ(0, kxHalSetRecoverAxleLuaErr(1));
    EXPECT_EQ(0, kxHalSetAxleFileType(3));
    // A board that does not answer fails only the transfer of file type 2.
    ecrtSimSetOnline(7, 0);
    EXPECT_EQ(0, kxHalSetAxleFileType(3));
    EXPECT_EQ(-1, kxHalSetAxleFileType(2));
    EXPECT_EQ(-1, kxHalSetRecoverAxleLuaErr(1));
}

TEST_F(CoeTest, DriveParameterFetchOfAllDrives)
{
    for (int d = 1; d <= 6; ++d) {
        uint16_t count = (uint16_t)(40 + d);
        ecrtSimSetStoredObject(d, 0x2040, 0, &count, 2);
        for (int j = 2; j <= 61; ++j) Stored32(d, 0x2040, (uint8_t)j, d * 1000 + j);
    }
    static int32_t table[6][62];
    memset(table, 0xFF, sizeof table);
    ASSERT_EQ(0, kxHalGetServoPara(0, 0x2040, table));
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(40 + d, table[d - 1][0]);
        EXPECT_EQ(0, table[d - 1][1]);  // the finished command word
        EXPECT_EQ(d * 1000 + 61, table[d - 1][61]);
    }
    // Each step runs over all drives before the next.
    std::vector<std::string> seq = Sequence();
    ASSERT_EQ(6u + 1 + 6 + 1 + 6 * 62, seq.size());
    EXPECT_EQ("W 1:2040:1=3", seq[0]);
    EXPECT_EQ("W 6:2040:1=3", seq[5]);
    EXPECT_EQ("wait", seq[6]);
    EXPECT_EQ("R 6:2040:1=0", seq[12]);
    EXPECT_EQ("wait", seq[13]);
    EXPECT_EQ("R 1:2040:0=41", seq[14]);

    // One drive only, and drive ids that do not exist.
    memset(table, 0, sizeof table);
    ASSERT_EQ(0, kxHalGetServoPara(4, 0x2040, table));
    EXPECT_EQ(4002, table[3][2]);
    EXPECT_EQ(0, table[0][2]);
    EXPECT_EQ(-1, kxHalGetServoPara(7, 0x2040, table));
}

TEST_F(CoeTest, DriveParameterStoreChecksEveryDrive)
{
    static int32_t data[6][60];
    for (int d = 0; d < 6; ++d)
        for (int k = 0; k < 60; ++k) data[d][k] = -(d * 100 + k);
    ASSERT_EQ(0, kxHalSetServoPara(0, 0x2041, 5, data));
    std::vector<std::string> seq = Sequence();
    ASSERT_EQ(6u * 60 + 1 + 6 + 1 + 6, seq.size());
    EXPECT_EQ("W 1:2041:2=0", seq[0]);
    EXPECT_EQ("W 6:2041:61=-559", seq[359]);
    EXPECT_EQ("W 1:2041:1=5", seq[361]);
    // The store command put the table into the drives' parameter memory.
    ecrtSimSetObject(3, 0x2041, 10, &data[0][0], 4);
    static int32_t table[6][62];
    ASSERT_EQ(0, kxHalGetServoPara(3, 0x2041, table));
    EXPECT_EQ(-208, table[2][10]);

    // A drive that answers 1 in the command word fails the store after the
    // values were written.
    ecrtSimPinObject(5, 0x2041, 1, 1, 4);
    data[4][0] = 12345;
    EXPECT_EQ(-1, kxHalSetServoPara(0, 0x2041, 5, data));
    EXPECT_EQ(12345, Object32(5, 0x2041, 2));
    EXPECT_EQ(-1, kxHalSetServoPara(9, 0x2041, 5, data));
}

TEST_F(CoeTest, InputShapingUpdate)
{
    for (int d = 1; d <= 6; ++d)
        for (int j = 2; j <= 61; ++j) Stored32(d, 0x2025, (uint8_t)j, d * 100 + j);
    ASSERT_EQ(0, kxHalSetInputShapingParam(25, 7, 2, 1));
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(2, Object32(d, 0x2025, 17));
        EXPECT_EQ(25, Object32(d, 0x2025, 18));
        EXPECT_EQ(7, Object32(d, 0x2025, 19));
        EXPECT_EQ(d * 100 + 20, Object32(d, 0x2025, 20));
    }
    std::vector<std::string> seq = Sequence();
    // fetch (6 + wait + 6 + wait + 6×62), wait, 6×60 writes, wait, 6 commands, wait, 6 checks
    ASSERT_EQ(6u + 1 + 6 + 1 + 372 + 1 + 360 + 1 + 6 + 1 + 6, seq.size());
    EXPECT_EQ("wait", seq[386]);
    EXPECT_EQ("W 1:2025:2=102", seq[387]);
    EXPECT_EQ("W 1:2025:1=1", seq[748]);

    // Any flag but 1 clears the three entries and keeps the others as read.
    ASSERT_EQ(0, kxHalSetInputShapingParam(25, 7, 2, 0));
    for (int d = 1; d <= 6; ++d) {
        for (int j = 17; j <= 19; ++j) EXPECT_EQ(0, Object32(d, 0x2025, (uint8_t)j));
        EXPECT_EQ(d * 100 + 16, Object32(d, 0x2025, 16));
        EXPECT_EQ(d * 100 + 61, Object32(d, 0x2025, 61));
    }
}

TEST_F(CoeTest, JointIdentification)
{
    ASSERT_EQ(0, kxHalSetJointIdentifyType(4));
    ASSERT_EQ(0, kxHalSetJointIdentifyEnable(2, 1));
    int32_t results[3] = {123456, -5, 70000};
    for (int k = 0; k < 3; ++k) ecrtSimSetObject(2, (uint16_t)(0x2032 + k), 0, &results[k], 4);
    int32_t rigidity = 0, rod = 0, motor = 0;
    ASSERT_EQ(0, kxHalGetSingleJointIdentify(2, &rigidity, &rod, &motor));
    EXPECT_EQ(123456, rigidity);
    EXPECT_EQ(-5, rod);
    EXPECT_EQ(70000, motor);
    std::vector<std::string> seq = Sequence();
    EXPECT_EQ("W 6:2030:0=4", seq[5]);
    EXPECT_EQ("W 2:2031:0=1", seq[6]);

    // The type goes out drive by drive and stops at the first refusal.
    ecrtSimFailSdo(3, 0x2030, 0, 1);
    ecrtSimSdoTraceClear();
    EXPECT_EQ(-1, kxHalSetJointIdentifyType(5));
    EXPECT_EQ(3u, ecrtSimSdoTrace(nullptr, 0));
    // Only the joint drives take identification requests.
    EXPECT_EQ(-1, kxHalSetJointIdentifyEnable(0, 1));
    EXPECT_EQ(-1, kxHalSetJointIdentifyEnable(7, 1));
    EXPECT_EQ(-1, kxHalGetSingleJointIdentify(0, &rigidity, &rod, &motor));
}

TEST_F(CoeTest, RefusedWhileTheSlaveIsUnhealthy)
{
    ms_info.slaves_diagnostic_inof[0].dwDiagState = kxHalOffLine;
    uint16_t type = 5;
    EXPECT_EQ(-1, kxHalGetTeachPendantType(&type));
    EXPECT_EQ(-1, kxHalSetPowerOnDOLevel(1));
    EXPECT_EQ(0u, ecrtSimSdoTrace(nullptr, 0));  // nothing reached the bus
}

}  // namespace
