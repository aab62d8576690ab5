// Singularity judgement of one pose: the candidates of the closed-form
// inverse kinematics against an independent forward chain, and the codes of
// the shoulder, elbow and wrist margins.

#include <cstring>
#include <array>
#include <random>
#include <vector>

#include "singular_test_util.h"

namespace {

// Candidates as the judgement chooses them: the one nearest ref is taken, so
// a ref placed on each solution in turn reads every solved candidate back.
int judge(const TRSF &pose, double *ref, const double *cmp = kNoCmp, float shoulder = 10,
          float elbow = 10, float wrist = 10, int robotType = kArm)
{
    return kxmcSingularJudgement(robotType, const_cast<double *>(cmp), ref, pose, shoulder, elbow, wrist);
}

double poseError(const TRSF &a, const TRSF &b)
{
    const VECT d = {a.p.x - b.p.x, a.p.y - b.p.y, a.p.z - b.p.z};
    double rot = 0;
    const VECT *ra[3] = {&a.n, &a.o, &a.a}, *rb[3] = {&b.n, &b.o, &b.a};
    for (int k = 0; k < 3; ++k)
        rot = std::max(rot, std::fabs(ra[k]->x - rb[k]->x) + std::fabs(ra[k]->y - rb[k]->y) +
                                std::fabs(ra[k]->z - rb[k]->z));
    return std::max(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), rot * 1000);
}

}  // namespace

TEST_F(SingularLog, CandidatesReproduceThePoseOfAnIndependentChain)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const double cmps[2][6] = {{0, 0, 0, 0, 0, 0}, {1.5, -2.0, 0.8, -0.6, 1.1, -0.9}};
    for (const double *cmp : cmps) {
        for (int trial = 0; trial < 200; ++trial) {
            // Clear of every margin: shoulder turned, elbow bent, wrist bent.
            double q[6] = {170 * u(rng), -90 + 40 * u(rng), 120 + 5 * u(rng),
                           -90 + 60 * u(rng), 40 + 100 * std::fabs(u(rng)), 175 * u(rng)};
            if (u(rng) < 0) q[4] = -q[4];
            if (u(rng) < 0) q[2] = -q[2];
            const TRSF pose = chainPose(q, cmp);
            double ref[6];
            std::memcpy(ref, q, sizeof ref);
            const int code = judge(pose, ref, cmp);
            if (code != 0) continue;  // a random pose near the shoulder cylinder
            for (int j = 0; j < 6; ++j)
                ASSERT_NEAR(singularRecord.curJntPos[j], wrapped(j, q[j]), 1e-7) << trial << " j" << j;

            // Every solved candidate: references spread over the joint space
            // draw each of them in turn as the nearest one; the chain of each
            // gives the pose back.
            std::vector<std::array<double, 6>> found, guesses, chosen;
            for (int probe = 0; probe < 200; ++probe) {
                std::array<double, 6> guess = {180 * u(rng), -90 + 180 * u(rng), 180 * u(rng),
                                               -90 + 180 * u(rng), 180 * u(rng), 180 * u(rng)};
                judge(pose, guess.data(), cmp);
                std::array<double, 6> c;
                std::memcpy(c.data(), singularRecord.curJntPos, sizeof(double) * 6);
                guesses.push_back(guess);
                chosen.push_back(c);
                bool known = false;
                for (const auto &f : found) known = known || std::fabs(f[0] - c[0]) + std::fabs(f[1] - c[1]) +
                                                                     std::fabs(f[2] - c[2]) + std::fabs(f[4] - c[4]) < 1e-6;
                if (!known) found.push_back(c);
            }
            EXPECT_EQ(found.size(), 8u) << trial;
            // The choice is the nearest of all eight, however few of them
            // the judgement had to solve to find it.
            const auto distance = [](const std::array<double, 6> &c, const std::array<double, 6> &ref) {
                double d = 0;
                for (int j = 0; j < 6; ++j) d += (c[j] - ref[j]) * (c[j] - ref[j]);
                return d;
            };
            for (size_t probe = 0; probe < guesses.size(); ++probe)
                for (const auto &f : found)
                    ASSERT_LE(distance(chosen[probe], guesses[probe]), distance(f, guesses[probe]) + 1e-9)
                        << trial << " probe " << probe;
            for (const auto &c : found)
                EXPECT_LT(poseError(chainPose(c.data(), cmp), pose), 1e-9) << trial;
        }
    }
}

namespace {

// Joint 3 that leaves the arm of code 1 short of its stretch by mm.
double elbowShortBy(double mm)
{
    const double a2 = 0.28, a3 = 0.24, L = a2 + a3 - mm / 1000;
    return std::acos((L * L - a2 * a2 - a3 * a3) / (2 * a2 * a3)) * 180 / M_PI;
}

// Tool pointing down at (102, -t, z): the wrist point lies at tangent length
// t from the cylinder of radius d4 (exactly, for t a short binary number).
TRSF nearBaseAxis(double t, double z)
{
    TRSF pose = identityPose(102, -t, z);
    pose.o = {0, -1, 0};
    pose.a = {0, 0, -1};
    return pose;
}

// Height at which the tool-down arm near the base axis is short of its
// stretch by mm (the elbow length of the judgement rises with the height).
double heightShortBy(double t, double mm)
{
    double lo = 100, hi = 700;
    for (int k = 0; k < 60; ++k) {
        const double z = (lo + hi) / 2;
        double ref[6] = {90, -90, 0, -90, 90, 0};
        judge(nearBaseAxis(t, z), ref, kNoCmp, 0, 0, 0);
        const SingularRecord &r = singularRecord;
        (r.curLengthElbow - r.calcLengthElbow > mm ? lo : hi) = z;
    }
    return (lo + hi) / 2;
}

}  // namespace

