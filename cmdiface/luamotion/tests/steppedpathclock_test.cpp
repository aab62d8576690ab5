// B-spline, joint spline and Cartesian spline blocks and recorded playbacks
// whose speed override changes, or
// which are paused and resumed, while they run, on the stepped simulated arm:
// judged by the joints sent each cycle against the same block run unchanged.

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/controller/tests/saved_recording.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "stepped_lua_arm.h"

namespace {

// What happens at a time after the block's first move, in ms.
struct Event {
    long atMs;
    int percent;  // the new override, or -1 pause, -2 resume
};
constexpr int kPause = -1, kResume = -2;

struct ClockCase {
    const char *name;
    int startPercent;
    std::vector<Event> events;
    int pauseAtShare;  // % of the unchanged block's time, 0 for none
};
constexpr long kPauseHoldMs = 800;
// The kinds of block: 0 the joint spline block, 1 and 2 the B-spline types,
// 3 the Cartesian spline block, 4 and 5 the playbacks (RunBlock), and the
// line-circle block.
constexpr int kLineCircle = 6;

// The joints sent each cycle from the block's first move on.
struct BlockRun {
    std::vector<JNTS> sent;
    std::vector<size_t> joins;  // samples where the block's next motion began
    std::string answer;
    uint32_t error = 0;
};

class SteppedPathClockTest : public SteppedCommandLineTest {
protected:
    void TearDown() override
    {
        jmcSetOvl(100, 0);
        SteppedCommandLineTest::TearDown();
    }

    static JNTS Sent()
    {
        JNTS j = {};
        for (int i = 0; i < 6; ++i) j.v[i] = mpb.jC.v[i];
        return j;
    }

    // The B-spline block of pathType (1 or 2) through four points from home
    // (seven with sevenPoints),
    // or through the last three the joint spline block (0) or the Cartesian
    // spline block of lines (3), or the recording "clock" played back
    // smoothed (4) or sample by sample (5), or the line-circle block through
    // the four, with the events; the arm is then
    // brought back to where it started.
    BlockRun RunBlock(int pathType, int startPercent, const std::vector<Event> &events)
    {
        BlockRun run;
        const JNTS start = home;
        run.sent.push_back(Sent());
        const double wrist = pathType == 1 ? -5 : 5;
        std::vector<JNTS> points = {start, Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, wrist, 10}),
                                    Shifted(start, {30, -5, 5, 5, wrist, 15})};
        if ((pathType == 1 || pathType == 2) && sevenPoints) {
            points.push_back(Shifted(start, {40, 0, 10, 0, 0, 20}));
            points.push_back(Shifted(start, {50, -5, 5, 5, wrist, 25}));
            points.push_back(Shifted(start, {60, 0, 10, 0, 0, 30}));
        }
        EXPECT_EQ(0, jmcSetOvl(startPercent, 0));
        long first = -1;
        int count = 0;
        everyMillisecond = [&](long ms) {
            if (eachCycle) eachCycle();
            const JNTS now = Sent();
            if (first < 0) {
                double moved = 0;
                for (int j = 0; j < 6; ++j) moved = std::max(moved, fabs(now.v[j] - start.v[j]));
                if (moved < 1e-9) return;
                first = ms;
            }
            run.sent.push_back(now);
            const int counted = SharedLoad(mpb.ci.c);
            if (counted < count) run.joins.push_back(run.sent.size() - 1);
            count = counted;
            for (const Event &e : events) {
                if (ms - first != e.atMs) continue;
                if (e.percent == kPause) jmcPause();
                else if (e.percent == kResume) jmcResume();
                else EXPECT_EQ(0, jmcSetOvl(e.percent, 0)) << "at " << e.atMs << " ms";
            }
        };
        std::string refused;
        const bool spline = pathType == 0 || pathType == 3;
        const bool playback = pathType == 4 || pathType == 5;
        if (playback) {
            if (!(Run1("return MoveTPD('clock', " + std::string(pathType == 4 ? "1" : "0") + ", 100)").empty()))
                refused = "playback";
        } else if (spline) {
            const std::string point = pathType == 0 ? "SplinePTP(" : "SplineLINE(";
            if (!(Run1("return SplineStart()").empty())) refused = "start";
            for (int k = 1; k < 4 && refused.empty(); ++k)
                if (!(Run1("return " + point + JointsAndPose(points[k]) + ",0,0,50,50,100)").empty()))
                    refused = "point";
        } else {
            const int splineType = pathType == kLineCircle ? 0 : pathType;
            if (!(Run1("return NewSplineStart(" + std::to_string(splineType) + ", 10)").empty())) refused = "start";
            const int last = pathType == kLineCircle ? 3 : (int)points.size() - 1;
            for (int k = 0; k <= last && refused.empty(); ++k)
                if (!(Run1("return NewSplinePoint(" + JointsAndPose(points[k]) + ",0,0,50,50,100,10," +
                                     (k == last ? "1" : "0") + ")").empty()))
                    refused = "point";
        }
        for (int n = 0; n < 200000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) Millisecond();
        if (playback && refused.empty()) refused = "1";
        run.answer = refused.empty() ? Run1(spline ? "return SplineEnd()" : "return NewSplineEnd()") : refused;
        // The drives follow the last set-point a few cycles behind.
        for (int ms = 0; ms < 50; ++ms) Millisecond();
        everyMillisecond = nullptr;
        run.error = mcb.cmdPointError;
        if (run.answer.empty()) run.answer = std::to_string(lua_tointeger(L, -1));
        // Trailing cycles of the arm standing at its end are not the block's.
        while (run.sent.size() > 1 && Same(run.sent[run.sent.size() - 1], run.sent[run.sent.size() - 2]))
            run.sent.pop_back();
        EXPECT_EQ(0, jmcSetOvl(100, 0));
        EXPECT_EQ("", Run1("return MoveJ(" + JointsAndPose(start) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        return run;
    }

    // A recording from home along a smooth turn of the joints, a sample each
    // ms for 1.5 s, saved as the recording thread saves one.
    void WriteRecording()
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua/"));
        ASSERT_TRUE(SaveSmoothRecording("clock", home, {30, -5, 5, 5, 5, 15}, 1500, 1));
    }

