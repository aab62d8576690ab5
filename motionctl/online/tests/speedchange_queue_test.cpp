// Moves queued behind a joint move, a line or an arc whose override is asked
// again while the running move still ramps to the speed asked before: every
// queued move stands at the speed it would have been queued with at the last
// override, and the running move ends on its goal at that override.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/online/jmconlinemodify.h"
#include "retiming_fixture.h"

namespace retiming {
namespace {

enum Kind { MOVEJ, MOVEL, MOVEC };

// Speeds of each move at 100 %: the running one (deg/s or mm/s) and the two
// queued behind it, a joint move and a line.
constexpr double kRunningJointVel = 50, kRunningCartVel = 300;
constexpr double kQueuedJointVel = 40, kQueuedJointAcc = 100, kQueuedJointTrans = 200;
constexpr double kQueuedLineTrans = 250, kQueuedLineJointVel = 30;

class QueueBehindChanges : public MoveFixture {
protected:
    void TearDown() override {
        mpb.state = 0;
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = 1.0f;
        mcb.speedAutoChangeFlag = 0;
        MoveFixture::TearDown();
    }

    // The running move planned at override s, where it would run alone.
    void planRunning(Kind kind, double s) {
        if (kind == MOVEJ) {
            planJointMove(joints(0, 0, 0, 0, 0, 0), joints(200, 100, 50, 50, 50, 50), kRunningJointVel * s);
            return;
        }
        if (kind == MOVEL) {
            planLinearMove(poseAt(0, 0, 0), poseAt(1000, 0, 0), kRunningCartVel * s);
            viaPose = startPose;
            return;
        }
        // Half a circle of radius 200 in the xy plane.
        startPose = poseAt(0, 0, 0), viaPose = poseAt(200, 200, 0), goalPose = poseAt(400, 0, 0);
        mpb.interMode = CARTESIANARC;
        std::memset(&mpb.arcOpt, 0, sizeof(mpb.arcOpt));
        mpb.curLimitsGoto.maxVel = kRunningCartVel * s;
        mpb.curLimitsGoto.maxAcc = 1000;
        mpb.curLimitsGoto.maxVelRot = 90;
        mpb.curLimitsGoto.maxAccRot = 360;
        ASSERT_EQ(0, kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, startPose, viaPose, goalPose,
                                              mpb.arcOpt, mpb.curLimitsGoto));
        const JMC_TIMES &t = mpb.finalTrjTime;
        mpb.ci.sigma = mpb.ci.count[0] = (int)std::lround((t.tPs + t.tCrs + t.tNgt) * 1000) + 1;
        mpb.ci.c = -1;
        setPoint = lastSetPoint = startPose;
    }

    // The two moves behind, queued at override s.
    void queueBehind(double s) {
        queueJointRequest(kQueuedJointVel * s, kQueuedJointAcc * s, (float)(kQueuedJointTrans * s));
        MOTION_REQUEST line;
        std::memset(&line, 0, sizeof(line));
        line.interMode = CARTESIANLIN;
        for (int j = 0; j < 6; j++) line.jointVel.v[j] = line.jointAccel.v[j] = kQueuedLineJointVel * s;
        line.transVel = line.transAccel = line.rotVel = line.rotAccel = (float)(kQueuedLineTrans * s);
        ASSERT_EQ(0, jmcMqAddToTail(&line));
    }

    // One cycle as the set-point solver runs it: the target is the move's
    // limit scaled by the newest override over the one it stands at.
    // The running move's speed of the cycle, deg/s of joint 0 or mm/s.
    double cycle(Kind kind) {
        const double s = mcb.speedScaleAuto / mcb.speedScaleAutoLast;
        if (kind == MOVEJ) {
            const double before = mpb.jC.v[0];
            jointCycle([s] {
                double target[6];
                for (int j = 0; j < 6; j++) target[j] = mpb.curLimitsJnt.maxVel.v[j] * s;
                speedChangeMotionJoint(target, &mcb.speedAutoChangeFlag);
            });
            return (mpb.jC.v[0] - before) * 1000;
        }
        mpb.ci.c += 1;
        TRSF planned = setPoint;
        if (kind == MOVEL) {
            getMotionCmdAtAnyNum_LIN(startPose, goalPose, mpb.ci.c, &planned);
        } else {
            getMotionCmdAtAnyNum_ARC(startPose, viaPose, goalPose, mpb.ci.c, &planned);
        }
        speedChangeMotionCart(mpb.curLimitsGoto.maxVel * s, startPose, viaPose, goalPose, planned, &setPoint,
                              &mcb.speedAutoChangeFlag);
        const double speed = dist(setPoint, lastSetPoint) * 1000;
        lastSetPoint = setPoint;
        return speed;
    }

