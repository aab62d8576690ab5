// External-axis motion in the 1 ms cycle: queue, synchronous interpolation,
// asynchronous profile and pause, encoder conversion, status and homing.

#include "exaxis_fixture.h"
#include "jubosmoothtrajectory.h"

namespace kintest {
namespace {

// Runs the external-axis part of the motion cycle without bus or drive, and can recompute the
// planned profile for comparison with the streamed set-points.
class ExAxisMotionTest : public ExAxisTest {
protected:
    // One motion cycle of the external axes as the motion thread runs it:
    // commanded positions, request control, set-points.
    void cycle() {
        // The last set-points serve as the positions, as if the drives followed without lag.
        for (int i = 0; i < 4; i++) mpb.externalAxisPos[i] = how.auxAngSet[i];
        externalAxisStatusUpdate();
        exAxisRequestControl();
        exAxisMotion_Asyn();
    }

    // Starts an asynchronous move of axis 1 from 0 to `target` (100 mm/s,
    // 500 mm/s^2) and returns its total count.
    uint64_t startMove(double target) {
        // The start positions stay 0 from the initialiser. The first cycle already runs in here,
        // so a caller counting cycles has to begin at 1.
        EXAXIS_REQUEST r{};
        r.exAxisTargetPos[0] = target;
        r.exAxisVel = 100;
        r.exAxisAcc = 500;
        EXPECT_EQ(0, jmcExqAddToTail(r));
        cycle();
        // The total is known only once a cycle has taken the request from the queue, hence the
        // call to cycle before it.
        return mcb.exAxisControl.exAxisMotionTotalCount;
    }

