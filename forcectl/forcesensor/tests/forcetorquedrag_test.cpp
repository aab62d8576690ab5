// Force-and-torque drag: the setter's refusals, caps and persisted keys on
// the default configuration, the getter, and the conversion of the sensor
// wrench into filtered joint torques.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "basetools/tools_config.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag_testhooks.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

using configtest::kUser;

// Checks the drag setter against the user configuration file and the conversion of a sensor wrench
// into joint torques against a Jacobian product. The defaults here form an accepted call, so a
// case changes just the argument it is about. Setter tests compare return code, error word, stored
// block and file text. Conversion tests write the shared wrench in mcb, call the conversion and
// then read the raw torques from the filter history through a test hook. That history lasts from
// call to call and is cleared before each conversion test.
struct DragArgs {
    int status = 1;
    int impedance = 1;
    double lamda[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    double k[6] = {1, 2, 3, 4, 5, 6};
    double b[6] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    double vel = 200;
    double oriVel = 60;

    int call() { return kxmcForceAndTorqueDragStartStop(status, impedance, lamda, k, b, vel, oriVel); }
    // The 20 numbers, for the NaN cases.
    double *number(int n)
    {
        // Numbers 0 to 5 are lamda, 6 to 11 k, 12 to 17 b, 18 vel and 19 oriVel; number 13, for
        // example, is b[1].
        if (n < 6) return &lamda[n];
        if (n < 12) return &k[n - 6];
        if (n < 18) return &b[n - 12];
        return n == 18 ? &vel : &oriVel;
    }
};

class DragSetterTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        // The sensor has to be active, otherwise a call with valid arguments ends with -2. The
        // error word is cleared so that a later value comes from the setter.
        mcb.forceControl.forceSensorAct = 1;
        mcb.ioError = 0;
    }
    std::string entry(const char *key)
    {
        char value[128] = {};
        int line = 0;
        // EXPECT_EQ names a missing key and lets the test go on, so the comparison in the caller
        // is reported as well.
        EXPECT_EQ(0, ConfigFindEntry(kUser, "TEST_PARAM", key, &line, value)) << key;
        return value;
    }
    static std::string fixed(double v)
    {
        char text[64];
        // Persisted numbers are compared as text, so the expected value takes the same way through
        // float and six decimals: 4.5 becomes 4.500000.
        snprintf(text, sizeof text, "%f", (float)v);
        return text;
    }
};

TEST_F(DragSetterTest, RefusalsStoreAndWriteNothing)
{
    struct Case {
        std::string name;
        DragArgs args;
        int result;
        bool errorWord;
    };
    std::vector<Case> cases;
    // The change is applied while the list is built, to a fresh set of valid arguments. It takes
    // auto because each lambda has a type of its own.
    auto add = [&](std::string name, auto change, int result, bool errorWord) {
        Case c{name, DragArgs{}, result, errorWord};
        change(c.args);
        cases.push_back(c);
    };
    add("status 2", [](DragArgs &a) { a.status = 2; }, -1, true);
    add("impedance_sign -1", [](DragArgs &a) { a.impedance = -1; }, -1, true);
    add("negative KGain", [](DragArgs &a) { a.k[3] = -0.001; }, -1, true);
    add("negative LamdaGain", [](DragArgs &a) { a.lamda[0] = -1; }, -1, true);
    add("negative BGain", [](DragArgs &a) { a.b[5] = -1; }, -1, true);
    // One case for each of the 20 numbers, since NaN is neither below zero nor above a cap and
    // slips past a check written with < or > alone.
    for (int n = 0; n < 20; ++n)
        add("NaN in number " + std::to_string(n),
            [n](DragArgs &a) { *a.number(n) = std::numeric_limits<double>::quiet_NaN(); }, -1, true);
    add("sensor inactive", [](DragArgs &) { mcb.forceControl.forceSensorAct = 0; }, -2, false);

    // The complete file text is kept, so a refused call that rewrote even one key would show.
    const std::string before = root.readFile(kUser);
    for (Case &c : cases) {
        // The flag is set here from the expected result, because the change functions have all run
        // before the first call is made.
        mcb.forceControl.forceSensorAct = c.result == -2 ? 0 : 1;
        mcb.ioError = 0;
        const ForceAndTorqueDrag stored = mcb.forceControl.forceandtorquedrag;
        EXPECT_EQ(c.result, c.args.call()) << c.name;
        // An inactive sensor is told by the code -2 alone and leaves the error word at 0; bad
        // arguments set it.
        EXPECT_EQ(c.errorWord ? (uint32_t)kxCtlIOVALUEError : 0u, mcb.ioError) << c.name;
        EXPECT_EQ(0, memcmp(&stored, &mcb.forceControl.forceandtorquedrag, sizeof stored)) << c.name;
        EXPECT_EQ(before, root.readFile(kUser)) << c.name;
    }
}

