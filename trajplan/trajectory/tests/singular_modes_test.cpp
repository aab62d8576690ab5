// The three protection modes across a singular area: smooth shift in joint
// space, repelling the Cartesian set-point, and through with stretched time.

#include <algorithm>
#include <cstring>
#include <vector>

#include "singular_test_util.h"

namespace {

float slot(int i)
{
    float s[10];
    jmcGetITmsBack(s);
    return s[i];
}

double maxStep(const std::vector<std::vector<double>> &rows)
{
    double m = 0;
    for (size_t k = 1; k < rows.size(); ++k)
        for (int j = 0; j < 6; ++j) m = std::max(m, std::fabs(rows[k][j] - rows[k - 1][j]));
    return m;
}

}  // namespace

TEST_F(SingularLog, SmoothShiftAcrossARecordedArea)
{
    const unsigned long N = 397;
    ASSERT_EQ(recordSweep(N, 0), 0);
    ASSERT_EQ(shiftParam.shiftAreaCount, 1);
    const SmoothShiftParam sp = shiftParam;
    const unsigned long AS = sp.shiftAreaStart[1], S = sp.shiftStart[1], E = sp.shiftEnd[1];
    const unsigned long AE = sp.shiftAreaEnd[1];
    const double *PS = sp.startPos[1], *PE = sp.endPos[1];

    std::vector<std::vector<double>> outs, lives;
    double atS[6] = {0};
    for (unsigned long n = 0; n <= N; ++n) {
        double live[6], out[6];
        sweepJoints(n, N, live);
        ASSERT_EQ(kxmcSmoothShiftInterplation(n, live, out), 0);
        outs.emplace_back(out, out + 6);
        lives.emplace_back(live, live + 6);
        const double p = ((double)n - AS) / (AE - AS - 1);
        if (n < AS || n > AE + 1) {
            for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], live[j]) << n;
        }
        if (n == AS) {
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[j], live[j], 1e-12);
        }
        if (n == S) std::memcpy(atS, out, sizeof atS);
        if (n == S + 1) {
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[j], atS[j], 0.01 * std::fabs(PE[j] - PS[j]) + 1e-9);
        }
        if (n == E) {
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[j], PS[j] * (1 - p) + PE[j] * p, 1e-9);
        }
        if (n == AE) {
            EXPECT_GT(p, 1.0);  // not clamped
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[j], live[j] + (live[j] - PS[j]) * (p - 1), 1e-9);
        }
        if (n == AE + 1) {
            for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], live[j]);
        }

        // Diagnostic slots: phase and position relative to the area.
        const float phase = (n >= AS && n <= AE) ? (n > S && n <= E ? -100.0f : 100.0f) : 0.0f;
        const float where = n == N ? 66.0f
                            : n < AS ? 99.0f
                            : n <= AE ? -100.0f
                            : n == AE + 1 ? 101.0f
                                          : -1.0f;
        EXPECT_EQ(slot(0), phase) << n;
        EXPECT_EQ(slot(1), where) << n;
        EXPECT_EQ(slot(2), (float)n);
    }
    EXPECT_EQ(shiftParam.curAreaCount, 2);
    // No step: the lead-in and lead-out draw toward targets that move up to
    // twice as fast as the live solution, and the blend of the lead-out adds
    // a little on top (2.01 times on this path).
    double lineStep = 0;
    for (int j = 0; j < 6; ++j) lineStep = std::max(lineStep, std::fabs(PE[j] - PS[j]) / (AE - AS - 1));
    EXPECT_LE(maxStep(outs), 2.1 * std::max(maxStep(lives), lineStep));

    // A move without an area passes the joints through.
    double q0[6] = {0, 0, 0, 0, 0, 0}, live[6] = {1, 2, 3, 4, 5, 6}, out[6];
    kxmcSingularRecordInit(q0);
    for (unsigned long n : {1ul, 2ul, 500ul}) {  // 0 is the last sample of no path
        kxmcSmoothShiftInterplation(n, live, out);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], live[j]);
        EXPECT_EQ(slot(1), -1.0f);
    }
}