    // Computes where axis 1 should be at count n from the current request and its planned times.
    // The four axes travel in the first four joint slots; the other two stay 0.
    double profileAt(long n) {
        const EXAXIS_REQUEST &r = mcb.exAxisControl.exAxisRequest;
        JNTS s{}, g{}, out{};
        for (int i = 0; i < 4; i++) {
            s.v[i] = r.exAxisStartPos[i];
            g.v[i] = r.exAxisTargetPos[i];
        }
        s.num = g.num = 6;
        kxmcComputeJointsLinAccVelPos(&out, s, g, mpb.finalExAxisTime, mpb.finalExAxisAcc, n);
        return out.v[0];
    }
};

TEST_F(ExAxisMotionTest, QueueHolds255Requests) {
    EXAXIS_REQUEST r{};
    for (int k = 0; k < 255; k++) ASSERT_EQ(0, jmcExqAddToTail(r)) << k;
    // The 256th request is refused and the length stays at 255, so nothing queued is overwritten.
    EXPECT_EQ(-1, jmcExqAddToTail(r));
    EXPECT_EQ(255, jmcExqLength());
}

TEST_F(ExAxisMotionTest, SynchronousInterpolationOnTheArmPhases) {
    const double start[4] = {0, 5, 0, 0}, end[4] = {100, 5 + 1e-7, 0, 0};
    // Each ramp covers half the distance of a cruise of equal length: 0.25 + 0.5 + 0.25 = 1.0 s.
    // Reaching the limit exactly is still allowed.
    const JMC_TIMES even{0.5, 0.5, 0.5};  // vmax = 100 / 1.0 = 100, the limit
    double out[4];
    ASSERT_EQ(0, exAxisInterpolation_Syn(start, end, 0, even, out));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(5, out[1]) << "a change below 1e-6 keeps the start";
    ASSERT_EQ(0, exAxisInterpolation_Syn(start, end, 1500, even, out));
    EXPECT_DOUBLE_EQ(100, out[0]);
    // Counts past the end of the 1.5 s hold the target and do not run on.
    ASSERT_EQ(0, exAxisInterpolation_Syn(start, end, 9000, even, out));
    EXPECT_DOUBLE_EQ(100, out[0]);

    // Unequal phases, and no deceleration phase at all: the axis ends at rest
    // exactly when the arm does.
    mcb.exAxisJlc[0].exAxisVel = 1000;
    // The distance of 100 mm needs about 111, 167 and 125 mm/s with these phases, for example 100
    // / (0.2 + 0.3 + 0.4) = 111. The speed limit is raised above so that none of them is refused.
    const JMC_TIMES phases[] = {{0.4, 0.3, 0.8}, {0.8, 0.1, 0.2}, {0.6, 0.5, 0}};
    for (const JMC_TIMES &t : phases) {
        // Rounded and not truncated, because a sum that comes out just below 1.5 would otherwise
        // lose the last millisecond.
        const int last = (int)std::lround((t.tPs + t.tCrs + t.tNgt) * 1000);
        double a[4], b[4], c[4];
        ASSERT_EQ(0, exAxisInterpolation_Syn(start, end, last - 2, t, a));
        ASSERT_EQ(0, exAxisInterpolation_Syn(start, end, last - 1, t, b));
        ASSERT_EQ(0, exAxisInterpolation_Syn(start, end, last, t, c));
        EXPECT_NEAR(100, c[0], 1e-9) << t.tNgt;
        // The two checks compare the travel of the last two milliseconds, so they need a
        // deceleration phase. The case without one is held only to the target and to the steady
        // advance below.
        if (t.tNgt > 0) {
            EXPECT_LT(c[0] - b[0], 1e-3) << "end speed " << t.tNgt;
            EXPECT_GT(b[0] - a[0], c[0] - b[0]) << "still slowing " << t.tNgt;
        }
        double prev = 0;
        for (int n = 1; n <= last; n++) {
            double p[4];
            exAxisInterpolation_Syn(start, end, n, t, p);
            ASSERT_GE(p[0], prev - 1e-12) << "never turns back " << n;
            ASSERT_LE(p[0], 100 + 1e-9) << "never beyond the target " << n;
            prev = p[0];
        }
    }
}

TEST_F(ExAxisMotionTest, SynchronousOverSpeedStopsAtTheFailingAxis) {
    // Just under the 100 mm/s that this move needs, so only axis 1 fails; the other axes travel 10
    // mm and keep well within their limits.
    mcb.exAxisJlc[0].exAxisVel = 99.99f;
    const double start[4] = {0, 0, 0, 0}, end[4] = {100, 10, 10, 10};
    // Values that are neither start nor target show which entries the call wrote.
    double out[4] = {-1, 7, 8, 9};
    mcb.cmdPointError = kxCtlCmdPointOK;
    EXPECT_EQ(-1, exAxisInterpolation_Syn(start, end, 700, JMC_TIMES{0.5, 0.5, 0.5}, out));
    EXPECT_EQ((uint32_t)kxCtlExAxisCmdSpeedOver, mcb.cmdPointError);
    EXPECT_EQ(0, out[0]) << "the failing axis stays at its start";
    EXPECT_EQ(7, out[1]) << "later axes keep what they had";

    // Through the cycle operation: enabled later axes keep their set-points.
    mcb.exAxisControl.exAxisNum = 3;
    mcb.exAxisControl.exAxisEnableState[1] = 1;
    mcb.exAxisControl.exAxisRequest = EXAXIS_REQUEST{1, {100, 10, 0, 0}, {0, 0, 0, 0}, 0, 0};
    mpb.finalJntTime = JMC_TIMES{0.5, 0.5, 0.5};
    // 4 is neither the start 0 nor the target 10 of axis 2, so finding it again proves that the
    // set-point was not touched.
    how.auxAngSet[1] = 4;
    exAxisComputePos_Syn_Joint(700);
    EXPECT_EQ(0, how.auxAngSet[0]);
    EXPECT_EQ(4, how.auxAngSet[1]);
}

TEST_F(ExAxisMotionTest, AsynchronousMoveEndsAtItsCountWithTheStreamedStart) {
    const uint64_t total = startMove(200);
    const JMC_TIMES &t = mpb.finalExAxisTime;
    // Repeats the float division and its truncation, since the total can differ by one if the
    // quotient is formed in another way.
    ASSERT_EQ((uint64_t)((t.tPs + t.tCrs + t.tNgt) / 0.001f) + 1, total);
    uint64_t cycles = 1;
    // Status 1 is a running move. The bound keeps a move that never finishes from hanging the
    // test.
    while (mcb.exAxisControl.exAxisMotionStatus == 1 && cycles < 10000) {
        cycle();
        cycles++;
    }
    EXPECT_EQ(total, cycles) << "ends in the cycle whose count reaches the total";
    EXPECT_EQ(200, how.auxAngSet[0]);
    EXPECT_EQ(200, mpb.servoJExAxisPos[0]);
    EXPECT_EQ(0, mcb.exAxisControl.exAxisMotionCount);
}

TEST_F(ExAxisMotionTest, PauseBrakingEndDependsOnTheCount) {
    // Positive counts run from the start, negative ones back from the total. From 50 braking ends
    // 25 counts on, from 500 it ends 100 on. At total - 102 only 99 remain to the last allowed
    // end, total - 3. Too close to either end, the pause is refused.
    const struct {
        long at;
        int want;  // braking end index; -1 refused; -3 total - 3
    } cases[] = {{1, -1}, {50, 75}, {500, 600}, {-102, -3}, {-3, -1}};
    for (const auto &c : cases) {
        // Run again for each row, because a recorded pause or a move left in progress would carry
        // over into the next one.
        SetUp();
        const uint64_t total = startMove(300);
        ASSERT_GT(total, 2000u);
        mcb.exAxisControl.exAxisMotionCount = c.at > 0 ? c.at : total + c.at;
        const int got = exAxisSlowDownPauseRecordProcess();
        if (c.want == -1) {
            EXPECT_EQ(-1, got) << c.at;
            continue;
        }
        ASSERT_EQ(0, got) << c.at;
        const long end = c.want == -3 ? (long)total - 3 : c.want;
        EXPECT_DOUBLE_EQ(profileAt(end), mcb.slowDownPause.pauseEndPos_ExAxis[0]) << c.at;
        // Braking starts from the profile one count back.
        EXPECT_DOUBLE_EQ(profileAt((long)mcb.exAxisControl.exAxisMotionCount - 1),
                         mcb.slowDownPause.pauseStartPos_ExAxis[0]);
    }
}

TEST_F(ExAxisMotionTest, PausedMoveBrakesIn301SetPointsAndResumesToTheTarget) {
    startMove(300);
    // With the cycle in startMove this makes 801 of the more than 2000 cycles, far from both ends,
    // where a pause is accepted.
    for (int k = 0; k < 800; k++) cycle();
    mcb.pauseReq = 1;
    int braking = 0;
    cycle();  // records the pause and writes the first braking set-point
    while (mcb.exAxisControl.exAxisMotionStatus == 2 && braking < 1000) {
        braking++;
        cycle();
    }
    // The extra 1 is the cycle before the loop, which already wrote a braking set-point.
    EXPECT_EQ(301, braking + 1);
    ASSERT_EQ(3, mcb.exAxisControl.exAxisMotionStatus);
    EXPECT_NEAR(mcb.slowDownPause.pauseEndPos_ExAxis[0], how.auxAngSet[0], 0.05);
    const float held = how.auxAngSet[0];
    for (int k = 0; k < 50; k++) cycle();
    EXPECT_EQ(held, how.auxAngSet[0]) << "stands while paused";
    mcb.pauseReq = 0;
    for (int k = 0; k < 10000 && (k == 0 || mcb.exAxisControl.exAxisMotionStatus != 0); k++) cycle();
    EXPECT_EQ(0, mcb.exAxisControl.exAxisMotionStatus);
    EXPECT_EQ(300, how.auxAngSet[0]);
}

TEST_F(ExAxisMotionTest, EncoderConversionAndItsUnusableScales) {
    how.auxAngSet[0] = 1.0f;
    how.auxAngSet[1] = 3.0f;  // axis 2 not in use
    how.auxEncSet[1] = 55;
    externalAxisPosToEncoder(4, &how, mcb.exAxisJlc);
    // 1 mm is a tenth of a turn: 131072 / 10 = 13107.2, cut to 13107. The other way, 262144 counts
    // are two turns, or 20 mm.
    EXPECT_EQ(13107, how.auxEncSet[0]);
    EXPECT_EQ(0, how.auxEncSet[1]);
    how.auxEnc[0] = 262144;
    externalAxisEncoderToPos(4, &how, mcb.exAxisJlc);
    EXPECT_EQ(20, how.auxAng[0]);

    // A lead of 0 or no resolution keeps the previous values.
    for (int variant = 0; variant < 2; variant++) {
        mcb.exAxisJlc[0].exAxisLead = variant == 0 ? 0 : 10;
        mcb.exAxisJlc[0].encResolution = variant == 0 ? 131072 : 0;
        // New inputs that would show if converted: 2 mm would give 26214 counts, and 7 counts
        // would give a position near 0.
        how.auxAngSet[0] = 2;
        how.auxEnc[0] = 7;
        externalAxisPosToEncoder(4, &how, mcb.exAxisJlc);
        externalAxisEncoderToPos(4, &how, mcb.exAxisJlc);
        EXPECT_EQ(13107, how.auxEncSet[0]) << variant;
        EXPECT_EQ(20, how.auxAng[0]) << variant;
    }
    // Lead and resolution are both usable again, so only the homing flag holds the value back.
    // During homing the same channel carries the two homing speeds, which a converted position
    // would overwrite.
    mcb.exAxisControl.exAxisHoming = 1;
    mcb.exAxisJlc[0].encResolution = 131072;
    externalAxisPosToEncoder(4, &how, mcb.exAxisJlc);
    EXPECT_EQ(13107, how.auxEncSet[0]) << "left alone while homing";
}

TEST_F(ExAxisMotionTest, StatusWordWithHomingBitKeepsTheFlags) {
    how.auxStatusWord[0] = 0x0003;  // ready, in position
    externalAxisStatusUpdate();
    EXPECT_EQ(1, mpb.externalAxisStatus[0].exAxisRDY);
    EXPECT_EQ(1, mpb.externalAxisStatus[0].exAxisINPOS);
    // With bit 12 set the low byte is a homing status and not a set of flags. Bit 1 is clear in
    // this word, so decoding it as flags would drop the in-position state.
    how.auxStatusWord[0] = 0x1000 | 0x01;
    externalAxisStatusUpdate();
    EXPECT_EQ(0x01, mpb.externalAxisStatus[0].exAxisHomeStatus);
    EXPECT_EQ(1, mpb.externalAxisStatus[0].exAxisINPOS) << "flags kept during homing";
    how.auxStatusWord[0] = 0x0084;  // alarm, off line
    how.auxErrorCode[0] = 9;
    externalAxisStatusUpdate();
    EXPECT_EQ(0, mpb.externalAxisStatus[0].exAxisRDY);
    EXPECT_EQ(1, mpb.externalAxisStatus[0].exAxisALM);
    EXPECT_EQ(1, mpb.externalAxisStatus[0].exAxisOFLIN);
    EXPECT_EQ(0, mpb.externalAxisStatus[0].exAxisErrorCode) << "axis 1 carries the box's code";
    EXPECT_EQ(0, mpb.externalAxisStatus[1].exAxisRDY) << "axis 2 not in use";
}

TEST_F(ExAxisMotionTest, HomingEndsOnlyAfterItsSettleTime) {
    // The state that an accepted homing request leaves behind, set by hand so that only the end of
    // homing is exercised.
    mcb.exAxisControl.exAxisHoming = 1;
    mcb.exAxisControl.exAxisHomeNum = 1;
    mcb.cmdPointError = kxCtlExAxisCmdDiffError;
    how.auxAngSet[0] = 5;
    mpb.externalAxisStatus[0].exAxisHomeStatus = 0x02;
    int cycles = 0;
    while (mcb.exAxisControl.exAxisHoming == 1 && cycles < 5000) {
        externalAxisHomingDoneProcess();
        cycles++;
    }
    // The drive reports done (0x02) from the first cycle on, yet 1000 cycles have to pass first;
    // the next one ends homing, clears the set-point and the command error, and marks the axis as
    // homed.
    EXPECT_EQ(1001, cycles);
    EXPECT_EQ(1, mcb.exAxisControl.exAxisHomeState[0]);
    EXPECT_EQ(0, how.auxAngSet[0]);
    EXPECT_EQ(0x0001, how.auxControlWord[0]);
    EXPECT_EQ(0x0010, mcb.exAxisControl.exAxisHomeControlWord[0]);
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);

    // A drive that keeps homing gives up after 120 s.
    mcb.exAxisControl.exAxisHoming = 1;
    // 0x01 means still homing. The limit is 120 * 1000 cycles and the next one gives up; the home
    // state that the first half had set to 1 falls back to 0.
    mpb.externalAxisStatus[0].exAxisHomeStatus = 0x01;
    cycles = 0;
    while (mcb.exAxisControl.exAxisHoming == 1 && cycles < 200000) {
        externalAxisHomingDoneProcess();
        cycles++;
    }
    EXPECT_EQ(120001, cycles);
    EXPECT_EQ(0, mcb.exAxisControl.exAxisHomeState[0]);
}

}  // namespace
}  // namespace kintest
