// Wire search: search and move-back goals, the touch supervision of the
// motion cycle, the bounds of the touch index and the offset methods.

#include <math.h>
#include <string.h>

#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/welding/jmcweldsearch.h"

namespace {

constexpr int kDoSensing = 12;

ROBCARTPOS Pos(float x, float y, float z, float a = 0, float b = 0, float c = 0)
{
    ROBCARTPOS p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.z = z;
    p.a = a;
    p.b = b;
    p.c = c;
    return p;
}

void ExpectPos(const ROBCARTPOS &p, double x, double y, double z, double a, double b, double c, double tol = 1e-3)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
    EXPECT_NEAR(p.a, a, tol);
    EXPECT_NEAR(p.b, b, tol);
    EXPECT_NEAR(p.c, c, tol);
}

class WireSearchTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        assignDo(kDoSensing, 16);
        mcb.diConfig[0] = 13;  // touch on control-box DI 8
        mcb.wireSearchStartExtDoNum = -1;
        mcb.wireSearchDoneExtDiNum = -1;
        para = WIRESEARCH_PARA{5, 30, 0, 10, 10};
        ASSERT_EQ(0, jmcWireSearchStartEnd(1, 1, 0, para, 7));
        ctl().readyPos[0] = Pos(0, 0, 100, 180, 0, 90);
        ctl().startPos[0] = Pos(0, 0, 50, 180, 0, 90);
    }
    static WIRESEARCH_CONTROL &ctl() { return mcb.weldControl.wireSearchControl; }
    // The sensing output comes on when the start move has ended.
    static void SensingOn()
    {
        ctl().wireSearchSingleStart = 1;
        doConfigHandle(16, 1);
    }
    static void Touch(bool on)
    {
        howInputBuf.pioInput[0] = (uint16_t)(on ? (1u << 8) : 0);
    }
    static void Planner(bool moving, uint8_t searchFlag)
    {
        mpb.state = moving ? TGEN_IDLE + 1 : TGEN_IDLE;
        mpb.wireSearchFlag = searchFlag;
    }
    WIRESEARCH_PARA para;
};

TEST_F(WireSearchTest, GoalAndMoveBackAlongTheApproach)
{
    ROBCARTPOS goal = Pos(9, 9, 9);
    WIRESEARCH_PARA got{};
    ASSERT_EQ(0, jmcGetWireSearchGoalPos(&goal, &got));
    ExpectPos(goal, 0, 0, 20, 180, 0, 90);
    EXPECT_EQ(30, got.searchDistance);

    ctl().resultPos[0] = Pos(0, 0, 35, 180, 0, 90);
    ctl().wireSearchDone = 1;
    mcb.weldControl.wireSearchPara.autoBackFlag = 1;
    uint8_t status = 0;
    ROBCARTPOS result;
    ASSERT_EQ(0, jmcGetWireSearchResult(&status, &result));
    EXPECT_EQ(1, status);
    EXPECT_EQ(0, ctl().searchPointNum);  // the move back advances, not the result
    ASSERT_EQ(0, jmcGetWireSearchAutoBackPos(&goal, &got));
    ExpectPos(goal, 0, 0, 45, 180, 0, 90);
    EXPECT_EQ(1, ctl().searchPointNum);
    EXPECT_EQ(0, ctl().wireSearchDone);

    // Without a move back the result call advances.
    ctl().wireSearchDone = 1;
    mcb.weldControl.wireSearchPara.autoBackFlag = 0;
    ASSERT_EQ(0, jmcGetWireSearchResult(&status, &result));
    EXPECT_EQ(2, ctl().searchPointNum);
}

TEST_F(WireSearchTest, EqualReadyAndStartGiveNoDirection)
{
    ctl().readyPos[0] = ctl().startPos[0];
    ctl().resultPos[0] = Pos(1, 2, 3, 4, 5, 6);
    ROBCARTPOS goal;
    WIRESEARCH_PARA got;
    ASSERT_EQ(0, jmcGetWireSearchGoalPos(&goal, &got));
    ExpectPos(goal, 0, 0, 50, 180, 0, 90);
    ASSERT_EQ(0, jmcGetWireSearchAutoBackPos(&goal, &got));
    ExpectPos(goal, 1, 2, 3, 4, 5, 6);
}

