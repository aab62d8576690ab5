#ifndef MOTIONCTL_KINEMATICS_TESTS_KINEMATICS_FIXTURE_H
#define MOTIONCTL_KINEMATICS_TESTS_KINEMATICS_FIXTURE_H

// A controller at rest: robot type 101 without compensation, identity tool,
// work-piece and rail frames, joint limits of +-175 degrees, no external
// axes, commanded and measured joints at a pose clear of singularities.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "jubomath.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

namespace kintest {

constexpr double kStart[6] = {10, -80, 90, -100, -70, 30};

inline TRSF poseTrsf(double x, double y, double z, double a, double b, double c) {
    TRSF t;
    rpyToTrsf(&t, c, b, a);
    t.p = {x, y, z};
    return t;
}

inline TOOL toolOf(float x, float y, float z, float a, float b, float c) { return TOOL{x, y, z, a, b, c}; }

inline TRSF flangeOf(const double *j) {
    TRSF t;
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j);
    return t;
}

inline TRSF mult(const TRSF &a, const TRSF &b) {
    TRSF out;
    multTrsf(&out, &a, &b);
    return out;
}

inline TRSF inverse(const TRSF &t) {
    TRSF out;
    invertTrsf(&out, &t);
    return out;
}

inline ::testing::AssertionResult sameTrsf(const TRSF &a, const TRSF &b, double tol = 1e-6) {
    const double va[12] = {a.n.x, a.n.y, a.n.z, a.o.x, a.o.y, a.o.z, a.a.x, a.a.y, a.a.z, a.p.x, a.p.y, a.p.z};
    const double vb[12] = {b.n.x, b.n.y, b.n.z, b.o.x, b.o.y, b.o.z, b.a.x, b.a.y, b.a.z, b.p.x, b.p.y, b.p.z};
    for (int i = 0; i < 12; i++) {
        if (!(std::fabs(va[i] - vb[i]) <= tol)) {
            return ::testing::AssertionFailure() << "entry " << i << ": " << va[i] << " vs " << vb[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ROBCARTPOS cartOf(const TRSF &t, const VECT &ref = VECT{0, 0, 0}) {
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &t, &ref);
    return ROBCARTPOS{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz, -1};
}

// Robot type 101 without compensation, identity frames, limits of +-175
// degrees and the joints at kStart; the other fields stay as they are.
inline void setArmAtRest() {
    mcb.robotType = 101;
    mcb.dhCompenMode = 0;
    mpb.sysJntsNo = 6;
    for (TRSF &t : mpb.TOOLList) unitTrsf(&t);
    for (TRSF &t : mpb.ETCPList) unitTrsf(&t);
    for (TRSF &t : mpb.WPList) unitTrsf(&t);
    unitTrsf(&mpb.TOOL);
    unitTrsf(&mpb.ETCP);
    unitTrsf(&mpb.wpInBase);
    unitTrsf(&mpb.externalAxisInBase_Origin);
    unitTrsf(&mpb.externalAxisInBase_RT);
    unitTrsf(&mpb.exAxisT6);
    for (int i = 0; i < 6; i++) {
        jlc.jmin[i] = -175;
        jlc.jmax[i] = 175;
        mpb.j6.v[i] = kStart[i];
        mpb.jC.v[i] = kStart[i];
        mpb.jCLast.v[i] = kStart[i];
        mpb.defaultJointVel.v[i] = 180;
    }
    jmcPublishCycleState();  // as the motion cycle does: the getters read the published joints
}

// The default settings files of the source tree under the test root.
inline void copyDefaultSettings(const TestRoot &root) {
    std::filesystem::copy(SourcePath("/config/root"), root.dir(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

class KinematicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        std::memset(&mpb, 0, sizeof mpb);
        setArmAtRest();
        std::memset(&how, 0, sizeof how);
    }

    TestRoot root;
};

}  // namespace kintest

#endif
