// Tests of the state getters, the per-cycle joint and TCP speeds, the pose
// arithmetic for programs, the DH and feed-forward settings and the
// motor-size models.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basetools/modbusfloat.h"
#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "forcectl/torque/kxmcstatusgetters.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "kinematics_fixture.h"

using kintest::KinematicsTest;

namespace {

// Closes the private speed windows of all three calculations now, so that
// the next window of `interval` cycles starts with this cycle's joints.
void restartSpeedWindows(int interval) {
    mpb.velCalcuInterval = 1;
    jointSpeedAccCalculate();
    tcpSpeedCalculate_cmd();
    tcpSpeedCalculate_actual();
    mpb.velCalcuInterval = interval;
}

// The speed calculations, then the cycle's publication the getters read.
void runSpeedCycle() {
    jointSpeedAccCalculate();
    tcpSpeedCalculate_cmd();
    tcpSpeedCalculate_actual();
    jmcPublishCycleState();
}

VECT tcpOf(const JNTS &j) {
    ROBCARTPOS p;
    jointTrsfToToolCartTCF_RT(0, j.v, &p);
    return VECT{p.x, p.y, p.z};
}

// Joints of a stepped motion: accelerating from rest, cycle k.
JNTS steppedJoints(int k) {
    static const double acc[6] = {2e-5, -1e-5, 3e-5, 4e-5, -2e-5, 5e-5};  // degrees per cycle squared
    JNTS j = {};
    for (int i = 0; i < 6; i++) j.v[i] = kintest::kStart[i] + 0.5 * acc[i] * k * k;
    return j;
}

}  // namespace

class SpeedTest : public KinematicsTest {};

TEST_F(SpeedTest, ZeroIntervalBecomesFifty) {
    mpb.velCalcuInterval = 0;
    jointSpeedAccCalculate();
    EXPECT_EQ(50, mpb.velCalcuInterval);
}

TEST_F(SpeedTest, JointAndTcpSpeedsOfASteppedMotionMatchFiniteDifferences) {
    constexpr int N = 50;
    mpb.j6 = mpb.jC = steppedJoints(0);
    restartSpeedWindows(N);
    JNTS atWindowStart = mpb.j6;
    double lastWindowSpeed[6] = {};
    for (int k = 1; k <= 3 * N; k++) {
        mpb.j6 = mpb.jC = steppedJoints(k);
        runSpeedCycle();
        if (k % N != 0) {
            // Between windows the outputs hold the last averages.
            continue;
        }
        double speeds[6], acc[6];
        jmcGetActualJointSpeeds_degree(speeds, 7);
        jmcGetActualJointAcc_degree(acc);
        for (int i = 0; i < 6; i++) {
            const double fd = (mpb.j6.v[i] - atWindowStart.v[i]) / N * 1000.0;
            EXPECT_NEAR(fd, speeds[i], 1e-9) << "joint " << i << " window " << k / N;
            if (k > N) { EXPECT_NEAR((fd - lastWindowSpeed[i]) / N * 1000.0, acc[i], 1e-6) << "joint " << i; }
            lastWindowSpeed[i] = fd;
        }
        const VECT now = tcpOf(mpb.j6), before = tcpOf(atWindowStart);
        const VECT d = {now.x - before.x, now.y - before.y, now.z - before.z};
        const double path = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / N * 1000.0;
        double cmdPath, cmdOri, actPath, actOri;
        jmcGetTargetTCPSpeed(&cmdPath, &cmdOri);
        jmcGetActualTCPSpeed(&actPath, &actOri);
        EXPECT_NEAR(path, actPath, 1e-3);
        EXPECT_NEAR(path, cmdPath, 1e-3);
        EXPECT_GT(actOri, 0.0);
        VECT xyz, oriXyz;
        jmcGetActualTCPSpeedXYZRXRYRZ(&xyz, &oriXyz);
        EXPECT_NEAR(d.x / N * 1000.0, xyz.x, 1e-3);
        EXPECT_NEAR(d.z / N * 1000.0, xyz.z, 1e-3);
        atWindowStart = mpb.j6;
    }
    EXPECT_EQ(7, mpb.currentLine);
    double radian[6], degree[6];
    jmcGetActualJointSpeeds_radianNoLine(radian);
    jmcGetActualJointSpeeds_degreeNoLine(degree);
    EXPECT_NEAR(degree[2] * M_PI / 180.0, radian[2], 1e-12);
}

TEST_F(SpeedTest, CommandedAndActualSpeedsAreKeptApart) {
    restartSpeedWindows(10);
    for (int k = 1; k <= 10; k++) {
        mpb.jC.v[0] = kintest::kStart[0] + 0.01 * k;  // only the command moves
        runSpeedCycle();
    }
    double path, ori;
    jmcGetActualTCPSpeed(&path, &ori);
    EXPECT_DOUBLE_EQ(0.0, path);
    EXPECT_NEAR(0.0, ori, 1e-9);
    jmcGetTargetTCPSpeed(&path, &ori);
    EXPECT_GT(path, 1.0);
    EXPECT_NEAR(10.0, ori, 1e-2);  // J1 turns 0.1 degree in 10 ms
}

TEST_F(SpeedTest, OrientationThroughHalfTurnIsTheShortWay) {
    // Work piece 1 is placed so that the TCP reads c = 179 at the start; J6
    // then turns the TCP by 2 degrees about its z axis to c = -179.
    const TRSF turn = kintest::poseTrsf(0, 0, 0, 0, 0, 179);
    mpb.WPList[1] = kintest::mult(kintest::flangeOf(kintest::kStart), kintest::inverse(turn));
    mpb.workPieceNum = 1;
    restartSpeedWindows(10);
    for (int k = 1; k <= 10; k++) {
        mpb.j6.v[5] = kintest::kStart[5] + 0.2 * k;
        runSpeedCycle();
    }
    ROBCARTPOS end;
    jmcGetActualTCPPoseNoLine(&end);
    ASSERT_NEAR(-179.0, end.c, 1e-3);
    VECT xyz, ori;
    jmcGetActualTCPSpeedXYZRXRYRZ(&xyz, &ori);
    EXPECT_NEAR(200.0, ori.z, 0.05);  // +2 degrees per 10 ms window
    double path, oriSpeed;
    jmcGetActualTCPSpeed(&path, &oriSpeed);
    EXPECT_NEAR(200.0, oriSpeed, 0.05);
    EXPECT_NEAR(0.0, path, 0.05);
}

TEST_F(SpeedTest, HighSpeedEncoderSpeedsEveryCycle) {
    how.HSEnc[0] = 100;
    jointSpeedAccCalculate();
    how.HSEnc[0] = 103;
    how.HSEnc[5] = -2;
    jointSpeedAccCalculate();
    EXPECT_DOUBLE_EQ(3000.0, mpb.HSEncVel[0]);
    EXPECT_DOUBLE_EQ(-2000.0, mpb.HSEncVel[5]);
}

