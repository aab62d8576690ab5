// The welding built-ins that need the arm's kinematics and motion: points
// along a seam solved for their joints, and a wire-search touch shifting the
// next linear move, on the simulated arm stepped one millisecond per
// millisecond a built-in sleeps.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "pointdb_query.h"
#include "test_root.h"

namespace {

bool hasTail(const std::string &text, const std::string &tail)
{
    // The length test comes first because the unsigned subtraction would wrap around for a text
    // shorter than its tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Mat3 {
    double m[3][3];
};

Mat3 mul(const Mat3 &a, const Mat3 &b)
{
    // The sums below add into r, so it has to start at zero.
    Mat3 r = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// For a rotation matrix the transpose is the inverse, which is how halfWay uses it.
Mat3 transposed(const Mat3 &a)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

// Rotation about a unit axis (Rodrigues).
Mat3 about(const double k[3], double angle)
{
    // The formula holds for a k of length 1 and an angle in radians.
    const double c = cos(angle), s = sin(angle), v = 1 - c;
    return {{{k[0] * k[0] * v + c, k[0] * k[1] * v - k[2] * s, k[0] * k[2] * v + k[1] * s},
             {k[0] * k[1] * v + k[2] * s, k[1] * k[1] * v + c, k[1] * k[2] * v - k[0] * s},
             {k[0] * k[2] * v - k[1] * s, k[1] * k[2] * v + k[0] * s, k[2] * k[2] * v + c}}};
}

// Roll a about x, pitch b about y, yaw c about z, in degrees: Rz Ry Rx.
Mat3 rpy(double a, double b, double c)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // The rightmost factor acts first: x, then y, then z, each about the fixed axes.
    return mul(about(z, c * M_PI / 180), mul(about(y, b * M_PI / 180), about(x, a * M_PI / 180)));
}

// The rotation half way from s to e about the axis that turns s into e.
Mat3 halfWay(const Mat3 &s, const Mat3 &e)
{
    // This is the turn from s to e seen in the frame of s, so the half turn below is multiplied
    // onto s from the right.
    const Mat3 d = mul(transposed(s), e);
    // The trace of a rotation is 1 + 2 cos(angle). For 90 degrees about z it is 1, giving acos(0).
    // The clamp keeps rounding from pushing the argument past 1, where acos returns NaN.
    const double angle = acos(std::max(-1.0, std::min(1.0, (d.m[0][0] + d.m[1][1] + d.m[2][2] - 1) / 2)));
    // These differences are the axis times 2 sin(angle). They vanish at 0 and 180 degrees, so s
    // and e must differ by an angle between the two; the seam below uses 90.
    double k[3] = {d.m[2][1] - d.m[1][2], d.m[0][2] - d.m[2][0], d.m[1][0] - d.m[0][1]};
    const double n = sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    for (double &v : k) v /= n;
    return mul(s, about(k, angle / 2));
}

class SteppedWeldTest : public SteppedCommandLineTest {
protected:
    // The numbers the last command line returned.
    std::vector<double> Results()
    {
        std::vector<double> values;
        // Lua's stack counts from 1. A value that is not a number would read as 0 here.
        for (int i = 1; i <= lua_gettop(L); ++i) values.push_back(lua_tonumber(L, i));
        return values;
    }
    static std::string ResultText()
    {
        LUA_C_ERR_INFO info;
        memset(&info, 0, sizeof info);
        GetLuaCErrorInfo(&info);
        return info.msgcontent;
    }
    static std::string Table(const ROBCARTPOS &p)
    {
        // Six decimals round by less than 1e-6, far below the 1e-3 the poses are compared with.
        char text[200];
        snprintf(text, sizeof text, "{%f, %f, %f, %f, %f, %f}", p.x, p.y, p.z, p.a, p.b, p.c);
        return text;
    }
    static std::string PointAt(const ROBCARTPOS &s, const ROBCARTPOS &e, double distance)
    {
        return "return GetSegmentWeldPoint(" + Table(s) + ", " + Table(e) + ", " + std::to_string(distance) + ")";
    }
    // In a ROBPOS a1 to a6 hold the pose and j1 to j6 the joints; this takes the pose alone.
    static ROBCARTPOS PoseOf(const ROBPOS &p)
    {
        ROBCARTPOS c = {};
        c.x = p.a1;
        c.y = p.a2;
        c.z = p.a3;
        c.a = p.a4;
        c.b = p.a5;
        c.c = p.a6;
        return c;
    }
};

TEST_F(SteppedWeldTest, SeamGeometry)
{
    // A 3-4-5 triangle: length 5, direction 3/5 and 4/5.
    ASSERT_EQ("", Run("return GetSegWeldDisDir(0, 0, 0, 3, 4, 0)"));
    EXPECT_EQ((std::vector<double>{5, 0.6, 0.8, 0}), Results());
    EXPECT_EQ("5.000000,0.600000,0.800000,0.000000", ResultText());
    // The second point lies along x and the third along z from the first, so offsets of 1 and 2
    // land at (1, 0, 2).
    ASSERT_EQ("", Run("return MultilayerOffsetTrsfToBase(0, 0, 0, 10, 0, 0, 0, 0, 10, 1, 2, 0)"));
    EXPECT_EQ((std::vector<double>{1, 0, 2, 0, 0, 0}), Results());

    // A 40 mm seam in reach that turns the tool 90 degrees about z on the way.
    JNTS joints = {};
    const double mid[6] = {10, -90, 90, -90, -90, 0};
    for (int j = 0; j < 6; ++j) joints.v[j] = mid[j];
    // Taking the start from joint values through forward kinematics guarantees a pose the arm can
    // reach.
    const ROBCARTPOS start = PoseOf(RobPosAt(joints));
    ROBCARTPOS end = start;
    end.x += 40;
    end.c += 90;
    const double length = 40;
    struct {
        double distance;
        const ROBCARTPOS *pose;
    } ends[] = {{length, &end}, {0, &start}};
    for (const auto &c : ends) {
        SCOPED_TRACE(c.distance);
        ASSERT_EQ("", Run(PointAt(start, end, c.distance)));
        const std::vector<double> r = Results();
        // Values 0 to 5 are the joints, 6 to 11 the pose and 12 the tool number.
        ASSERT_EQ(14u, r.size());
        const double want[6] = {c.pose->x, c.pose->y, c.pose->z, c.pose->a, c.pose->b, c.pose->c};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(want[i], r[6 + i], 1e-3) << i;
        // Matrices are compared rather than angles, since adding 90 to c may pass 180 and come
        // back as the equivalent negative angle.
        const Mat3 got = rpy(r[9], r[10], r[11]), wantRot = rpy(want[3], want[4], want[5]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(wantRot.m[i][j], got.m[i][j], 1e-4);
        EXPECT_EQ(mpb.toolNum, r[12]);
        // The joints are those of the pose.
        JNTS solved = {};
        for (int j = 0; j < 6; ++j) solved.v[j] = r[j];
        // Running the joints forward again checks the solution independently of the pose returned
        // beside it.
        const ROBPOS back = RobPosAt(solved);
        EXPECT_NEAR(want[0], back.a1, 1e-2);
        EXPECT_NEAR(want[2], back.a3, 1e-2);
    }
    ASSERT_EQ("", Run(PointAt(start, end, length / 2)));
    const std::vector<double> half = Results();
    ASSERT_EQ(14u, half.size());
    EXPECT_NEAR(start.x + 20, half[6], 1e-3);
    // At 20 of 40 mm the tool must have turned 45 of the 90 degrees about the single axis joining
    // both ends, which averaging the three angles would not give in general.
    const Mat3 want = halfWay(rpy(start.a, start.b, start.c), rpy(end.a, end.b, end.c));
    const Mat3 got = rpy(half[9], half[10], half[11]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(want.m[i][j], got.m[i][j], 1e-4) << i << j;

    // 41 mm on a 40 mm seam is refused, and so is a seam of no length, which has no direction.
    EXPECT_TRUE(hasTail(Run(PointAt(start, end, length + 1)), "robot errcode:4"));
    EXPECT_TRUE(hasTail(Run(PointAt(start, start, 0)), "robot errcode:4"));
    ROBCARTPOS far = start;
    far.x += 5000;
    // 4000 lies within the 5000 mm seam, so the distance passes and the error is that of a point
    // out of reach.
    EXPECT_TRUE(hasTail(Run(PointAt(start, far, 4000)), "robot errcode:25"));
    // The third entry of the short table reads as nil, which raises Lua's own type error instead
    // of a robot code.
    EXPECT_TRUE(hasTail(Run("GetSegmentWeldPoint({1, 2}, {1, 2, 3, 4, 5, 6}, 1)"), "number expected, got nil)"));
}

// A touch 3, -2 and 1 mm away from the reference point shifts the next
// linear move by as much; the touched point is in the database.
TEST_F(SteppedWeldTest, WireSearchTouchShiftsTheNextLinearMove)
{
    EnableDrives();
    const JNTS start = Measured();
    JNTS goal = start;
    const double by[6] = {20, 0, 0, 5, -5, 20};
    for (int j = 0; j < 6; ++j) goal.v[j] += by[j];
    // MoveL is given both joints and pose, so both come from one forward solution and agree.
    const ROBPOS target = RobPosAt(goal);
    char move[512];
    snprintf(move, sizeof move,
             "return MoveL(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,50,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)",
             target.j1, target.j2, target.j3, target.j4, target.j5, target.j6, target.a1, target.a2, target.a3,
             target.a4, target.a5, target.a6);

    // The reference has to be stored before the wait, which looks up REF1 for the result name
    // RES1.
    ASSERT_EQ("", Run("SetPointToDatabase('REF1', {100, 100, 100, 0, 0, 0})"));
    ASSERT_EQ("", Run("return WireSearchStart(0, 10, 100, 0, 10, 10, 1)"));
    ROBCARTPOS touched = {};
    touched.x = 103;
    touched.y = 98;
    touched.z = 101;
    // The touch is reported before the wait begins, so WireSearchWait finds it done with error 0.
    jciSetWireSearchState(1, 0, &touched);
    ASSERT_EQ("", Run("return WireSearchWait('RES1')"));
    ASSERT_EQ("", Run(move));
    ROBCARTPOS now = {};
    jmcGetActualTCPPoseNoLine(&now);
    // Touched minus reference is 103 - 100 = 3, 98 - 100 = -2 and 101 - 100 = 1, added here to a
    // target that was commanded without them.
    EXPECT_NEAR(target.a1 + 3, now.x, 0.2);
    EXPECT_NEAR(target.a2 - 2, now.y, 0.2);
    EXPECT_NEAR(target.a3 + 1, now.z, 0.2);

    EXPECT_EQ("RES1|103.0|98.0|101.0\n",
              pointDbQuery(root.path("/usr/local/etc/controller/kx_controller_data.db"),
                           "SELECT name, x, y, z FROM point_variables WHERE name = 'RES1'"));
    ASSERT_EQ("", Run("return WireSearchEnd(0, 10, 100, 0, 10, 10, 1)"));
    // The search state is global, so the reported touch is withdrawn for whatever runs next.
    jciSetWireSearchState(0, 0, &touched);
}

}  // namespace