namespace {

// An avoidance area over samples 100..201 (mid-area at 150, p = 0.5).
void avoidArea(int type, VECT start, VECT end)
{
    double q0[6] = {0, 0, 0, 0, 0, 0};
    kxmcSingularRecordInit(q0);
    SpaceSingAvoidParam &av = spaceAvoidParam;
    av.shiftAreaCount = 1;
    av.avoidType[1] = type;
    av.repelStart[1] = 100;
    av.repelEnd[1] = 201;
    av.startDesc[1] = start;
    av.endDesc[1] = end;
    shiftParam.shiftAreaEnd[1] = 201;
    singularRecord.curD1 = 140;
}

VECT avoidShift(unsigned long n, const TRSF &tr, float shoulder = 10, float elbow = 10, float wrist = 10)
{
    TRSF out;
    EXPECT_EQ(kxmcDescQuatSingularAvoid(n, tr, shoulder, elbow, wrist, &out), 0);
    return {out.p.x - tr.p.x, out.p.y - tr.p.y, out.p.z - tr.p.z};
}

}  // namespace

TEST_F(SingularLog, AvoidanceRepelsTheSetPoint)
{
    const TRSF tr = rpyPose(10, 20, 30, 300, 0, 300);

    // Shoulder: a chord straight at the base axis is shifted sideways by the
    // whole margin at mid-area; a chord at right angles to it not at all.
    avoidArea(100, {500, 0, 300}, {100, 0, 300});
    expectVectNear(avoidShift(100, tr), {0, 0, 0}, 1e-12);
    expectVectNear(avoidShift(150, tr, 12.5f), {0, 12.5, 0}, 1e-12);
    EXPECT_EQ(slot(0), 100.0f);
    avoidArea(100, {500, 0, 300}, {500, 400, 300});
    expectVectNear(avoidShift(150, tr), {0, 0, 0}, 1e-12);

    // Elbow: a path 4 mm short of the stretch with a 10 mm margin is pulled
    // toward (0, 0, d1) by 6 mm at the most.
    avoidArea(10, {300, 0, 300}, {400, 0, 300});
    singularRecord.curLengthElbow = 520;
    singularRecord.maxDistTCP = 516;
    double most = 0;
    for (unsigned long n = 100; n <= 201; ++n) {
        const VECT d = avoidShift(n, tr);
        most = std::max(most, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        EXPECT_EQ(slot(0), 200.0f);
    }
    EXPECT_NEAR(most, 6, 1e-6);
    const VECT mid = avoidShift(150, tr);
    expectVectNear(mid, {-300 * 6 / std::hypot(300, 160), 0, -160 * 6 / std::hypot(300, 160)}, 1e-5);

    // Wrist: the bend about m x d of the area's quaternions, h/2 for a margin
    // of 10, none for 5, the other way for 4.
    avoidArea(1, {300, 0, 300}, {300, 10, 300});
    QTRN qs, qe;
    const TRSF ts = rpyPose(0, 0, 20), te = rpyPose(0, 20, 0);
    trsfToQtrn(&qs, &ts);
    trsfToQtrn(&qe, &te);
    spaceAvoidParam.startQuat[1] = qs;
    spaceAvoidParam.endQuat[1] = qe;
    auto bent = [&](float margin) {
        TRSF out;
        kxmcDescQuatSingularAvoid(150, tr, 10, 10, margin, &out);
        EXPECT_EQ(slot(0), 300.0f);
        expectVectNear(out.p, tr.p, 0);
        QTRN q;
        trsfToQtrn(&q, &out);
        return q;
    };
    QTRN q0;
    trsfToQtrn(&q0, &tr);
    const VECT m = {(qs.v.x + qe.v.x) / 2, (qs.v.y + qe.v.y) / 2, (qs.v.z + qe.v.z) / 2};
    const VECT d = {qe.v.x - qs.v.x, qe.v.y - qs.v.y, qe.v.z - qs.v.z};
    VECT r;
    crossVect(&r, &m, &d);
    QTRN expect = q0;
    expect.v = {q0.v.x + 0.5 * r.x, q0.v.y + 0.5 * r.y, q0.v.z + 0.5 * r.z};
    unitQtrn(&expect, &expect);
    const QTRN ten = bent(10), five = bent(5), four = bent(4);
    expectVectNear(ten.v, expect.v, 1e-9);
    expectVectNear(five.v, q0.v, 1e-9);
    const double along10 = (ten.v.x - q0.v.x) * r.x + (ten.v.y - q0.v.y) * r.y + (ten.v.z - q0.v.z) * r.z;
    const double along4 = (four.v.x - q0.v.x) * r.x + (four.v.y - q0.v.y) * r.y + (four.v.z - q0.v.z) * r.z;
    EXPECT_GT(along10, 0);
    EXPECT_LT(along4, 0);

    // Combined codes are not avoided.
    for (int code : {110, 101, 11, 111}) {
        avoidArea(code, {500, 0, 300}, {100, 0, 300});
        expectVectNear(avoidShift(150, tr), {0, 0, 0}, 0);
        EXPECT_EQ(slot(0), -100.0f);
    }

    // Before the area -20; after it -50 once, then no area left.
    avoidArea(100, {500, 0, 300}, {100, 0, 300});
    avoidShift(99, tr);
    EXPECT_EQ(slot(0), -20.0f);
    avoidShift(202, tr);
    EXPECT_EQ(slot(0), -50.0f);
    EXPECT_EQ(spaceAvoidParam.curAreaCount, 2);
    expectVectNear(avoidShift(203, tr), {0, 0, 0}, 0);
    EXPECT_EQ(slot(0), 0.0f);
    EXPECT_EQ(slot(2), 203.0f);
}

namespace {

// A through area over samples 50..150 of a move of 400 samples.
void throughArea(int multiple)
{
    double q0[6] = {0, 0, 0, 0, 0, 0};
    kxmcSingularRecordInit(q0);
    SmoothShiftParam &sp = shiftParam;
    sp.shiftAreaCount = 1;
    sp.shiftAreaStart[1] = 50;
    sp.shiftAreaEnd[1] = 150;
    sp.multiple[1] = multiple;
    for (int j = 0; j < 6; ++j) {
        sp.startAreaPos[1][j] = 10 + j;
        sp.endAreaPos[1][j] = 40 - 3 * j;
        sp.startJntV[1][j] = 250;
        sp.endJntV[1][j] = -100;
        sp.startJntA[1][j] = 50;
        sp.endJntA[1][j] = 20;
    }
    singularRecord.totalNumPoint = 400;
}

// The live solution: near the area's recorded joints, off by 0.5 at AS.
void liveJoints(unsigned long n, double *q)
{
    for (int j = 0; j < 6; ++j) q[j] = 10.5 + j + 0.3 * ((double)n - 50);
}

struct ThroughRun {
    int cycles;          // cycles until the counter passed the last sample
    int heldAtAS;        // cycles that read the counter at AS
    unsigned long afterAS;  // the counter after those
    std::vector<std::vector<double>> outs;
    std::vector<double> pcs;  // progress of each cycle inside the area
};

// Drives the through mode as the set-point solver does: the counter goes
// in by address, comes back possibly changed, and is then advanced by one.
ThroughRun driveThrough(unsigned long total)
{
    ThroughRun run{0, 0, 0, {}, {}};
    unsigned long counter = 0;
    int inside = 0;
    while (counter <= total && run.cycles < 10000) {
        double live[6], out[6];
        liveJoints(counter, live);
        const unsigned long n = counter;
        kxmcThroughInterplation(&counter, live, out);
        run.outs.emplace_back(out, out + 6);
        if (n == 50) {
            ++run.heldAtAS;
            run.pcs.push_back((double)inside++);
        } else if (run.heldAtAS > 0 && run.afterAS == 0) {
            run.afterAS = n;
        }
        ++counter;
        ++run.cycles;
    }
    for (double &pc : run.pcs) pc /= inside;
    return run;
}

}  // namespace

TEST_F(SingularLog, ThroughModeStretchesTheArea)
{
    struct Case {
        int multiple;
        int cycles;
        int held;
    };
    // 401 cycles of the plain move, plus (m - 1) * 100; a multiple left at 0
    // (no joint moves) stretches nothing.
    const Case cases[] = {{3, 601, 300}, {1, 401, 100}, {0, 401, 100}};
    for (const Case &c : cases) {
        throughArea(c.multiple);
        const ThroughRun run = driveThrough(400);
        EXPECT_EQ(run.cycles, c.cycles) << c.multiple;
        EXPECT_EQ(run.heldAtAS, c.held) << c.multiple;
        EXPECT_EQ(run.afterAS, 150u) << c.multiple;
        const SmoothShiftParam &sp = shiftParam;
        double liveAS[6];
        liveJoints(50, liveAS);
        for (int k = 0; k < c.held; ++k) {
            const std::vector<double> &out = run.outs[50 + k];
            const double pc = run.pcs[k];
            for (int j = 0; j < 6; ++j) {
                if (k == 0) {
                    EXPECT_NEAR(out[j], liveAS[j], 1e-9);
                }
                if (pc > 0.1 && pc < 0.9) {
                    const double q0 = sp.startAreaPos[1][j], q1 = sp.endAreaPos[1][j];
                    EXPECT_NEAR(out[j], (liveAS[j] - q0) * (1 - pc) + q0 + (q1 - q0) * pc, 1e-9) << k;
                }
                EXPECT_FALSE(std::isnan(out[j]));
            }
        }
        // At AE the recorded end, then the offset fades to the live solution.
        const std::vector<double> &atAE = run.outs[50 + c.held];
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(atAE[j], sp.endAreaPos[1][j], 1e-9);
        double last[6];
        liveJoints(400, last);
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(run.outs.back()[j], last[j], 1e-9);
        EXPECT_EQ(slot(1), 66.0f);
        EXPECT_EQ(slot(2), 400.0f);
    }

    // A move without an area never changes the counter.
    double q0[6] = {0, 0, 0, 0, 0, 0};
    kxmcSingularRecordInit(q0);
    for (unsigned long n = 1; n < 30; ++n) {  // 0 is the last sample of no path
        unsigned long counter = n;
        double live[6] = {1, 2, 3, 4, 5, 6}, out[6];
        kxmcThroughInterplation(&counter, live, out);
        EXPECT_EQ(counter, n);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], live[j]);
        EXPECT_EQ(slot(1), -1.0f);
    }
    EXPECT_LE(shiftParam.curAreaCount, SINGULAR_ROWS);  // the cursor stays in its tables
}

