// Segment welding: the arc pattern along a line, its arc-done supervision,
// the switch and the geometry helpers.

#include <math.h>
#include <string.h>

#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/welding/jmcweldsegment.h"

namespace {

constexpr int kDoArc = 8, kDoJob1 = 9;

class SegmentTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        assignDo(kDoArc, 6);
        assignDo(kDoJob1, 9);
        assignDo(10, 10);
        assignDo(11, 11);
        unitTrsf(&start);
        end = start;
        end.p.x = 100;
    }
    TRSF At(double x) const
    {
        TRSF t = start;
        t.p.x = x;
        return t;
    }
    TRSF start, end;
};

TEST_F(SegmentTest, PatternAlongAHundredMillimetreLine)
{
    struct Case {
        uint8_t type;
        double x;
        int result;
        bool arc;
        uint8_t status;
    } cases[] = {
        {0, 0, 0, true, 1},     {0, 9.9, 0, true, 1},   {0, 10, 0, false, 0},  {0, 14.9, 0, false, 0},
        {0, 15, 0, true, 1},    {0, 85, 0, false, 0},   {0, 89.9, 0, false, 0}, {0, 90, -1, false, 2},
        {0, 99, -1, false, 2},  {1, 0, 0, false, 0},    {1, 4.9, 0, false, 0}, {1, 5, 0, true, 1},
        {1, 14.9, 0, true, 1},  {1, 15, 0, false, 0},   {1, 80, 0, true, 1},   {1, 95, -1, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << (int)c.type << " x " << c.x);
        ASSERT_EQ(0, jmcSegmentWeldStartEnd(1, 5, 1000, c.type, 10, 5, 3));
        EXPECT_EQ(c.result, segmentWeldProcess(start, At(c.x), end));
        EXPECT_EQ(c.arc, doIsOn(kDoArc));
        EXPECT_EQ(c.status, mcb.weldControl.segmentWeldStatus);
        EXPECT_TRUE(doIsOn(kDoJob1));
    }
}

TEST_F(SegmentTest, LineShorterThanAPeriodNeverSwitches)
{
    ASSERT_EQ(0, jmcSegmentWeldStartEnd(1, 1, 1000, 0, 10, 5, 3));
    end.p.x = 12;
    for (double x = 0; x < 12; x += 1) {
        EXPECT_EQ(-1, segmentWeldProcess(start, At(x), end));
        EXPECT_FALSE(doIsOn(kDoArc));
        EXPECT_FALSE(doIsOn(kDoJob1));
    }
}

TEST_F(SegmentTest, StuckArcDoneDropsTheArcAfterTheLimit)
{
    mcb.diConfig[0] = 1;  // arc done on DI 8, stuck at 0
    ASSERT_EQ(0, jmcSegmentWeldStartEnd(1, 0, 200, 0, 50, 5, 3));
    for (int i = 1; i <= 200; ++i) {
        segmentWeldProcess(start, At(1), end);
        ASSERT_TRUE(doIsOn(kDoArc)) << i;
    }
    EXPECT_EQ((uint32_t)kxCtlIOOK, mcb.ioError);
    segmentWeldProcess(start, At(1), end);
    EXPECT_FALSE(doIsOn(kDoArc));
    EXPECT_EQ((uint32_t)kxCtlArcStartTimeOver, mcb.ioError);
    EXPECT_EQ(0, mcb.weldControl.segmentArcOnCount);
    segmentWeldProcess(start, At(1), end);
    EXPECT_TRUE(doIsOn(kDoArc));  // the pattern drives it again
    EXPECT_EQ(1, mcb.weldControl.segmentArcOnCount);
}

TEST_F(SegmentTest, SwitchRefusalsAndOff)
{
    EXPECT_EQ(-1, jmcSegmentWeldStartEnd(1, 1, 100, 0, 0, 5, 4));
    EXPECT_EQ(0, mcb.weldControl.segmentStart);
    EXPECT_EQ(4, mpb.currentLine);
    EXPECT_EQ(-1, jmcSegmentWeldStartEnd(2, 1, 100, 0, 1, 5, 4));
    EXPECT_EQ(-1, jmcSegmentWeldStartEnd(1, 100, 100, 0, 1, 5, 4));
    EXPECT_EQ(-1, jmcSegmentWeldStartEnd(1, 1, 100, 2, 1, 5, 4));
    EXPECT_EQ((uint32_t)kxCtlIOOK, mcb.ioError);
    ASSERT_EQ(0, jmcSegmentWeldStartEnd(1, 7, 100, 0, 10, 5, 4));
    segmentWeldProcess(start, At(1), end);
    ASSERT_TRUE(doIsOn(kDoArc));
    EXPECT_EQ(0, jmcSegmentWeldStartEnd(0, 0, 0, 0, 0, 0, 5));
    EXPECT_FALSE(doIsOn(kDoArc));
    EXPECT_FALSE(doIsOn(kDoJob1));
    EXPECT_EQ(0, mcb.weldControl.segmentStart);
    EXPECT_EQ(0, mcb.weldControl.segmentWeldDist);
}

TEST_F(SegmentTest, DistanceAndDirection)
{
    ROBCARTPOS a = {1, 2, 3, 0, 0, 0, 0}, b = {4, 6, 3, 0, 0, 0, 0};
    double d = -1;
    VECT dir;
    EXPECT_EQ(0, jmcGetSegmentWeldDistanceDirection(a, b, &d, &dir, 6));
    EXPECT_NEAR(5, d, 1e-9);
    EXPECT_NEAR(0.6, dir.x, 1e-9);
    EXPECT_NEAR(0.8, dir.y, 1e-9);
    EXPECT_EQ(0, jmcGetSegmentWeldDistanceDirection(a, a, &d, &dir, 6));
    EXPECT_EQ(0, d);
    EXPECT_EQ(0, dir.x);
    EXPECT_EQ(0, dir.y);
    EXPECT_EQ(0, dir.z);
    EXPECT_FALSE(isnan(dir.x));

    ROBPOS p;
    memset(&p, 0, sizeof p);
    EXPECT_EQ(-1, jmcGetSegmentWeldPoint(&p, a, a, 0, 6));
    EXPECT_EQ(-1, jmcGetSegmentWeldPoint(&p, a, b, -1, 6));
    EXPECT_EQ(-1, jmcGetSegmentWeldPoint(&p, a, b, 5.1, 6));
}

}  // namespace
