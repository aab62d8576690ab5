// Weave sets, weave start and end, the on-line change at the period wrap and
// the arc and circle weaving step.

#include <stdlib.h>
#include <string.h>

#include <string>

#include "basetools/tools_config.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionplanner_testhooks.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/welding/jmcweldweave.h"

namespace {

class WeaveTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        std::string keys = "[WEAVE_PARAM]\n";
        const char *names[] = {"TYPE", "FREQ", "INCTIME", "RANGE", "LEFTRANGE", "RIGHTRANGE", "ORIGINTIME",
                               "LTIME", "RTIME", "CIRCLERATIO", "STATIONARY", "YAWANGLE"};
        for (int n = 0; n < 8; ++n)
            for (const char *k : names) keys += "WEAVE" + std::to_string(n) + "_" + k + " = 9\n";
        root.writeFile("/usr/local/etc/controller/user.config", keys);
        mpb.toolNum = 1;
    }
    // A weave ended here asks the motion thread for a goal update that no
    // motion cycle of these cases takes up: it is not left to the next case.
    void TearDown() override { goalUpdateRequestReset(); }
    static WEAVE_PARA Set(uint8_t type, float freq, float range)
    {
        WEAVE_PARA p;
        memset(&p, 0, sizeof p);
        p.weaveType = type;
        p.weaveFrequency = freq;
        p.weaveRange = range;
        p.weaveLeftStayTime = 200;
        p.weaveRightStayTime = 300;
        return p;
    }
    static double Stored(const char *key)
    {
        char value[128] = {};
        int line = 0;
        if (ConfigFindEntry("/usr/local/etc/controller/user.config", "WEAVE_PARAM", key, &line, value) != 0)
            return -999;
        return atof(value);
    }
};

TEST_F(WeaveTest, StoredSetsAndTheirDwells)
{
    ASSERT_EQ(0, jmcWeaveSetPara(4, Set(3, 2, 4)));
    EXPECT_EQ(0, mcb.weaveParaList[4].weaveLeftStayTime);
    EXPECT_EQ(0, mcb.weaveParaList[4].weaveRightStayTime);
    EXPECT_EQ(0, Stored("WEAVE4_LTIME"));
    EXPECT_EQ(0, Stored("WEAVE4_RTIME"));
    EXPECT_EQ(3, Stored("WEAVE4_TYPE"));
    EXPECT_EQ(4, Stored("WEAVE4_RANGE"));
    EXPECT_EQ(9, Stored("WEAVE3_TYPE"));  // other sets untouched
    // Other types keep them; the active set changes at once.
    ASSERT_EQ(0, jmcWeaveSetPara(1, Set(0, 2, 4)));
    EXPECT_EQ(200, mcb.weavePara.weaveLeftStayTime);
    EXPECT_EQ(300, Stored("WEAVE1_RTIME"));
    EXPECT_EQ(-1, jmcWeaveSetPara(8, Set(0, 2, 4)));
    EXPECT_EQ((uint32_t)kxCtlIOVALUEError, mcb.ioError);
    uint8_t num = 9;
    WEAVE_PARA got;
    mcb.weldControl.weaveNum = 1;
    EXPECT_EQ(0, jmcWeaveGetPara(&num, &got));
    EXPECT_EQ(1, num);
    EXPECT_EQ(300, got.weaveRightStayTime);
}