class StateGetterTest : public KinematicsTest {};

TEST_F(StateGetterTest, JointTemperatureTorqueAndDefaults) {
    kpa_no_of_joint_slave = 6;
    for (int j = 0; j < 6; j++) ecat_sysjoint_temp[j].temperature = (int16_t)(100 * j);
    ecat_sysjoint_temp[2].temperature = 456;
    double t[6];
    jmcGetActualJointTemperature(t);
    EXPECT_DOUBLE_EQ(45.6, t[2]);
    EXPECT_DOUBLE_EQ(10.0, t[1]);

    mpb.defaultJointVel.v[0] = 150;
    mpb.defaultJointVel.v[1] = 90;
    mpb.defaultJointAccel.v[0] = 600;
    mpb.defaultJointAccel.v[1] = 300;
    double vel, acc;
    jmcGetJointMaxVelAcc(&vel, &acc);
    EXPECT_DOUBLE_EQ(150, vel);
    EXPECT_DOUBLE_EQ(600, acc);
}

TEST_F(StateGetterTest, PosesFramesAndLineStamps) {
    mpb.jC.v[0] += 5;
    jmcPublishCycleState();
    ROBCARTPOS actual, target, fk;
    jmcGetActualTCPPose(&actual, 11);
    EXPECT_EQ(11, mpb.currentLine);
    jmcGetTargetTCPPose(&target, 12);
    jmcGetForwardKinematic(mpb.jC.v, &fk, 13);
    EXPECT_EQ(13, mpb.currentLine);
    EXPECT_FLOAT_EQ(target.x, fk.x);
    EXPECT_GT(std::fabs(target.x - actual.x) + std::fabs(target.y - actual.y), 1.0);

    // With a tool fitted the flange pose stays the flange.
    mpb.toolNum = 1;
    mpb.TOOL = kintest::poseTrsf(0, 0, 100, 0, 0, 30);
    ROBCARTPOS tcp, flange, flangeBase;
    jmcGetActualTCPPoseNoLine(&tcp);
    jmcGetActualCOFPoseNoLine(&flange);
    jmcGetActualCOFPoseBaseNoLine(&flangeBase);
    const TRSF f = kintest::flangeOf(mpb.j6.v);
    EXPECT_NEAR(f.p.x, flange.x, 1e-3);
    EXPECT_NEAR(f.p.z, flangeBase.z, 1e-3);
    EXPECT_NEAR(100.0, std::hypot(tcp.x - flange.x, std::hypot(tcp.y - flange.y, tcp.z - flange.z)), 1e-3);

    TOOL tool;
    mpb.currentLine = 0;
    jmcGetTCPOffset(&tool, 21);
    EXPECT_EQ(21, mpb.currentLine);
    EXPECT_FLOAT_EQ(100.0f, tool.z);
    EXPECT_NEAR(30.0, tool.c, 1e-4);

    int num = -1;
    jmcGetTCPNumNoLine(&num);
    EXPECT_EQ(1, num);
    EXPECT_EQ(21, mpb.currentLine);  // the NoLine twin leaves the line alone

    double jMin[6], jMax[6];
    jlc.jmin[3] = -120;
    jmcGetJointLimit(jMin, jMax, 3);
    EXPECT_DOUBLE_EQ(-120, jMin[3]);
    EXPECT_DOUBLE_EQ(175, jMax[3]);
}

TEST(PoseArithmeticTest, DistancesSumsDifferencesAndInverses) {
    const ROBCARTPOS from = {10, 20, 30, 0, 0, 90, 0};
    const ROBCARTPOS to = {13, 24, 30, 0, 0, 90, 0};
    double d1 = 0, d2 = 0;
    jmcCalPointDist(from, to, &d1, 1);
    jmcCalPoseDist(from, to, &d2, 1);
    EXPECT_DOUBLE_EQ(5.0, d1);
    EXPECT_DOUBLE_EQ(d1, d2);

    ROBCARTPOS sub;
    jmcCalPoseSub(to, from, &sub, 2);
    EXPECT_FLOAT_EQ(3, sub.x);
    EXPECT_FLOAT_EQ(4, sub.y);
    EXPECT_FLOAT_EQ(0, sub.z);
    EXPECT_NEAR(0, sub.a, 1e-5);
    EXPECT_NEAR(0, sub.b, 1e-5);
    EXPECT_NEAR(0, sub.c, 1e-5);

    // Sum: positions added, orientations composed.
    const ROBCARTPOS turn = {1, 2, 3, 0, 0, 45, 0};
    ROBCARTPOS sum;
    jmcCalPoseAdd(from, turn, &sum, 3);
    EXPECT_FLOAT_EQ(11, sum.x);
    EXPECT_FLOAT_EQ(33, sum.z);
    EXPECT_NEAR(135, sum.c, 1e-4);

    // Trans moves in the frame of the first pose: x of the offset runs along
    // the pose's y axis once it is turned by 90 degrees about z.
    ROBCARTPOS moved;
    jmcCalPoseTrans(from, ROBCARTPOS{5, 0, 0, 0, 0, 0, 0}, &moved, 4);
    EXPECT_NEAR(10, moved.x, 1e-4);
    EXPECT_NEAR(25, moved.y, 1e-4);

    ROBCARTPOS inv, back;
    jmcCalPoseInv(from, &inv, 5);
    jmcCalPoseTrans(from, inv, &back, 5);
    EXPECT_NEAR(0, back.x, 1e-4);
    EXPECT_NEAR(0, back.y, 1e-4);
    EXPECT_NEAR(0, back.c, 1e-4);
    EXPECT_NEAR(-90, inv.c, 1e-4);
    EXPECT_EQ(5, mpb.currentLine);
}

// ---- DH compensation and feed-forward settings ----

class DhSettingsTest : public KinematicsTest {
protected:
    static constexpr const char *kDh = "/usr/local/etc/controller/dhpara.config";
    static constexpr const char *kUser = "/usr/local/etc/controller/user.config";

    void SetUp() override {
        KinematicsTest::SetUp();
        kintest::copyDefaultSettings(root);
    }

    double key(const char *file, const char *section, const char *name) {
        char value[128] = {};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(file, section, name, &line, value)) << name;
        return std::atof(value);
    }

    std::string contents(const char *file) {
        std::ifstream in(root.path(file));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // What the start-up loader restores from dhpara.config.
    MOTION_CONTROL_BLOCK reload() {
        static MOTION_PARAMETER_BLOCK scratchMpb;
        static MOTION_CONTROL_BLOCK loaded;
        std::memset(&loaded, 0, sizeof loaded);
        EXPECT_EQ(0, jmcDHParaConfigLoad(kDh, &scratchMpb, &loaded));
        return loaded;
    }
};

