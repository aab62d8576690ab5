// The two kinematics families that serve the same arm: the dispatch hands a
// code to the math library with six-value compensation and to the kinematic
// model's all-parameter chain with all-parameter compensation. Without
// deltas, switching the compensation mode must not move the flange.

#include <cmath>
#include <cstring>
#include <random>

#include "kinematics_fixture.h"

namespace kintest {
namespace {

// Every code handed to both families that has a nominal table of its own.
// Code 101 (also the stand-in for unknown codes) is served by the math
// library with its family's geometry, while the kinematic model keeps no
// table for it and computes a zero-length arm: the two cannot agree there.
const int kSharedCodes[] = {1, 2, 102, 103, 201, 202, 301, 302, 401, 402, 902};

class FamiliesTest : public KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        std::memset(&mcb.dhParaDelta, 0, sizeof mcb.dhParaDelta);
        std::memset(&mcb.dhAllParaDelta, 0, sizeof mcb.dhAllParaDelta);
    }

    void forward(uint8_t mode, const double *joints, TRSF *t, unsigned long *config) {
        mcb.dhCompenMode = mode;
        *config = 99;
        newFwdKinematics(t, config, joints);
    }
};

TEST_F(FamiliesTest, BothCompensationModesGiveTheSameFlangeAndConfiguration) {
    std::mt19937 rng(35);
    std::uniform_real_distribution<double> angle(-175.0, 175.0);
    for (int code : kSharedCodes) {
        mcb.robotType = code;
        for (int sample = 0; sample < 200; sample++) {
            double q[6] = {0, 0, 0, 0, 0, 0};
            if (sample == 1) {
                // The configuration bits' own edges: joints 3 and 5 at 0.
                const double edge[6] = {30, -90, 0, -90, 0, 45};
                std::memcpy(q, edge, sizeof q);
            } else if (sample == 2) {
                // Joints 3 and 5 at a half turn and beyond it.
                const double turned[6] = {-40, -100, 180, 60, 180, -190};
                std::memcpy(q, turned, sizeof q);
            } else if (sample == 3) {
                const double past[6] = {200, -250, -185, 95, 190, 300};
                std::memcpy(q, past, sizeof q);
            } else if (sample > 3) {
                for (double &v : q) v = angle(rng);
            }
            TRSF outside, model;
            unsigned long outsideConfig, modelConfig;
            forward(0, q, &outside, &outsideConfig);
            forward(1, q, &model, &modelConfig);
            ASSERT_TRUE(sameTrsf(outside, model, 1e-9)) << "code " << code << " sample " << sample;
            ASSERT_EQ(outsideConfig, modelConfig) << "code " << code << " sample " << sample;
        }
    }
}

}  // namespace
}  // namespace kintest