    JNTS home = {};
    // The B-spline blocks go on through three points more: seven points,
    // planned in four windows.
    bool sevenPoints = false;
    // Called in every cycle of RunBlock, when set.
    std::function<void()> eachCycle;
    std::string Run1(const std::string &chunk) { return SteppedCommandLineTest::Run(chunk); }

    static bool Same(const JNTS &a, const JNTS &b)
    {
        for (int j = 0; j < 6; ++j)
            if (a.v[j] != b.v[j]) return false;
        return true;
    }

    // Flange positions of joint samples.
    static std::vector<ROBPOS> Poses(const std::vector<JNTS> &sent)
    {
        std::vector<ROBPOS> p;
        p.reserve(sent.size());
        for (const JNTS &j : sent) p.push_back(RobPosAt(j));
        return p;
    }
    static double Mm(const ROBPOS &a, const ROBPOS &b)
    {
        return sqrt((a.a1 - b.a1) * (a.a1 - b.a1) + (a.a2 - b.a2) * (a.a2 - b.a2) + (a.a3 - b.a3) * (a.a3 - b.a3));
    }
    // Distance of q from the polyline of the reference path.
    static double OffPath(const ROBPOS &q, const std::vector<ROBPOS> &ref)
    {
        double best = 1e9;
        for (size_t k = 0; k + 1 < ref.size(); ++k) {
            const double ax = ref[k].a1, ay = ref[k].a2, az = ref[k].a3;
            const double dx = ref[k + 1].a1 - ax, dy = ref[k + 1].a2 - ay, dz = ref[k + 1].a3 - az;
            const double len2 = dx * dx + dy * dy + dz * dz;
            double f = len2 > 0 ? ((q.a1 - ax) * dx + (q.a2 - ay) * dy + (q.a3 - az) * dz) / len2 : 0;
            f = std::min(1.0, std::max(0.0, f));
            const double ex = ax + f * dx - q.a1, ey = ay + f * dy - q.a2, ez = az + f * dz - q.a3;
            best = std::min(best, sqrt(ex * ex + ey * ey + ez * ez));
        }
        return best;
    }
    // Path length covered up to each sample.
    static std::vector<double> Covered(const std::vector<ROBPOS> &p)
    {
        std::vector<double> s(p.size(), 0);
        for (size_t k = 1; k < p.size(); ++k) s[k] = s[k - 1] + Mm(p[k], p[k - 1]);
        return s;
    }
    // Largest second difference of the joints from sample from to sample
    // to, over its limit per cycle.
    static double AccelOver(const std::vector<JNTS> &sent, size_t from, size_t to)
    {
        const double dt = mpb.sampleTime;
        double worst = 0;
        for (size_t k = std::max<size_t>(from, 2); k <= to && k < sent.size(); ++k)
            for (int j = 0; j < 6; ++j) {
                const double d2 = sent[k].v[j] - 2 * sent[k - 1].v[j] + sent[k - 2].v[j];
                worst = std::max(worst, fabs(d2) / (mpb.defaultJointAccel.v[j] * dt * dt));
            }
        return worst;
    }
    // Largest joint step per cycle and largest second difference, each
    // over its limit per cycle.
    static void Worst(const std::vector<JNTS> &sent, double *speed, double *accel)
    {
        const double dt = mpb.sampleTime;
        *speed = *accel = 0;
        for (size_t k = 1; k < sent.size(); ++k) {
            for (int j = 0; j < 6; ++j) {
                const double d = sent[k].v[j] - sent[k - 1].v[j];
                *speed = std::max(*speed, fabs(d) / (mpb.defaultJointVel.v[j] * dt));
                if (k < 2) continue;
                const double d2 = d - (sent[k - 1].v[j] - sent[k - 2].v[j]);
                *accel = std::max(*accel, fabs(d2) / (mpb.defaultJointAccel.v[j] * dt * dt));
            }
        }
    }