TEST_F(WireSearchTest, TouchIndexPastTheSixthWritesNothing)
{
    ctl().searchPointNum = 6;
    ctl().wireSearchDone = 1;
    ROBCARTPOS goal = Pos(7, 7, 7), before = goal;
    WIRESEARCH_PARA got{}, gotBefore = got;
    EXPECT_EQ(-1, jmcGetWireSearchGoalPos(&goal, &got));
    EXPECT_EQ(-1, jmcGetWireSearchAutoBackPos(&goal, &got));
    EXPECT_EQ(0, memcmp(&goal, &before, sizeof goal));
    EXPECT_EQ(0, memcmp(&got, &gotBefore, sizeof got));
    EXPECT_EQ(6, ctl().searchPointNum);
    uint8_t status = 0;
    EXPECT_EQ(-1, jmcGetWireSearchResult(&status, &goal));
    EXPECT_EQ(2, status);
    EXPECT_EQ(0, memcmp(&goal, &before, sizeof goal));

    // A contact past the sixth touch must not write beyond the table.
    WIRESEARCH_CONTROL guard = ctl();
    ctl().wireSearchDone = 0;
    SensingOn();
    Touch(true);
    weldWireSearchProcess();
    EXPECT_EQ(1, ctl().wireSearchDone);
    EXPECT_EQ(0, memcmp(guard.resultPos, ctl().resultPos, sizeof guard.resultPos));
}

TEST_F(WireSearchTest, IdlePlannerBeforeTheSearchMoveIsNoFailure)
{
    SensingOn();
    Touch(false);
    Planner(false, 1);  // the task cycle has not queued the search move yet
    for (int i = 0; i < 20; ++i) weldWireSearchProcess();
    EXPECT_EQ(0, ctl().wireSearchDone);
    EXPECT_EQ(1, ctl().wireSearchStart);

    Planner(true, 2);
    weldWireSearchProcess();
    EXPECT_EQ(0, ctl().wireSearchDone);
    Planner(false, 2);  // ended without contact
    weldWireSearchProcess();
    EXPECT_EQ(2, ctl().wireSearchDone);
    EXPECT_EQ(0, ctl().wireSearchStart);
    EXPECT_EQ(0, ctl().startPos[0].z);
    EXPECT_FALSE(doIsOn(kDoSensing));
    uint8_t status = 0;
    ROBCARTPOS result;
    EXPECT_EQ(-1, jmcGetWireSearchResult(&status, &result));
    EXPECT_EQ(2, status);
    weldWireSearchProcess();  // reported once: nothing is supervised any more
    EXPECT_EQ(2, ctl().wireSearchDone);
}

TEST_F(WireSearchTest, ContactKeepsTheTouchedPose)
{
    for (int j = 0; j < 6; ++j) mpb.j6.v[j] = (double[]){10, -20, 30, 5, 40, 15}[j];
    ROBCARTPOS expected;
    memset(&expected, 0, sizeof expected);
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &expected);
    SensingOn();
    Planner(true, 2);
    Touch(true);
    weldWireSearchProcess();
    EXPECT_EQ(1, ctl().wireSearchDone);
    EXPECT_EQ(0, ctl().wireSearchSingleStart);
    EXPECT_EQ(1, ctl().refPosRecordFlag);
    EXPECT_FALSE(doIsOn(kDoSensing));
    ExpectPos(ctl().resultPos[0], expected.x, expected.y, expected.z, expected.a, expected.b, expected.c);
}

TEST_F(WireSearchTest, TouchInputNotAssigned)
{
    mcb.diConfig[0] = 0;
    SensingOn();
    weldWireSearchProcess();
    EXPECT_EQ(2, ctl().wireSearchDone);
    EXPECT_EQ(0, ctl().wireSearchStart);
    EXPECT_FALSE(doIsOn(kDoSensing));
}

TEST_F(WireSearchTest, OffsetMethods)
{
    ROBCARTPOS ref[6], res[6];
    for (int k = 0; k < 6; ++k) ref[k] = res[k] = Pos(0, 0, 0);
    ref[0] = Pos(10, 0, 0);
    res[0] = Pos(11, 0, 0);  // D0 = (1, 0, 0)
    ref[1] = Pos(0, 10, 0);
    res[1] = Pos(0, 12, 0);  // D1 = (0, 2, 0)
    ref[2] = Pos(0, 0, 10);
    res[2] = Pos(0, 0, 13);  // D2 = (0, 0, 3)
    struct Case {
        uint8_t type, method, mode;
        int ret;
        uint8_t flag;
        double x, y, z;
    } cases[] = {
        {0, 0, 0, 0, 0, 1, 0, 0},  {0, 1, 0, 0, 0, 1, 2, 0},  {0, 1, 1, 0, 0, 0, 2, 0},
        {0, 2, 0, 0, 0, 1, 2, 3},  {0, 2, 1, 0, 0, 0, 0, 3},  {2, 6, 0, 0, 0, -11, 12, 0},
        {2, 0, 0, 0, 0, 0, 0, 0},  {5, 0, 0, -1, 9, 9, 9, 9}, {0, 9, 0, -1, 9, 9, 9, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << (int)c.type << " method " << (int)c.method);
        ctl().wireSearchOffset = c.mode;
        uint8_t flag = 9;
        ROBCARTPOS off = Pos(9, 9, 9);
        EXPECT_EQ(c.ret, jmcGetWireSearchOffset(c.type, c.method, ref, res, &flag, &off, 3));
        EXPECT_EQ(c.flag, flag);
        ExpectPos(off, c.x, c.y, c.z, 0, 0, 0);
    }
}

