/*
 * Checks how a robot code and a compensation mode select a kinematics routine, and that the
 * forward and inverse entry points agree with each other. Most fixture tests set the code and mode
 * in mcb, turn known joints into a flange transform and solve it back, so the expected joints are
 * the ones they started from. A result of 0 means solved and 1 means no solution; where a single
 * configuration fails, its joints are NaN. Output words are preset to values no configuration has,
 * which shows whether a call wrote them. The log test also takes control of the shared log queue
 * and hands it back at its end.
 */
#include <cmath>
#include <limits>

#include "basetools/tools_log_testhooks.h"
#include "kinematics_fixture.h"

namespace kintest {
namespace {

// One row of the selection table: chosen is the code the routine is to work with, which can differ
// from the code asked for, as 850 becomes 802.
struct DispatchCase {
    int code;
    uint8_t mode;
    KIN_ROUTINE routine;
    int chosen;
};

TEST(KinematicsDispatch, EachCodeAndModeSelectsOneRoutineAndCode) {
    // A code without a row of its own falls back to a representative: 150 to 101, 450 to 401, 1050
    // to 1001, and codes such as 0, -5 and 1200 to 101. Mode 1 turns the rows into KIN_MODEL_DIFF,
    // while mode 2 on code 3 selects the same routine as mode 0.
    const DispatchCase cases[] = {
        {1, 0, KIN_OUTSIDE, 1},      {2, 0, KIN_OUTSIDE, 2},      {3, 0, KIN_MODEL, 3},
        {3, 1, KIN_MODEL_DIFF, 3},   {3, 2, KIN_MODEL, 3},        {50, 0, KIN_OUTSIDE, 1},
        {50, 1, KIN_MODEL_DIFF, 1},  {103, 0, KIN_OUTSIDE, 103},  {150, 0, KIN_OUTSIDE, 101},
        {202, 1, KIN_MODEL_DIFF, 202}, {250, 0, KIN_OUTSIDE, 201}, {350, 0, KIN_OUTSIDE, 301},
        {402, 0, KIN_OUTSIDE, 402},  {450, 1, KIN_MODEL_DIFF, 401}, {500, 0, KIN_OUTSIDE, 401},
        {702, 0, KIN_MODEL, 702},    {703, 1, KIN_MODEL_DIFF, 703}, {850, 0, KIN_MODEL_HB, 802},
        {850, 1, KIN_MODEL_DIFF, 802}, {901, 0, KIN_OUTSIDE, 2},  {901, 1, KIN_MODEL_DIFF, 2},
        {902, 0, KIN_OUTSIDE, 902},  {903, 0, KIN_OUTSIDE, 101},  {0, 0, KIN_OUTSIDE, 101},
        {-5, 1, KIN_MODEL_DIFF, 101}, {1001, 0, KIN_MODEL, 1001}, {1050, 1, KIN_MODEL_DIFF, 1001},
        {1200, 0, KIN_OUTSIDE, 101},
    };
    for (const DispatchCase &c : cases) {
        // No row expects -100, so a call that leaves the output unwritten fails the comparison
        // below.
        int chosen = -100;
        EXPECT_EQ(kinematicsRoutineFor(c.code, c.mode, &chosen), c.routine) << "code " << c.code << " mode "
                                                                            << int(c.mode);
        EXPECT_EQ(chosen, c.chosen) << "code " << c.code << " mode " << int(c.mode);
    }
    // These codes have no routine in either mode. The edge is sharp: 500 still maps to 401 above,
    // and 501 selects nothing.
    for (int code : {501, 550, 700, 701, 704, 800}) {
        for (uint8_t mode : {0, 1}) {
            int chosen = -100;
            EXPECT_EQ(kinematicsRoutineFor(code, mode, &chosen), KIN_NONE) << code;
        }
    }
}

class DispatchTest : public KinematicsTest {};

TEST_F(DispatchTest, RobotTypeAcceptsZeroTo1500AndPersistsIt) {
    root.writeFile("/usr/local/etc/controller/user.config", "[USER_PARAM]\nROBOT_TYPE = 101.000000\n");
    EXPECT_EQ(jmcSetRobotType(1501), -1);
    EXPECT_EQ(jmcSetRobotType(-1), -1);
    EXPECT_EQ(mcb.robotType, 101);
    EXPECT_EQ(jmcSetRobotType(1500), 0);
    int type = 0;
    jmcGetRobotType(&type);
    EXPECT_EQ(type, 1500);
    // The setting is written as a float with six decimals, so even this whole-number code appears
    // as 1500.000000.
    EXPECT_NE(root.readFile("/usr/local/etc/controller/user.config").find("ROBOT_TYPE = 1500.000000"),
              std::string::npos);
}

TEST_F(DispatchTest, CodeWithoutRoutineLeavesForwardOutputAndRefusesInverse) {
    mcb.robotType = 550;
    TRSF t = poseTrsf(1, 2, 3, 4, 5, 6);
    const TRSF before = t;
    unsigned long config = 77;
    // Forward kinematics reports 0 even with no routine, so the result alone does not tell a
    // caller that the transform and the configuration word were left as they were.
    EXPECT_EQ(newFwdKinematics(&t, &config, kStart), 0);
    EXPECT_TRUE(sameTrsf(t, before, 0));
    EXPECT_EQ(config, 77u);

    double j[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(newInvKinematicsOnce(j, before, 0), 1);
    // The inverse overwrites the joints with NaN, so the old values 1 to 6 cannot be taken for a
    // solution.
    EXPECT_TRUE(std::isnan(j[0]) && std::isnan(j[5]));
    for (uint8_t optimal : {0, 1}) {
        double k[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(newInvKinematics(optimal, kStart, k, before, &config), 1);
        EXPECT_TRUE(std::isnan(k[4]));
        EXPECT_EQ(config, 77u);
    }
}

// Forward, then the nearest inverse from the same joints gives them back,
// for each kinematics family.
TEST_F(DispatchTest, NearestInverseRoundTripsThroughEveryFamily) {
    struct Case {
        int code;
        uint8_t mode;
        double j4;  // joint 4 inside the arm's own range
    };
    for (const Case c : {Case{101, 0, -100}, Case{3, 0, 260}, Case{1001, 0, -100}, Case{201, 1, -100},
                         Case{702, 0, -100}}) {
        mcb.robotType = c.code;
        mcb.dhCompenMode = c.mode;
        // Joint 4 is the one start angle that varies by family. 260 is -100 plus a full turn: the
        // same arm posture, expressed as the number expected back for code 3.
        double start[6] = {kStart[0], kStart[1], kStart[2], c.j4, kStart[4], kStart[5]};
        TRSF t;
        unsigned long config = 99;
        newFwdKinematics(&t, &config, start);
        double j[6];
        unsigned long chosen = 99;
        ASSERT_EQ(newInvKinematics(1, start, j, t, &chosen), 0) << c.code;
        for (int i = 0; i < 6; i++) EXPECT_NEAR(j[i], start[i], 1e-4) << c.code << " joint " << i;
        if (c.mode == 0) {
            EXPECT_EQ(chosen, config) << c.code;
        } else {
            EXPECT_EQ(chosen, 99u) << "all-parameter compensation solves in the reference's configuration";
        }
    }
}

// The routines report a count of solutions (8 here), 0 or -1; callers see
// 0 for a solution and 1 for none.
TEST_F(DispatchTest, RoutineResultsReachCallersAsZeroOrOne) {
    struct Case {
        int code;
        uint8_t mode;
    };
    for (const Case c : {Case{101, 0}, Case{3, 0}, Case{1001, 0}, Case{1001, 1}}) {
        mcb.robotType = c.code;
        mcb.dhCompenMode = c.mode;
        TRSF t;
        unsigned long config = 0;
        newFwdKinematics(&t, &config, kStart);
        double j[6];
        EXPECT_EQ(newInvKinematicsOnce(j, t, config), 0) << c.code;
        if (c.mode == 0) {
            // The configuration words used here run from 0 to 7, so 8 is the first one that must
            // be refused.
            EXPECT_EQ(newInvKinematicsOnce(j, t, 8), 1) << c.code << ": a word above 7";
        }
    }
}

TEST_F(DispatchTest, SearchTakesTheConfigurationNearestTheReference) {
    const TRSF t = flangeOf(kStart);
    double solutions[8][6];
    int valid = -1;
    for (unsigned long c = 0; c < 8; c++) {
        newInvKinematicsOnce(solutions[c], t, c);
        // Keeps the last solved configuration whose joint 1 is more than a degree from the start
        // pose. A search that merely returned the start pose's own branch would then fail the
        // checks below.
        if (!std::isnan(solutions[c][0]) && std::fabs(solutions[c][0] - kStart[0]) > 1) valid = (int)c;
    }
    ASSERT_GE(valid, 0) << "a branch away from the start pose";
    double ref[6];
    // The 2 degree offset on each joint makes the reference close to the wanted branch without
    // equalling it, so the search has to choose by distance.
    for (int i = 0; i < 6; i++) ref[i] = solutions[valid][i] + 2;
    double j[6];
    unsigned long chosen = 99;
    ASSERT_EQ(newInvKinematics(1, ref, j, t, &chosen), 0);
    EXPECT_EQ(chosen, (unsigned long)valid);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(j[i], solutions[valid][i], 1e-9);
}

// The planning checks solve a path's poses by the thousand: their search
// gives the same joints and configuration and writes none of the lines the
// search logs for each configuration it cannot solve.
TEST_F(DispatchTest, TheUnloggedSearchGivesTheSameSolutionAndQueuesNoLogLine) {
    copyDefaultSettings(root);
    LogModuleResetForTest(0);  // lines stay queued until the test writes them
    // The elbow nearly straight: its other branches bend the elbow the
    // other way by a turn the joint limits do not allow.
    double stretched[6];
    for (int i = 0; i < 6; i++) stretched[i] = kStart[i];
    int unsolved = 0;
    TRSF t;
    // The elbow steps through 1, 8, 15 and so on up to 176 at most, and stops at the first pose
    // some configuration cannot solve. stretched and t keep that pose, and unsolved counts its
    // failures among the eight words.
    for (double elbow = 1; elbow < 180 && unsolved == 0; elbow += 7) {
        stretched[2] = elbow;
        t = flangeOf(stretched);
        for (unsigned long c = 0; c < 8; c++) {
            double j[6];
            newInvKinematicsOnce(j, t, c);
            unsolved += std::isnan(j[0]) ? 1 : 0;
        }
    }
    ASSERT_GT(unsolved, 0) << "a pose some configurations cannot reach";
    double logged[6], quiet[6];
    // The two start values differ, so a search that fails to write its word cannot pass the
    // equality check by accident.
    unsigned long loggedConfig = 99, quietConfig = 98;
    // One line is queued first to show that the counter responds; otherwise an unchanged count
    // could mean that nothing is being counted.
    Write_Log(LOG_ERR, "before the searches");
    const int queued = LogQueuedLinesForTest();
    ASSERT_GT(queued, 0);
    // The unlogged search runs first, while the count is still known. The logged one must then add
    // exactly one line for each unsolved configuration.
    ASSERT_EQ(0, newInvKinematicsUnlogged(1, stretched, quiet, t, &quietConfig));
    EXPECT_EQ(queued, LogQueuedLinesForTest());
    ASSERT_EQ(0, newInvKinematics(1, stretched, logged, t, &loggedConfig));
    EXPECT_EQ(queued + unsolved, LogQueuedLinesForTest());
    EXPECT_EQ(loggedConfig, quietConfig);
    for (int i = 0; i < 6; i++) EXPECT_EQ(logged[i], quiet[i]) << "joint " << i;
    // Write out the held lines before the log module is reset with 1, in place of the 0 that kept
    // them queued.
    LogWriterCycle();
    LogModuleResetForTest(1);
}

TEST_F(DispatchTest, SearchWithoutAnySolutionFailsAndKeepsTheOutputs) {
    double j[6] = {1, 2, 3, 4, 5, 6};
    unsigned long chosen = 42;
    EXPECT_EQ(newInvKinematics(1, kStart, j, poseTrsf(5000, 0, 0, 0, 0, 0), &chosen), 1);
    // A pose out of reach leaves the joints as they were, unlike a code without a routine, which
    // fills them with NaN. Callers have to go by the result, not by the joints.
    EXPECT_EQ(j[0], 1);
    EXPECT_EQ(chosen, 42u);
}

TEST_F(DispatchTest, Joint5BelowItsLimitIsTakenATurnHigherOnCodes901And902) {
    const double joints[6] = {10, -80, 90, -100, -175, 30};
    // Joint 5 at -175 lies below this limit. Code 901 adds a full turn, -175 + 360 = 185, while
    // code 101 returns -175 unchanged.
    jlc.jmin[4] = -170;
    for (int code : {901, 101}) {
        mcb.robotType = code;
        double j[6];
        ASSERT_EQ(newInvKinematics(0, joints, j, flangeOf(joints), nullptr), 0);
        EXPECT_NEAR(j[4], code == 901 ? 185 : -175, 1e-6) << code;
    }
}

}  // namespace
}  // namespace kintest
