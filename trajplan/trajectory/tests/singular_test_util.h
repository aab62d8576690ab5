#ifndef TRAJPLAN_TRAJECTORY_TESTS_SINGULAR_TEST_UTIL_H
#define TRAJPLAN_TRAJECTORY_TESTS_SINGULAR_TEST_UTIL_H

// An independent forward chain of the shoulder-offset arm for the
// singularity tests, and a fixture that sends the log under a temporary root.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "test_root.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"
#include "trajplan/trajectory/kxmcsingular.h"
#include "trajplan/trajectory/kxmcsingular_testhooks.h"
#include "traj_test_util.h"

// Code 1: twists (pi/2, 0, 0, pi/2, -pi/2, 0), no joint offsets; d1 140,
// a2 -280, a3 -240, d4 102, d5 102, d6 100 (mm).
const int kArm = 1;

// No compensation of the DH lengths (the judgement takes a non-const pointer).
inline double kNoCmp[6] = {0, 0, 0, 0, 0, 0};

inline double toRad(double deg) { return deg * M_PI / 180.0; }

// Flange pose (mm) of six joints (degrees) as the product of the link
// transforms of the nominal table plus the compensation (mm).
inline TRSF chainPose(const double *q, const double *cmp = nullptr, int robotType = kArm)
{
    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    if (cmp == nullptr) cmp = zero;
    dh.d[0] += cmp[0] / 1000;
    dh.a[1] += cmp[1] / 1000;
    dh.a[2] += cmp[2] / 1000;
    dh.d[3] += cmp[3] / 1000;
    dh.d[4] += cmp[4] / 1000;
    dh.d[5] += cmp[5] / 1000;
    TRSF pose = identityPose();
    for (int i = 0; i < 6; ++i) {
        TRSF link;
        TransMatSDHTR(SDHVALUE{dh.d[i], dh.a[i], dh.alpha[i], toRad(q[i])}, &link);
        multTrsf(&pose, &pose, &link);
    }
    pose.p = {pose.p.x * 1000, pose.p.y * 1000, pose.p.z * 1000};
    return pose;
}

// The wrap of the judgement's candidates: joints 2 and 4 into -270..90,
// the others into -180..180.
inline double wrapped(int index, double deg)
{
    const double shift = (index == 1 || index == 3) ? 90.0 : 0.0;
    return deg - std::round((deg + shift) / 360.0) * 360.0;
}

// Joints of sample n of a path over samples 0..N: every joint moves evenly,
// joint 5 from 20 through 0 to -20 degrees.
inline void sweepJoints(unsigned long n, unsigned long N, double *q)
{
    const double s = (double)n / N;
    const double q0[6] = {10 + 20 * s, -80 + 10 * s, 100 - 10 * s, -100 + 15 * s, 20 - 40 * s, 10 + 30 * s};
    for (int j = 0; j < 6; ++j) q[j] = q0[j];
}

// Records the sweep sample by sample as the look-ahead does (margins 10 mm,
// 10 mm, 10 degrees); the first non-zero result, or 0.
inline int recordSweep(unsigned long N, uint8_t mode)
{
    double q[6];
    sweepJoints(0, N, q);
    kxmcSingularRecordInit(q);
    for (unsigned long n = 0; n <= N; ++n) {
        sweepJoints(n, N, q);
        const int r = kxmcSingularRecord(kArm, kNoCmp, chainPose(q), 10, 10, 10, n, N, mode);
        if (r != 0) return r;
    }
    return 0;
}

class SingularLog : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
    }
    void TearDown() override
    {
        kxmcSetSingularJudgeForTest(nullptr);
        LogModuleResetForTest(0);
    }

    std::string logText()
    {
        LogWriterCycle();
        std::string all;
        for (const auto &e :
             std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog/"))) {
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }
};

#endif
