/*
 * Checks the remote centre of motion, the pose offsets in a fixed frame and in the tool frame, and
 * two small getters. The expected poses are built as matrix products: an offset multiplied from
 * the left acts about fixed axes, one from the right about the tool's own. The remote-centre test
 * depends on its order, because enabling needs a calculated point and the reset withdraws it.
 */
#include "kinematics_fixture.h"

namespace kintest {
namespace {

class OffsetTest : public KinematicsTest {
protected:
    static TRSF trsfOf(const ROBCARTPOS &p) { return poseTrsf(p.x, p.y, p.z, p.a, p.b, p.c); }
    // The config of 5 is there so that a copied config would show up in the results.
    const ROBCARTPOS before = {100, 200, 300, 20, -30, 40, 5};
};

TEST_F(OffsetTest, RemoteCentreIsTheMeanOfThreePointsAndPersisted) {
    root.writeFile("/usr/local/etc/controller/user.config",
                   "[RCM_PARAM]\nRCM_ENABLE = 0\nRCM_COORD_FLAG = 0\nRCM_COORD_X = 0\nRCM_COORD_Y = 0\n"
                   "RCM_COORD_Z = 0\n");
    // Each coordinate sums to 3 over the three points, so the mean is 1 on all axes and, with the
    // flag also 1, one search text fits all four keys.
    const VECT points[3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 3}};
    VECT rcm;
    jmcRCMCoordCalculate(points, &rcm);
    EXPECT_EQ(rcm.x, 1);
    EXPECT_EQ(rcm.y, 1);
    EXPECT_EQ(rcm.z, 1);
    std::string file = root.readFile("/usr/local/etc/controller/user.config");
    for (const char *key : {"RCM_COORD_FLAG", "RCM_COORD_X", "RCM_COORD_Y", "RCM_COORD_Z"}) {
        EXPECT_NE(file.find(std::string(key) + " = 1.000000"), std::string::npos) << key;
    }

    ASSERT_EQ(jmcRCMEnableDisable(1), 0);
    jmcRCMCoordReset();
    EXPECT_EQ(mcb.rcmEnable, 1) << "a reset keeps the mode and the point in memory";
    EXPECT_EQ(mcb.rcmCoord.x, 1);
    file = root.readFile("/usr/local/etc/controller/user.config");
    EXPECT_NE(file.find("RCM_COORD_X = 0.000000"), std::string::npos);
    // Enabling now gives -2 although mcb.rcmCoord still holds the point; disabling is still
    // accepted, and 2 is no valid mode.
    EXPECT_EQ(jmcRCMEnableDisable(1), -2);
    EXPECT_EQ(jmcRCMEnableDisable(0), 0);
    EXPECT_EQ(jmcRCMEnableDisable(2), -1);
}

TEST_F(OffsetTest, FrameOffsetMovesAlongAndTurnsAboutTheFixedAxes) {
    ROBCARTPOS after = {};
    jmcBaseWorkPieceOffset(before, ROBCARTPOS{10, 0, 0, 0, 0, 0, 0}, &after);
    EXPECT_FLOAT_EQ(after.x, 110);
    EXPECT_FLOAT_EQ(after.y, 200);
    EXPECT_NEAR(after.a, before.a, 1e-4);
    EXPECT_NEAR(after.c, before.c, 1e-4);
    EXPECT_EQ(after.config, 0) << "config is not written";

    ROBCARTPOS tiny = {};
    jmcBaseWorkPieceOffset(before, ROBCARTPOS{0, 0, 0, 5e-7f, 0, 0, 0}, &tiny);
    // Compared with a zero offset instead of with before, since the trip through the matrix may
    // itself round the angles.
    jmcBaseWorkPieceOffset(before, ROBCARTPOS{0, 0, 0, 0, 0, 0, 0}, &after);
    EXPECT_EQ(tiny.a, after.a) << "angles within 1e-6 are left out";

    jmcBaseWorkPieceOffset(before, ROBCARTPOS{0, 0, 0, 0, 0, 90, 0}, &after);
    TRSF turned = mult(poseTrsf(0, 0, 0, 0, 0, 90), trsfOf(before));
    // The product also swings the position about the origin, here from (100, 200) to (-200, 100).
    // The offset turns the orientation alone, so the old position is put back.
    turned.p = trsfOf(before).p;
    EXPECT_TRUE(sameTrsf(trsfOf(after), turned, 1e-4)) << "about the frame's z";
    EXPECT_FLOAT_EQ(after.x, 100) << "the position stays";

    // Turns about x, then y, then z, each from the left.
    jmcBaseWorkPieceOffset(before, ROBCARTPOS{0, 0, 0, 10, 20, 30, 0}, &after);
    TRSF want = mult(poseTrsf(0, 0, 0, 10, 20, 30), trsfOf(before));
    want.p = trsfOf(before).p;
    EXPECT_TRUE(sameTrsf(trsfOf(after), want, 1e-4));
}

TEST_F(OffsetTest, ToolOffsetMovesAlongAndTurnsAboutTheToolAxes) {
    const TRSF t = trsfOf(before);
    ROBCARTPOS after = {};
    jmcToolOffset(before, ROBCARTPOS{0, 0, 10, 0, 0, 0, 0}, &after);
    // t.a is the tool's z axis in the outer frame, so 10 along it moves each coordinate by ten
    // times its component.
    EXPECT_NEAR(after.x, before.x + 10 * t.a.x, 1e-4);
    EXPECT_NEAR(after.y, before.y + 10 * t.a.y, 1e-4);
    EXPECT_NEAR(after.z, before.z + 10 * t.a.z, 1e-4);

    jmcToolOffset(before, ROBCARTPOS{0, 0, 0, 0, 0, 90, 0}, &after);
    // A turn from the right leaves the position alone, so the whole product can be compared
    // without putting it back.
    EXPECT_TRUE(sameTrsf(trsfOf(after), mult(t, poseTrsf(0, 0, 0, 0, 0, 90)), 1e-4));
}

TEST_F(OffsetTest, Getters) {
    int length = -1;
    jmcMqInit();
    jmcGetMqLength(&length);
    EXPECT_EQ(length, 0);
    mpb.rpyRef = {1, 2, 3};
    VECT ref;
    jmcGetRPYRef(&ref);
    EXPECT_EQ(ref.z, 3);
}

}  // namespace
}  // namespace kintest
