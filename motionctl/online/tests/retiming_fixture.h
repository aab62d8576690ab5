#ifndef MOTIONCTL_ONLINE_TESTS_RETIMING_FIXTURE_H
#define MOTIONCTL_ONLINE_TESTS_RETIMING_FIXTURE_H

// A running joint or linear move planned by the trajectory library and
// stepped one motion cycle at a time the way the set-point solver does:
// advance the counter, sample the plan, let the re-timing overwrite the set
// point, then record the set-point change of the cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "jubosmoothtrajectory.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinespeed.h"
#include "test_root.h"

namespace retiming {

class MoveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller"));
        std::memset(&mpb, 0, sizeof(mpb));
        jmcmcbinit(&mcb);
        jmcMqInit();
        mpb.sysJntsNo = 6;
        mpb.posCmdDoneRange = 0.01;
        clearStates();
    }

    void clearStates() {
        mcb.speedChangeRefreshFlagJ = mcb.speedChangeRefreshFlagC = 0;
        mcb.speedChangeRefreshFlagR1J = mcb.speedChangeRefreshFlagR2J = 0;
        mcb.speedChangeRefreshFlagR1C = mcb.speedChangeRefreshFlagR2C = 0;
        mcb.reduceMode1Flag = mcb.reduceMode2Flag = 0;
        mcb.speedAutoChangeFlag = mcb.speedManualChangeFlag = 0;
        mcb.mode = 0;
        // The engines remember the request flag of their last call.
        uint8_t off = 0;
        double none[6] = {0, 0, 0, 0, 0, 0};
        speedChangeMotionJoint(none, &off);
        reduceMode1PlanJoint(none, &off);
        reduceMode2PlanJoint(none, &off);
        TRSF t, out;
        unitTrsf(&t);
        speedChangeMotionCart(0, t, t, t, t, &out, &off);
        reduceMode1PlanCart(0, t, t, t, t, &out, &off);
        reduceMode2PlanCart(0, t, t, t, t, &out, &off);
    }

    // Joint move from start to goal with the same speed limit on every joint.
    void planJointMove(const JNTS &start, const JNTS &goal, double vel, double acc = 200) {
        mpb.interMode = JOINT;
        mpb.preJntPos = start;
        mpb.jointPos = goal;
        for (int j = 0; j < 6; j++) {
            mpb.curLimitsJnt.maxVel.v[j] = vel;
            mpb.curLimitsJnt.maxAcc.v[j] = acc;
        }
        ASSERT_EQ(0, kxmcComputeJointsLinMotion(&mpb.finalJntTime, &mpb.finalJntAcc, start, goal, mpb.curLimitsJnt));
        const JMC_TIMES &t = mpb.finalJntTime;
        mpb.ci.sigma = mpb.ci.count[0] = (int)std::lround((t.tPs + t.tCrs + t.tNgt) * 1000) + 1;
        mpb.ci.c = -1;
        mpb.jC = mpb.jCLast = start;
    }

    void planLinearMove(const TRSF &start, const TRSF &goal, double vel, double acc = 1000) {
        mpb.interMode = CARTESIANLIN;
        startPose = start;
        goalPose = goal;
        mpb.curLimitsGoto.maxVel = vel;
        mpb.curLimitsGoto.maxAcc = acc;
        mpb.curLimitsGoto.maxVelRot = 90;
        mpb.curLimitsGoto.maxAccRot = 360;
        ASSERT_EQ(0, kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, goal, mpb.curLimitsGoto));
        const JMC_TIMES &t = mpb.finalTrjTime;
        mpb.ci.sigma = mpb.ci.count[0] = (int)std::lround((t.tPs + t.tCrs + t.tNgt) * 1000) + 1;
        mpb.ci.c = -1;
        setPoint = lastSetPoint = start;
    }

    // One cycle of a joint move; reTime runs after the plan was sampled.
    void jointCycle(const std::function<void()> &reTime) {
        mpb.ci.c += 1;
        getMotionCmdAtAnyNum_PTP(mpb.ci.c, mpb.jC.v);
        reTime();
        for (int j = 0; j < 6; j++) mpb.jCvelRaw.v[j] = mpb.jC.v[j] - mpb.jCLast.v[j];
        mpb.jCLast = mpb.jC;
    }

    // Runs joint cycles until the move's counter reaches sigma - 1 (the
    // last count) or the cycle limit; the number of cycles run.
    int runJointMove(const std::function<void()> &reTime, int limit = 100000) {
        int n = 0;
        while (mpb.ci.c < mpb.ci.sigma - 1 && n < limit) jointCycle(reTime), n++;
        return n;
    }

    void linearCycle(const std::function<TRSF(const TRSF &)> &reTime) {
        mpb.ci.c += 1;
        TRSF planned = setPoint;
        getMotionCmdAtAnyNum_LIN(startPose, goalPose, mpb.ci.c, &planned);
        setPoint = reTime(planned);
        const double dx = setPoint.p.x - lastSetPoint.p.x, dy = setPoint.p.y - lastSetPoint.p.y,
                     dz = setPoint.p.z - lastSetPoint.p.z;
        mpb.tcpCmdVel = std::sqrt(dx * dx + dy * dy + dz * dz) * 1000;
        lastSetPoint = setPoint;
    }

    static JNTS joints(double a, double b, double c, double d, double e, double f) {
        JNTS j;
        j.v[0] = a, j.v[1] = b, j.v[2] = c, j.v[3] = d, j.v[4] = e, j.v[5] = f;
        return j;
    }

    static TRSF poseAt(double x, double y, double z) {
        TRSF t;
        unitTrsf(&t);
        t.p = {x, y, z};
        return t;
    }

    static double dist(const TRSF &a, const TRSF &b) {
        return std::sqrt((a.p.x - b.p.x) * (a.p.x - b.p.x) + (a.p.y - b.p.y) * (a.p.y - b.p.y) +
                         (a.p.z - b.p.z) * (a.p.z - b.p.z));
    }

    void queueJointRequest(double vel, double acc, float transVel) {
        MOTION_REQUEST r;
        std::memset(&r, 0, sizeof(r));
        r.interMode = JOINT;
        for (int j = 0; j < 6; j++) r.jointVel.v[j] = vel, r.jointAccel.v[j] = acc;
        r.transVel = transVel;
        r.transAccel = r.rotVel = r.rotAccel = transVel;
        ASSERT_EQ(0, jmcMqAddToTail(&r));
    }

    TestRoot root;  // the engines log; logs go below a temporary root
    TRSF startPose{}, goalPose{}, setPoint{}, lastSetPoint{};
};

}  // namespace retiming

#endif