TEST_F(DhSettingsTest, SixValueDeltasAreClampedByArmAndRoundTrip) {
    DHCPALLPARAM all = {};
    for (int j = 0; j < 6; j++) {
        all.d[j] = 0.1 * (j + 1);
        all.a[j] = -0.2 * (j + 1);
        all.alpha[j] = 0.01 * j;
        all.beta[j] = -0.02 * j;
        all.theta[j] = 0.5 * j;
    }
    ASSERT_EQ(0, jmcSetAllDHPara(all));
    MOTION_CONTROL_BLOCK loaded = reload();
    for (int j = 0; j < 6; j++) {
        EXPECT_NEAR(all.d[j], loaded.dhAllParaDelta.d[j], 1e-6);
        EXPECT_NEAR(all.a[j], loaded.dhAllParaDelta.a[j], 1e-6);
        EXPECT_NEAR(all.alpha[j], loaded.dhAllParaDelta.alpha[j], 1e-6);
        EXPECT_NEAR(all.beta[j], loaded.dhAllParaDelta.beta[j], 1e-6);
        EXPECT_NEAR(all.theta[j], loaded.dhAllParaDelta.theta[j], 1e-6);
    }
    DHCPALLPARAM live;
    jmcGetAllDHPara(&live);
    EXPECT_DOUBLE_EQ(all.theta[3], live.theta[3]);

    struct Case {
        int robotType;
        double a2Stored;
        double d4Stored;
    };
    for (const Case c : {Case{1001, 2.5, -3.0}, Case{301, 1.0, -1.0}}) {
        mcb.robotType = c.robotType;
        ASSERT_EQ(0, jmcSetDHPara(JMC_DH_CMPST{0.5, 2.5, -0.25, -4.0, 0.75, -0.125}));
        JMC_DH_CMPST got;
        jmcGetDHPara(&got);
        EXPECT_DOUBLE_EQ(c.a2Stored, got.cmpstA2) << c.robotType;
        EXPECT_DOUBLE_EQ(c.d4Stored, got.cmpstD4) << c.robotType;
        loaded = reload();
        EXPECT_NEAR(0.5, loaded.dhParaDelta.cmpstD1, 1e-6);
        EXPECT_NEAR(c.a2Stored, loaded.dhParaDelta.cmpstA2, 1e-6);
        EXPECT_NEAR(-0.25, loaded.dhParaDelta.cmpstA3, 1e-6);
        EXPECT_NEAR(c.d4Stored, loaded.dhParaDelta.cmpstD4, 1e-6);
        EXPECT_NEAR(0.75, loaded.dhParaDelta.cmpstD5, 1e-6);
        EXPECT_NEAR(-0.125, loaded.dhParaDelta.cmpstD6, 1e-6);
        // The six-value form owns the shared D and A keys now.
        EXPECT_DOUBLE_EQ(0.0, loaded.dhAllParaDelta.d[1]);
        EXPECT_DOUBLE_EQ(0.0, loaded.dhAllParaDelta.a[0]);
        // The angle keys stay as the all-parameter setter wrote them.
        EXPECT_NEAR(all.theta[5], loaded.dhAllParaDelta.theta[5], 1e-6);
    }
}

TEST_F(DhSettingsTest, CompensationModeOnlyZeroOrOne) {
    mcb.dhCompenMode = 0;
    EXPECT_EQ(-1, jmcSetDHCompenMode(2));
    EXPECT_EQ(0, mcb.dhCompenMode);
    EXPECT_EQ(0, jmcSetDHCompenMode(1));
    EXPECT_EQ(1, mcb.dhCompenMode);
    EXPECT_DOUBLE_EQ(1.0, key(kUser, "USER_PARAM", "DHCOMPEN_MODE"));
}

TEST_F(DhSettingsTest, FeedForwardRatiosStopAtTheFirstOutOfRange) {
    const std::string before = contents(kUser);
    const double bad[6] = {1, 1, 4, 1, 1, 1};
    for (int i = 0; i < 6; i++) mpb.jointVelFFRatio[i] = 0.5;
    EXPECT_EQ(-1, jmcSetVelFeedForwardRatio(bad));
    EXPECT_DOUBLE_EQ(1.0, mpb.jointVelFFRatio[0]);
    EXPECT_DOUBLE_EQ(1.0, mpb.jointVelFFRatio[1]);
    EXPECT_DOUBLE_EQ(0.5, mpb.jointVelFFRatio[2]);
    EXPECT_EQ(before, contents(kUser));

    const double good[6] = {0, 0.5, 1, 1.5, 2, 3};
    struct Setter {
        int (*set)(const double *);
        double *live;
        const char *pattern;
    };
    for (const Setter s : {Setter{jmcSetAccFeedForwardRatio, mpb.jointAccFFRatio, "J%d_A_FF_RATIO"},
                           Setter{jmcSetDynFeedForwardRatio, mpb.jointDynFFRatio, "J%d_D_FF_RATIO"},
                           Setter{jmcSetVelFeedForwardRatio, mpb.jointVelFFRatio, "J%d_V_FF_RATIO"}}) {
        ASSERT_EQ(0, s.set(good));
        for (int j = 0; j < 6; j++) {
            char name[32];
            snprintf(name, sizeof name, s.pattern, j + 1);
            EXPECT_DOUBLE_EQ(good[j], s.live[j]) << name;
            EXPECT_DOUBLE_EQ(good[j], key(kUser, "USER_PARAM", name)) << name;
        }
    }
}

TEST_F(DhSettingsTest, AccelerationOverrideAndTurnNumbers) {
    struct Case {
        float oacc;
        int result;
        uint8_t flag;
    };
    for (const Case c : {Case{0.0f, 0, 0}, Case{100.0f, 0, 1}, Case{37.5f, 0, 1}, Case{100.1f, -1, 9},
                         Case{-0.5f, -1, 9}}) {
        mcb.oaccFlag = 9;
        mcb.oaccValue = -7;
        mpb.currentLine = 0;
        EXPECT_EQ(c.result, jmcSetOaccScale(c.oacc, 44)) << c.oacc;
        EXPECT_EQ(c.flag, mcb.oaccFlag) << c.oacc;
        EXPECT_FLOAT_EQ(c.result == 0 ? c.oacc : -7.0f, mcb.oaccValue) << c.oacc;
        EXPECT_EQ(c.result == 0 ? 44 : 0, mpb.currentLine) << c.oacc;
    }

    const uint8_t turns[4] = {1, 0, 3, 2};
    jmcSetRobotTurnNumber_Siemens(2, turns);
    uint8_t out[4] = {};
    jmcGetRobotTurnNumber_Siemens(out);
    EXPECT_EQ(2, mpb.turnMode);
    EXPECT_EQ(0, std::memcmp(turns, out, 4));
}

// ---- Motor-size models ----

class MotorModelTest : public KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        // Distinct rated torques make the motor size of each joint readable.
        mpb.moterRatedTorque_60 = 1;
        mpb.moterRatedTorque_60L = 2;
        mpb.moterRatedTorque_80 = 4;
        mpb.moterRatedTorque_130 = 8;
        mpb.moterRatedTorque_130L = 16;
        std::memset(&mpb.jCvel, 0, sizeof mpb.jCvel);
        mpb.ci.c = 0;
        mpb.ci.sigma = 2000;
    }
};