    bool ended(Kind kind) const {
        if (kind == MOVEJ) return mpb.ci.c >= mpb.ci.sigma - 1 && mcb.speedChangeRefreshFlagJ == 0;
        return mcb.speedChangeRefreshFlagC == 4;
    }

    double offGoal(Kind kind) const {
        if (kind != MOVEJ) return dist(setPoint, goalPose);
        double off = 0;
        for (int j = 0; j < 6; j++) off = std::fmax(off, std::fabs(mpb.jC.v[j] - mpb.jointPos.v[j]));
        return off;
    }

    TRSF viaPose{};
};

TEST_F(QueueBehindChanges, EachQueuedMoveStandsAtTheLastOverrideAskedDuringTheRunningMovesRamp) {
    struct Row {
        const char *name;
        std::vector<unsigned> percents;  // the first planned, each later one 100 cycles after the last
    };
    const Row rows[] = {
        {"100, 50, 25", {100, 50, 25}},
        {"10, 50, 100", {10, 50, 100}},
        {"100, 10, 100", {100, 10, 100}},
        {"three in a row: 100, 50, 25, 75", {100, 50, 25, 75}},
    };
    const char *names[] = {"MoveJ", "MoveL", "MoveC"};
    for (Kind kind : {MOVEJ, MOVEL, MOVEC}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(names[kind]) + ", " + row.name);
            SetUp();
            const double first = row.percents.front() / 100.0, last = row.percents.back() / 100.0;
            mcb.speedScaleAuto = mcb.speedScaleAutoLast = (float)first;
            planRunning(kind, first);
            queueBehind(first);
            mpb.state = TGEN_SERVICE;
            // Well into the cruise, with room left for every ramp and the stop.
            const int firstChangeAt = kind == MOVEJ ? 1500 : 600;
            size_t next = 1;
            int cycles = 0;
            double speed = 0, settledSpeed = 0;
            for (; cycles < 200000 && !ended(kind); cycles++) {
                if (next < row.percents.size() && cycles == firstChangeAt + 100 * (int)(next - 1)) {
                    EXPECT_EQ(0, jmcSetOvl(row.percents[next], 0));
                    next++;
                }
                speed = cycle(kind);
                // A second past the last change the last ramp is over.
                if (cycles == firstChangeAt + 100 * (int)(row.percents.size() - 2) + 1000) settledSpeed = speed;
            }
            ASSERT_TRUE(ended(kind)) << "still running after " << cycles << " cycles";
            const double running = kind == MOVEJ ? kRunningJointVel : kRunningCartVel;
            EXPECT_NEAR(running * last, settledSpeed, running * 1e-3) << "the running move's speed";
            EXPECT_LT(offGoal(kind), 0.01) << "off the running move's goal";
            EXPECT_EQ(0, mcb.speedAutoChangeFlag);

            // The moves behind, as if queued at the last override.
            ASSERT_EQ(2, jmcMqLength());
            const MOTION_REQUEST &joint = mrq.mq[mrq.head], &line = mrq.mq[(mrq.head + 1) % MAX_MQ_ENTRIES];
            EXPECT_NEAR(kQueuedJointVel * last, joint.jointVel.v[0], 1e-4) << "deg/s, queued MoveJ";
            EXPECT_NEAR(kQueuedJointAcc * last, joint.jointAccel.v[5], 1e-4) << "deg/s^2, queued MoveJ";
            EXPECT_NEAR(kQueuedJointTrans * last, joint.transVel, 1e-3) << "mm/s, queued MoveJ";
            EXPECT_NEAR(kQueuedLineTrans * last, line.transVel, 1e-3) << "mm/s, queued MoveL";
            EXPECT_NEAR(kQueuedLineTrans * last, line.rotAccel, 1e-3) << "deg/s^2, queued MoveL";
            EXPECT_NEAR(kQueuedLineJointVel * last, line.jointVel.v[2], 1e-4) << "deg/s, queued MoveL";
            TearDown();
        }
    }
}

}  // namespace
}  // namespace retiming