TEST_F(SingularLog, ThroughModeAreaStartingAtTheFirstSample)
{
    throughArea(2);
    shiftParam.shiftAreaStart[1] = 0;
    shiftParam.shiftAreaEnd[1] = 20;
    // The counter is held at 0 for the whole stretched area, then moves on.
    unsigned long counter = 0;
    int cycles = 0;
    while (counter <= 400 && cycles < 10000) {
        double live[6] = {10, 11, 12, 13, 14, 15}, out[6];
        kxmcThroughInterplation(&counter, live, out);
        counter = (unsigned long)((long)counter + 1);  // as the solver's int counter wraps -1 to 0
        ++cycles;
    }
    EXPECT_EQ(cycles, 401 + 20);
}

// Done when: the sweep recorded as the look-ahead does it is carried across
// by each mode without a step.
TEST_F(SingularLog, EachModeCarriesARecordedSweepAcross)
{
    const unsigned long N = 79;  // joint 5 at about 500 deg/s: multiple 3
    ASSERT_EQ(recordSweep(N, 2), 0);
    ASSERT_EQ(shiftParam.shiftAreaCount, 1);
    const unsigned long AS = shiftParam.shiftAreaStart[1], AE = shiftParam.shiftAreaEnd[1];
    ASSERT_EQ(shiftParam.multiple[1], 3);

    unsigned long counter = 0;
    int cycles = 0;
    std::vector<std::vector<double>> outs, lives;
    while (counter <= N) {
        double live[6], out[6];
        sweepJoints(counter, N, live);
        kxmcThroughInterplation(&counter, live, out);
        outs.emplace_back(out, out + 6);
        lives.emplace_back(live, live + 6);
        ++counter;
        ++cycles;
    }
    EXPECT_EQ(cycles, (int)(N + 1 + 2 * (AE - AS)));
    EXPECT_LE(maxStep(outs), 1.5 * maxStep(lives));

    ASSERT_EQ(recordSweep(N, 0), 0);
    ASSERT_EQ(shiftParam.shiftAreaCount, 1);
    outs.clear();
    for (unsigned long n = 0; n <= N; ++n) {
        double live[6], out[6];
        sweepJoints(n, N, live);
        kxmcSmoothShiftInterplation(n, live, out);
        outs.emplace_back(out, out + 6);
    }
    EXPECT_LE(maxStep(outs), 2.1 * maxStep(lives));

    ASSERT_EQ(recordSweep(N, 1), 0);
    ASSERT_EQ(shiftParam.shiftAreaCount, 1);
    ASSERT_EQ(spaceAvoidParam.shiftAreaCount, 1);
    ASSERT_EQ(spaceAvoidParam.avoidType[1], 1);
    double worst = 0;
    QTRN prev{};
    for (unsigned long n = 0; n <= N; ++n) {
        double q[6];
        sweepJoints(n, N, q);
        const TRSF tr = chainPose(q);
        TRSF out;
        kxmcDescQuatSingularAvoid(n, tr, 10, 10, 10, &out);
        expectVectNear(out.p, tr.p, 0);
        QTRN qo;
        trsfToQtrn(&qo, &out);
        if (n > 0) {
            const double dot = std::fabs(qo.c * prev.c + qo.v.x * prev.v.x + qo.v.y * prev.v.y + qo.v.z * prev.v.z);
            worst = std::max(worst, 2 * std::acos(std::min(1.0, dot)) * 180 / M_PI);
        }
        prev = qo;
    }
    EXPECT_LT(worst, 3.0);  // degrees per cycle; the path turns about 1 per sample
}