TEST_F(WeaveTest, StartAndEnd)
{
    struct Case {
        const char *name;
        uint8_t num, status;
        WEAVE_PARA set;
        int tool;
        int result;
        uint32_t cmdError;
        uint8_t weaveStart;
    } cases[] = {
        {"weave", 2, 1, Set(0, 2, 3), 1, 0, 0, 1},
        {"frequency 0 refused, status and set taken over", 2, 1, Set(0, 0, 3), 1, -1, kxCtlWeaveParaError, 1},
        {"type 6 standing still starts", 2, 2, Set(6, 0, 0), 1, 0, 0, 2},
        {"type 6 with an amplitude and no frequency", 2, 1, Set(6, 0, 2), 1, -1, kxCtlWeaveParaError, 1},
        {"inspection", 5, 3, Set(1, 1, 1), 1, 0, 0, 3},
        {"end with an unusable set", 2, 0, Set(0, 0, 0), 1, 0, 0, 0},
        {"no tool", 2, 1, Set(0, 2, 3), 0, -2, 0, 7},
        {"set out of range", 8, 1, Set(0, 2, 3), 1, -1, 0, 7},
        {"status out of range", 2, 4, Set(0, 2, 3), 1, -1, 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mcb.cmdPointError = 0;
        mcb.ioError = 0;
        mcb.weldControl.weaveStart = 7;
        memset(&mcb.weavePara, 0, sizeof mcb.weavePara);
        if (c.num < 8) mcb.weaveParaList[c.num] = c.set;
        mpb.toolNum = c.tool;
        mpb.currentLine = 0;
        EXPECT_EQ(c.result, jmcWeaveStartEnd(c.num, c.status, 12));
        EXPECT_EQ(c.cmdError, mcb.cmdPointError);
        EXPECT_EQ(c.weaveStart, mcb.weldControl.weaveStart);
        if (c.weaveStart != 7) {
            EXPECT_EQ(c.set.weaveFrequency, mcb.weavePara.weaveFrequency);
            EXPECT_EQ(c.num, mcb.weldControl.weaveNum);
        }
        EXPECT_EQ(c.cmdError != 0 ? 0 : 12, mpb.currentLine);
    }
    // The planned change has its own flag and target.
    mpb.toolNum = 1;
    mcb.weaveParaList[3] = Set(0, 2, 5);
    EXPECT_EQ(0, jmcWeaveChangeParaStartEnd(1, 3, 1));
    EXPECT_EQ(1, mcb.weldControl.weaveChangeFlag);
    EXPECT_EQ(5, mcb.weldControl.weaveChangePara.weaveRange);
    EXPECT_EQ(0, mcb.weaveChangeFlag);
    EXPECT_EQ(-1, jmcWeaveChangeParaStartEnd(2, 3, 1));
    mpb.toolNum = 0;
    EXPECT_EQ(-2, jmcWeaveChangeParaStartEnd(0, 3, 1));
}

// The on-line change: issued at 30 % of a period it takes effect at the wrap;
// issued in the last period it is dropped.
TEST_F(WeaveTest, OnlineChangeAtThePeriodWrap)
{
    mcb.weavePara = Set(0, 2, 1);
    WEAVE_STATUS &ws = mcb.weaveStatus;
    ws.TotalPeriods = 4;
    ws.CurrentPeriod = 1;
    ws.RateOfPeriod = 0.3f;
    weaveChangeParaProcess();
    ASSERT_EQ(0, jmcWeaveChangePara(Set(2, 2, 6)));
    EXPECT_EQ(0, mcb.weaveChangePara.weaveLeftStayTime);  // type 2: no side dwells
    for (float r = 0.4f; r < 0.99f; r += 0.1f) {
        ws.RateOfPeriod = r;
        weaveChangeParaProcess();
        EXPECT_EQ(1, mcb.weavePara.weaveRange);
    }
    ws.CurrentPeriod = 2;
    ws.RateOfPeriod = 0.001f;
    weaveChangeParaProcess();
    EXPECT_EQ(6, mcb.weavePara.weaveRange);
    EXPECT_EQ(0, mcb.weaveChangeFlag);

    ASSERT_EQ(0, jmcWeaveChangePara(Set(0, 2, 8)));
    ws.CurrentPeriod = 4;
    ws.RateOfPeriod = 0.5f;
    weaveChangeParaProcess();
    EXPECT_EQ(0, mcb.weaveChangeFlag);
    EXPECT_EQ(6, mcb.weavePara.weaveRange);
}

TEST_F(WeaveTest, ArcStepByStatus)
{
    TRSF start, via, end, cur;
    unitTrsf(&start);
    via = end = cur = start;
    via.p.x = 50;
    via.p.y = 50;
    end.p.x = 100;
    cur.p.x = 10;
    uint16_t adc[4] = {0, 0, 0, 0};
    mcb.weaveParaList[0] = Set(0, 2, 3);
    mpb.toolNum = 1;

    // Inspection: the arm holds the start, the simulated point moves.
    ASSERT_EQ(0, jmcWeaveStartEnd(0, 3, 1));
    TRSF sim = start, result = cur;
    ASSERT_EQ(0, jmcWeaveArcCircleProcess(0, start, via, end, cur, 7, adc, &sim, &result));
    EXPECT_EQ(0, memcmp(&start, &result, sizeof start));
    EXPECT_EQ(39, mpb.msChangeTest[1]);  // the last of the five samples 35..39

    // No weaving and tracking off: the pose passes.
    mcb.weldControl.weaveStart = 0;
    result = start;
    ASSERT_EQ(0, jmcWeaveArcCircleProcess(0, start, via, end, cur, 7, adc, &sim, &result));
    EXPECT_NEAR(10, result.p.x, 1e-9);
}

}  // namespace
