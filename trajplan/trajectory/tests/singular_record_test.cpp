// Recording of a planned path into singular segments: a real path that
// sweeps joint 5 through zero, and scripted code sequences for the shapes
// the end analysis accepts, skips and refuses.

#include <cstring>
#include <vector>

#include "singular_test_util.h"
#include "trajplan/trajectory/kxmcsingular_testhooks.h"

namespace {

// Scripted judgement: the code of each sample from a list, and joints that
// move evenly from 0 (joint 1 at 1 deg/s shows the sample index).
std::vector<int> g_codes;
unsigned long g_sample;
const double kIndexRate = 0.001;
double g_rate[6] = {kIndexRate, 0, 0, 0, 0, 0};  // degrees per sample

int scriptedJudge(int, double *, double *refJntPos, TRSF, float, float, float)
{
    SingularRecord &r = singularRecord;
    const unsigned long n = g_sample++;
    for (int j = 0; j < 6; ++j) {
        r.curJntPos[j] = g_rate[j] * n;
        r.lastJntV[j] = r.curJntV[j];
        r.lastJntA[j] = r.curJntA[j];
        r.curJntV[j] = (r.curJntPos[j] - refJntPos[j]) * 1000;
        r.curJntA[j] = (r.curJntV[j] - r.lastJntV[j]) * 1000;
    }
    return n < g_codes.size() ? g_codes[n] : 0;
}

// Five zero samples, then each code for five samples; the path ends with the
// last listed code. The first non-zero result and the sample it came at.
struct Outcome {
    int result;
    unsigned long at;
};
Outcome recordScript(const std::vector<int> &segments, uint8_t mode = 0, int length = 5)
{
    g_codes.assign(5, 0);
    for (int code : segments) g_codes.insert(g_codes.end(), length, code);
    g_sample = 0;
    kxmcSetSingularJudgeForTest(scriptedJudge);
    double q0[6] = {0, 0, 0, 0, 0, 0};
    kxmcSingularRecordInit(q0);
    const unsigned long last = g_codes.size() - 1;
    for (unsigned long n = 0; n <= last; ++n) {
        const int r = kxmcSingularRecord(kArm, kNoCmp, identityPose(), 10, 10, 10, n, last, mode);
        if (r != 0) return {r, n};
    }
    return {0, last};
}

}  // namespace

TEST_F(SingularLog, SweepThroughTheWristSingularityPreparesOneArea)
{
    const unsigned long N = 397;  // no sample falls on a margin
    for (uint8_t mode : {0, 1, 2}) {
        ASSERT_EQ(recordSweep(N, mode), 0) << int(mode);
        // The boundaries by the definitions: AS the last sample before the
        // code leaves 0, S the last before it turns critical, E the first
        // back at slight, AE the first back at 0.
        unsigned long first10 = 0, first5 = 0, back5 = 0, back10 = 0;
        double q[6];
        for (unsigned long n = 0; n <= N; ++n) {
            sweepJoints(n, N, q);
            const double w = std::fabs(q[4]);
            if (!first10 && w < 10) first10 = n;
            if (!first5 && w < 5) first5 = n;
            if (first5 && !back5 && q[4] < 0 && w >= 5) back5 = n;
            if (first5 && !back10 && q[4] < 0 && w >= 10) back10 = n;
        }
        const SmoothShiftParam &sp = shiftParam;
        ASSERT_EQ(sp.shiftAreaCount, 1);
        EXPECT_EQ(sp.shiftAreaStart[1], first10 - 1);
        EXPECT_EQ(sp.shiftStart[1], first5 - 1);
        EXPECT_EQ(sp.shiftEnd[1], back5);
        EXPECT_EQ(sp.shiftAreaEnd[1], back10);
        const struct {
            const double *pos;
            unsigned long n;
        } at[] = {{sp.startAreaPos[1], first10 - 1}, {sp.startPos[1], first5 - 1},
                  {sp.endPos[1], back5}, {sp.endAreaPos[1], back10}};
        for (const auto &a : at) {
            sweepJoints(a.n, N, q);
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(a.pos[j], q[j], 1e-7) << int(mode) << " n " << a.n;
        }
        const int types[] = {0, 1, -1, 1, 0};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(singularRecord.singularType[i], types[i]);
        // 0.1 deg per sample at most: 100 deg/s, no stretching.
        EXPECT_EQ(sp.multiple[1], mode == 2 ? 1 : 0);
        EXPECT_EQ(spaceAvoidParam.shiftAreaCount, mode == 1 ? 1 : 0);
        if (mode == 1) {
            EXPECT_EQ(spaceAvoidParam.avoidType[1], 1);
            EXPECT_EQ(spaceAvoidParam.repelStart[1], first10 - 1);
            EXPECT_EQ(spaceAvoidParam.repelEnd[1], back10);
        }
    }
}