TEST_F(DragSetterTest, CapsArePersistedAndLoadBack)
{
    DragArgs a;
    // Values above, at and below the caps are mixed: LamdaGain stops at 5 and BGain at 1, so 5.001
    // becomes 5 and 1.5 becomes 1. KGain up to 6 passes unchanged.
    const double lamda[6] = {7, 5, 0.25, 0, 4.5, 5.001};
    const double b[6] = {1.5, 1, 0.2, 0, 0.75, 3};
    memcpy(a.lamda, lamda, sizeof lamda);
    memcpy(a.b, b, sizeof b);
    const double lamdaCapped[6] = {5, 5, 0.25, 0, 4.5, 5};
    const double bCapped[6] = {1, 1, 0.2, 0, 0.75, 1};
    const std::string before = root.readFile(kUser);
    ASSERT_EQ(0, a.call());
    EXPECT_EQ(0u, mcb.ioError);

    // A reference to the live block, so it follows later changes; the copy for the comparison
    // after loading is made further down.
    const ForceAndTorqueDrag &ft = mcb.forceControl.forceandtorquedrag;
    EXPECT_EQ(1, ft.status);
    EXPECT_EQ(1, ft.impedance_sign);
    EXPECT_EQ(200, ft.DragMaxTcpVel);
    EXPECT_EQ(60, ft.DragMaxTcpOriVel);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lamdaCapped[i], a.lamda[i]) << i;  // the caller's arrays hold the caps
        EXPECT_EQ(bCapped[i], a.b[i]) << i;
        EXPECT_EQ(lamdaCapped[i], ft.LamdaGain[i]) << i;
        EXPECT_EQ(bCapped[i], ft.BGain[i]) << i;
        EXPECT_EQ(a.k[i], ft.KGain[i]) << i;
    }

    // The sign is an integer in the block but is written like the gains, as 1.000000.
    EXPECT_EQ(fixed(1), entry("IMPEDANCE_SIGN"));
    for (int i = 0; i < 6; ++i) {
        // Keys count from 1 and the arrays from 0, so LAMDAGAIN1 belongs to index 0.
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(fixed(lamdaCapped[i]), entry(("LAMDAGAIN" + n).c_str()));
        EXPECT_EQ(fixed(a.k[i]), entry(("KGAIN" + n).c_str()));
        EXPECT_EQ(fixed(bCapped[i]), entry(("BGAIN" + n).c_str()));
    }
    EXPECT_EQ(fixed(200), entry("DRAGMAXTCPVEL"));
    EXPECT_EQ(fixed(60), entry("DRAGMAXTCPORIVEL"));
    // No line was added (the status is not persisted).
    const std::string after = root.readFile(kUser);
    // Equal line counts show that existing keys were replaced in place and not appended.
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), std::count(after.begin(), after.end(), '\n'));

    // A start-up load reads them back without a missing key.
    const ForceAndTorqueDrag want = ft;
    // The expected values were copied before this clears the block, so gains and speeds found
    // afterwards can come only from the load.
    memset(&mcb.forceControl.forceandtorquedrag, 0, sizeof want);
    ASSERT_EQ(0, jmcUserInit(&mpb, &jlc, &mcb));
    EXPECT_EQ(std::string::npos, logText().find("CANNOT FIND"));
    const ForceAndTorqueDrag &loaded = mcb.forceControl.forceandtorquedrag;
    // A load leaves the status at 0 although the drag had been started, so a restart does not
    // resume it.
    EXPECT_EQ(0, loaded.status);
    EXPECT_EQ(want.impedance_sign, loaded.impedance_sign);
    for (int i = 0; i < 6; ++i) {
        // The LamdaGain and KGain values here, such as 0.25, 4.5 and whole numbers, are exact in
        // float. BGain has 0.2, which is not, so it gets a tolerance.
        EXPECT_EQ((double)(float)want.LamdaGain[i], loaded.LamdaGain[i]) << i;
        EXPECT_EQ((double)(float)want.KGain[i], loaded.KGain[i]) << i;
        EXPECT_NEAR(want.BGain[i], loaded.BGain[i], 1e-6) << i;
    }
    EXPECT_EQ(want.DragMaxTcpVel, loaded.DragMaxTcpVel);
    EXPECT_EQ(want.DragMaxTcpOriVel, loaded.DragMaxTcpOriVel);
}

TEST_F(DragSetterTest, StopIsStoredAndPersistedAsWell)
{
    DragArgs start;
    ASSERT_EQ(0, start.call());
    DragArgs stop;
    // A stop is a full call: the other arguments are stored and written too, and the speed of 123
    // replaces the 200 given at the start.
    stop.status = 0;
    stop.impedance = 0;
    stop.vel = 123;
    ASSERT_EQ(0, stop.call());
    EXPECT_EQ(0, mcb.forceControl.forceandtorquedrag.status);
    EXPECT_EQ(fixed(0), entry("IMPEDANCE_SIGN"));
    EXPECT_EQ(fixed(123), entry("DRAGMAXTCPVEL"));
}

