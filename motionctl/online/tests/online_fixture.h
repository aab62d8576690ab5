#ifndef MOTIONCTL_ONLINE_TESTS_ONLINE_FIXTURE_H
#define MOTIONCTL_ONLINE_TESTS_ONLINE_FIXTURE_H

// Blocks started at a known pose (the planner's fixture), plus helpers that
// lay out a running move and its pending successor directly in the blocks.

#include "motionctl/controller/tests/planner_fixture.h"
#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/online/jmconlinemodify.h"

class OnlineTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        mpb.limitsGoto = JMC_LIMITS_CART{1000, 200, 360, 90, {0, 0, 0}, {0, 0, 0}};
        for (int i = 0; i < 6; i++) {
            mpb.limitsJnt.maxAcc.v[i] = 900;
            mpb.limitsJnt.maxVel.v[i] = 90;
        }
        mpb.curLimitsGoto = mpb.limitsGoto;
        mpb.curLimitsJnt = mpb.limitsJnt;
    }

    // One whole motion cycle on the stepped arm: control phase, the set-point
    // solver and ideal drives; a command-point error stops the motion as the
    // fault check of the next cycle does.
    static void solverCycle() {
        controlPhase();
        jmcSetpointSolve();
        if (mpb.state != TGEN_DRAG) mpb.j6 = mpb.jC;
        if (mcb.cmdPointError != kxCtlCmdPointOK && mcb.stopReq == 0) jmcStop();
    }

    static JNTS kStartJoints() { return joints(kStart[0], kStart[1], kStart[2], kStart[3], kStart[4], kStart[5]); }

    static TRSF at(double x, double y, double z) {
        TRSF t = mpb.goalPos;
        t.p = VECT{x, y, z};
        return t;
    }

    static int cyclesOf(const JMC_TIMES &t) { return (int)((t.tPs + t.tCrs + t.tNgt) / 0.001) + 1; }

    // A running line p1 -> p2 (no blend into it) with a pending line or arc to p3.
    static void runningLine(const TRSF &p1, const TRSF &p2, double blendR) {
        mpb.interMode = CARTESIANLIN;
        mpb.lastInterMode = JOINT;
        mpb.mpbType = 0;
        mpb.preGoalPos = p1;
        mpb.goalPos = p2;
        kxmcComputeCartLinMotion(&mpb.trjTime, &mpb.trjAcc, p1, p2, mpb.limitsGoto);
        mpb.finalTrjTime = mpb.trjTime;
        mpb.finalTrjAcc = mpb.trjAcc;
        mpb.blendR = blendR;
        memset(&mpb.ci, 0, sizeof mpb.ci);
        memset(&mpb.tfBlendPar, 0, sizeof mpb.tfBlendPar);
        mpb.ci.count[0] = mpb.ci.sigma = cyclesOf(mpb.trjTime);
    }
    static void pendingLine(const TRSF &p3) {
        memset(&mpb.nextMotionRequest, 0, sizeof mpb.nextMotionRequest);
        mpb.nextMotionRequest.interMode = CARTESIANLIN;
        mpb.nextMotionRequest.goalPos = p3;
        kxmcComputeCartLinMotion(&mpb.nextTrjTime, &mpb.nextTrjAcc, mpb.goalPos, p3, mpb.limitsGoto);
        mpb.ci.count_0[0] = cyclesOf(mpb.nextTrjTime);
        mpb.hasNextMotionOn = 1;
        mpb.nextCount = 0;
        mpb.updateBlending = 1;
    }
    static void pendingArc(const TRSF &via, const TRSF &p3) {
        pendingLine(p3);
        mpb.nextMotionRequest.interMode = CARTESIANARC;
        mpb.nextMotionRequest.middlePos = via;
        JMC_ARC_OPTION opt;
        memset(&opt, 0, sizeof opt);
        kxmcComputeCartArcMotion(&mpb.nextTrjTime, &mpb.nextTrjAcc, mpb.goalPos, via, p3, opt, mpb.limitsGoto);
        mpb.ci.count_0[0] = cyclesOf(mpb.nextTrjTime);
    }

    // A running joint move a -> b with a pending joint move to c.
    static void runningJointMoves(const JNTS &a, const JNTS &b, const JNTS &c, double ptpBlend) {
        mpb.interMode = JOINT;
        mpb.mpbType = 0;
        mpb.preJntPos = a;
        mpb.jointPos = b;
        kxmcComputeJointsLinMotion(&mpb.jntTime, &mpb.jntAcc, a, b, mpb.limitsJnt);
        mpb.finalJntTime = mpb.jntTime;
        mpb.finalJntAcc = mpb.jntAcc;
        mpb.ptpBlend = ptpBlend;
        memset(&mpb.ci, 0, sizeof mpb.ci);
        memset(&mpb.jntBlendPar, 0, sizeof mpb.jntBlendPar);
        mpb.ci.count[0] = mpb.ci.sigma = cyclesOf(mpb.jntTime);
        memset(&mpb.nextMotionRequest, 0, sizeof mpb.nextMotionRequest);
        mpb.nextMotionRequest.interMode = JOINT;
        mpb.nextMotionRequest.jointPos = c;
        kxmcComputeJointsLinMotion(&mpb.nextJntTime, &mpb.nextJntAcc, b, c, mpb.limitsJnt);
        mpb.hasNextMotionOn = 1;
        mpb.nextCount = 0;
        mpb.updateBlending = 1;
    }
};

#endif