    // A playback run unchanged at percent, slower than it was recorded as
    // well: no cycle over a joint's acceleration limit, the last cycle, where
    // it stands, too; sample by sample (type 5) and slower than recorded, it
    // sends every sample of the recording (still the one played) exactly on
    // its own cycle, the interval its speed gives apart, the last one too.
    static void ExpectAPlaybackUnchangedSmoothThroughEachSample(int type, int percent, const BlockRun &run)
    {
        SCOPED_TRACE("type " + std::to_string(type) + " unchanged at " + std::to_string(percent) + " %");
        double speed = 0, accel = 0;
        Worst(run.sent, &speed, &accel);
        printf("type %d unchanged at %d %%: %.3f s, speed %.2f accel %.2f of the limits\n", type, percent,
               run.sent.size() / 1000.0, speed, accel);
        EXPECT_LE(accel, 1.001) << "of a joint's acceleration limit in one cycle";
        if (type != 5 || percent >= 100) return;
        const TPD &p = mpb.TPDPos;
        ASSERT_GT(p.num, 1);
        const int interval = std::max(1, (int)(p.timeInterval / p.ovl));
        const auto sample = [&](int k) {
            const TPDPOS &s = p.tpdpos[k];
            JNTS q = {};
            const float v[6] = {s.j1, s.j2, s.j3, s.j4, s.j5, s.j6};
            for (int j = 0; j < 6; ++j) q.v[j] = v[j];
            return q;
        };
        // The cycle that sent sample 1.
        size_t first = 0;
        while (first < run.sent.size() && !Same(run.sent[first], sample(1))) ++first;
        for (int k = 1; k < p.num; ++k) {
            const JNTS q = sample(k);
            const size_t at = first + (size_t)(k - 1) * interval;
            ASSERT_LT(at, run.sent.size()) << "sample " << k;
            for (int j = 0; j < 6; ++j)
                ASSERT_EQ(q.v[j], run.sent[at].v[j]) << "sample " << k << " joint " << j + 1;
        }
        EXPECT_EQ(first + (size_t)(p.num - 2) * interval + 1, run.sent.size()) << "cycles to the last sample";
    }