TEST_F(WireSearchTest, PlanarOffset)
{
    ROBCARTPOS ref[6] = {Pos(0, 0, 0), Pos(100, 0, 0), Pos(50, 20, 0)};
    ROBCARTPOS res[6] = {Pos(3, 0, 0), Pos(103, 0, 0), Pos(50, 25, 0)};
    uint8_t flag = 0;
    ROBCARTPOS off;
    ASSERT_EQ(0, jmcGetWireSearchOffset(0, 3, ref, res, &flag, &off, 3));
    EXPECT_EQ(1, flag);
    ExpectPos(off, 3, 5, 0, 0, 0, 0);

    // Rounding of a cosine at 1 must not give NaN.
    ROBCARTPOS refs[6] = {Pos(0.1f, 0.2f, 0), Pos(33.3f, 77.7f, 0), Pos(1, 1, 0)};
    ROBCARTPOS ress[6] = {Pos(0.1f, 0.2f, 0), Pos(66.5f, 155.2f, 0), Pos(1, 1, 0)};
    ASSERT_EQ(0, jmcGetWireSearchOffset(0, 3, refs, ress, &flag, &off, 3));
    EXPECT_FALSE(isnan(off.c));
    EXPECT_FALSE(isnan(off.x));

    // Coincident first touches have no direction.
    res[1] = res[0];
    off = Pos(9, 9, 9);
    EXPECT_EQ(-2, jmcGetWireSearchOffset(0, 3, ref, res, &flag, &off, 3));
    ExpectPos(off, 9, 9, 9, 0, 0, 0);
}

TEST_F(WireSearchTest, DegenerateTriplesLeaveTheOffset)
{
    ROBCARTPOS line[6] = {Pos(0, 0, 0), Pos(1, 0, 0), Pos(2, 0, 0)};
    ROBCARTPOS tri[6] = {Pos(0, 0, 0), Pos(10, 0, 0), Pos(0, 10, 0), Pos(0, 0, 0), Pos(10, 0, 0), Pos(0, 10, 0)};
    struct Case {
        uint8_t type, method;
        ROBCARTPOS *ref, *res;
    } cases[] = {{1, 5, line, tri}, {1, 5, tri, line}, {0, 4, line, tri}, {4, 8, nullptr, line}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << (int)c.method);
        uint8_t flag = 9;
        ROBCARTPOS off = Pos(9, 9, 9);
        EXPECT_EQ(-2, jmcGetWireSearchOffset(c.type, c.method, c.ref ? c.ref : tri, c.res, &flag, &off, 3));
        EXPECT_EQ(0, flag);
        ExpectPos(off, 9, 9, 9, 0, 0, 0);
    }
    ROBCARTPOS coincident[6] = {Pos(1, 1, 1), Pos(1, 1, 1), Pos(0, 5, 0), Pos(0, 0, 0), Pos(1, 0, 0), Pos(0, 1, 0)};
    uint8_t flag = 0;
    ROBCARTPOS off;
    EXPECT_EQ(-2, jmcGetWireSearchOffset(4, 8, tri, coincident, &flag, &off, 3));
}

TEST_F(WireSearchTest, FrameOffsetOfANonRightTriangle)
{
    // The second triple is the first moved by a known rigid transform.
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, 30, 10, 5);
    t.p = VECT{10, 20, 5};
    const VECT pts[3] = {{100, 50, 0}, {200, 60, 10}, {130, 120, -5}};
    ROBCARTPOS res[6];
    for (int k = 0; k < 3; ++k) {
        VECT moved;
        multTrsfVect(&moved, &t, &pts[k]);
        res[k] = Pos((float)pts[k].x, (float)pts[k].y, (float)pts[k].z);
        res[k + 3] = Pos((float)moved.x, (float)moved.y, (float)moved.z);
    }
    mpb.rpyRef = VECT{0, 0, 0};
    uint8_t flag = 0;
    ROBCARTPOS off;
    ASSERT_EQ(0, jmcGetWireSearchOffset(4, 8, res, res, &flag, &off, 3));
    EXPECT_EQ(1, flag);
    ExpectPos(off, 10, 20, 5, 5, 10, 30, 2e-3);
}

}  // namespace