TEST_F(DragSetterTest, GetterGivesTheEndForceFlagFirst)
{
    mcb.forceControl.endforcedrag.flag = 1;
    mcb.forceControl.forceandtorquedrag.status = 0;
    // Both outputs start at -1, a value neither flag has, and the two flags differ, so an output
    // left unwritten or swapped would show.
    int dragStatus = -1, status = -1;
    EXPECT_EQ(0, kxmcGetForceAndTorqueDragState(&dragStatus, &status));
    EXPECT_EQ(1, dragStatus);
    EXPECT_EQ(0, status);
}

// ---- the conversion ----

const double kB0 = 1.57633448805864e-06;

// Runs the conversion on cleared control blocks, without configuration files, so the inputs are
// those the test sets.
class DragConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        // The initialisation must follow the memset, which would otherwise wipe what it sets.
        jmcmcbinit(&mcb);
        mcb.robotType = 102;
        // With a unit pose the flange and base frames agree, so only the sensor coordinates can
        // turn the wrench.
        unitTrsf(&mpb.tC);
        // The history outlives a test case. Cleared, it makes the first filtered output simply b0
        // times the raw torque.
        memset(kxmcForceAndTorqueDragFilterForTest(), 0, sizeof(filter));
    }
    // Both input and output: the conversion reads the wrench here and writes the zeros of its dead
    // band back.
    static FORCESENSOR_DATA &wrench() { return mcb.forceControl.forceOriginEnd; }
    // The raw torques of the last call, as the filter history holds them.
    static void lastRaw(double *u)
    {
        const filter *f = kxmcForceAndTorqueDragFilterForTest();
        // The index is one past the newest row, so at least one conversion must have run before
        // this is called.
        for (int i = 0; i < 6; ++i) u[i] = f->j_pos[f->index - 1][i];
    }
    // J^T (F, M) of the nominal set in mm, at joints in degrees.
    static void expectedRaw(const double *lengths, const double *joints, const double *w, double *u)
    {
        const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
        // The lengths come as a2, a3, d1, d4, d5, d6 in mm and are used in metres, so that a force
        // in N gives a torque in N*m.
        const double a[6] = {0, lengths[0] / 1000, lengths[1] / 1000, 0, 0, 0};
        const double d[6] = {lengths[2] / 1000, 0, 0, lengths[3] / 1000, lengths[4] / 1000, lengths[5] / 1000};
        double q[6], J[6][6];
        for (int i = 0; i < 6; ++i) q[i] = joints[i] * M_PI / 180;
        Jacobian_com(alpha, a, d, q, J);
        for (int c = 0; c < 6; ++c) {
            u[c] = 0;
            // The transpose is formed by summing over the rows of one column: joint c gets the sum
            // of J[r][c] * w[r].
            for (int r = 0; r < 6; ++r) u[c] += J[r][c] * w[r];
        }
    }
};

const double kJoints[6] = {15, -60, 75, -95, -80, 40};

TEST_F(DragConversionTest, DeadBandZeroesTheSharedWrench)
{
    // Force and moment are judged separately, each by the length of its vector. (0.03, 0.04) has
    // length 0.05 and is zeroed; (0.03, 0.041) has about 0.0508 and passes. What passes is not
    // reduced by the band.
    struct Case {
        const char *name;
        FORCESENSOR_DATA in, out;
    } cases[] = {
        {"force of 1 N", {1, 0, 0, 0, 0, 0.2}, {0, 0, 0, 0, 0, 0.2}},
        {"force of 1.001 N", {0, 1.001, 0, 0, 0, 0.2}, {0, 1.001, 0, 0, 0, 0.2}},
        {"moment of 0.05 N*m", {0, 0, 3, 0.03, 0.04, 0}, {0, 0, 3, 0, 0, 0}},
        {"moment above 0.05 N*m", {0, 0, 3, 0.03, 0.041, 0}, {0, 0, 3, 0.03, 0.041, 0}},
        {"both within", {0.5, -0.5, 0.5, 0.01, 0.02, -0.01}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        wrench() = c.in;
        double torque[6];
        EXPECT_EQ(0, kxmcForceDataToTorque(kJoints, torque));
        // The comparison is by bytes, so a zeroed -0.5 must become +0 and not -0.
        EXPECT_EQ(0, memcmp(&c.out, &wrench(), sizeof c.out)) << c.name;
    }
}

TEST_F(DragConversionTest, BaseFrameForceAlongZGivesRowTwoOfTheJacobian)
{
    // The sensor turned -90 degrees about y: its x axis is the base z axis.
    mcb.forceControl.forceSensorCoord = FORCESENSOR_COORD{10, 20, 30, 0, -90, 0};
    wrench() = FORCESENSOR_DATA{25, 0, 0, 0, 0, 0};
    double torque[6], u[6], want[6];
    kxmcForceDataToTorque(kJoints, torque);
    lastRaw(u);
    const double lengths[6] = {-425, -395, 152, 102, 102, 100};
    // The moments are zero although the sensor sits at (10, 20, 30): the conversion turns the
    // wrench but adds no torque from that offset. What remains is 25 times row 2.
    const double w[6] = {0, 0, 25, 0, 0, 0};
    expectedRaw(lengths, kJoints, w, want);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(want[i], u[i], 1e-12) << i;
        EXPECT_NEAR(kB0 * u[i], torque[i], 1e-15) << i;  // first sample after a clear: b0 u
    }
}