    // Each case of the table for each kind of block in types.
    void ClockTable(const std::vector<int> &types)
    {
        const ClockCase cases[] = {
            {"10 then 100", 10, {{1000, 100}}, 0},
            {"100 then 10 then 100", 100, {{400, 10}, {1400, 100}}, 0},
            {"1 then 100", 1, {{1000, 100}}, 0},
            {"three changes within 0.3 s", 100, {{400, 30}, {500, 60}, {700, 100}}, 0},
            {"a change during a pause", 100, {{500, kPause}, {900, 30}, {500 + kPauseHoldMs, kResume}}, 0},
            {"pause and resume at 30 %", 100, {}, 30},
            {"pause and resume at 70 %", 100, {}, 70},
        };
        for (int type : types) {
            std::map<int, BlockRun> unchanged;
            // A playback's last set-point moves with the speed it was planned
            // at: each is judged against the one unchanged at its start.
            const bool playback = type == 4 || type == 5;
            for (int percent : {100, 30, 10, 1}) {
                if (percent == 1 && !playback && !sevenPoints) continue;
                unchanged[percent] = RunBlock(type, percent, {});
                ASSERT_EQ("1", unchanged[percent].answer);
                ASSERT_GT(unchanged[percent].sent.size(), 100u);
                if (playback) ExpectAPlaybackUnchangedSmoothThroughEachSample(type, percent, unchanged[percent]);
            }
            const BlockRun &full = unchanged[100];
            const std::vector<ROBPOS> refPath = Poses(full.sent);
            double refSpeed = 0, refAccel = 0;
            Worst(full.sent, &refSpeed, &refAccel);
            for (const ClockCase &c : cases) {
                SCOPED_TRACE("type " + std::to_string(type) + ", " + c.name);
                std::vector<Event> events = c.events;
                if (c.pauseAtShare > 0) {
                    const long at = c.pauseAtShare * (long)full.sent.size() / 100;
                    events = {{at, kPause}, {at + kPauseHoldMs, kResume}};
                }
                int ends = c.startPercent;
                for (const Event &e : events)
                    if (e.percent > 0) ends = e.percent;
                ASSERT_TRUE(unchanged.count(ends));
                const BlockRun run = RunBlock(type, c.startPercent, events);
                EXPECT_EQ("1", run.answer);
                EXPECT_EQ(kxCtlCmdPointOK, run.error);
                ASSERT_GT(run.sent.size(), 2u);

                double dev = 0;
                const std::vector<ROBPOS> path = Poses(run.sent);
                // A block of more than one window joins each window to the
                // next a cycle of its plan before the point between them:
                // planned at a lower override it runs a path of its own
                // (0.27 mm off the one at 100 % at 1 %), which a change
                // keeps to.
                const std::vector<ROBPOS> planned = sevenPoints ? Poses(unchanged[c.startPercent].sent) : refPath;
                for (size_t k = 0; k < path.size(); k += 5) dev = std::max(dev, OffPath(path[k], planned));
                dev = std::max(dev, OffPath(path.back(), planned));
                EXPECT_LT(dev, 0.05) << "mm off the unchanged path";

                double endOff = 0;
                const BlockRun &sameStart = playback ? unchanged[c.startPercent] : full;
                for (int j = 0; j < 6; ++j)
                    endOff = std::max(endOff, fabs(run.sent.back().v[j] - sameStart.sent.back().v[j]));
                EXPECT_LT(endOff, 1e-6) << "degrees from the unchanged block's last point";
                // A joint spline block ends on the set-point it ends on unchanged.
                if (type == 0) {
                    EXPECT_LT(endOff, 1e-9) << "degrees from the unchanged block's last point";
                }

                // A playback's curve ends at its own speed and stands in the
                // next cycle, changed or not: the last step is judged against
                // the unchanged run's, the cycles before it against the limits.
                // A joint spline block brakes to rest on its last point, so all
                // its cycles are judged against the limits.
                std::vector<JNTS> judged = run.sent;
                if (playback) {
                    double lastStep = 0, refLastStep = 0;
                    const size_t n = run.sent.size(), m = full.sent.size();
                    for (int j = 0; j < 6; ++j) {
                        lastStep = std::max(lastStep, fabs(run.sent[n - 1].v[j] - run.sent[n - 2].v[j]));
                        refLastStep = std::max(refLastStep, fabs(full.sent[m - 1].v[j] - full.sent[m - 2].v[j]));
                    }
                    EXPECT_LE(lastStep, refLastStep * 1.001) << "degrees in the last cycle";
                    judged.pop_back();
                }
                double speed = 0, accel = 0;
                Worst(judged, &speed, &accel);
                EXPECT_LE(speed, std::max(1.0, refSpeed) * 1.001) << "of a joint's speed limit in one cycle";
                // Every kind to the precision of these figures.
                EXPECT_LE(accel, 1.001) << "of a joint's acceleration limit in one cycle";
                // The flange no faster than the block unchanged at 100 % moves it.
                double fastest = 0, refFastest = 0;
                for (size_t k = 1; k < path.size(); ++k) fastest = std::max(fastest, Mm(path[k], path[k - 1]));
                for (size_t k = 1; k < refPath.size(); ++k) refFastest = std::max(refFastest, Mm(refPath[k], refPath[k - 1]));
                EXPECT_LE(fastest, refFastest * 1.01) << "mm in one cycle";

                // An override held long enough: half a second after the change
                // the block runs no faster than the top speed along the path of
                // the block run unchanged at that override.
                const std::vector<double> along = Covered(path);
                for (size_t i = 0; i + 1 < events.size(); ++i) {
                    const Event &e = events[i];
                    const size_t from = e.atMs + 500;
                    size_t to = events[i + 1].atMs;
                    if (e.percent <= 0 || e.percent >= 100 || to < from + 200) continue;
                    ASSERT_TRUE(unchanged.count(e.percent));
                    const std::vector<double> refAlong = Covered(Poses(unchanged[e.percent].sent));
                    double top = 0;
                    for (size_t k = 1; k < refAlong.size(); ++k) top = std::max(top, (refAlong[k] - refAlong[k - 1]) * 1000.0);
                    ASSERT_LT(from + 200, along.size()) << "ms: the block ran on at " << e.percent << " %";
                    to = std::min(to, along.size() - 1);
                    const double mean = (along[to] - along[from]) / ((to - from) / 1000.0);
                    EXPECT_LE(mean, top * 1.1) << "mm/s at " << e.percent << " % from " << from << " ms";
                }

                // A pause stands still before its resume.
                for (const Event &e : events) {
                    if (e.percent != kResume) continue;
                    ASSERT_LT((size_t)e.atMs, run.sent.size());
                    double moved = 0;
                    for (long k = e.atMs - 200; k < e.atMs; ++k)
                        for (int j = 0; j < 6; ++j) moved = std::max(moved, fabs(run.sent[k].v[j] - run.sent[k - 1].v[j]));
                    EXPECT_EQ(0, moved) << "degrees moved in the last 200 ms of the pause";
                }

                // From the last change on, against the unchanged block from the
                // point the arm had reached.
                long last = 0;
                for (const Event &e : events) last = std::max(last, e.atMs);
                const BlockRun &ref = unchanged[ends];
                const std::vector<double> covered = Covered(path), refCovered = Covered(Poses(ref.sent));
                const double at = covered[std::min((size_t)last, covered.size() - 1)];
                const size_t same = std::lower_bound(refCovered.begin(), refCovered.end(), at) - refCovered.begin();
                const double took = (double)(run.sent.size() - std::min((size_t)last, run.sent.size())) / 1000.0;
                const double refTook = (double)(ref.sent.size() - std::min(same, ref.sent.size())) / 1000.0;
                printf("type %d %s: %.3f s (unchanged at %d %%: %.3f s), after the last change %.3f s against %.3f s, "
                       "%.4f mm off the path, speed %.2f accel %.2f of the limits (unchanged %.2f, %.2f)\n",
                       type, c.name, run.sent.size() / 1000.0, ends,
                       ref.sent.size() / 1000.0, took, refTook, dev, speed, accel, refSpeed, refAccel);
                EXPECT_LT(took, refTook + 0.5) << "s from the last change to the end";
                if (HasFatalFailure()) return;
            }
        }
    }

};

