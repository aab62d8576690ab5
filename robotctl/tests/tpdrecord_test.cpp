// Trajectory recording over the stepped arm: the 1 ms recorder beside the
// 10 ms cycle, the client's requests, the record start/stop input, the full
// buffer, and the saved file being the recording just ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "platform/ecrt/ecrtsim.h"
#include "taskcycle_fixture.h"

namespace {

const char kFolder[] = "/usr/local/etc/controller/lua/";

class TpdRecordTest : public TaskCycleTest {
protected:
    void SetUp() override
    {
        TaskCycleTest::SetUp();
        std::filesystem::create_directories(root.path(kFolder));
        jtmTPDRecordReset();
        jciTPDExchangeInit();
        jciTPDPreReadInit();
    }
    void TearDown() override
    {
        jciTPDSaveRecordWait();
        TaskCycleTest::TearDown();
    }

    // Milliseconds of the arm with the recorder after each, and the 10 ms
    // cycle after every tenth.
    void Run(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            Millisecond(1);
            TimedTaskCycle();
            if (++elapsed_ % 10 == 0) {
                jtmProcessInputs();
                jtmCheckForFaults();
                jtmProcessTask();
                jtmProcessOutput();
            }
        }
    }

    static void Param(const char *name, int period, bool isSet)
    {
        TPD_PARAM p;
        memset(&p, 0, sizeof p);
        snprintf(p.fname, sizeof p.fname, "%s", name);
        p.period_ms = (uint8_t)period;
        p.ptype = 1;
        p.is_set_param = isSet;
        jciSetTPDParam(&p);
    }

    static std::unique_ptr<TPD_RECORD_INFO> Finished()
    {
        std::unique_ptr<TPD_RECORD_INFO> r(new TPD_RECORD_INFO());
        jciGetTPDRecordInfo(r.get());
        return r;
    }

    static uint8_t State()
    {
        uint8_t v = 0;
        jciGetTPDRecordState(&v);
        return v;
    }

    // The 10 ms cycle with the record start/stop input at level.
    void RecordInput(uint8_t level)
    {
        tmb.TPD_record_state = level;
        TPDRecordControl();
    }

    int elapsed_ = 0;
};

TEST_F(TpdRecordTest, ClientRequestsRecordAtTheChosenPeriod)
{
    const struct {
        int period;
        int minPoints, maxPoints;
    } cases[] = {{4, 495, 506}, {0, 0, 0}, {10, 198, 203}};
    for (const auto &c : cases) {
        Param("req", c.period, false);  // a request needs no parameter flag
        jciSetTPDCmd(1);
        Run(10);
        EXPECT_EQ(1, State()) << c.period;
        Run(2000);
        jciSetTPDCmd(2);
        Run(10);
        EXPECT_EQ(0, State()) << c.period;
        uint8_t cmd = 9;
        jciGetTPDCmd(&cmd);
        EXPECT_EQ(0, cmd);
        const auto r = Finished();
        EXPECT_GE(r->tpd.num, c.minPoints) << c.period;
        EXPECT_LE(r->tpd.num, c.maxPoints) << c.period;
        EXPECT_STREQ("req", r->tpd_name);
        EXPECT_EQ(c.period, r->tpd.timeInterval);
        if (r->tpd.num > 1) {
            // Samples are the arm's pose, the same at rest.
            EXPECT_FLOAT_EQ(r->tpd.tpdpos[0].j2, r->tpd.tpdpos[r->tpd.num - 1].j2);
            EXPECT_NE(0.0f, r->tpd.tpdpos[0].z);
        }
    }
    // A stop by request saves nothing.
    jciTPDSaveRecordWait();
    EXPECT_FALSE(std::filesystem::exists(root.path(std::string(kFolder) + "req.txt")));
}

TEST_F(TpdRecordTest, RecordInputNeedsParametersAndSavesOnTheNextEdge)
{
    Param("di", 2, false);
    Run(10);
    RecordInput(1);
    Run(20);
    EXPECT_EQ(0, State());  // parameters not set: no recording
    RecordInput(0);
    Param("di", 2, true);
    Run(10);
    RecordInput(1);
    Run(100);
    EXPECT_EQ(1, State());
    RecordInput(0);
    RecordInput(1);  // second rise: stop and save
    Run(10);
    EXPECT_EQ(0, State());
    jciTPDSaveRecordWait();
    std::unique_ptr<TPD> back(new TPD());
    ASSERT_EQ(0, jciTPDReadRecord("di", back.get()));
    EXPECT_GE(back->num, 49);
    EXPECT_LE(back->num, 51);
    COMMAND_INTERACTION notice;
    ASSERT_TRUE(take_reply_cmd(&notice));
    EXPECT_EQ(502, notice.nType);
    EXPECT_EQ(11, +notice.nState);
}

TEST_F(TpdRecordTest, FullBufferStopsAndSavesThatRecording)
{
    // An older finished recording waits in the shared record.
    std::unique_ptr<TPD_RECORD_INFO> old(new TPD_RECORD_INFO());
    snprintf(old->tpd_name, sizeof old->tpd_name, "old");
    old->tpd.num = 1;
    jciSetTPDRecordInfo(old.get());

    Param("full", 1, false);
    Run(10);
    jciSetTPDCmd(1);
    Run(10);
    for (int i = 0; i < MAXPNUM + 10; ++i) TPDRecordRoutine();
    jtmProcessOutput();
    EXPECT_EQ(0, State());
    uint8_t scale = 0;
    jciGetTPDRecordScale(&scale);
    EXPECT_EQ(100, scale);
    jciTPDSaveRecordWait();
    EXPECT_FALSE(std::filesystem::exists(root.path(std::string(kFolder) + "old.txt")));
    std::unique_ptr<TPD> back(new TPD());
    ASSERT_EQ(0, jciTPDReadRecord("full", back.get()));
    EXPECT_EQ(MAXPNUM, back->num);
}

TEST_F(TpdRecordTest, LeavingDragWithTheFootSwitchSavesTheRecording)
{
    // Cabinet input 8 configured as the foot switch, active low on the board.
    constexpr int kDiFoot = 8;
    memset(mcb.diConfig, 0, sizeof mcb.diConfig);
    mcb.diConfig[kDiFoot - 8] = 10;
    mcb.mode = 1;
    const auto foot = [](bool pressed) {
        const int64_t in = ecrtSimGetInput(0, 0x5F00, 0);
        ecrtSimSetInput(0, 0x5F00, 0, pressed ? (in & ~(1 << kDiFoot)) : (in | (1 << kDiFoot)));
    };
    foot(false);
    Run(50);
    foot(true);
    Run(200);
    ASSERT_EQ(1, mcb.dragControl);
    Param("demo", 4, false);
    jciSetTPDCmd(1);
    Run(500);
    ASSERT_EQ(1, State());
    foot(false);
    Run(20);
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, State());
    jciTPDSaveRecordWait();
    std::unique_ptr<TPD> back(new TPD());
    ASSERT_EQ(0, jciTPDReadRecord("demo", back.get()));
    EXPECT_GE(back->num, 120);
    EXPECT_LE(back->num, 132);
    COMMAND_INTERACTION notice;
    ASSERT_TRUE(take_reply_cmd(&notice));
    EXPECT_EQ(502, notice.nType);
    EXPECT_EQ(11, +notice.nState);
}

}  // namespace
