// Loaders of vqr.config, exaxis.config, dhpara.config, load.config and
// speed.config against the default configuration and variants of it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "default_config_root.h"
#include "ecathal/jhalintf.h"
#include "jubomath.h"

namespace {

using configtest::DefaultConfigTest;

class VqrConfigTest : public DefaultConfigTest {};

TEST_F(VqrConfigTest, DefaultFileLoadsEveryKey) {
    ASSERT_EQ(jmcMpbConfigLoad(configtest::kVqr, &mpb, &mcb), 0);
    EXPECT_FLOAT_EQ(mpb.sampleTime, 0.001f);
    EXPECT_EQ(mpb.sysJntsNo, 6);
    EXPECT_EQ(mpb.slaveNum, 8);
    EXPECT_FLOAT_EQ(mpb.defaultRotAccel, 360);
    EXPECT_EQ(mpb.defaultJointAccel.v[5], 360);
    EXPECT_EQ(mcb.fileError, kxCtlFileOK);
}

TEST_F(VqrConfigTest, ShortOrUnsafeFilesEndWithResultOne) {
    struct Case {
        const char *key;
        const char *value;  // nullptr: the key is removed
        int joints;         // sysJntsNo after the load
        float sampleTime;
    };
    // A refused joint count or cycle time is not stored; keys before the
    // failure are, keys after it are not.
    const Case cases[] = {{"J5_ACC_LIMIT", nullptr, 6, 0.001f},
                          {"BOT_AXES_NO", "7", 4, 0.001f},
                          {"SAMPLE_TIME", "0", 4, 0.5f},
                          {"SAMPLE_TIME", "-0.001", 4, 0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SetUp();
        mpb.sysJntsNo = 4;
        mpb.sampleTime = 0.5f;
        mpb.defaultJointAccel.v[5] = -1;
        c.value == nullptr ? dropKey(configtest::kVqr, c.key) : setKey(configtest::kVqr, c.key, c.value);
        EXPECT_EQ(jmcMpbConfigLoad(configtest::kVqr, &mpb, &mcb), 1);
        EXPECT_EQ(mcb.fileError, kxCtlFileOK);
        EXPECT_EQ(mpb.sysJntsNo, c.joints);
        EXPECT_EQ(mpb.sampleTime, c.sampleTime);
        EXPECT_EQ(mpb.defaultJointAccel.v[4], c.joints == 6 ? 360 : 0);
        EXPECT_EQ(mpb.defaultJointAccel.v[5], -1);
    }
}

TEST_F(VqrConfigTest, VersionMustMatchExactly) {
    setKey(configtest::kVqr, "VERSION", "000-000-008  \t");
    EXPECT_EQ(jmcMpbConfigLoad(configtest::kVqr, &mpb, &mcb), 0);
    for (const char *version : {"000-000-0081", "000-000-00", "000-000-009"}) {
        SetUp();
        setKey(configtest::kVqr, "VERSION", version);
        EXPECT_EQ(jmcMpbConfigLoad(configtest::kVqr, &mpb, &mcb), 1) << version;
        EXPECT_EQ(mcb.fileError, kxCtlVqrConfigVersionError) << version;
        EXPECT_EQ(mpb.sampleTime, 0) << version;
    }
    // Start-up replaces the version code by the load code.
    jmcmpbinit(&how, &mpb, &mcb);
    EXPECT_EQ(mcb.fileError, kxCtlVqrConfigLoadError);
}

TEST_F(VqrConfigTest, NonNumericJointCountLoadsAsZero) {
    setKey(configtest::kVqr, "BOT_AXES_NO", "six");
    EXPECT_EQ(jmcMpbConfigLoad(configtest::kVqr, &mpb, &mcb), 0);
    EXPECT_EQ(mpb.sysJntsNo, 0);
}

TEST_F(VqrConfigTest, JointWithoutGearRatioKeepsTheLoadErrorThroughStartUp) {
    // Start-up order: joint constants, control block defaults, parameter block.
    auto startUp = [&] {
        std::memset(&jlc, 0, sizeof jlc);
        jmcHalConfigLoad(configtest::kVqr, &jlc);
        jmcmcbinit(&mcb);
        jmcmpbinit(&how, &mpb, &mcb);
    };
    startUp();
    EXPECT_EQ(mcb.fileError, kxCtlFileOK);
    dropKey(configtest::kVqr, "J3_GEAR_RATIO");
    startUp();
    EXPECT_EQ(mcb.fileError, kxCtlVqrConfigLoadError);
    EXPECT_EQ(mpb.sysJntsNo, 6);  // the motion sections still loaded
}

class ExaxisConfigTest : public DefaultConfigTest {};

TEST_F(ExaxisConfigTest, DefaultFileLoadsAndPlacesTheAxisEnd) {
    setKey(configtest::kExaxis, "EXTERNALAXIS_OFFSET_X", "250");
    setKey(configtest::kExaxis, "EXTERNALAXIS_DH_A4", "12.5");
    unitTrsf(&mpb.externalAxisInBase_Origin);
    ASSERT_EQ(jmcExaxisInit(&mpb, &mcb), 0);
    EXPECT_EQ(mcb.exAxisJlc[3].encResolution, 131072);
    EXPECT_FLOAT_EQ(mcb.exAxisJlc[0].exAxisMin, -1000);
    EXPECT_DOUBLE_EQ(mcb.exAxisControl.exAxisOffset.p.x, 250);
    EXPECT_DOUBLE_EQ(mcb.exAxisControl.exAxisOffset.n.x, 1);
    EXPECT_FLOAT_EQ(mcb.exAxisDHPara.exAxisDH_a4, 12.5f);
    EXPECT_DOUBLE_EQ(mpb.exAxisCmdDoneRange, 0.01);
    EXPECT_DOUBLE_EQ(mpb.externalAxisInBase_RT.a.z, 1);  // recomputed after the load
}

TEST_F(ExaxisConfigTest, MissingKeyStopsMidAxis) {
    dropKey(configtest::kExaxis, "EXTERNALAXIS3_MODEL");
    EXPECT_EQ(jmcExaxisConfigLoad(configtest::kExaxis, &mpb, &mcb), 1);
    EXPECT_NE(logText().find("EXTERNALAXIS3_MODEL CANNOT FIND"), std::string::npos);
    EXPECT_FLOAT_EQ(mcb.exAxisJlc[1].exAxisVel, 100);
    EXPECT_EQ(mcb.exAxisJlc[2].encResolution, 131072);  // the first ten of axis 3
    EXPECT_FLOAT_EQ(mcb.exAxisJlc[3].exAxisVel, 0);
    EXPECT_EQ(jmcExaxisInit(&mpb, &mcb), -1);
    EXPECT_EQ(mcb.fileError, kxCtlExaxisConfigLoadError);
}

TEST_F(ExaxisConfigTest, IncompletePoseLeavesItsFrameUnchanged) {
    setKey(configtest::kExaxis, "EXTERNALAXIS_OFFSET_X", "123.456789012");
    dropKey(configtest::kExaxis, "EXTERNALAXIS_OFFSET_C");
    std::memset(&mcb.exAxisControl.exAxisOffset, 0, sizeof(TRSF));
    EXPECT_EQ(jmcExaxisConfigLoad(configtest::kExaxis, &mpb, &mcb), 1);
    EXPECT_EQ(mcb.exAxisControl.exAxisOffset.p.x, 0);
    EXPECT_EQ(mcb.exAxisControl.exAxisOffset.n.x, 0);

    SetUp();
    setKey(configtest::kExaxis, "EXTERNALAXIS_OFFSET_X", "123.456789012");
    setKey(configtest::kExaxis, "EXTERNALAXIS2_RESOLUTION", "4096.99");
    ASSERT_EQ(jmcExaxisConfigLoad(configtest::kExaxis, &mpb, &mcb), 0);
    EXPECT_EQ(mcb.exAxisControl.exAxisOffset.p.x, static_cast<double>(123.456789012f));
    EXPECT_EQ(mcb.exAxisJlc[1].encResolution, 4096);  // truncated toward zero
}

TEST_F(ExaxisConfigTest, VersionMismatchEndsWithTheLoadCode) {
    setKey(configtest::kExaxis, "VERSION", "000-000-005   ");
    EXPECT_EQ(jmcExaxisConfigLoad(configtest::kExaxis, &mpb, &mcb), 0);
    setKey(configtest::kExaxis, "VERSION", "000-000-004");
    EXPECT_EQ(jmcExaxisConfigLoad(configtest::kExaxis, &mpb, &mcb), 1);
    EXPECT_EQ(mcb.fileError, kxCtlExaxisConfigVersionError);
    EXPECT_EQ(jmcExaxisInit(&mpb, &mcb), -1);
    EXPECT_EQ(mcb.fileError, kxCtlExaxisConfigLoadError);
    dropKey(configtest::kExaxis, "VERSION");
    EXPECT_EQ(jmcExaxisConfigLoad(configtest::kExaxis, &mpb, &mcb), 1);
    EXPECT_NE(logText().find("EXAXIS VERSION CANNOT FIND"), std::string::npos);
}

class SmallConfigTest : public DefaultConfigTest {};

TEST_F(SmallConfigTest, DefaultFilesLoad) {
    setKey(configtest::kDhpara, "DH_DELTA_A3", "0.25");
    setKey(configtest::kLoad, "LOAD19_Coord_Z", "-12.5");
    EXPECT_EQ(jmcDHParaInit(&mpb, &mcb), 0);
    EXPECT_EQ(jmcLoadInit(&mpb, &mcb), 0);
    EXPECT_EQ(jmcSpeedInit(&mpb, &mcb), 0);
    EXPECT_EQ(mcb.fileError, kxCtlFileOK);
    EXPECT_DOUBLE_EQ(mcb.dhAllParaDelta.a[2], 0.25);
    EXPECT_DOUBLE_EQ(mcb.dhParaDelta.cmpstA3, 0.25);
    EXPECT_DOUBLE_EQ(mpb.loadCoordList[19].z, -12.5);
    EXPECT_FLOAT_EQ(mpb.defaultTransVel, 1000);
    EXPECT_DOUBLE_EQ(mpb.minAccRatio, 0.01);
}

TEST_F(SmallConfigTest, DhParaStopsAtTheMissingKey) {
    for (const char *key : {"DH_DELTA_D1", "DH_DELTA_D6", "DH_DELTA_A2", "DH_DELTA_SITA1", "DH_DELTA_SITA2"}) {
        setKey(configtest::kDhpara, key, "0.5");
    }
    mcb.dhAllParaDelta.theta[2] = -7;
    dropKey(configtest::kDhpara, "DH_DELTA_SITA3");
    EXPECT_EQ(jmcDHParaInit(&mpb, &mcb), -1);
    EXPECT_EQ(mcb.fileError, kxCtlDHParaConfigLoadError);
    EXPECT_NE(logText().find("DH_DELTA_SITA3 CANNOT FIND"), std::string::npos);
    EXPECT_EQ(mcb.dhParaDelta.cmpstD1, 0.5);
    EXPECT_EQ(mcb.dhParaDelta.cmpstD6, 0.5);
    EXPECT_EQ(mcb.dhParaDelta.cmpstA2, 0.5);
    EXPECT_EQ(mcb.dhAllParaDelta.theta[1], 0.5);
    EXPECT_EQ(mcb.dhAllParaDelta.theta[2], -7);
}

TEST_F(SmallConfigTest, DhParaOlderVersionFailsWithoutALogLine) {
    setKey(configtest::kDhpara, "VERSION", "000-000-001");
    EXPECT_EQ(jmcDHParaConfigLoad(configtest::kDhpara, &mpb, &mcb), 1);
    EXPECT_EQ(mcb.fileError, kxCtlDHParaConfigVersionError);
    EXPECT_EQ(jmcDHParaInit(&mpb, &mcb), -1);
    EXPECT_EQ(mcb.fileError, kxCtlDHParaConfigLoadError);
    EXPECT_EQ(logText().find("CANNOT FIND"), std::string::npos);
}

TEST_F(SmallConfigTest, LoadTableEndingEarlyKeepsTheLastCoordinate) {
    setKey(configtest::kLoad, "LOAD19_Coord_Y", "3");
    dropKey(configtest::kLoad, "LOAD19_Coord_Z");
    mpb.loadCoordList[19].z = 9;
    EXPECT_EQ(jmcLoadInit(&mpb, &mcb), -1);
    EXPECT_EQ(mcb.fileError, kxCtlLoadConfigLoadError);
    EXPECT_EQ(mpb.loadCoordList[19].y, 3);
    EXPECT_EQ(mpb.loadCoordList[19].z, 9);
    EXPECT_EQ(logText().find("CANNOT FIND"), std::string::npos);
}

TEST_F(SmallConfigTest, SpeedLimitIsSinglePrecisionAndRatioDouble) {
    setKey(configtest::kSpeed, "MAX_CART_VELOCITY", "1234.567890123");
    setKey(configtest::kSpeed, "DEFAULT_VELOCITY", "0.123456789012");
    ASSERT_EQ(jmcSpeedConfigLoad(configtest::kSpeed, &mpb, &mcb), 0);
    EXPECT_EQ(mpb.defaultTransVel, 1234.567890123f);
    EXPECT_EQ(mpb.defaultVelRatio, 0.123456789012);
    setKey(configtest::kSpeed, "VERSION", "000-000-002");
    EXPECT_EQ(jmcSpeedConfigLoad(configtest::kSpeed, &mpb, &mcb), 1);
    EXPECT_EQ(mcb.fileError, kxCtlSpeedConfigVersionError);
}

// A maximum speed or acceleration of 0 (or below, or no number) is no limit
// an arm can run: the load goes on with the default in its place and logs
// the key. speed.config's maxima keep the arm's own of vqr.config first.
TEST_F(SmallConfigTest, MaximaThatAreNoLimitKeepTheDefaultAndAreLogged) {
    struct Case {
        const char *file;
        const char *key;
        const char *value;
        double before;  // the block's value before the load
        double (*field)();
        double kept;
    };
    auto transVel = [] { return (double)mpb.defaultTransVel; };
    auto transAcc = [] { return (double)mpb.defaultTransAccel; };
    const Case cases[] = {
        {configtest::kVqr, "MAX_LINEAR_VELOCITY", "0", 0, transVel, 1000},
        {configtest::kVqr, "MAX_ANGULAR_VELOCITY", "-30", 0, [] { return (double)mpb.defaultRotVel; }, 180},
        {configtest::kVqr, "MAX_LINEAR_ACCELERATION", "0.0", 0, transAcc, 2000},
        {configtest::kVqr, "MAX_ANGULAR_ACCELERATION", "nan", 0, [] { return (double)mpb.defaultRotAccel; }, 360},
        {configtest::kVqr, "J0_VEL_LIMIT", "0", 0, [] { return mpb.defaultJointVel.v[0]; }, 180},
        {configtest::kVqr, "J4_ACC_LIMIT", "0", 0, [] { return mpb.defaultJointAccel.v[4]; }, 360},
        {configtest::kSpeed, "MAX_CART_VELOCITY", "0", 800, transVel, 800},
        {configtest::kSpeed, "MAX_CART_VELOCITY", "0", 0, transVel, 1000},
        {configtest::kSpeed, "MAX_CART_ACCELERATION", "inf", 1500, transAcc, 1500},
        {configtest::kSpeed, "MAX_CART_ACCELERATION", "1e39", 0, transAcc, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        SetUp();
        mpb.defaultTransVel = mpb.defaultTransAccel = (float)c.before;
        setKey(c.file, c.key, c.value);
        const bool vqr = std::strcmp(c.file, configtest::kVqr) == 0;
        EXPECT_EQ(vqr ? jmcMpbConfigLoad(c.file, &mpb, &mcb) : jmcSpeedConfigLoad(c.file, &mpb, &mcb), 0);
        EXPECT_EQ(c.field(), c.kept);
        EXPECT_NE(logText().find(std::string(c.key) + " " + c.value + " is no limit"), std::string::npos);
    }
}

// A check loads an uploaded copy: a good one is taken over, a bad one leaves
// every live value as it was.
class CopyCheckTest : public DefaultConfigTest {
protected:
    // Each live block is compared whole; only the file error word may change.
    void expectUnchanged(const MOTION_PARAMETER_BLOCK &p, const MOTION_CONTROL_BLOCK &c, uint32_t fileError) {
        auto expected = std::unique_ptr<MOTION_CONTROL_BLOCK>(new MOTION_CONTROL_BLOCK(c));
        expected->fileError = fileError;
        EXPECT_EQ(std::memcmp(&p, &mpb, sizeof mpb), 0);
        EXPECT_EQ(std::memcmp(expected.get(), &mcb, sizeof mcb), 0);
    }
};

TEST_F(CopyCheckTest, BadCopiesChangeNoLiveValue) {
    struct Case {
        const char *copy;
        const char *changedKey;  // changed before the failure
        const char *droppedKey;  // the copy ends there
        int (*check)(MOTION_PARAMETER_BLOCK *, MOTION_CONTROL_BLOCK *);
        uint32_t loadCode;
    };
    const Case cases[] = {
        {configtest::kExaxisCopy, "EXTERNALAXIS1_VEL", "EXTERNALAXIS_DH_A4", jmcExaxisCheck, kxCtlExaxisConfigLoadError},
        {configtest::kLoadCopy, "LOAD0_WEIGHT", "LOAD19_Coord_Z", jmcLoadCheck, kxCtlLoadConfigLoadError},
        {configtest::kSpeedCopy, "MAX_CART_VELOCITY", "MIN_ACCELERATION", jmcSpeedCheck, kxCtlSpeedConfigLoadError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copy);
        SetUp();
        setKey(c.copy, c.changedKey, "77");
        dropKey(c.copy, c.droppedKey);
        auto p = std::unique_ptr<MOTION_PARAMETER_BLOCK>(new MOTION_PARAMETER_BLOCK(mpb));
        auto k = std::unique_ptr<MOTION_CONTROL_BLOCK>(new MOTION_CONTROL_BLOCK(mcb));
        EXPECT_EQ(c.check(&mpb, &mcb), -1);
        expectUnchanged(*p, *k, c.loadCode);
    }
}

TEST_F(CopyCheckTest, PassingCopiesAreTakenOver) {
    setKey(configtest::kExaxisCopy, "EXTERNALAXIS1_VEL", "77");
    setKey(configtest::kLoadCopy, "LOAD0_WEIGHT", "1.5");
    setKey(configtest::kSpeedCopy, "MIN_VELOCITY", "0.02");
    EXPECT_EQ(jmcExaxisCheck(&mpb, &mcb), 0);
    EXPECT_EQ(jmcLoadCheck(&mpb, &mcb), 0);
    EXPECT_EQ(jmcSpeedCheck(&mpb, &mcb), 0);
    EXPECT_FLOAT_EQ(mcb.exAxisJlc[0].exAxisVel, 77);
    EXPECT_DOUBLE_EQ(mpb.loadWeightList[0], 1.5);
    EXPECT_DOUBLE_EQ(mpb.minVelRatio, 0.02);
    EXPECT_EQ(mcb.fileError, kxCtlFileOK);
}

}  // namespace