TEST_F(SingularLog, CodesAtTheMargins)
{
    struct Case {
        const char *what;
        TRSF pose;
        float shoulder;
        int code;
    };
    auto joints = [](double j3, double j5) {
        const double q[6] = {20, -80, j3, -100, j5, 10};
        return chainPose(q);
    };
    const double z = heightShortBy(15.625, 100);
    const Case cases[] = {
        {"clear", joints(90, 40), 10, 0},
        {"wrist 7 deg: slight", joints(90, 7), 10, 1},
        {"wrist 3 deg: critical", joints(90, 3), 10, -1},
        {"wrist -3 deg: critical", joints(90, -3), 10, -1},
        {"elbow 8 mm short: slight", joints(elbowShortBy(8), 40), 10, 10},
        {"elbow 2 mm short: critical", joints(elbowShortBy(2), 40), 10, -10},
        {"critical elbow drops the slight wrist", joints(elbowShortBy(2), 7), 10, -10},
        {"critical elbow and wrist", joints(elbowShortBy(2), 3), 10, -11},
        {"slight elbow and wrist", joints(elbowShortBy(8), 7), 10, 11},
        {"tangent equal to the margin", nearBaseAxis(15.625, z), 15.625f, 0},
        {"tangent inside the margin", nearBaseAxis(15.5, z), 15.625f, 100},
        {"tangent inside half the margin", nearBaseAxis(7.8, z), 15.625f, -100},
        {"slight shoulder, critical elbow", nearBaseAxis(15.5, heightShortBy(15.5, 2)), 15.625f, -10},
        {"slight shoulder and elbow", nearBaseAxis(15.5, heightShortBy(15.5, 8)), 15.625f, 110},
    };
    for (const Case &c : cases) {
        double ref[6] = {20, -80, 90, -100, 40, 10};
        if (c.pose.a.z == -1) {
            const double up[6] = {90, -90, 0, -90, 90, 0};
            std::memcpy(ref, up, sizeof ref);
        }
        EXPECT_EQ(judge(c.pose, ref, kNoCmp, c.shoulder), c.code) << c.what;
        float slots[10];
        jmcGetITmsBack(slots);
        EXPECT_EQ(slots[3], static_cast<float>(c.code)) << c.what;
    }
}

TEST_F(SingularLog, SampleStateAndUnusualArms)
{
    const double q[6] = {20, -80, 100, -100, 40, 10};
    const double prev[6] = {19.9, -80.2, 100.1, -99.7, 40.05, 10};
    const TRSF pose = chainPose(q);

    // Speeds in deg/s over a 1 ms sample from the reference; each call moves
    // the speed and acceleration history on by one.
    double ref[6];
    std::memcpy(ref, prev, sizeof ref);
    ASSERT_EQ(judge(pose, ref), 0);
    double v1[6], a1[6];
    std::memcpy(v1, singularRecord.curJntV, sizeof v1);
    std::memcpy(a1, singularRecord.curJntA, sizeof a1);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(v1[j], (q[j] - prev[j]) * 1000, 1e-6);
    ASSERT_EQ(judge(pose, ref), 0);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(singularRecord.lastJntV[j], v1[j]);
        EXPECT_EQ(singularRecord.lastJntA[j], a1[j]);
        EXPECT_NEAR(singularRecord.curJntA[j], 0, 1e-3);  // the same speed twice
    }
    EXPECT_NEAR(singularRecord.curLengthElbow, 520, 1e-9);
    EXPECT_NEAR(singularRecord.curD1, 140, 1e-9);

    // A code without a table: the compensation alone makes up the arm.
    const double asCode1[6] = {140, -280, -240, 102, 102, 100};
    std::memcpy(ref, q, sizeof ref);
    ASSERT_EQ(judge(pose, ref, asCode1, 10, 10, 10, 4242), 0);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(singularRecord.curJntPos[j], q[j], 1e-7);

    // Wrist point inside the cylinder of radius d4: nothing is solved, no
    // square root of a negative number is taken, the fill value is chosen.
    TRSF onAxis = nearBaseAxis(0, 300);
    onAxis.p = {0, 0, 300};
    for (const TRSF &t : {onAxis, identityPose(20, 30, 400)}) {
        std::memcpy(ref, q, sizeof ref);
        EXPECT_EQ(judge(t, ref), -100);
        const SingularRecord &r = singularRecord;
        EXPECT_EQ(r.calcLengthElbow, 0);
        for (int j = 0; j < 6; ++j) {
            EXPECT_LT(r.curJntPos[j], -1e70);
            EXPECT_FALSE(std::isnan(r.curJntV[j]) || std::isnan(r.curJntA[j]));
        }
    }
}
