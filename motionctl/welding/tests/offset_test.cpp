// Angular-speed and through-arc replay switches and the weld offsets.

#include <string.h>

#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/welding/jmcweldoffset.h"

namespace {

using WeldOffsetTest = MotionCycleTest;

// All rows share one wc, so each row starts from what the row before left. The three refused rows
// keep 1 and 50, {0, 300} then stores both values, and {1, 0} switches back on with ratio 0, the
// lower end of the range.
TEST_F(WeldOffsetTest, Switches)
{
    WELD_CONTROL &wc = mcb.weldControl;
    wc.angularSpeedControl = 1;
    wc.angularSpeedRatio = 50;
    struct Case {
        uint8_t status;
        int ratio;
        int result;
        uint8_t control;
        int stored;
    } cases[] = {
        {1, 301, -1, 1, 50}, {1, -1, -1, 1, 50}, {2, 100, -1, 1, 50}, {0, 300, 0, 0, 300}, {1, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.status << " " << c.ratio);
        // Zeroed for each row so that the 8 expected below comes from this row's call, including
        // the refused ones.
        mpb.currentLine = 0;
        EXPECT_EQ(c.result, jmcSetAngularSpeedStartEnd(c.status, c.ratio, 8));
        EXPECT_EQ(c.control, wc.angularSpeedControl);
        EXPECT_EQ(c.stored, wc.angularSpeedRatio);
        EXPECT_EQ(8, mpb.currentLine);
    }

    EXPECT_EQ(-1, jmcArcWeldTraceStartEnd(2, 3));
    EXPECT_EQ(0, jmcArcWeldTraceStartEnd(1, 3));
    EXPECT_EQ(1, wc.arcWeldTraceMulti);
    // Off re-bases the planner's goal on the command, also when it was off.
    for (int pass = 0; pass < 2; ++pass) {
        // The command differs per pass, 12.5 then 13.5, so the second pass succeeds only if
        // switching off while already off re-bases again.
        mpb.jC.v[0] = 12.5 + pass;
        mpb.jointPos.v[0] = 0;
        EXPECT_EQ(0, jmcArcWeldTraceStartEnd(0, 3));
        serveGoalUpdateRequest(&mcb, &mpb);  // the motion thread takes up the goal request
        EXPECT_EQ(0, wc.arcWeldTraceMulti);
        EXPECT_EQ(12.5 + pass, mpb.jointPos.v[0]);
    }
}

TEST_F(WeldOffsetTest, MultilayerOffset)
{
    TRSF o, x, z;
    unitTrsf(&o);
    x = z = o;
    x.p.x = 10;
    z.p.z = 10;
    TOOL off;
    memset(&off, 0, sizeof off);
    // The x and z points lie on the base axes, so the offset frame is parallel to the base: 2 and
    // 3 come back unrotated as x and z, and 5 as b.
    EXPECT_EQ(0, jmcOffsetTrsfToBase(o, x, z, 2, 3, 5, 4, &off));
    const float want[6] = {2, 0, 3, 0, 5, 0};
    const float got[6] = {off.x, off.y, off.z, off.a, off.b, off.c};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(want[i], got[i], 1e-6) << i;
    EXPECT_EQ(4, mpb.currentLine);
}

TEST_F(WeldOffsetTest, OffsetAsATransform)
{
    struct Case {
        ROBCARTPOS cmd, offset, want;
    } cases[] = {
        {{10, 20, 30, 5, 10, 15, 0}, {1, 2, 3, 0, 0, 0, 0}, {11, 22, 33, 5, 10, 15, 0}},
        {{100, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 90, 0}, {0, 100, 0, 0, 0, 90, 0}},
    };
    // The second row shows that the offset multiplies from the left: its 90 degrees about z carry
    // the point (100, 0, 0) to (0, 100, 0). Adding the components one by one would leave x at 100.
    for (const Case &c : cases) {
        ROBCARTPOS r;
        memset(&r, 0, sizeof r);
        // A marker value: config has to come through the call unchanged.
        r.config = 77;
        EXPECT_EQ(0, jmcCmdPointOffsetTransform(&r, c.cmd, c.offset));
        EXPECT_NEAR(c.want.x, r.x, 1e-4);
        EXPECT_NEAR(c.want.y, r.y, 1e-4);
        EXPECT_NEAR(c.want.z, r.z, 1e-4);
        EXPECT_NEAR(c.want.a, r.a, 1e-4);
        EXPECT_NEAR(c.want.b, r.b, 1e-4);
        EXPECT_NEAR(c.want.c, r.c, 1e-4);
        EXPECT_EQ(77, r.config);
    }
}

}  // namespace
