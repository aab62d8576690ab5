// Tool aim at a focus point and the focus-tracing controller.

#include <cmath>

#include "traj_test_util.h"

#include "test_root.h"

namespace {

// Aims a tool at a focus point and drives the tracing controller cycle by cycle, comparing poses
// and angles with values worked out by hand. The controller keeps its state in param, which is
// initialised anew for each test, so the order of calls within a test matters. Angles it has
// computed are read back through slot as floats, which is why checks against known angles allow
// 1e-3.
constexpr double kPi = 3.141592653589793;

double dot(const VECT &a, const VECT &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A focus point 100 mm from the origin, tilted by alpha degrees about y from +z.
VECT tiltedFocus(double alpha)
{
    const double a = alpha * kPi / 180;
    // The length is 100 for any alpha, and a positive alpha leans towards +x: 90 gives about (100,
    // 0, 0).
    return {100 * std::sin(a), 0, 100 * std::cos(a)};
}

class FocusTrace : public ::testing::Test {
protected:
    TestRoot root;
    AutoTraceParam param;
    AutoTraceCoeff coeff{};
    void SetUp() override { kxmcAutoFocusTraceInit(&param); }
    // The index must be 0 to 9. The tests read the angle to the focus from slot 0 and the
    // predicted target from slot 1.
    float slot(int i)
    {
        float d[10];
        jmcGetITmsBack(d);
        return d[i];
    }
};

}  // namespace

TEST_F(FocusTrace, AimPointsZAtTheFocusWithThePerpendicularAxis)
{
    const TRSF in = rpyPose(20, -30, 170, 300, -100, 400);
    const VECT focus = {350, 50, -80};
    VECT want = {focus.x - in.p.x, focus.y - in.p.y, focus.z - in.p.z};
    const double len = std::sqrt(dot(want, want));
    want = {want.x / len, want.y / len, want.z / len};
    const VECT up = {0, 0, 1};
    // Types 1 and 2 take base z as the reference, 0 and 7 the n axis of the incoming pose; type 1
    // alone defines o instead of n.
    for (uint8_t type : {0, 1, 2, 7}) {
        SCOPED_TRACE(type);
        TRSF out;
        ASSERT_EQ(kxmcToolZAimToFocus(in, focus, type, &out), 0);
        expectVectNear(out.a, want, 1e-6);
        expectVectNear(out.p, in.p, 0);
        EXPECT_NEAR(dot(out.n, out.o), 0, 1e-6);
        VECT cross;
        crossVect(&cross, &out.n, &out.o);
        expectVectNear(cross, out.a, 1e-6);  // right-handed
        // The defined axis lies in the plane of the reference and z.
        const VECT ref = (type == 1 || type == 2) ? up : in.n;
        const VECT &defined = type == 1 ? out.o : out.n;
        VECT normal;
        crossVect(&normal, &ref, &out.a);
        EXPECT_NEAR(dot(defined, normal), 0, 1e-6);
        // Two opposite directions lie in that plane at right angles to z; the sign picks the one
        // leaning towards the reference.
        EXPECT_GT(dot(defined, ref), 0);
    }
}

TEST_F(FocusTrace, ParallelReferenceRefusedWithTheLastTracedPose)
{
    coeff.type = 1;
    const TRSF start = identityPose();
    TRSF c;
    ASSERT_EQ(kxmcAutoFocusTraceBlock(tiltedFocus(20), coeff, &param, start, &c), 0);
    const TRSF traced = c;
    TRSF out = identityPose(9, 9, 9);
    EXPECT_EQ(kxmcToolZAimToFocus(start, VECT{0, 0, 100}, 1, &out), -1);
    expectVectNear(out.p, VECT{9, 9, 9}, 0);  // untouched
    // A focus straight below is as parallel to base z as one straight above, so reference and aim
    // span no plane here either.
    EXPECT_EQ(kxmcAutoFocusTraceBlock(VECT{0, 0, -50}, coeff, &param, start, &c), -1);
    expectRotationNear(c, traced, 0);
    expectVectNear(c.p, traced.p, 0);
}

TEST_F(FocusTrace, AimAlreadyReachedKeepsTheOrientation)
{
    coeff.Kp = 50;
    const TRSF start = rpyPose(10, 20, 30, 1, 2, 3);
    VECT focus;
    // The focus is put on the tool's own z axis, 200 mm out, so the angle left to turn is zero.
    scaleVect(&focus, &start.a, 200);
    addVect(&focus, &focus, &start.p);
    TRSF c;
    for (int k = 0; k < 5; ++k) ASSERT_EQ(kxmcAutoFocusTraceBlock(focus, coeff, &param, start, &c), 0);
    EXPECT_NEAR(slot(0), 0, 1e-3);
    expectRotationNear(c, start, 1e-6);
}

TEST_F(FocusTrace, StepFollowedWithinSpeedRampAndAccelerationLimit)
{
    coeff.Kp = 1000;
    const TRSF start = identityPose();
    TRSF c;
    ASSERT_EQ(kxmcAutoFocusTraceBlock(tiltedFocus(1), coeff, &param, start, &c), 0);
    double prevOut = param.Output, prevSpeed = (param.Output) / 0.001;
    for (int k = 2; k <= 4500; ++k) {  // settles after some overshoot
        ASSERT_EQ(kxmcAutoFocusTraceBlock(tiltedFocus(31), coeff, &param, start, &c), 0);
        EXPECT_NEAR(slot(1), slot(0), 0);  // no prediction while numP is 0
        const double speed = (param.Output - prevOut) / 0.001;
        // The bound grows by 0.18 degrees/s per cycle: 0.36 at k = 2 and the full 180 from k =
        // 1000.
        EXPECT_LE(std::fabs(speed), std::min(k * 0.18, 180.0) + 1e-9) << k;
        EXPECT_LE(std::fabs(speed - prevSpeed) / 0.001, 1440 + 1e-6) << k;
        prevOut = param.Output;
        prevSpeed = speed;
    }
    EXPECT_NEAR(param.Output, 31, 0.01);
    // The traced pose has reached the aim: its z axis points at the focus.
    const VECT f = tiltedFocus(31);
    EXPECT_NEAR(dot(c.a, f) / 100, 1, 1e-6);
}

TEST_F(FocusTrace, AxisFlipTurnsBackAndReportsTheLongWayRound)
{
    const TRSF start = identityPose();
    TRSF c;
    // 45 degrees about +y at the start, then 45 degrees about -y.
    ASSERT_EQ(kxmcAutoFocusTraceBlock(VECT{100, 0, 100}, coeff, &param, start, &c), 0);
    EXPECT_NEAR(slot(0), 45, 1e-3);
    ASSERT_EQ(kxmcAutoFocusTraceBlock(VECT{100, 0, 100}, coeff, &param, identityPose(200, 0, 0), &c),
              0);
    // Seen from x = 200 the focus lies 45 degrees about -y; keeping the earlier +y axis turns that
    // into 360 - 45 = 315.
    EXPECT_NEAR(slot(0), 315, 1e-3);
    EXPECT_NEAR(param.preAngVec[0].u.y, 1, 1e-6);
}

TEST_F(FocusTrace, PredictionWhenEnabled)
{
    coeff.Kpredict = 2;
    const TRSF start = identityPose();
    TRSF c;
    kxmcAutoFocusTraceBlock(tiltedFocus(10), coeff, &param, start, &c);
    // The first call has to come before this one, as d1 is the change from its 10 degrees to the
    // 11 below.
    param.numP = 2;
    kxmcAutoFocusTraceBlock(tiltedFocus(11), coeff, &param, start, &c);
    // d1 = 1, d2 = 0: target = 11 + (1 + 1) * 2.
    EXPECT_NEAR(slot(1), 15, 1e-3);
}