TEST_F(SingularLog, DiagnosticSlotsOfEachWriter)
{
    struct Row {
        const char *writer;
        void (*call)();
        std::vector<std::pair<int, float>> slots;  // the others stay as they were
    };
    static const double q[6] = {20, -80, 90, -100, 7, 10};
    const Row rows[] = {
        {"judgement: the code",
         [] {
             double ref[6];
             std::memcpy(ref, q, sizeof ref);
             kxmcSingularJudgement(kArm, kNoCmp, ref, chainPose(q), 10, 10, 10);
         },
         {{3, 1.0f}}},
        {"recording: code, sample, joints (3 by its judgement)",
         [] {
             double start[6] = {20, -80, 90, -100, 30, 10};
             kxmcSingularRecordInit(start);
             kxmcSingularRecord(kArm, kNoCmp, chainPose(start), 10, 10, 10, 0, 10, 0);
         },
         {{0, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 20.0f}, {5, -80.0f}, {6, 90.0f}, {7, -100.0f}, {8, 30.0f}, {9, 10.0f}}},
        {"smooth shift before the area",
         [] {
             throughArea(1);
             shiftParam.shiftStart[1] = 70;
             shiftParam.shiftEnd[1] = 130;
             double live[6] = {0}, out[6];
             kxmcSmoothShiftInterplation(20, live, out);
         },
         {{0, 0.0f}, {1, 99.0f}, {2, 20.0f}}},
        {"smooth shift in the critical part",
         [] {
             double live[6] = {0}, out[6];
             kxmcSmoothShiftInterplation(100, live, out);
         },
         {{0, -100.0f}, {1, -100.0f}, {2, 100.0f}}},
        {"avoidance before the area",
         [] {
             avoidArea(100, {500, 0, 300}, {100, 0, 300});
             TRSF out;
             kxmcDescQuatSingularAvoid(30, identityPose(), 10, 10, 10, &out);
         },
         {{0, -20.0f}, {2, 30.0f}}},
        {"through before the area",
         [] {
             throughArea(3);
             unsigned long n = 20;
             double live[6] = {0}, out[6];
             kxmcThroughInterplation(&n, live, out);
         },
         {{0, 0.0f}, {1, 99.0f}, {2, 20.0f}}},
        {"through inside: the held counter, slot 1 unchanged",
         [] {
             unsigned long n = 50;
             double live[6] = {0}, out[6];
             kxmcThroughInterplation(&n, live, out);
         },
         {{0, -100.0f}, {2, 49.0f}}},
        {"through after the area",
         [] {
             unsigned long n = 200;
             double live[6] = {0}, out[6];
             kxmcThroughInterplation(&n, live, out);
         },
         {{0, 100.0f}, {1, 101.0f}, {2, 200.0f}}},
    };
    for (const Row &r : rows) {
        float before[10], after[10];
        jmcGetITmsBack(before);
        r.call();
        jmcGetITmsBack(after);
        bool written[10] = {false};
        for (const auto &s : r.slots) {
            EXPECT_NEAR(after[s.first], s.second, 1e-4) << r.writer << " slot " << s.first;
            written[s.first] = true;
        }
        for (int i = 0; i < 10; ++i)
            if (!written[i]) {
                EXPECT_EQ(after[i], before[i]) << r.writer << " slot " << i;
            }
    }
}
