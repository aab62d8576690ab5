#ifndef TRAJPLAN_KINEMATICMODEL_TESTS_CALIBRATION_TESTUTIL_H
#define TRAJPLAN_KINEMATICMODEL_TESTS_CALIBRATION_TESTUTIL_H

// Shared pieces of the calibration tests: a fixture that reads back the log
// lines of a run, and an arm model formed independently of the code under
// test, from which measured points are generated.

#include <gtest/gtest.h>
#include <math.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "kinematics_testutil.h"
#include "test_root.h"

namespace caltest {

using kintest::Mat4;

inline double rad(double deg)
{
    return deg * M_PI / 180.0;
}

// A standard-DH arm (m, rad) with optional beta rows.
struct Arm {
    double d[6];
    double a[6];
    double alpha[6];
    double theta[6];
    double beta[6];
};

// Flange frame of joint angles in degrees (m).
inline Mat4 flange(const Arm &arm, const double *jointsDeg)
{
    Mat4 chain = Mat4::identity();
    for (int i = 0; i < 6; ++i) {
        chain = chain * Mat4::dhLink(arm.d[i], arm.a[i], arm.alpha[i], rad(jointsDeg[i]) + arm.theta[i]) *
                Mat4::rotY(arm.beta[i]);
    }
    return chain;
}

// Frame Trans(x, y, z) Rz(rz) Ry(ry) Rx(rx), angles in radians.
inline Mat4 frame(double x, double y, double z, double rx, double ry, double rz)
{
    return Mat4::trans(x, y, z) * Mat4::rotZ(rz) * Mat4::rotY(ry) * Mat4::rotX(rx);
}

inline VECT originOf(const Mat4 &m)
{
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

// Reads the log lines written under a temporary root.
class LoggedTest : public ::testing::Test {
protected:
    TestRoot root;
    const std::string logDir = "/usr/local/etc/controller/rblog/";

    void SetUp() override
    {
        std::filesystem::create_directories(root.path(logDir));
        LogModuleResetForTest(0);
    }
    void TearDown() override { LogModuleResetForTest(0); }

    std::string logText()
    {
        while (LogWriterCycle() > 0) {
        }
        std::string all;
        for (const auto &e : std::filesystem::directory_iterator(root.path(logDir))) {
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }
};

}  // namespace caltest

#endif