TEST_F(MotorModelTest, SizesByRobotTypeCode) {
    // Rated torque of each joint's motor, per layout.
    const float S[6] = {2, 2, 2, 1, 1, 1}, M[6] = {4, 4, 4, 1, 1, 1}, L[6] = {8, 8, 4, 2, 2, 2},
                H[6] = {16, 16, 8, 4, 4, 4}, A[6] = {1, 1, 1, 1, 1, 1}, C[6] = {2, 2, 1, 1, 1, 1};
    const struct {
        int code;
        const float *torque;
    } cases[] = {{0, M},   {950, M},  {150, M},  {650, M},  {1, S},    {100, S},  {702, S}, {901, S},
                 {201, L}, {400, L},  {902, L},  {401, H},  {1050, H}, {501, A},  {600, A}, {701, C},
                 {704, C}, {900, C},  {1101, M}, {-3, M}};
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        float ratio[6], ff[6];
        newCollisionRatio(ratio);
        newJointVelFFTorque(ff);
        for (int j = 0; j < 6; j++) {
            const float reference = j < 3 ? 4.0f : 1.0f;
            EXPECT_FLOAT_EQ(c.torque[j] / reference, ratio[j]) << "code " << c.code << " joint " << j + 1;
            // At rest the friction polynomial gives 7.177 at the 80 size.
            EXPECT_NEAR(-7.177 * c.torque[j] / 4.0, ff[j], 1e-5) << "code " << c.code << " joint " << j + 1;
        }
    }
}

TEST_F(MotorModelTest, FeedForwardOnlyNearTheEndsOfAMotionAndNotSymmetric) {
    mcb.robotType = 150;  // 80 size on J1 to J3: unscaled there
    mpb.jCvel.v[0] = 0.05;  // 50 deg/s
    mpb.jCvel.v[1] = -0.05;
    float ff[6];
    struct Case {
        int c;
        bool applied;
    };
    for (const Case k : {Case{0, true}, Case{499, true}, Case{500, false}, Case{1500, false}, Case{1501, true}}) {
        mpb.ci.c = k.c;
        newJointVelFFTorque(ff);
        if (!k.applied) {
            for (float v : ff) EXPECT_EQ(0.0f, v) << "count " << k.c;
            continue;
        }
        EXPECT_NEAR(11.14, ff[0], 1e-3) << "count " << k.c;
        EXPECT_NEAR(-34.949, ff[1], 1e-3) << "count " << k.c;
        EXPECT_NEAR(-7.177, ff[2], 1e-5) << "count " << k.c;
        EXPECT_NEAR(-7.177 / 4.0, ff[3], 1e-5) << "count " << k.c;
    }
    // The ratios follow the configured torques at each call.
    mpb.moterRatedTorque_80 = 8;
    mpb.ci.c = 0;
    newJointVelFFTorque(ff);
    EXPECT_NEAR(-7.177 / 8.0, ff[4], 1e-5);
}

// ---- The data exchange's frame and the Modbus slave's image ----

