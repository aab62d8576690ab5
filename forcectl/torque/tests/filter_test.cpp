// Joint filters and the incremental PID: first outputs, gains at rest, the
// reset rules of the filter records, and the growing error sum.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "forcectl/torque/kxmcdynfilter.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "fresh_torque_records.h"

namespace {

typedef int (*Butterworth)(int, int, double *);

// The variants with their record and histories.
struct Variant {
    const char *name;
    Butterworth step;
    int record;
    bool secondChannel;  // j_acc in place of j_pos
    bool encoderSet;
    bool afterHistory;  // filtered history afterj_pos in place of prej_pos
};

const Variant kVariants[] = {{"buttord", buttord, 0, false, false, false},
                             {"TualEncoderbuttord", TualEncoderbuttord, 4, false, true, true},
                             {"Fivebuttord", Fivebuttord, 2, false, false, false},
                             {"Loadbuttord", Loadbuttord, 5, false, false, false},
                             {"LoadPosbuttord", LoadPosbuttord, 5, true, false, false},
                             {"ForceCollisionbuttord", ForceCollisionbuttord, 6, true, false, false}};

double (*rawOf(filter *f, const Variant &v))[6] { return v.secondChannel ? f->j_acc : f->j_pos; }
double (*filteredOf(filter *f, const Variant &v))[6]
{
    return v.secondChannel ? f->prej_acc : v.afterHistory ? f->afterj_pos : f->prej_pos;
}

// Runs a constant input through the usual pattern (fill rows 0..5, then
// shift one row a sample and write row 5) and returns the last output.
double settle(const Variant &v, int joint, double x, int samples)
{
    filter *f = kxmcJointFilter(v.record);
    memset(f, 0, sizeof *f);
    double (*raw)[6] = rawOf(f, v), (*out)[6] = filteredOf(f, v);
    double y = 0;
    for (int n = 0; n < samples; ++n) {
        int row = n < 6 ? n : 5;
        if (n >= 6) {
            for (int r = 0; r < 5; ++r) {
                raw[r][joint] = raw[r + 1][joint];
                out[r][joint] = out[r + 1][joint];
            }
        }
        raw[row][joint] = x;
        v.step(joint, row, &y);
        out[row][joint] = y;
    }
    return y;
}

// The joint filter records and myfilter's histories are process-wide: each
// case starts them empty and leaves them so.
class JointFilterTest : public ::testing::Test {
protected:
    void SetUp() override { FreshTorqueRecords(); }
    void TearDown() override
    {
        FreshTorqueRecords();
        mcb.newTeachEnable = 0;
    }
};

TEST_F(JointFilterTest, FirstOutputAndGainAtRest)
{
    for (const Variant &v : kVariants) {
        filter *f = kxmcJointFilter(v.record);
        memset(f, 0, sizeof *f);
        rawOf(f, v)[0][3] = 2.5;
        double y = 0;
        v.step(3, 0, &y);
        EXPECT_DOUBLE_EQ((v.encoderSet ? 0.0022 : 5.9491686230095384e-9) * 2.5, y) << v.name;
        const double rest = settle(v, 2, 1.0, 20000);
        if (v.encoderSet) EXPECT_NEAR(0.9916, rest, 1e-4) << v.name;
        else EXPECT_NEAR(1.0, rest, 1e-7) << v.name;
    }
    // The stand-alone filter keeps its own history.
    double y = 0;
    for (int n = 0; n < 20000; ++n) myfilter(1, 1.0, &y);
    EXPECT_NEAR(1.0, y, 1e-7);
    myfilter(4, 3.0, &y);
    EXPECT_DOUBLE_EQ(8.98486146397045e-7 * 3.0, y);
}

TEST_F(JointFilterTest, ResetClearsByIdentificationFlagAndVersion)
{
    const struct {
        int identifying;
        uint8_t version;
        bool firstCleared, detectorCleared;
    } cases[] = {{0, 0, true, false}, {0, 1, true, false}, {0, 2, true, true}, {1, 0, false, false}, {1, 2, false, true}};
    for (const auto &c : cases) {
        for (int r = 0; r < 7; ++r) kxmcJointFilter(r)->j_pos[1][1] = 1.0 + r;
        cpd.compedence_index = 9;
        solveX.flag = c.identifying;
        mcb.newTeachEnable = c.version;
        ASSERT_EQ(0, kxmcdynfiltresert());
        for (int r : {0, 1}) EXPECT_EQ(c.firstCleared ? 0.0 : 1.0 + r, kxmcJointFilter(r)->j_pos[1][1]) << r;
        EXPECT_EQ(c.firstCleared ? 0 : 9, cpd.compedence_index);
        for (int r : {2, 3, 4}) EXPECT_EQ(c.detectorCleared ? 0.0 : 1.0 + r, kxmcJointFilter(r)->j_pos[1][1]) << r;
        for (int r : {5, 6}) EXPECT_EQ(1.0 + r, kxmcJointFilter(r)->j_pos[1][1]) << "never cleared " << r;
    }
    solveX.flag = 0;
    EXPECT_EQ(nullptr, kxmcJointFilter(7));
}

TEST(IncrementalPidTest, SumsTheErrorsUntilReinitialised)
{
    PID pid = {2.0, 0.0, 0.0, 5, 5, 5};
    pid.lastError = pid.prevError = pid.sumError = 0;
    double out = 0;
    PID_increase_Calc(&pid, 1.5, &out);
    EXPECT_DOUBLE_EQ(3.0, out);  // P alone
    pid = PID{1.0, 0.5, 0.25, 0, 0, 0};
    const double errors[] = {1, 2, -1};
    const double expect[] = {1 + 0.5 * 1 + 0.25 * 1, 2 + 0.5 * 3 + 0.25 * 1, -1 + 0.5 * 2 + 0.25 * -3};
    for (int k = 0; k < 3; ++k) {
        PID_increase_Calc(&pid, errors[k], &out);
        EXPECT_DOUBLE_EQ(expect[k], out) << k;
    }
    EXPECT_DOUBLE_EQ(2.0, pid.sumError);
    EXPECT_DOUBLE_EQ(-1.0, pid.lastError);
    EXPECT_DOUBLE_EQ(2.0, pid.prevError);
}

}  // namespace