// Each case against the block unchanged at the override it ends at: the same
// path, the same last point, no cycle over a joint's limits (or over the
// unchanged block's own, where its plan comes closer), and, from the last
// change on, no longer than the unchanged block takes from the same point
// plus half a second.
TEST_F(SteppedPathClockTest, SpeedChangesAndPausesKeepTheBlockOnItsPathAndWithinTheLimits)
{
    EnableDrives();
    home = Sent();
    WriteRecording();
    ClockTable({0, 1, 2, 3, 4, 5, kLineCircle});
}

// A recording that ends while still moving, played sample by sample and
// smoothed, saved as joints and as poses, a sample every one and two ms, at,
// above and below its recorded speed: the playback ends with the arm standing
// on its last sample, where the next move is planned from, that sample's
// input replayed to its output, and a MoveJ sent then sets out from the
// stand within each joint's limits.
TEST_F(SteppedPathClockTest, APlaybackEndingWhileMovingStandsOnItsLastSampleForTheNextMove)
{
    EnableDrives();
    home = Sent();
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua/"));
    ASSERT_EQ(0, jmcSetOvl(100, 0));
    const struct {
        int blend, ptype, timeInterval, percent;
    } cases[] = {{0, 1, 1, 100}, {0, 0, 1, 100}, {0, 1, 2, 100}, {0, 1, 1, 150}, {0, 1, 1, 50}, {0, 1, 3, 150},
                 {1, 1, 1, 100}, {1, 0, 1, 100}, {1, 1, 2, 100}, {1, 1, 1, 150}, {1, 1, 1, 50}};
    constexpr unsigned kBit = 2;  // the input replayed and the output it goes to
    for (const auto &c : cases) {
        SCOPED_TRACE("blend " + std::to_string(c.blend) + ", ptype " + std::to_string(c.ptype) + ", a sample every " +
                     std::to_string(c.timeInterval) + " ms, at " + std::to_string(c.percent) + " %");
        // Half the start and stop: it ends at its highest speed, off the
        // smoothing's fitting step.
        std::unique_ptr<TPD_RECORD_INFO> r(new TPD_RECORD_INFO());
        FillSmoothRecording(r.get(), home, {10, -3, 3, 3, 3, 6}, 620, c.timeInterval, 0.5);
        r->tpd.ptype = c.ptype;
        r->tpd.diChoose = r->tpd.doChoose = 1u << kBit;
        r->tpd.tpdCtlBoxInput[r->tpd.num - 1] = 1u << kBit;
        ASSERT_TRUE(SaveRecording("ends", r.get()));
        howOutputBuf.pioOutput[0] &= ~(1u << kBit);

        std::vector<JNTS> sent;
        everyMillisecond = [&](long) { sent.push_back(Sent()); };
        ASSERT_EQ("", Run1("return MoveTPD('ends', " + std::to_string(c.blend) + ", " + std::to_string(c.percent) + ")"));
        for (int n = 0; n < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) Millisecond();
        for (int ms = 0; ms < 20; ++ms) Millisecond();
        const TPDPOS &s = mpb.TPDPos.tpdpos[mpb.TPDPos.num - 1];
        const float lastSample[6] = {s.j1, s.j2, s.j3, s.j4, s.j5, s.j6};
        const JNTS stand = Sent();
        size_t moving = 0;
        while (moving < sent.size() && Same(sent[moving], sent.front())) ++moving;
        size_t stood = sent.size();
        while (stood > 1 && Same(sent[stood - 1], sent[stood - 2])) --stood;
        printf("blend %d ptype %d every %d ms at %d %%: %zu cycles moving, %.4f degrees of joint 1 from the last "
               "sample\n", c.blend, c.ptype, c.timeInterval, c.percent, stood - moving, stand.v[0] - lastSample[0]);
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ((double)lastSample[j], stand.v[j]) << "joint " << j + 1 << ": the arm on the last sample";
            EXPECT_EQ(mpb.jointPos.v[j], stand.v[j]) << "joint " << j + 1 << ": the next move's start";
        }
        EXPECT_EQ(1u, (howOutputBuf.pioOutput[0] >> kBit) & 1u) << "the last sample's input replayed";
        howOutputBuf.pioOutput[0] &= ~(1u << kBit);

        // The MoveJ back home from two cycles of the stand on.
        sent.assign(2, stand);
        EXPECT_EQ("", Run1("return MoveJ(" + JointsAndPose(home) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        everyMillisecond = nullptr;
        double speed = 0, accel = 0;
        Worst(sent, &speed, &accel);
        printf("  the MoveJ after it: speed %.2f accel %.2f of the limits\n", speed, accel);
        EXPECT_LE(speed, 1.001) << "of a joint's speed limit in one cycle of the MoveJ";
        EXPECT_LE(accel, 1.001) << "of a joint's acceleration limit in one cycle of the MoveJ";
        EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
        if (HasFailure()) return;
    }
}

// The B-spline blocks through seven points, in four windows: each later
// window goes on from the last count of the one before at the time the
// clock reached there, so a change between counts takes no set-point step
// at the joins; and the clock slows the block ahead of the third window,
// which at its planned pace asks the wrist for more than its limit near
// its fold, so every joint keeps within its limits there too.
TEST_F(SteppedPathClockTest, SevenPointBSplineBlocksTakeEachChangeAcrossTheirWindowsJoins)
{
    EnableDrives();
    home = Sent();
    sevenPoints = true;
    ClockTable({1, 2});
    sevenPoints = false;
}

// A pause asked as a B-spline window or a line-circle segment nears its end,
// with the next one planned: from the cycle that sent its last sample (the
// planner meets the pause as that motion ends) to some counts before, where
// the braking crosses the join below the planned pace, sampled between
// counts on a cubic whose curvature goes beyond the path's where the next
// window's begins. The block brakes on along the next one, stands, and the
// resume re-accelerates, every joint within its limits, the block ending on
// its last point; resumed at 100 % and at 30 % in turn.
TEST_F(SteppedPathClockTest, APauseAtOrBeforeAJoinBrakesOnIntoTheNextWithinEachJointsLimits)
{
    EnableDrives();
    home = Sent();
    sevenPoints = true;
    for (int type : {1, 2, kLineCircle}) {
        const BlockRun full = RunBlock(type, 100, {});
        ASSERT_EQ("1", full.answer);
        const size_t joins = full.joins.size() - 1;  // the last is the block's end
        ASSERT_GE(joins, 2u);
        for (size_t join = 0; join < joins; ++join)
            for (int countsBefore = 0; countsBefore <= 40; countsBefore += 3) {
                const int resumeAt = countsBefore % 2 == 0 ? 100 : 30;
                SCOPED_TRACE("type " + std::to_string(type) + ", join " + std::to_string(join) + ", " +
                             std::to_string(countsBefore) + " counts before, resumed at " +
                             std::to_string(resumeAt) + " %");
                // Asked after the first cycle whose count is that many before
                // the motion's last: at 0, at the block's pace, the cycle the
                // motion ends after.
                size_t seen = 0, ms = 0, pausedAt = 0;
                bool onLast = false;
                eachCycle = [&] {
                    ++ms;
                    const int last = mpb.ci.sigma - mpb.endCount - 2;
                    const bool next = SharedLoad(mpb.hasNextMotionOn) != 0;
                    const bool atLast = next && SharedLoad(mpb.ci.c) == last;
                    if (onLast && !atLast) ++seen;
                    onLast = atLast;
                    if (next && SharedLoad(mpb.ci.c) == last - countsBefore && seen == join && pausedAt == 0) {
                        jmcPause();
                        pausedAt = ms;
                    }
                    if (pausedAt != 0 && ms == pausedAt + 150 && resumeAt != 100) jmcSetOvl(resumeAt, 0);
                    if (pausedAt != 0 && ms == pausedAt + 300) jmcResume();
                };
                const BlockRun run = RunBlock(type, 100, {});
                eachCycle = nullptr;
                ASSERT_GT(pausedAt, 0u) << "the join was reached";
                EXPECT_EQ("1", run.answer);
                EXPECT_EQ(kxCtlCmdPointOK, run.error);
                double speed = 0, accel = 0, endOff = 0;
                Worst(run.sent, &speed, &accel);
                for (int j = 0; j < 6; ++j)
                    endOff = std::max(endOff, fabs(run.sent.back().v[j] - full.sent.back().v[j]));
                printf("type %d join %zu, %d counts before, resumed at %d %%: speed %.3f accel %.4f of the "
                       "limits, %.2g degrees from the last point\n",
                       type, join, countsBefore, resumeAt, speed, accel, endOff);
                EXPECT_LE(speed, 1.001) << "of a joint's speed limit in one cycle";
                EXPECT_LE(accel, 1.001) << "of a joint's acceleration limit in one cycle";
                EXPECT_LT(endOff, 1e-6) << "degrees from the unchanged block's last point";
            }
    }
    sevenPoints = false;
}

// The line-circle block samples its path ahead through the inverse
// kinematics a bounded stretch per cycle, also in the first cycle of each
// segment after a longer one: a segment's start never takes the motion cycle
// past its period.
TEST_F(SteppedPathClockTest, ALineCircleBlockSamplesABoundedStretchAheadInEveryCycle)
{
    EnableDrives();
    home = Sent();
    for (int percent : {100, 10}) {
        long last = -1, most = 0, mostAt = -1, starts = 0, cycle = 0;
        eachCycle = [&] {
            const long upTo = jmcLineCircleSampledUpTo();
            if (upTo < last) ++starts;
            const long fresh = upTo >= last ? upTo - last : upTo + 1;
            if (fresh > most) most = fresh, mostAt = cycle;
            last = upTo;
            ++cycle;
        };
        const BlockRun run = RunBlock(kLineCircle, percent, {});
        eachCycle = nullptr;
        ASSERT_EQ("1", run.answer) << percent << " %";
        EXPECT_GE(starts, 2) << percent << " %";
        // The counts a cycle needs (two past its own) and the look-ahead's
        // share of 256.
        EXPECT_LE(most, 260) << percent << " %: " << most << " counts sampled in cycle " << mostAt;
    }
}

// The line-circle block unchanged: where each corner arc meets the next leg
// the joints' acceleration is no more than the arc itself asks, with no
// cycle of its own beyond it, and on the arcs, slowed by its clock, no cycle
// goes over a joint's acceleration limit.
TEST_F(SteppedPathClockTest, TheLineCircleBlocksJointsTakeNoPeakWhereAnArcMeetsTheNextLeg)
{
    EnableDrives();
    home = Sent();
    for (int percent : {100, 30, 10}) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        const BlockRun run = RunBlock(kLineCircle, percent, {});
        ASSERT_EQ("1", run.answer);
        // Three segments: two joins inside the block, then its end.
        ASSERT_EQ(3u, run.joins.size());
        ASSERT_GT(run.joins[2] + 10, run.sent.size()) << "the last join is the block's end";
        for (size_t join : {run.joins[0], run.joins[1]}) {
            ASSERT_GT(join, 300u);
            const double there = AccelOver(run.sent, join - 4, join + 4);
            const double onArc = AccelOver(run.sent, join - 150, join - 5);
            printf("%d %%, sample %zu: %.2f of the acceleration limit where the arc meets the next leg, %.2f on "
                   "the arc before\n", percent, join, there, onArc);
            EXPECT_LE(there, std::max(1.0, onArc) * 1.1) << "of the acceleration limit at sample " << join;
        }
        double speed = 0, accel = 0;
        Worst(run.sent, &speed, &accel);
        printf("%d %%: %.4f of the acceleration limit at most\n", percent, accel);
        // The cycles sample between the counts on a cubic whose curvature
        // goes beyond the counts' own where the path's changes from count to
        // count (the end of the first arc at 100 %): the clock judges that
        // curve, and no cycle goes over the limit.
        EXPECT_LE(accel, 1.001) << "of a joint's acceleration limit in one cycle";
    }
}