namespace {

using Values = std::vector<double>;

Values concat(Values a, const Values &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n doubles of a packed packet field at byte offset at.
template <typename Pkg>
Values doublesAt(const Pkg &pkg, size_t at, int n) {
    Values v(n);
    memcpy(v.data(), (const char *)&pkg + at, n * sizeof(double));
    return v;
}

std::vector<uint8_t> g_cndeFrame;
int captureCndeFrame(const uint8_t *frame, int len) {
    g_cndeFrame.assign(frame, frame + len);
    return len;
}

// The data exchange's output frame of the two torque entries: the commanded
// torques, then the measured.
Values cndeTorques() {
    g_cndeFrame.clear();
    CNDE_Frame_Proc();
    if (g_cndeFrame.size() != 6 + 12 * sizeof(double) + 2) return Values{};
    Values v(12);
    memcpy(v.data(), g_cndeFrame.data() + 6, 12 * sizeof(double));
    return v;
}

// The data exchange sending the two torque entries into captureCndeFrame and
// a state image for the Modbus slave, for as long as the record lives.
struct PacketOutputs {
    modbus_mapping_t *savedMapping = modbusSlave.mb_mapping;
    bool ready = false;
    PacketOutputs() {
        cndeReset();
        cndeSetSendHook(captureCndeFrame);
        const char *const names[] = {"target_joint_torque", "actual_joint_torque"};
        char text[256];
        modbusSlave.mb_mapping = modbus_mapping_new(0, 0, 0, 1000);
        ready = CNDECheckConfig(1, names, 2, text, sizeof text) == 0 && modbusSlave.mb_mapping != nullptr;
    }
    ~PacketOutputs() {
        cndeReset();
        cndeSetSendHook(nullptr);
        if (modbusSlave.mb_mapping != nullptr) modbus_mapping_free(modbusSlave.mb_mapping);
        modbusSlave.mb_mapping = savedMapping;
    }
};

// Floats of the Modbus slave's state image after one pass.
Values modbusFloats(int addr, int n) {
    jcmModbusSlaveUpdateRobotState();
    Values v;
    for (int i = 0; i < n; i++)
        v.push_back(ModbusFloatDcbaGet(&modbusSlave.mb_mapping->tab_input_registers[addr + 2 * i]));
    return v;
}

}  // namespace

// ---- Joints and poses of one cycle ----

// A motion thread publishes joint sets whose six measured joints all equal
// half its cycle count and whose six commanded joints lie a quarter degree
// beyond, while client threads call the getters: every answer must be of one
// set and of its own half. The joints of two sets read apart (or a pose
// worked out from them) are of no set. The real-time packet's flange pose
// and raw wrench must be of the set its joint speeds (the cycle count) name,
// the data exchange's commanded torques of the set of its measured ones, and
// the Modbus image's TCP speed of the set of its currents and TCP speeds
// along the axes: a packet that reads the record twice can take two sets.
TEST_F(StateGetterTest, JointAndPoseGettersAnswerOneCyclesJoints) {
    constexpr int kSets = 64;  // the cycle counts run 1 .. kSets, over and over
    constexpr int kReads = 20000;
    constexpr double kCommandOffset = 0.25;
    auto setOf = [](int k) { return 0.5 * k; };
    // The poses of each set, worked out before the race.
    ROBCARTPOS tcp[kSets + 1], targetTcp[kSets + 1], flange[kSets + 1];
    for (int k = 1; k <= kSets; k++) {
        double j[6], c[6];
        for (double &v : j) v = setOf(k);
        for (double &v : c) v = setOf(k) + kCommandOffset;
        jointTrsfToToolCartTCF_RT(0, j, &tcp[k]);
        jointTrsfToToolCartTCF_RT(0, c, &targetTcp[k]);
        jointTrsfToEndCartTCF_RT(0, j, &flange[k]);
    }
    auto jointsOfOneSet = [&](const double *j, double offset) {
        for (int i = 1; i < 6; i++)
            if (j[i] != j[0]) return false;
        const double k = (j[0] - offset) / 0.5;
        return k >= 1 && k <= kSets && k == (int)k;
    };
    auto poseOfOneSet = [&](const ROBCARTPOS &p, const ROBCARTPOS *table) {
        for (int k = 1; k <= kSets; k++) {
            const ROBCARTPOS &t = table[k];
            if (p.x == t.x && p.y == t.y && p.z == t.z && p.a == t.a && p.b == t.b && p.c == t.c) return true;
        }
        return false;
    };
    mpb.moterRatedTorque_60 = 0.637f;  // rated torques none zero, so that a torque carries its set
    mpb.moterRatedTorque_60L = 1.27f;
    mpb.moterRatedTorque_80 = 2.39f;
    mpb.moterRatedTorque_130 = 4.77f;
    mpb.moterRatedTorque_130L = 7.16f;
    const PacketOutputs outputs;
    ASSERT_TRUE(outputs.ready);
    // The set every value names; 0 for values of two sets.
    auto setOfAll = [](const Values &v, double scale) {
        for (double x : v)
            if (x != v[0]) return 0;
        const double k = v.empty() ? 0 : v[0] / scale;
        return k >= 1 && k <= kSets && k == (int)k ? (int)k : 0;
    };
    struct Getter {
        const char *name;
        std::function<bool()> readIsOfOneSet;
        bool oneClient = false;  // the data exchange's frame and the Modbus image have one sender each
    };
    const Getter getters[] = {
        {"jmcGetActualJointPos_degree", [&] { double j[6]; jmcGetActualJointPos_degree(j, 0); return jointsOfOneSet(j, 0.0); }},
        {"jmcGetCmdJointPos_degreeNoLine", [&] { double j[6]; jmcGetCmdJointPos_degreeNoLine(j); return jointsOfOneSet(j, kCommandOffset); }},
        {"jmcGetActualTCPPose", [&] { ROBCARTPOS p; jmcGetActualTCPPose(&p, 0); return poseOfOneSet(p, tcp); }},
        {"jmcGetTargetTCPPose", [&] { ROBCARTPOS p; jmcGetTargetTCPPose(&p, 0); return poseOfOneSet(p, targetTcp); }},
        {"jmcGetActualCOFPose", [&] { ROBCARTPOS p; jmcGetActualCOFPose(&p, 0); return poseOfOneSet(p, flange); }},
        {"realtime packet flange_cur_pos and actual_qd",
         [&] {
             STATUS_FBK s = {};
             ROBOT_REALTIME_STATE_PKG pkg;
             BuildRobotRealtimeState(&s, &pkg);
             double pose[6], qd[6];
             memcpy(pose, (const char *)&pkg + offsetof(ROBOT_REALTIME_STATE_PKG, flange_cur_pos), sizeof pose);
             memcpy(qd, (const char *)&pkg + offsetof(ROBOT_REALTIME_STATE_PKG, actual_qd), sizeof qd);
             const int k = (int)std::lround(qd[0] / 1000.0);
             if (k < 1 || k > kSets) return false;
             const ROBCARTPOS &t = flange[k];
             return pose[0] == t.x && pose[1] == t.y && pose[2] == t.z && pose[3] == t.a && pose[4] == t.b &&
                    pose[5] == t.c;
         }},
        {"realtime packet ft_sensor_raw_data and actual_qd",
         [&] {
             STATUS_FBK s = {};
             ROBOT_REALTIME_STATE_PKG pkg;
             BuildRobotRealtimeState(&s, &pkg);
             const int k = setOfAll(doublesAt(pkg, offsetof(ROBOT_REALTIME_STATE_PKG, actual_qd), 6), 1000.0);
             return k != 0 && k == setOfAll(doublesAt(pkg, offsetof(ROBOT_REALTIME_STATE_PKG, ft_sensor_raw_data), 6), 1.0);
         }},
        {"data exchange target_joint_torque and actual_joint_torque",
         [&] {
             const Values t = cndeTorques();
             if (t.size() != 12 || !(t[6] > 0)) return false;
             // Each set's commanded current is its measured one negated.
             for (int i = 0; i < 6; i++)
                 if (!(std::fabs(t[i] + t[6 + i]) <= 1e-9 * std::fabs(t[6 + i]))) return false;
             return true;
         },
         true},
        {"Modbus slave TCP speed, currents and TCP speeds xyz",
         [&] {
             jcmModbusSlaveUpdateRobotState();  // one pass, its floats read after
             auto floats = [](int addr, int n) {
                 Values v;
                 for (int i = 0; i < n; i++)
                     v.push_back(ModbusFloatDcbaGet(&modbusSlave.mb_mapping->tab_input_registers[addr + 2 * i]));
                 return v;
             };
             const int k = setOfAll(floats(330, 1), 1.0);
             return k != 0 && k == setOfAll(concat(floats(364, 6), floats(400, 6)), 1.0);
         },
         true},
    };

    auto publish = [&](int k) {
        double j[6], c[6];
        for (double &v : j) v = setOf(k);
        for (double &v : c) v = setOf(k) + kCommandOffset;
        // Stored a joint at a time, as the cycle stores them; the joint
        // speed (degrees per cycle) carries the count.
        SharedStoreArray(mpb.j6.v, j, 6);
        SharedStoreArray(mpb.jC.v, c, 6);
        for (int i = 0; i < 6; i++) SharedStore(mpb.j6vel.v[i], (double)k);
        // The values the packets pair with the count carry it too.
        for (int n = 0; n < 6; n++) SharedStore((&mpb.forceOrigin.fx)[n], (double)k);
        for (int i = 0; i < 6; i++) {
            SharedStore(how.currentFeedback[i], (int16_t)k);
            SharedStore(how.currentSet[i], (int16_t)-k);
        }
        SharedStore(mpb.tcpvel, (double)k);
        for (double *v : {&mpb.tcpVelXYZ.x, &mpb.tcpVelXYZ.y, &mpb.tcpVelXYZ.z, &mpb.tcpOriVelXYZ.x,
                          &mpb.tcpOriVelXYZ.y, &mpb.tcpOriVelXYZ.z})
            SharedStore(*v, (double)k);
        jmcPublishCycleState();
    };
    publish(1);
    std::atomic<bool> done{false};
    std::thread motion([&] {
        for (int k = 2; !done.load(); k = k % kSets + 1) publish(k);
    });
    std::atomic<long> mixed[sizeof getters / sizeof getters[0]] = {};
    std::vector<std::thread> clients;
    for (int c = 0; c < 2; c++) {
        clients.emplace_back([&, c] {
            for (int n = 0; n < kReads; n++)
                for (size_t g = 0; g < sizeof getters / sizeof getters[0]; g++)
                    if ((c == 0 || !getters[g].oneClient) && !getters[g].readIsOfOneSet()) mixed[g]++;
        });
    }
    for (std::thread &t : clients) t.join();
    done = true;
    motion.join();
    for (size_t g = 0; g < sizeof getters / sizeof getters[0]; g++)
        EXPECT_EQ(0, mixed[g].load()) << getters[g].name << ": answers of no one set's own half, of "
                                      << (getters[g].oneClient ? 1 : 2) * kReads;
    std::memset(&mpb, 0, sizeof mpb);
    std::memset(&how, 0, sizeof how);
    kintest::setArmAtRest();
}

// ---- Every getter of one cycle ----

namespace {

// The words one motion cycle leaves for the getters, each a function of the
// cycle count k; measured and commanded values differ, so that a getter
// reading the wrong half answers another value.
double actualJoint(int k, int i) { return kintest::kStart[i] + 0.5 * k + 0.125 * i; }
double commandJoint(int k, int i) { return actualJoint(k, i) + 2.0; }
double jointVel(int k, int i) { return 1e-3 * (k + 10 * i); }        // degrees per cycle
double jointAcc(int k, int i) { return 1e-6 * (k - 10 * i); }        // degrees per cycle squared
int16_t currentFeedback(int k, int i) { return (int16_t)(100 * k + 7 * i); }
int16_t currentSet(int k, int i) { return (int16_t)(-100 * k - 11 * i); }
double commandTcp(int k, int n) { return 10.0 * k + n; }  // path, x, y, z, ori, rx, ry, rz
double actualTcp(int k, int n) { return -10.0 * k - n; }
double forceOrigin(int k, int n) { return 100.0 * k + n; }  // fx .. mz
double forceRcs(int k, int n) { return -100.0 * k - n; }
float exAxisPos(int k, int a) { return (float)(k + 0.25 * a); }

// The live stores of cycle k, one word each, in the order the cycle makes
// them: the joints, the speed averages, the inputs.
std::vector<std::function<void(int)>> cycleWords() {
    std::vector<std::function<void(int)>> w;
    for (int i = 0; i < 6; i++) {
        w.push_back([i](int k) { SharedStore(mpb.j6.v[i], actualJoint(k, i)); });
        w.push_back([i](int k) { SharedStore(mpb.jC.v[i], commandJoint(k, i)); });
        w.push_back([i](int k) { SharedStore(mpb.j6vel.v[i], jointVel(k, i)); });
        w.push_back([i](int k) { SharedStore(mpb.j6acc.v[i], jointAcc(k, i)); });
        w.push_back([i](int k) { SharedStore(how.currentFeedback[i], currentFeedback(k, i)); });
        w.push_back([i](int k) { SharedStore(how.currentSet[i], currentSet(k, i)); });
    }
    double *const cmd[8] = {&mpb.tcpCmdVel,      &mpb.tcpCmdVelXYZ.x,    &mpb.tcpCmdVelXYZ.y,    &mpb.tcpCmdVelXYZ.z,
                            &mpb.tcpOriCmdVel,   &mpb.tcpOriCmdVelXYZ.x, &mpb.tcpOriCmdVelXYZ.y, &mpb.tcpOriCmdVelXYZ.z};
    double *const act[8] = {&mpb.tcpvel,    &mpb.tcpVelXYZ.x,    &mpb.tcpVelXYZ.y,    &mpb.tcpVelXYZ.z,
                            &mpb.tcpOriVel, &mpb.tcpOriVelXYZ.x, &mpb.tcpOriVelXYZ.y, &mpb.tcpOriVelXYZ.z};
    for (int n = 0; n < 8; n++) {
        w.push_back([n, cmd](int k) { SharedStore(*cmd[n], commandTcp(k, n)); });
        w.push_back([n, act](int k) { SharedStore(*act[n], actualTcp(k, n)); });
    }
    for (int n = 0; n < 6; n++) {
        w.push_back([n](int k) { SharedStore((&mpb.forceOrigin.fx)[n], forceOrigin(k, n)); });
        w.push_back([n](int k) { SharedStore((&mpb.forceRCS.fx)[n], forceRcs(k, n)); });
    }
    for (int a = 0; a < 4; a++) w.push_back([a](int k) { SharedStore(how.auxAng[a], exAxisPos(k, a)); });
    return w;
}

Values jointsOf(double (*joint)(int, int), int k, double scale = 1.0) {
    Values v;
    for (int i = 0; i < 6; i++) v.push_back(joint(k, i) * scale);
    return v;
}

Values tcpOf(double (*speed)(int, int), int k, int from, int count) {
    Values v;
    for (int n = from; n < from + count; n++) v.push_back(speed(k, n));
    return v;
}

Values poseValues(const ROBCARTPOS &p) { return Values{p.x, p.y, p.z, p.a, p.b, p.c}; }
Values vectValues(const VECT &a, const VECT &b) { return Values{a.x, a.y, a.z, b.x, b.y, b.z}; }
Values wrenchValues(const FORCESENSOR_DATA &f) { return Values{f.fx, f.fy, f.fz, f.mx, f.my, f.mz}; }

Values robotPosValues(const ROBPOS &p) { return Values{p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3}; }

// Joints (as the ROBPOS floats carry them) and TCP position of cycle k's
// joints of one half.
Values robotPosOf(double (*joint)(int, int), int k) {
    double j[6];
    Values v;
    for (int i = 0; i < 6; i++) {
        j[i] = joint(k, i);
        v.push_back((float)j[i]);
    }
    ROBCARTPOS p;
    jointTrsfToToolCartTCF_RT(0, j, &p);
    v.insert(v.end(), {p.x, p.y, p.z});
    return v;
}

Values fkOf(int (*fk)(uint8_t, const double *, ROBCARTPOS *), uint8_t baseFlag, double (*joint)(int, int), int k) {
    double j[6];
    for (int i = 0; i < 6; i++) j[i] = joint(k, i);
    ROBCARTPOS p;
    fk(baseFlag, j, &p);
    return poseValues(p);
}

// A packet built by its builder from an empty status snapshot: the fields
// asked come from the motion cycle's record alone.
template <typename Pkg>
Pkg packet(void (*build)(const STATUS_FBK *, Pkg *)) {
    STATUS_FBK s = {};
    Pkg p;
    build(&s, &p);
    return p;
}

// The twelve display poses of the controller state record.
Values displayPosesNow() {
    double des[12][7];
    kxmcGetDesJointsPos(des[0], des[1], des[2], des[3], des[4], des[5], des[6], des[7], des[8], des[9], des[10],
                        des[11]);
    return Values(&des[0][0], &des[0][0] + 12 * 7);
}

}  // namespace

// The cycle is held after each of its live stores in turn, and every getter
// asked there: until the cycle publishes, each must answer all of the last
// published cycle, measured values from the measured half and commanded from
// the commanded; after, all of the new one. A getter that reads a live word
// answers a word of the cycle under way and is named with the word it met.
// The packets and images built from the record (the real-time, special and
// common packets, the data exchange's output frame, the Modbus slave's state
// image, the display poses of the controller state record) are asked alike.
TEST_F(StateGetterTest, EveryGetterAnswersThePublishedCycleWhileTheNextIsStored) {
    constexpr double kDegToRad = M_PI / 180.0;
    mpb.moterRatedTorque_60 = 0.637f;  // distinct rated torques, none zero
    mpb.moterRatedTorque_60L = 1.27f;
    mpb.moterRatedTorque_80 = 2.39f;
    mpb.moterRatedTorque_130 = 4.77f;
    mpb.moterRatedTorque_130L = 7.16f;
    float rated[6];
    kxmcJointDefaultTorque(rated);
    auto torques = [&](int k) {
        Values v;
        for (int i = 0; i < 6; i++) v.push_back(currentFeedback(k, i) * 0.001 * rated[i]);
        return v;
    };
    auto setTorques = [&](int k) {
        Values v;
        for (int i = 0; i < 6; i++) v.push_back(currentSet(k, i) * 0.001 * rated[i]);
        return v;
    };
    auto currents = [](int k) {
        Values v;
        for (int i = 0; i < 6; i++) v.push_back(currentFeedback(k, i));
        return v;
    };
    const PacketOutputs outputs;
    ASSERT_TRUE(outputs.ready);
    // The display poses of each cycle's commanded joints, worked out while
    // the blocks hold no other cycle's.
    Values displayPoses[5];
    for (int k = 1; k <= 4; k++) {
        for (int i = 0; i < 6; i++) mpb.jC.v[i] = commandJoint(k, i);
        jmcPublishCycleState();
        displayPoses[k] = displayPosesNow();
    }
    using RT = ROBOT_REALTIME_STATE_PKG;

    struct Getter {
        const char *name;
        std::function<Values()> read;
        std::function<Values(int)> answerOf;  // the right answer for cycle k
    };
    const Getter getters[] = {
        {"jmcGetActualJointPos_degree", [] { double j[6]; jmcGetActualJointPos_degree(j, 0); return Values(j, j + 6); },
         [](int k) { return jointsOf(actualJoint, k); }},
        {"jmcGetActualJointPos_radian", [] { double j[6]; jmcGetActualJointPos_radian(j, 0); return Values(j, j + 6); },
         [&](int k) { return jointsOf(actualJoint, k, kDegToRad); }},
        {"jmcGetCmdJointPos_degreeNoLine", [] { double j[6]; jmcGetCmdJointPos_degreeNoLine(j); return Values(j, j + 6); },
         [](int k) { return jointsOf(commandJoint, k); }},
        {"jmcGetActualJointSpeeds_degree", [] { double v[6]; jmcGetActualJointSpeeds_degree(v, 0); return Values(v, v + 6); },
         [](int k) { return jointsOf(jointVel, k, 1e3); }},
        {"jmcGetActualJointSpeeds_degreeNoLine", [] { double v[6]; jmcGetActualJointSpeeds_degreeNoLine(v); return Values(v, v + 6); },
         [](int k) { return jointsOf(jointVel, k, 1e3); }},
        {"jmcGetActualJointSpeeds_radian", [] { double v[6]; jmcGetActualJointSpeeds_radian(v, 0); return Values(v, v + 6); },
         [&](int k) { return jointsOf(jointVel, k, 1e3 * kDegToRad); }},
        {"jmcGetActualJointSpeeds_radianNoLine", [] { double v[6]; jmcGetActualJointSpeeds_radianNoLine(v); return Values(v, v + 6); },
         [&](int k) { return jointsOf(jointVel, k, 1e3 * kDegToRad); }},
        {"jmcGetActualJointAcc_degree", [] { double v[6]; jmcGetActualJointAcc_degree(v); return Values(v, v + 6); },
         [](int k) { return jointsOf(jointAcc, k, 1e6); }},
        {"jmcGetActualJointAcc_radian", [] { double v[6]; jmcGetActualJointAcc_radian(v); return Values(v, v + 6); },
         [&](int k) { return jointsOf(jointAcc, k, 1e6 * kDegToRad); }},
        {"jmcGetActualJointTorques", [] { double v[6]; jmcGetActualJointTorques(v, 0); return Values(v, v + 6); }, torques},
        {"jmcGetActualJointTorqueValue", [] { double v[6]; jmcGetActualJointTorqueValue(v); return Values(v, v + 6); }, torques},
        {"jmcGetTargetTCPSpeed", [] { double p, o; jmcGetTargetTCPSpeed(&p, &o); return Values{p, o}; },
         [](int k) { return Values{commandTcp(k, 0), commandTcp(k, 4)}; }},
        {"jmcGetTargetTCPSpeedXYZRXRYRZ", [] { VECT p, o; jmcGetTargetTCPSpeedXYZRXRYRZ(&p, &o); return vectValues(p, o); },
         [](int k) { return concat(tcpOf(commandTcp, k, 1, 3), tcpOf(commandTcp, k, 5, 3)); }},
        {"jmcGetActualTCPSpeed", [] { double p, o; jmcGetActualTCPSpeed(&p, &o); return Values{p, o}; },
         [](int k) { return Values{actualTcp(k, 0), actualTcp(k, 4)}; }},
        {"jmcGetActualTCPSpeedXYZRXRYRZ", [] { VECT p, o; jmcGetActualTCPSpeedXYZRXRYRZ(&p, &o); return vectValues(p, o); },
         [](int k) { return concat(tcpOf(actualTcp, k, 1, 3), tcpOf(actualTcp, k, 5, 3)); }},
        {"jmcGetTCPForceOrigin", [] { FORCESENSOR_DATA f; jmcGetTCPForceOrigin(&f, 0); return wrenchValues(f); },
         [](int k) { return tcpOf(forceOrigin, k, 0, 6); }},
        {"jmcGetTCPForceOriginNoLine", [] { FORCESENSOR_DATA f; jmcGetTCPForceOriginNoLine(&f); return wrenchValues(f); },
         [](int k) { return tcpOf(forceOrigin, k, 0, 6); }},
        {"jmcGetTCPForceRCS", [] { FORCESENSOR_DATA f; jmcGetTCPForceRCS(&f, 0); return wrenchValues(f); },
         [](int k) { return tcpOf(forceRcs, k, 0, 6); }},
        {"jmcGetTCPForceRCSNoLine", [] { FORCESENSOR_DATA f; jmcGetTCPForceRCSNoLine(&f); return wrenchValues(f); },
         [](int k) { return tcpOf(forceRcs, k, 0, 6); }},
        {"jmcGetExAxisActualPos", [] { double a[4]; jmcGetExAxisActualPos(a); return Values(a, a + 4); },
         [](int k) { return Values{exAxisPos(k, 0), exAxisPos(k, 1), exAxisPos(k, 2), exAxisPos(k, 3)}; }},
        {"jmcGetActualTCPPose", [] { ROBCARTPOS p; jmcGetActualTCPPose(&p, 0); return poseValues(p); },
         [](int k) { return fkOf(jointTrsfToToolCartTCF_RT, 0, actualJoint, k); }},
        {"jmcGetTargetTCPPose", [] { ROBCARTPOS p; jmcGetTargetTCPPose(&p, 0); return poseValues(p); },
         [](int k) { return fkOf(jointTrsfToToolCartTCF_RT, 0, commandJoint, k); }},
        {"jmcGetActualCOFPoseNoLine", [] { ROBCARTPOS p; jmcGetActualCOFPoseNoLine(&p); return poseValues(p); },
         [](int k) { return fkOf(jointTrsfToEndCartTCF_RT, 0, actualJoint, k); }},
        {"jmcGetActualCOFPoseBaseNoLine", [] { ROBCARTPOS p; jmcGetActualCOFPoseBaseNoLine(&p); return poseValues(p); },
         [](int k) { return fkOf(jointTrsfToEndCartTCF_RT, 1, actualJoint, k); }},
        {"jmcGetRobotPos_Siemens commanded",
         [] { ROBPOS p; mcb.posBackMode = 0; jmcGetRobotPos_Siemens(-1, -1, &p); return robotPosValues(p); },
         [](int k) { return robotPosOf(commandJoint, k); }},
        {"jmcGetRobotPos_Siemens measured",
         [] { ROBPOS p; mcb.posBackMode = 1; jmcGetRobotPos_Siemens(-1, -1, &p); return robotPosValues(p); },
         [](int k) { return robotPosOf(actualJoint, k); }},
        {"jmcReadStatus_TPD",
         [] {
             double j[6];
             ROBCARTPOS p;
             int tool;
             uint16_t box, axle;
             jmcReadStatus_TPD(j, &p, &tool, &box, &axle);
             return concat(Values(j, j + 6), poseValues(p));
         },
         [](int k) { return concat(jointsOf(actualJoint, k), fkOf(jointTrsfToToolCartTCF_RT, 1, actualJoint, k)); }},
        {"realtime packet flange_cur_pos", [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, flange_cur_pos), 6); },
         [](int k) { return fkOf(jointTrsfToEndCartTCF_RT, 0, actualJoint, k); }},
        {"realtime packet actual_qd", [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, actual_qd), 6); },
         [](int k) { return jointsOf(jointVel, k, 1e3); }},
        {"realtime packet actual_qdd", [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, actual_qdd), 6); },
         [](int k) { return jointsOf(jointAcc, k, 1e6); }},
        {"realtime packet target_TCP_CmpSpeed, target_TCP_Speed",
         [] { return concat(doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, target_TCP_CmpSpeed), 2),
                            doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, target_TCP_Speed), 6)); },
         [](int k) { return concat(Values{commandTcp(k, 0), commandTcp(k, 4)},
                                   concat(tcpOf(commandTcp, k, 1, 3), tcpOf(commandTcp, k, 5, 3))); }},
        {"realtime packet actual_TCP_CmpSpeed, actual_TCP_Speed",
         [] { return concat(doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, actual_TCP_CmpSpeed), 2),
                            doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, actual_TCP_Speed), 6)); },
         [](int k) { return concat(Values{actualTcp(k, 0), actualTcp(k, 4)},
                                   concat(tcpOf(actualTcp, k, 1, 3), tcpOf(actualTcp, k, 5, 3))); }},
        {"realtime packet jt_cur_tor", [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, jt_cur_tor), 6); }, torques},
        {"realtime packet jt_tgt_tor", [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, jt_tgt_tor), 6); },
         setTorques},
        {"realtime packet jointDriverTorque",
         [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, jointDriverTorque), 6); }, torques},
        {"realtime packet ft_sensor_raw_data",
         [] { return doublesAt(packet(BuildRobotRealtimeState), offsetof(RT, ft_sensor_raw_data), 6); },
         [](int k) { return tcpOf(forceOrigin, k, 0, 6); }},
        {"special packet TCP_speed, flange_cur_pos",
         [] {
             const ROBOT_SPECIAL_STATE_PKG p = packet(BuildRobotSpecialState);
             return concat(doublesAt(p, offsetof(ROBOT_SPECIAL_STATE_PKG, TCP_speed), 1),
                           doublesAt(p, offsetof(ROBOT_SPECIAL_STATE_PKG, flange_cur_pos), 6));
         },
         [](int k) { return concat(Values{actualTcp(k, 0)}, fkOf(jointTrsfToEndCartTCF_RT, 0, actualJoint, k)); }},
        {"kxmcGetDesJointsPos", displayPosesNow, [&](int k) { return displayPoses[k]; }},
        {"common packet flange_cur_pos",
         [] { return doublesAt(packet(BuildRobotCommonState), offsetof(ROBOT_COMMON_STATE_PKG, flange_cur_pos), 6); },
         [](int k) { return fkOf(jointTrsfToEndCartTCF_RT, 0, actualJoint, k); }},
        {"data exchange target_joint_torque, actual_joint_torque", cndeTorques,
         [&](int k) { return concat(setTorques(k), torques(k)); }},
        {"Modbus slave TCP speed, currents, TCP speeds xyz",
         [] { return concat(modbusFloats(330, 1), concat(modbusFloats(364, 6), modbusFloats(400, 6))); },
         [&](int k) {
             // The image holds floats.
             Values v = concat(Values{actualTcp(k, 0)},
                               concat(currents(k), concat(tcpOf(actualTcp, k, 1, 3), tcpOf(actualTcp, k, 5, 3))));
             for (double &x : v) x = (float)x;
             return v;
         }},
    };

    const std::vector<std::function<void(int)>> words = cycleWords();
    auto sameAnswer = [](const Values &got, const Values &want) {
        if (got.size() != want.size()) return false;
        for (size_t n = 0; n < got.size(); n++)
            if (!(std::fabs(got[n] - want[n]) <= 1e-4 * (1.0 + std::fabs(want[n])))) return false;
        return true;
    };
    bool failed[sizeof getters / sizeof getters[0]] = {};
    auto askAll = [&](int published, int k, size_t stored) {
        for (size_t g = 0; g < sizeof getters / sizeof getters[0]; g++) {
            if (failed[g] || sameAnswer(getters[g].read(), getters[g].answerOf(published))) continue;
            failed[g] = true;
            ADD_FAILURE() << getters[g].name << ": not the answer of published cycle " << published << " with "
                          << stored << " of " << words.size() << " words of cycle " << k << " stored";
        }
    };

    for (const auto &store : words) store(1);
    jmcPublishCycleState();
    for (int k = 2; k <= 4; k++) {
        askAll(k - 1, k, 0);
        for (size_t w = 0; w < words.size(); w++) {
            words[w](k);
            askAll(k - 1, k, w + 1);
        }
        jmcPublishCycleState();
        askAll(k, k, words.size());
    }
    // The blocks and the published record as the fixture left them.
    std::memset(&mpb, 0, sizeof mpb);
    std::memset(&how, 0, sizeof how);
    mcb.posBackMode = 0;
    kintest::setArmAtRest();
}
