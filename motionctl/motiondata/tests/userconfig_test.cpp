// The user configuration loader and its wrappers against the default
// configuration and variants of it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "default_config_root.h"
#include "jubomath.h"

namespace {

using configtest::kUser;
using configtest::kUserCopy;

// Loads the default user configuration, or a variant with a few keys changed or dropped, and
// checks the result, the error codes, the log text and the values left in the motion, control and
// joint-limit blocks. A test edits the file with setKey, setPose or dropKey, seeds fields of the
// blocks or of the simulated arm, then calls the loader or a wrapper and inspects the outcome.
// Tests with several cases call SetUp() again for each, so seeds and edits belong after that call.
// The second fixture brings the blocks up first and keeps copies of them, which lets a refused
// reload be compared byte for byte.
bool isIdentity(const TRSF &t) {
    return t.n.x == 1 && t.n.y == 0 && t.n.z == 0 && t.o.x == 0 && t.o.y == 1 && t.o.z == 0 && t.a.x == 0 &&
           t.a.y == 0 && t.a.z == 1 && t.p.x == 0 && t.p.y == 0 && t.p.z == 0;
}

class UserConfigTest : public configtest::DefaultConfigTest {
protected:
    // Goes straight to the loader, whose result on failure is 1. The wrapper jmcUserInit answers
    // the same failure with -1 and puts its own code in fileError.
    int load(const char *file = kUser) { return jmcUserConfigLoad(file, &mpb, &jlc, &mcb); }
    // Writes one key per component, so the prefix "ETCP_" gives ETCP_X, ETCP_Y, ETCP_Z, ETCP_A,
    // ETCP_B and ETCP_C in that order. std::to_string keeps six decimals, so a smaller component
    // would reach the file as zero.
    void setPose(const char *file, const std::string &prefix, const double (&v)[6]) {
        const char letters[] = "XYZABC";
        for (int n = 0; n < 6; n++) {
            setKey(file, prefix + letters[n], std::to_string(v[n]));
        }
    }
};

TEST_F(UserConfigTest, DefaultFileLoadsThroughTheStartUpWrapper) {
    // A joint angle other than zero makes the take-over visible: the planner's joint values
    // further down must show this 30.
    how.ang[1] = 30;
    mcb.enableReqBuff = 1;
    ASSERT_EQ(jmcUserInit(&mpb, &jlc, &mcb), 0);
    EXPECT_EQ(mcb.fileError, kxCtlFileOK);
    EXPECT_EQ(mcb.paraError, kxCtlParaOK);
    EXPECT_EQ(mcb.robotType, 102);
    EXPECT_FLOAT_EQ(mcb.speedScaleManual, 0.5f);
    EXPECT_FLOAT_EQ(jlc.jmax[1], 85);
    EXPECT_FLOAT_EQ(jlc.jmin[3], -265);
    EXPECT_DOUBLE_EQ(mpb.posCmdDoneRange, 0.01);
    EXPECT_FLOAT_EQ(mcb.safetyPara.velReduceValue, 250);
    EXPECT_DOUBLE_EQ(mcb.reduceMode2CartVel, 100);
    EXPECT_DOUBLE_EQ(mcb.conveyorPara.encoderLead, 100);
    EXPECT_DOUBLE_EQ(mcb.forceControl.forceandtorquedrag.DragMaxTcpOriVel, 90);
    EXPECT_EQ(mcb.powerOnEnableCtl, 1);
    EXPECT_EQ(mcb.enableReqBuff, 1);  // enable after power-on, no safety stop
    // The planner starts at the actual pose of the arm.
    EXPECT_EQ(mpb.j6.v[1], 30);
    // Compares bytes, not numbers: the goal has to be an exact copy of the current pose, and even
    // 0.0 against -0.0 would fail.
    EXPECT_EQ(std::memcmp(&mpb.goalPos, &mpb.t6, sizeof(TRSF)), 0);
    EXPECT_EQ(mpb.jC.v[1], 30);
    EXPECT_EQ(mpb.configTarget, mpb.config);
    // Covers each slot, including the one the file's own WORKPIECE_NUM selects, so the default
    // work-piece pose must also come out as an exact identity. A list merely zeroed would fail on
    // n.x.
    for (int n = 0; n < MAXWORKPIECENUM; n++) {
        EXPECT_TRUE(isIdentity(mpb.WPList[n])) << n;
    }
    EXPECT_TRUE(isIdentity(mpb.nextWeaveInBase));
}

TEST_F(UserConfigTest, MissingKeysAreLoggedAndEndTheLoad) {
    for (const char *key : {"SPEEDSCALE_MANUAL", "CTL_DI_FILTERTIME", "INTERFERE_J4_MIN", "POSBACK_MODE"}) {
        SCOPED_TRACE(key);
        // The loop stays within one test, so each key needs its own fresh start. With the previous
        // key still missing, the load could end there and never log the next one.
        SetUp();
        dropKey(kUser, key);
        EXPECT_EQ(load(), 1);
        EXPECT_NE(logText().find(std::string(key) + " CANNOT FIND"), std::string::npos);
        // The key is still missing, so the wrapper meets the same failure and turns the loader's 1
        // into -1 plus the general load error.
        EXPECT_EQ(jmcUserInit(&mpb, &jlc, &mcb), -1);
        EXPECT_EQ(mcb.fileError, kxCtlUserConfigLoadError);
    }
}

TEST_F(UserConfigTest, EarlierKeysStayLoadedAfterAMissingOne) {
    // Seeded away from 120 so that the speed override of robot type 250 can be seen to have been
    // applied before the load ended.
    mpb.defaultJointVel.v[0] = 180;
    setKey(kUser, "ROBOT_TYPE", "250");
    setKey(kUser, "SPEEDSCALE_AUTO", "0.7");
    dropKey(kUser, "SPEEDSCALE_MANUAL");
    // Differs from the 0.5 of the default file. Finding it unchanged afterwards shows that a
    // missing key leaves its field alone, while the keys read before it are not rolled back.
    mcb.speedScaleManual = 0.25f;
    how.ang[0] = 12;
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(mcb.robotType, 250);
    EXPECT_EQ(mpb.defaultJointVel.v[0], 120);
    EXPECT_EQ(mpb.j6.v[0], 12);
    EXPECT_FLOAT_EQ(mcb.speedScaleAuto, 0.7f);
    EXPECT_FLOAT_EQ(mcb.speedScaleManual, 0.25f);

    // The whole input filter record is cleared before its first key.
    SetUp();
    // The count belongs to the very key that is missing, yet it ends as 0 and not 9: a load that
    // fails here has already wiped the earlier filter counts.
    mcb.inputFilter.diFilterCount[3] = 9;
    dropKey(kUser, "CTL_DI_FILTERTIME");
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(mcb.inputFilter.diFilterCount[3], 0);
}

TEST_F(UserConfigTest, KeyWithOnlyBlanksAfterTheEqualsSignCountsAsMissing) {
    // The key name is still in the file; only its value is blank. The loader must treat that
    // exactly like a dropped key, with the same result and log line.
    setKey(kUser, "LOAD_IDENTIFY_TIME", "   ");
    EXPECT_EQ(load(), 1);
    EXPECT_NE(logText().find("LOAD_IDENTIFY_TIME CANNOT FIND"), std::string::npos);
}

TEST_F(UserConfigTest, MissingPowerOnEnableIsNotLogged) {
    dropKey(kUser, "POWERON_ENABLE");
    EXPECT_EQ(load(), 1);
    // The return value alone reports this failure here, so a caller cannot count on the log to
    // name the key.
    EXPECT_EQ(logText().find("CANNOT FIND"), std::string::npos);
}

TEST_F(UserConfigTest, VersionAndRobotType) {
    setKey(kUser, "VERSION", "000-000-064");
    // An invented type that must survive: the version is judged before the robot type is stored.
    mcb.robotType = 7;
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(mcb.fileError, kxCtlUserConfigVersionError);
    EXPECT_EQ(mcb.robotType, 7);
    EXPECT_EQ(jmcUserInit(&mpb, &jlc, &mcb), -1);
    // The loader's specific version code is replaced by the wrapper's general one, so the cause
    // can be read from fileError only after a direct load.
    EXPECT_EQ(mcb.fileError, kxCtlUserConfigLoadError);

    SetUp();
    dropKey(kUser, "VERSION");
    EXPECT_EQ(load(), 1);
    EXPECT_NE(logText().find("USER VERSION CANNOT FIND"), std::string::npos);

    // An unset robot type is reported but does not stop the load.
    SetUp();
    setKey(kUser, "ROBOT_TYPE", "0");
    EXPECT_EQ(load(), 0);
    // A result of 0 therefore does not imply kxCtlFileOK; both have to be looked at.
    EXPECT_EQ(mcb.fileError, kxCtlNotSetRobotTypeError);
}

TEST_F(UserConfigTest, RangeTests) {
    // The result, the parameter code and the log line are independent. A refused value may set a
    // code (TOOL_NUM 256), write a line (EXT_DI_FILTERTIME -1) or do neither (COLLISION_MODE -1).
    struct Case {
        const char *key;
        const char *value;
        int result;
        uint32_t paraError;   // kxCtlParaOK: the test sets no code
        const char *logLine;  // nullptr: no line expected
    };
    // Many rows come in pairs on either side of a limit: a filter time of 200 loads and 201 is
    // refused, a collision level of 100 loads and 100.5 is refused. The weight limit of 5.0 holds
    // for the default file's robot type, 102; other types are tested separately.
    const Case cases[] = {
        {"J3_COLLISION_LEVEL", "100", 0, kxCtlParaOK, nullptr},
        {"J3_COLLISION_LEVEL", "100.5", 1, kxCtlCollisionLevelNumError, nullptr},
        {"COLLISION_MODE", "-1", 1, kxCtlParaOK, nullptr},
        {"COLLISION_MODE", "256", 0, kxCtlParaOK, nullptr},
        {"LOAD_NUM", "21", 1, kxCtlParaOK, nullptr},
        {"LOAD_WEIGHT", "5.0", 0, kxCtlParaOK, nullptr},
        {"LOAD_WEIGHT", "5.01", 1, kxCtlLoadWeightError, nullptr},
        {"LOAD_Coord_Y", "-1000.5", 1, kxCtlLoadCoordYError, nullptr},
        {"POSCMD_DONERANGE", "0", 1, kxCtlPosCmdDoneRangeError, nullptr},
        {"POSCMD_DONERANGE", "0.000001", 0, kxCtlParaOK, nullptr},
        {"POSCMD_DONERANGE", "0.5", 0, kxCtlParaOK, nullptr},
        {"CTL_DI_FILTERTIME", "200", 0, kxCtlParaOK, nullptr},
        {"CTL_DI_FILTERTIME", "201", 1, kxCtlDIFilterTimeError, nullptr},
        {"EXT_DI_FILTERTIME", "-1", 1, kxCtlParaOK, "EXT_DI_FILTERTIME OVERRANGE"},
        {"EXT_AI2_FILTERTIME", "300", 1, kxCtlParaOK, "EXT_AI2_FILTERTIME OVERRANGE"},
        {"CTL_DO3_LEVEL", "256", 0, kxCtlParaOK, nullptr},
        {"CTL_DO3_LEVEL", "2", 1, kxCtlDOConfigLevelError, nullptr},
        {"TOOL_DI2_LEVEL", "3", 1, kxCtlDIConfigLevelError, nullptr},
        {"MAXACC_RATIO", "0.5", 1, kxCtlParaOK, "MAXACC_RATIO RangeOver 0.500000"},
        {"ENCODER_CHANNEL", "2", 1, kxCtlConveyorEncChannelError, nullptr},
        {"ENCODER_WPAXIS", "2", 0, kxCtlParaOK, nullptr},
        {"ENCODER_WPAXIS", "3", 1, kxCtlConveyorWpAxisError, nullptr},
        {"CTL_DO15_SAFETY_LEVEL", "2", 1, kxCtlDOConfigLevelError, nullptr},
        // Numbers that index fixed tables.
        {"TOOL_NUM", "256", 1, kxCtlToolNumError, nullptr},
        {"TOOL_NUM", "-1", 1, kxCtlToolNumError, nullptr},
        {"WORKPIECE_NUM", "20", 1, kxCtlWorkPieceNumError, nullptr},
        {"POSSENSOR_NUM", "256", 1, kxCtlParaOK, "POSSENSOR_NUM OVERRANGE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        SetUp();
        setKey(kUser, c.key, c.value);
        EXPECT_EQ(load(), c.result);
        EXPECT_EQ(mcb.paraError, c.paraError);
        std::string log = logText();
        // With a null logLine the log is simply not searched; a row does not demand that it be
        // empty.
        if (c.logLine != nullptr) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        }
    }
}

// In contrast to the range tests above, a bad value here does not end the load. The result stays
// 0, the default takes its place and the log says so.
TEST_F(UserConfigTest, StopSettingsOutsideTheirRangesFallBackToTheDefaults) {
    // The shipped file brakes a stop each joint on its own, at the joints'
    // default acceleration.
    EXPECT_EQ(load(), 0);
    EXPECT_DOUBLE_EQ(mcb.slowDownStopDcc, 100);
    EXPECT_EQ(mcb.slowDownStopMode, 0);
    // The common prefix of both keys is searched, so a complaint about either would be found.
    EXPECT_EQ(logText().find("SLOWDOWNSTOP_"), std::string::npos);

    // The mode is 0 or 1, truncated toward zero: any other would choose a
    // braking unnoticed (2 the per-joint one, 257 through its byte the
    // synchronous one).
    const char *ratio = "SLOWDOWNSTOP_DCC", *mode = "SLOWDOWNSTOP_MODE";
    struct Case {
        const char *key;
        const char *value;
        double loaded;
        bool logged;
    };
    // The ratio limits are inclusive: 1 and 300 are kept, 0.999 and 300.01 become 100. For the
    // mode, -0.5 truncates to 0 and is accepted, while -1 is refused and also ends as 0, so only
    // the logged flag tells those two apart.
    const Case cases[] = {
        {ratio, "1", 1, false},      {ratio, "300", 300, false},   {ratio, "42.5", 42.5, false},
        {ratio, "0.999", 100, true}, {ratio, "300.01", 100, true}, {ratio, "1000", 100, true},
        {ratio, "0", 100, true},     {ratio, "-50", 100, true},    {ratio, "nan", 100, true},
        {mode, "0", 0, false},       {mode, "1", 1, false},        {mode, "1.9", 1, false},
        {mode, "-0.5", 0, false},    {mode, "2", 0, true},         {mode, "257", 0, true},
        {mode, "-1", 0, true},       {mode, "1e12", 0, true},      {mode, "nan", 0, true},
        {mode, "inf", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        SetUp();
        // No row expects 7, so a field the loader failed to write, whether with the file's value
        // or with the default, would show up.
        mcb.slowDownStopDcc = 7;
        mcb.slowDownStopMode = 7;
        setKey(kUser, c.key, c.value);
        EXPECT_EQ(load(), 0);
        // This compares pointers, not text. It works because the rows hold the variables ratio and
        // mode themselves; a row spelling out the key as a literal might not match.
        const bool isRatio = c.key == ratio;
        EXPECT_DOUBLE_EQ(isRatio ? mcb.slowDownStopDcc : mcb.slowDownStopMode, c.loaded);
        const std::string log = logText();
        // Checks both directions: the line must be there for a refused value and must be absent
        // for an accepted one.
        EXPECT_EQ(log.find(std::string(c.key) + " RangeOver") != std::string::npos, c.logged) << log;
        if (c.logged) {
            EXPECT_NE(log.find(isRatio ? ", 100 used" : ", 0 used"), std::string::npos) << log;
        }
    }

    // Only an unusable value falls back to the default; an absent key still ends the load like
    // other missing keys.
    SetUp();
    dropKey(kUser, "SLOWDOWNSTOP_DCC");
    EXPECT_EQ(load(), 1);
    EXPECT_NE(logText().find("SLOWDOWNSTOP_DCC CANNOT FIND"), std::string::npos);
}

TEST_F(UserConfigTest, FailingValuesAreAlreadyStored) {
    setKey(kUser, "CTL_DO15_SAFETY_LEVEL", "2");
    setKey(kUser, "CTL_DI15_SAFETY_LEVEL", "1");
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(mcb.diSafetyLevel[15], 1);
    // The refused 2 is in the block although the load failed. Range tests of this kind run after
    // the store, so a failed direct load can leave values out of range behind.
    EXPECT_EQ(mcb.doSafetyLevel[15], 2);

    SetUp();
    setKey(kUser, "J2_COLLISION_LEVEL", "40");
    setKey(kUser, "J3_COLLISION_LEVEL", "100.5");
    EXPECT_EQ(load(), 1);
    // The levels are handled joint by joint. Joint 2 (index 1) is fully taken over, joint 3 has
    // its refused 100.5 in the configured levels, and joint 4 is never reached and stays 0.
    EXPECT_FLOAT_EQ(mpb.collisionLevel[1], 40);
    EXPECT_FLOAT_EQ(mpb.configCollisionLevel[2], 100.5f);
    EXPECT_FLOAT_EQ(mpb.collisionLevel[3], 0);

    // A refused tool number is not taken as the current tool.
    SetUp();
    // Here the order is the other way round: the number is tested before it reaches toolNum, so
    // the seeded 4 must survive.
    mpb.toolNum = 4;
    setKey(kUser, "TOOL_NUM", "300");
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(mpb.toolNum, 4);
}

TEST_F(UserConfigTest, PayloadLimitFollowsTheRobotType) {
    struct Case {
        int type;
        const char *weight;
        int result;
    };
    // The upper limit depends on the type: 5.01 is too much for type 150 and 3.01 for type 50,
    // while type 903 takes 500. The last two rows probe the lower end, where a tiny negative
    // weight such as -0.0000005 still passes but -0.00001 does not.
    const Case cases[] = {{150, "5.0", 0}, {150, "5.01", 1}, {50, "3.01", 1}, {1050, "30", 0},
                          {903, "500", 0}, {102, "-0.0000005", 0}, {102, "-0.00001", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.weight);
        SetUp();
        setKey(kUser, "ROBOT_TYPE", std::to_string(c.type));
        setKey(kUser, "LOAD_WEIGHT", c.weight);
        EXPECT_EQ(load(), c.result);
    }
}

// Each robot type reads its own variant of the soft joint limit keys: the
// variant under test gets a value no other key has.
TEST_F(UserConfigTest, JointLimitKeysFollowTheRobotType) {
    struct Case {
        int type;
        const char *key;
        int joint;  // index into jlc
        bool max;
    };
    // The prefix can change from joint to joint within one type. Type 3 reads KX3_LEFT_ for joints
    // 2 and 4, KX3_ for joint 3 and the plain key for joint 6. The joint column is the joint
    // number less one.
    const Case cases[] = {
        {702, "KX3HBL_J6_MAX_JOINT_LIMIT", 5, true}, {702, "J5_MIN_JOINT_LIMIT", 4, false},
        {702, "J3_MAX_JOINT_LIMIT", 2, true},        {3, "KX3_LEFT_J2_MIN_JOINT_LIMIT", 1, false},
        {3, "KX3_J3_MAX_JOINT_LIMIT", 2, true},      {3, "KX3_LEFT_J4_MAX_JOINT_LIMIT", 3, true},
        {3, "J6_MIN_JOINT_LIMIT", 5, false},         {550, "LYR_J1_MAX_JOINT_LIMIT", 0, true},
        {550, "LYR_J5_MIN_JOINT_LIMIT", 4, false},   {550, "LYR_J6_MAX_JOINT_LIMIT", 5, true},
        {550, "KX3_J3_MIN_JOINT_LIMIT", 2, false},   {650, "J3_MAX_JOINT_LIMIT", 2, true},
        {750, "HB_J5_MAX_JOINT_LIMIT", 4, true},     {750, "HB_J3_MIN_JOINT_LIMIT", 2, false},
        {750, "HB_J4_MAX_JOINT_LIMIT", 3, true},     {902, "GC10_J5_MAX_JOINT_LIMIT", 4, true},
        {901, "PZ3_J5_MIN_JOINT_LIMIT", 4, false},   {901, "KX3_J3_MAX_JOINT_LIMIT", 2, true},
        {102, "J4_MAX_JOINT_LIMIT", 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.key);
        SetUp();
        setKey(kUser, "ROBOT_TYPE", std::to_string(c.type));
        setKey(kUser, c.key, "12.5");
        // An ASSERT leaves the whole test, so a load that fails here also skips the remaining
        // rows.
        ASSERT_EQ(load(), 0);
        EXPECT_FLOAT_EQ(c.max ? jlc.jmax[c.joint] : jlc.jmin[c.joint], 12.5f);
    }

    // The variants of other arms need not be in the file.
    SetUp();
    // The default type, 102, is in force again after SetUp(), and it must load without the
    // prefixed keys. A key is required only if the chosen type reads it.
    for (const char *key : {"LYR_J1_MAX_JOINT_LIMIT", "KX3HBL_J6_MIN_JOINT_LIMIT", "HB_J4_MAX_JOINT_LIMIT",
                            "KX3_LEFT_J2_MAX_JOINT_LIMIT", "PZ3_J5_MIN_JOINT_LIMIT"}) {
        dropKey(kUser, key);
    }
    EXPECT_EQ(load(), 0);
}

TEST_F(UserConfigTest, AccelerationRatioSetsTheJointAccelerations) {
    struct Case {
        int type;
        const char *ratio;
        double acc[6];
    };
    // The figures fit twice the ratio times the joint speed. Type 102 at ratio 1.5 and speed 180
    // gives 2 * 1.5 * 180 = 540. Type 250 lowers the speed of joints 1 and 2 to 120, so at ratio
    // 1.0 they get 240 while the other joints get 360.
    const Case cases[] = {
        {250, "1.0", {240, 240, 360, 360, 360, 360}},
        {1050, "4.0", {480, 480, 480, 1440, 1440, 1440}},
        {901, "2", {600, 600, 600, 720, 720, 720}},
        {102, "1.5", {540, 540, 540, 540, 540, 540}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        SetUp();
        // These speeds are an input to the calculation: a joint without an override for its type
        // keeps what the block holds, so the expected accelerations depend on this seed.
        for (int j = 0; j < 6; j++) {
            mpb.defaultJointVel.v[j] = 180;
        }
        setKey(kUser, "ROBOT_TYPE", std::to_string(c.type));
        setKey(kUser, "MAXACC_RATIO", c.ratio);
        ASSERT_EQ(load(), 0);
        for (int j = 0; j < 6; j++) {
            EXPECT_DOUBLE_EQ(mpb.defaultJointAccel.v[j], c.acc[j]) << j;
        }
    }
    // Only the speed overrides of the robot type remain.
    EXPECT_EQ(mpb.defaultJointVel.v[0], 180);
    SetUp();
    mpb.defaultJointVel.v[2] = 180;
    setKey(kUser, "ROBOT_TYPE", "250");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(mpb.defaultJointVel.v[1], 120);
    EXPECT_EQ(mpb.defaultJointVel.v[2], 180);

    // A refused ratio leaves the accelerations as they were.
    SetUp();
    // The refused ratio itself is stored, as checked below, but the accelerations are worked out
    // only after the ratio has passed.
    mpb.defaultJointAccel.v[4] = 77;
    setKey(kUser, "MAXACC_RATIO", "4.1");
    EXPECT_EQ(load(), 1);
    EXPECT_DOUBLE_EQ(mcb.maxAccRatio, 4.1);
    EXPECT_EQ(mpb.defaultJointAccel.v[4], 77);
}

TEST_F(UserConfigTest, ExternalToolAndWorkPieceFrames) {
    setKey(kUser, "TOOL_NUM", "25");
    setPose(kUser, "ETCP_", {10, 20, 30, 0, 0, 0});
    setPose(kUser, "ETOOL_", {0, 0, 100, 0, 0, 90});
    setKey(kUser, "WORKPIECE_NUM", "3");
    setPose(kUser, "WORKPIECE_", {100, 0, 0, 0, 0, 90});
    setKey(kUser, "LOAD_NUM", "2");
    ASSERT_EQ(load(), 0);
    EXPECT_DOUBLE_EQ(mpb.ETCPList[25].p.y, 20);
    EXPECT_DOUBLE_EQ(mpb.TOOLList[25].p.z, 100);
    // A turn of 90 degrees about z sends the x axis to (0, 1, 0) and the y axis to (-1, 0, 0),
    // hence n.y near 1 here and o.x near -1 for the work piece. The tolerance absorbs the rounding
    // of the sine and cosine.
    EXPECT_NEAR(mpb.TOOLList[25].n.y, 1, 1e-12);  // rotated 90 degrees about z
    EXPECT_EQ(std::memcmp(&mpb.TOOL, &mpb.TOOLList[25], sizeof(TRSF)), 0);
    // The load number is filed under the tool in use, so LOAD_NUM 2 lands at index 25.
    EXPECT_EQ(mpb.loadNumList[25], 2);
    EXPECT_DOUBLE_EQ(mpb.WPList[3].p.x, 100);
    EXPECT_NEAR(mpb.WPList[3].o.x, -1, 1e-12);
    // Slot 3 alone was configured. Its neighbours and the ends of the list must remain identities.
    for (int n : {0, 1, 2, 4, 19}) {
        EXPECT_TRUE(isIdentity(mpb.WPList[n])) << n;
    }

    SetUp();
    setKey(kUser, "TOOL_NUM", "25");
    dropKey(kUser, "ETCP_X");
    EXPECT_EQ(load(), 1);
    EXPECT_NE(logText().find("ETCP_X CANNOT FIND"), std::string::npos);
}

TEST_F(UserConfigTest, SeamSensorFrameAndTruncatedStopMode) {
    setKey(kUser, "POSSENSOR_INSTALL", "1");
    setKey(kUser, "POSSENSOR_NUM", "7");
    setKey(kUser, "POSSENSOR_Z", "50");
    setKey(kUser, "SLOWDOWNSTOP_MODE", "1.9");
    ASSERT_EQ(load(), 0);
    // POSSENSOR_NUM selects the slot, and the values of the other POSSENSOR_ keys land in it.
    const POS_SENSOR_CTL &slot = mpb.posSensorCtlList[7];
    EXPECT_EQ(slot.posSensorInstall, 1);
    EXPECT_DOUBLE_EQ(slot.posSensorInBase.p.z, 50);
    EXPECT_EQ(slot.posSensorInEnd.n.x, 0);  // zeros, not identity
    EXPECT_EQ(mcb.slowDownStopMode, 1);
}

TEST_F(UserConfigTest, EnableRequestFollowsPowerOnEnableAndSafetyStop) {
    struct Case {
        const char *powerOnEnable;
        const char *safetyStop;
        int buffered;
    };
    // The request is buffered only when power-on enable is 1 and the safety stop is 0; either one
    // on its own is enough to prevent it.
    const Case cases[] = {{"1", "0", 1}, {"0", "0", 0}, {"1", "1", 0}, {"0", "2", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.powerOnEnable) + "/" + c.safetyStop);
        SetUp();
        // Starting from 1 makes the zero rows meaningful: the load has to clear the request, not
        // merely leave it unset.
        mcb.enableReqBuff = 1;
        setKey(kUser, "POWERON_ENABLE", c.powerOnEnable);
        setKey(kUser, "SAFETYSTOP_ENABLE", c.safetyStop);
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(mcb.enableReqBuff, c.buffered);
    }
}

TEST_F(UserConfigTest, ExternalAxisSetPointsAreTakenOverOnceThenSupervised) {
    // Whatever loaded before in this process, after this load the first-pass
    // take-over has happened.
    ASSERT_EQ(load(), 0);
    // The number is a bit mask: 5 is binary 101, which enables axes 1 and 3 and leaves 2 and 4
    // off, as the states below show.
    setKey(kUser, "EXTERNALAXIS_NUM", "5");
    how.auxAng[2] = 6;  // axis 3 is 6 away from its set-point
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(how.auxAngSet[2], 0);  // not taken over again
    EXPECT_EQ(mcb.exAxisControl.exAxisEnableState[0], 1);
    EXPECT_EQ(mcb.exAxisControl.exAxisEnableState[1], 0);
    EXPECT_EQ(mcb.exAxisControl.exAxisEnableState[2], 1);
    EXPECT_EQ(mcb.exAxisControl.exAxisEnableState[3], 0);
    // The deviation is reported through cmdPointError alone; the load above still returned 0.
    EXPECT_EQ(mcb.cmdPointError, kxCtlExAxisCmdDiffError);

    // A later axis within the band clears what an earlier one set.
    setKey(kUser, "EXTERNALAXIS_NUM", "3");
    how.auxAng[2] = 0;
    how.auxAng[0] = 6;
    how.auxAng[1] = 1;
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(mcb.cmdPointError, kxCtlCmdPointOK);
}

// Reload and check of an uploaded copy.
class UserCheckTest : public UserConfigTest {
protected:
    // The order matters: the blocks are initialised and set idle before they are copied, so the
    // copies describe the state in which each test begins.
    void SetUp() override {
        UserConfigTest::SetUp();
        ASSERT_EQ(jmcUserInit(&mpb, &jlc, &mcb), 0);
        // An idle planner is the precondition for a reload; the last test shows the service and
        // drag states being refused.
        mpb.state = TGEN_IDLE;
        savedMpb.reset(new MOTION_PARAMETER_BLOCK(mpb));
        savedMcb.reset(new MOTION_CONTROL_BLOCK(mcb));
        savedJlc = jlc;
    }
    // The expected file error is written into the saved control block first, which makes it the
    // one permitted difference. The byte comparison covers everything else, so any further field
    // touched by a refused check fails here.
    void expectLiveUnchanged(uint32_t fileError) {
        savedMcb->fileError = fileError;
        EXPECT_EQ(std::memcmp(savedMpb.get(), &mpb, sizeof mpb), 0);
        EXPECT_EQ(std::memcmp(savedMcb.get(), &mcb, sizeof mcb), 0);
        EXPECT_EQ(std::memcmp(&savedJlc, &jlc, sizeof jlc), 0);
    }
    int check() { return jmcUserCheck(&mpb, &jlc, &mcb); }

    std::unique_ptr<MOTION_PARAMETER_BLOCK> savedMpb;
    std::unique_ptr<MOTION_CONTROL_BLOCK> savedMcb;
    JLC savedJlc;
};

TEST_F(UserCheckTest, BadCopyLeavesTheLiveBlocksAsTheyWere) {
    // This type and the joint limit below are acceptable; only ENCODER_WPAXIS 3, above its maximum
    // of 2, makes the copy fail. Neither of the good values may reach the live blocks, unlike a
    // direct load, which keeps what it had read.
    setKey(kUserCopy, "ROBOT_TYPE", "250");
    setKey(kUserCopy, "J1_MAX_JOINT_LIMIT", "90");
    setKey(kUserCopy, "ENCODER_WPAXIS", "3");
    how.ang[0] = 20;  // a take-over would move the planner's pose
    EXPECT_EQ(check(), -1);
    // The comparison includes paraError: the code a direct load sets for this axis number must not
    // appear in the live block.
    expectLiveUnchanged(kxCtlUserConfigLoadError);
}

TEST_F(UserCheckTest, PassingCopyIsInForceAsAfterAReload) {
    setKey(kUserCopy, "J1_MAX_JOINT_LIMIT", "90");
    setKey(kUserCopy, "SPEEDSCALE_AUTO", "0.2");
    EXPECT_EQ(check(), 0);
    EXPECT_FLOAT_EQ(jlc.jmax[0], 90);
    EXPECT_FLOAT_EQ(mcb.speedScaleAuto, 0.2f);
    EXPECT_EQ(mcb.fileError, kxCtlFileOK);
}

TEST_F(UserCheckTest, NothingIsTakenOverWhileTheArmMoves) {
    // The copy and the user file get different values, so a take-over by either wrapper would be
    // noticed in the comparison below.
    setKey(kUserCopy, "SPEEDSCALE_AUTO", "0.2");
    setKey(kUser, "SPEEDSCALE_AUTO", "0.3");
    for (int state : {TGEN_SERVICE, TGEN_DRAG}) {
        mpb.state = state;
        // The saved block has to follow the state change made by the test itself, or the byte
        // comparison would fail on that field.
        savedMpb->state = state;
        EXPECT_EQ(check(), -1);
        EXPECT_EQ(jmcUserInit(&mpb, &jlc, &mcb), -1);
        // A refusal because of motion leaves even fileError at the value from initialisation, so
        // the -1 is its only sign, whereas a bad copy also sets an error code.
        expectLiveUnchanged(kxCtlFileOK);
    }
}

}  // namespace
