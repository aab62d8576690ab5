// Focus point: calibration from poses aimed at one point, its persistence,
// and the switching of focus tracking.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kinematics_fixture.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

using kintest::kStart;

class FocusTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        root.writeFile("/usr/local/etc/controller/user.config",
                       "[RCM_PARAM]\nFOCUS_COORD_X = 0\nFOCUS_COORD_Y = 0\nFOCUS_COORD_Z = 0\n");
    }
};

// Poses whose point 200 mm along the flange z axis lies at the focus point.
TEST_F(FocusTest, CalibrationRecoversThePointTheToolAxesMeetAndPersistsIt) {
    const VECT focus = {500, 100, 300};
    const double angles[5][3] = {{180, 0, 0}, {150, 20, 10}, {200, -25, 30}, {170, 10, -40}, {160, -15, 60}};
    ROBCARTPOS poses[5];
    for (int i = 0; i < 5; i++) {
        const TRSF r = kintest::poseTrsf(0, 0, 0, angles[i][0], angles[i][1], angles[i][2]);
        poses[i] = ROBCARTPOS{(float)(focus.x - 200 * r.a.x), (float)(focus.y - 200 * r.a.y),
                              (float)(focus.z - 200 * r.a.z), (float)angles[i][0], (float)angles[i][1],
                              (float)angles[i][2], 0};
    }
    VECT got = {0, 0, 0};
    float error = -1;
    ASSERT_EQ(0, jmcFocusCalibration(&got, &error, poses, 5));
    EXPECT_NEAR(focus.x, got.x, 0.01);
    EXPECT_NEAR(focus.y, got.y, 0.01);
    EXPECT_NEAR(focus.z, got.z, 0.01);
    EXPECT_LT(error, 0.01);
    EXPECT_NEAR(focus.z, mpb.focusPointXYZ.z, 0.01);
    const std::string file = root.readFile("/usr/local/etc/controller/user.config");
    EXPECT_NE(std::string::npos, file.find("FOCUS_COORD_X = 500.00")) << file;
    EXPECT_NE(std::string::npos, file.find("FOCUS_COORD_Y = 100.00")) << file;
    EXPECT_NE(std::string::npos, file.find("FOCUS_COORD_Z = 300.00")) << file;

    // Too few or too many poses: refused before any computation.
    mpb.focusPointXYZ = VECT{1, 2, 3};
    for (uint8_t count : {2, 9}) EXPECT_EQ(-1, jmcFocusCalibration(&got, &error, poses, count));
    EXPECT_EQ(1, mpb.focusPointXYZ.x);

    ASSERT_EQ(0, jmcSetFocus(VECT{-5, 6, 7}));
    EXPECT_EQ(-5, mpb.focusPointXYZ.x);
    EXPECT_NE(std::string::npos, root.readFile("/usr/local/etc/controller/user.config").find("FOCUS_COORD_X = -5.0"));
}

TEST_F(FocusTest, TrackingOnAndOff) {
    AutoTraceCoeff coeff = {};
    coeff.Kp = 2;
    EXPECT_EQ(-1, jmcFocusStartEnd(2, coeff, 5));
    EXPECT_EQ(0, mcb.focusCtl);
    ASSERT_EQ(0, jmcFocusStartEnd(1, coeff, 6));
    EXPECT_EQ(1, mcb.focusCtl);
    EXPECT_EQ(2, mpb.focusInputPara.Kp);
    EXPECT_EQ(1, mpb.focusCtlPara.initFlag);
    EXPECT_EQ(6, mpb.currentLine);

    // Ending: the goal moves to the command, the tracing state starts clean.
    mpb.tC = kintest::flangeOf(kStart);
    mpb.goalPos = kintest::poseTrsf(1, 2, 3, 0, 0, 0);
    mpb.focusCtlPara.Error = 4;
    ASSERT_EQ(0, jmcFocusStartEnd(0, coeff, 7));
    serveGoalUpdateRequest(&mcb, &mpb);  // the motion thread takes up the goal request
    EXPECT_EQ(0, mcb.focusCtl);
    EXPECT_TRUE(kintest::sameTrsf(mpb.tC, mpb.goalPos));
    EXPECT_EQ(0, mpb.focusCtlPara.Error);

    // The reset with tracking off leaves the tracing state alone.
    mpb.focusCtlPara.Error = 4;
    jmcResetFocusPara();
    EXPECT_EQ(4, mpb.focusCtlPara.Error);
    mcb.focusCtl = 1;
    jmcResetFocusPara();
    EXPECT_EQ(0, mcb.focusCtl);
    EXPECT_EQ(0, mpb.focusCtlPara.Error);
}

}  // namespace
