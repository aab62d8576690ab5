// Diagnostic values and the set-point shift along a frame axis.

#include "traj_test_util.h"

#include <limits>

TEST(DiagnosticsAndShift, ShiftAlongAnAxisWritesItsDiagnosticSlots)
{
    float before[10];
    // Slots 0 to 5 are not written by the shift but may hold values from earlier calls, so they
    // are compared with this snapshot rather than with zero.
    jmcGetITmsBack(before);

    struct Case {
        uint8_t vector;
        double initDist, curDist;
        VECT expected;
    };
    // Expected is (500, 0, 300) with curDist - initDist added on the axis that vector picks: 112.5
    // - 100 puts 12.5 on y, 40 - 50 takes x down to 490.
    const Case cases[] = {
        {1, 100, 112.5, {500, 12.5, 300}},
        {0, 50, 40, {490, 0, 300}},   // negative difference
        {2, 0, 3, {500, 0, 303}},
        {3, 100, 112.5, {500, 0, 300}},  // no such axis: unchanged
    };
    for (const Case &c : cases) {
        KXMCTCPSHIFTALONGCOORD param{};
        param.curTCP = identityPose(321, 0, 0);
        param.coord = rpyPose(90, 0, 0);  // the shift ignores this frame
        param.vector = c.vector;
        param.initDist = c.initDist;
        param.curDist = c.curDist;
        TRSF sp = rpyPose(10, 20, 30, 500, 0, 300);
        const TRSF rot = sp;
        double d = 0;
        ASSERT_EQ(kxmcTCPShiftAlongCoord(param, &d, &sp), 0);
        // The difference is reported even for vector 3, where the pose stays as it was.
        EXPECT_DOUBLE_EQ(d, c.curDist - c.initDist);
        expectVectNear(sp.p, c.expected, 1e-12);
        expectRotationNear(sp, rot, 0);

        float slots[10];
        jmcGetITmsBack(slots);
        EXPECT_FLOAT_EQ(slots[6], static_cast<float>(d));
        EXPECT_FLOAT_EQ(slots[7], 321);
        EXPECT_FLOAT_EQ(slots[8], 500);
        // Slots 8 and 9 hold the set-point's x before and after the shift, so they differ only
        // when vector is 0.
        EXPECT_FLOAT_EQ(slots[9], static_cast<float>(c.expected.x));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(slots[i], before[i]);  // untouched
    }
}

TEST(DiagnosticsAndShift, ValuesBeyondFloatRangeBecomeInfinite)
{
    KXMCTCPSHIFTALONGCOORD param{};
    param.vector = 0;
    // initDist is zero from the empty braces, so the difference is -1e300, far past the float
    // limit of about 3.4e38.
    param.curDist = -1e300;
    TRSF sp = identityPose();
    double d;
    kxmcTCPShiftAlongCoord(param, &d, &sp);
    float slots[10];
    jmcGetITmsBack(slots);
    EXPECT_EQ(slots[6], -std::numeric_limits<float>::infinity());
}