TEST_F(SingularLog, CriticalSamplesHoldTheJoints)
{
    const std::vector<int> segments = {10, -10, 10, 0};
    g_codes.assign(5, 0);
    for (int code : segments) g_codes.insert(g_codes.end(), 5, code);
    g_sample = 0;
    kxmcSetSingularJudgeForTest(scriptedJudge);
    double q0[6] = {0, 0, 0, 0, 0, 0};
    kxmcSingularRecordInit(q0);
    for (unsigned long n = 0; n < g_codes.size(); ++n) {
        ASSERT_EQ(kxmcSingularRecord(kArm, kNoCmp, identityPose(), 10, 10, 10, n, g_codes.size() - 1, 0), 0);
        float slots[10];
        jmcGetITmsBack(slots);
        EXPECT_EQ(slots[0], g_codes[n]);
        EXPECT_EQ(slots[2], n);
        EXPECT_EQ(slots[4], (float)(kIndexRate * n));  // the judged joints, before the hold
        // Samples 10..14 are critical: held at sample 9, where it began.
        const double held = kIndexRate * ((n >= 10 && n <= 14) ? 9 : n);
        EXPECT_EQ(singularRecord.curJntPos[0], held) << n;
        EXPECT_EQ(singularRecord.lastJntPos[0], held) << n;
    }
}

TEST_F(SingularLog, ShapesOfTheSingularStretch)
{
    struct Case {
        std::vector<int> codes;
        int result;
        int areas;
        const char *log;
    };
    const Case cases[] = {
        {{10, -10, 10, 0}, 0, 1, "find singCount"},
        {{10, -10, 110, -10, 10, 0}, 0, 1, "find singCount"},
        {{10, -10, 110, 0}, -3, 0, "Unusual singular, can't dell : 0 10 -10 110 0 0"},
        {{10, -10, 110, -1, 10, 0}, -3, 0, "Unusual singular, can't dell : 0 10 -10 110 -1 10 0"},
        {{10, 0}, 0, 0, "No critical singular, skip"},
        {{-10, 0}, -3, 0, "Only critical singular area, can't deal, singular: 0 -10 0"},
        {{10, -10, 0}, -3, 0, "Unusual singular model, singular:"},
        {{10, -10, 10}, -3, 0, "End still in critical singular: 0 10 -10 10 0"},
        {{10}, 0, 0, "All slight singular: 0 10 0 0"},
        {{10, -10}, -1, 0, "Singular not end! -10"},
        {{10, -10, 10, 0, 1, -1, 1, 0}, -3, 2, "Singular area more than 1 !"},
        {{10, 0, 10, 0, 10, 0, 10, 0, 10}, 0, 0, "singular: 0 10 0 10 0 10 0 10 0 10"},
        {{10, 0, 10, 0, 10, 0, 10, 0, 10, 0}, -2, 0, "singularCount > 10!"},
    };
    for (const Case &c : cases) {
        const Outcome o = recordScript(c.codes);
        EXPECT_EQ(o.result, c.result) << c.log;
        EXPECT_EQ(shiftParam.shiftAreaCount, c.areas) << c.log;
        EXPECT_NE(logText().find(c.log), std::string::npos) << c.log;
    }
    // The first area's boundaries in samples: zeros 0..4, then 5 each.
    recordScript({10, -10, 10, 0});
    EXPECT_EQ(shiftParam.shiftAreaStart[1], 4u);
    EXPECT_EQ(shiftParam.shiftStart[1], 9u);
    EXPECT_EQ(shiftParam.shiftEnd[1], 15u);
    EXPECT_EQ(shiftParam.shiftAreaEnd[1], 20u);
    EXPECT_EQ(shiftParam.startAreaPos[1][0], kIndexRate * 4);
    EXPECT_EQ(shiftParam.endAreaPos[1][0], kIndexRate * 20);

    // A first sample inside a margin is refused at once.
    g_codes.assign(3, 1);
    g_sample = 0;
    kxmcSetSingularJudgeForTest(scriptedJudge);
    double q0[6] = {0, 0, 0, 0, 0, 0};
    kxmcSingularRecordInit(q0);
    EXPECT_EQ(kxmcSingularRecord(kArm, kNoCmp, identityPose(), 10, 10, 10, 0, 2, 0), -1);
    EXPECT_NE(logText().find("startAtSingular! 1"), std::string::npos);
}

TEST_F(SingularLog, ThroughModeMultipleOfTheFastestJoint)
{
    // Joint 2 moves 30 deg and joint 3 -50 deg over an area of 100 samples:
    // 300 and 500 deg/s against 200 allowed.
    g_rate[1] = 0.3;
    g_rate[2] = -0.5;
    recordScript({10, -10, 10, 0}, 2, 33);  // AS 4, AE 4 + 1 + 99 = 104
    ASSERT_EQ(shiftParam.shiftAreaEnd[1] - shiftParam.shiftAreaStart[1], 100u);
    EXPECT_EQ(shiftParam.multiple[1], 3);
    recordScript({10, -10, 10, 0}, 0, 33);
    EXPECT_EQ(shiftParam.multiple[1], 0);  // other modes keep none

    // An area over which no joint moves keeps multiple 0.
    for (double &r : g_rate) r = 0;
    recordScript({10, -10, 10, 0}, 2, 33);
    EXPECT_EQ(shiftParam.shiftAreaCount, 1);
    EXPECT_EQ(shiftParam.multiple[1], 0);
    g_rate[0] = kIndexRate;
}