// The line-circle block against its points run as MoveL moves stopping at
// each, at the same speed and override: blending the corners never makes the
// path slower, also at a low override, where each leg cruises at its own
// cap and brakes only into the corner arc that needs a lower speed.
TEST_F(SteppedPathClockTest, ALineCircleBlockTakesNoLongerThanItsPointsAsMoveLStoppingAtEach)
{
    EnableDrives();
    home = Sent();
    for (int percent : {10, 30, 100}) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        const BlockRun block = RunBlock(kLineCircle, percent, {});
        ASSERT_EQ("1", block.answer);
        // The same four points as a chain of lines, each ending at rest.
        const JNTS start = home;
        const JNTS points[3] = {Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, 5, 10}),
                                Shifted(start, {30, -5, 5, 5, 5, 15})};
        ASSERT_EQ(0, jmcSetOvl(percent, 0));
        long first = -1, last = -1;
        JNTS before = Sent();
        everyMillisecond = [&](long ms) {
            const JNTS now = Sent();
            if (!Same(now, before)) {
                if (first < 0) first = ms;
                last = ms;
            }
            before = now;
        };
        std::string refused;
        for (const JNTS &p : points)
            if (refused.empty())
                refused = Run1("return MoveL(" + JointsAndPose(p) + ",0,0,50,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)");
        everyMillisecond = nullptr;
        ASSERT_EQ("", refused);
        ASSERT_EQ(0, jmcSetOvl(100, 0));
        const double chainS = (last - first + 1) * 1e-3;
        const double blockS = (block.sent.size() - 1) * 1e-3;
        printf("%d %%: the block %.3f s, the MoveL chain %.3f s\n", percent, blockS, chainS);
        EXPECT_LE(blockS, chainS) << "s for the blended block against its points stopping at each";
        EXPECT_EQ("", Run1("return MoveJ(" + JointsAndPose(start) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
    }
}
}  // namespace