TEST_F(DragConversionTest, DampingFollowsTheImpedanceSign)
{
    ForceAndTorqueDrag &ft = mcb.forceControl.forceandtorquedrag;
    for (double &b : ft.BGain) b = 0.5;
    // Force and moment lie above the dead band, so the wrench stays the same over the three calls
    // and need not be set again.
    wrench() = FORCESENSOR_DATA{0, 0, 10, 0, 0, 1};
    double torque[6], plain[6], u[6];
    ft.impedance_sign = 0;
    // The speeds are nonzero while the sign is 0, which shows that the damping is switched by the
    // sign and not by the speeds.
    for (int i = 0; i < 6; ++i) mpb.j6vel.v[i] = 0.01 * (i + 1);
    kxmcForceDataToTorque(kJoints, torque);
    lastRaw(plain);

    ft.impedance_sign = 1;
    for (double &v : mpb.j6vel.v) v = 0;
    kxmcForceDataToTorque(kJoints, torque);
    lastRaw(u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(plain[i], u[i]) << "at rest " << i;

    for (int i = 0; i < 6; ++i) mpb.j6vel.v[i] = 0.01 * (i + 1);
    kxmcForceDataToTorque(kJoints, torque);
    lastRaw(u);
    // Damping takes BGain * 1000 * speed off the raw torque: 0.5 * 1000 * 0.01 = 5 for the first
    // joint and 30 for the sixth.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(plain[i] - 0.5 * 1000 * 0.01 * (i + 1), u[i], 1e-12) << i;
}

TEST_F(DragConversionTest, DhSetByRobotType)
{
    const double kx5[6] = {-425, -395, 152, 102, 102, 100};
    const double own1050[6] = {-700, -536, 215, 166, 138, 120};
    const double kx16[6] = {-520, -400, 180, 159, 114, 106};
    struct Case {
        int robotType;
        // Types 600 and 0 get the same lengths as 150, so that set also serves as the fallback for
        // these numbers.
        const double *lengths;
    } cases[] = {{600, kx5}, {0, kx5}, {150, kx5}, {1050, own1050}, {350, kx16}};
    const double w[6] = {3, -4, 12, 0.5, -0.2, 0.3};
    for (const Case &c : cases) {
        mcb.robotType = c.robotType;
        wrench() = FORCESENSOR_DATA{w[0], w[1], w[2], w[3], w[4], w[5]};
        double torque[6], u[6], want[6];
        kxmcForceDataToTorque(kJoints, torque);
        // Raw torques are compared because the filtered ones still carry the history of the
        // previous robot type.
        lastRaw(u);
        expectedRaw(c.lengths, kJoints, w, want);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(want[i], u[i], 1e-12) << c.robotType << " joint " << i;
    }
}

TEST_F(DragConversionTest, FilterHistoryShiftsAndSettles)
{
    wrench() = FORCESENSOR_DATA{0, 0, 20, 0, 0, 0};
    const filter *f = kxmcForceAndTorqueDragFilterForTest();
    double torque[6], u[6];
    for (int call = 1; call <= 7; ++call) {
        kxmcForceDataToTorque(kJoints, torque);
        // The index grows to 6 and stays there; from the seventh call on the rows move down by one
        // to make room for the newest.
        EXPECT_EQ(call < 6 ? call : 6, f->index) << call;
    }
    lastRaw(u);
    // After the seventh call row 5 holds the newest sample and row 4 the one before.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(u[i], f->j_pos[4][i]);
        // The outputs are kept beside the inputs, because a recursive filter also needs its own
        // earlier results.
        EXPECT_EQ(f->prej_pos[5][i], torque[i]);
    }
    // A constant raw torque settles to itself (unit gain at rest).
    for (int n = 0; n < 20000; ++n) kxmcForceDataToTorque(kJoints, torque);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(u[i], torque[i], 1e-9 * (1 + fabs(u[i]))) << i;
}

}  // namespace
