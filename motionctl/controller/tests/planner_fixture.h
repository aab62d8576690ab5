#ifndef MOTIONCTL_CONTROLLER_TESTS_PLANNER_FIXTURE_H
#define MOTIONCTL_CONTROLLER_TESTS_PLANNER_FIXTURE_H

// Blocks started at a known pose, and one cycle of the set-point control
// phase as the motion thread runs it: pop and plan the queue head, the
// request decision, completion and instantiation, the count advance and the
// pending-motion monitor; then a joint sampler stands in for the solve phase
// and ideal drives follow the command.

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "forcectl/torque/tests/rated_torques.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionplanner_testhooks.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "test_root.h"

int jmcStop(void);
int jmcStart(void);
extern HOW_OUTPUT_BUF howOutputBuf;
extern TPDCONTROL tpdControl;

class PlannerTest : public ::testing::Test {
protected:
    static constexpr double kStart[6] = {0, -30, 60, 0, 45, 0};

    void SetUp() override {
        // What this fixture clears is put back as it was before the case: the
        // stepped-arm fixtures of the same program take the blocks as they
        // find them, and a conveyor word or the singularity protection left
        // set here changes how their motions run.
        savedMcb_ = std::make_unique<MOTION_CONTROL_BLOCK>(mcb);
        savedMpb_ = std::make_unique<MOTION_PARAMETER_BLOCK>(mpb);
        savedJlc_ = jlc;
        savedOutputs_ = howOutputBuf;
        memcpy(savedStatusWords_, how.statusWord, sizeof savedStatusWords_);
        root_ = std::make_unique<TestRoot>();
        std::filesystem::create_directories(root_->path("/usr/local/etc/controller/rblog"));
        // Log lines go to this case's root, written when the case asks.
        LogModuleResetForTest(0);
        memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        mcb.robotType = 101;
        mcb.enabled = 1;
        memset(&mpb, 0, sizeof mpb);
        mpb.sampleTime = 0.001f;
        mpb.sysJntsNo = 6;
        InstallDefaultRatedTorques();
        mpb.defaultTransVel = 500;
        mpb.defaultTransAccel = 2000;
        mpb.defaultRotVel = 180;
        mpb.defaultRotAccel = 720;
        for (int i = 0; i < 6; i++) {
            mpb.defaultJointVel.v[i] = 180;
            mpb.defaultJointAccel.v[i] = 720;
            // Soft limits wide enough for every pose of these tests.
            jlc.jmin[i] = -350;
            jlc.jmax[i] = 350;
        }
        jmcMpbInitAfterLoad(kStart, &mpb, &mcb);
        mpb.finishCode = -1;
        mpb.posCmdDoneRange = 0.2;
        memset(&howOutputBuf, 0, sizeof howOutputBuf);
        memset(how.statusWord, 0, sizeof how.statusWord);
        jmcMqInit();
        jmcExqInit();
        jmcCtqInit();
        jmcIOqInit();
        jmcServoJParaqInit();
        goalUpdateRequestReset();
    }
    void TearDown() override {
        LogModuleResetForTest(1);
        root_.reset();
        mcb = *savedMcb_;
        mpb = *savedMpb_;
        jlc = savedJlc_;
        howOutputBuf = savedOutputs_;
        memcpy(how.statusWord, savedStatusWords_, sizeof savedStatusWords_);
    }

    static TRSF fk(const JNTS &j) {
        TRSF t;
        unitTrsf(&t);
        unsigned long config = 0;
        newFwdKinematics(&t, &config, j.v);
        return t;
    }

    static JNTS joints(double a, double b, double c, double d, double e, double f) {
        JNTS j;
        memset(&j, 0, sizeof j);
        const double v[6] = {a, b, c, d, e, f};
        for (int i = 0; i < 6; i++) j.v[i] = v[i];
        return j;
    }

    static MOTION_REQUEST jointRequest(const JNTS &goal) {
        MOTION_REQUEST r;
        memset(&r, 0, sizeof r);
        r.interMode = JOINT;
        r.mrType = MotionCmd;
        r.targetType = TARGET_KNOWN;
        r.targetFixed = 1;
        r.jointPos = goal;
        r.goalPos = fk(goal);
        r.configTarget = mpb.config;
        for (int i = 0; i < 6; i++) {
            r.jointVel.v[i] = 90;
            r.jointAccel.v[i] = 900;
        }
        return r;
    }

    // A line from the current goal pose moved by (dx, dy, dz), bare flange.
    static MOTION_REQUEST linearRequest(double dx, double dy, double dz) {
        MOTION_REQUEST r;
        memset(&r, 0, sizeof r);
        r.interMode = CARTESIANLIN;
        r.mrType = MotionCmd;
        r.targetType = TARGET_KNOWN;
        r.goalPos = mpb.goalPos;
        r.goalPos.p.x += dx;
        r.goalPos.p.y += dy;
        r.goalPos.p.z += dz;
        r.configTarget = mpb.config;
        r.transVel = 200;
        r.transAccel = 1000;
        r.rotVel = 90;
        r.rotAccel = 360;
        return r;
    }

    static void queue(const MOTION_REQUEST &r) { ASSERT_EQ(0, jmcMqAddToTail(&r)); }

    // The set-point control phase of one cycle; returns its request code.
    static int controlPhase() {
        if (mpb.hasNextMotionOn == 0 && mcb.jogControl.jogCycleFlag == 0 &&
            jmcMqGetAtHead(&mpb.nextMotionRequest) == 0) {
            setupPendingMotion(&mpb);
            if (mcb.cmdPointError != kxCtlCmdPointOK) jmcStop();
        }
        mpb.finishCode = -1;
        int code = motionRequestControl(&mcb, &mpb);
        if (code != 0) {
            if (mpb.finishCode != -1 && mpb.expiringCycles != 0) doCompletion(&mcb, &mpb);
            switch (code) {
                case SERVICE_NEXT_REQUEST: instantiateMotionRequest(&mpb); break;
                case ENTER_IDLE_STATE:
                case ENTER_DRAG_STATE: instantiateIdleState(&mpb); break;
                case ENTER_PAUSE_STATE: instantiatePauseState(&mpb); break;
                case LEAVE_PAUSE_STATE: clearPauseState(&mpb); break;
            }
        } else if (mpb.cycle == 1) {
            mpb.ci.c += 1;
        }
        serveOutputsWithNoMotion(&mcb, &mpb);
        monitorPendingMotion(&mcb, &mpb);
        return code;
    }

    // One control phase followed by a stand-in solve: a plain joint sampler
    // and ideal drives that follow the command.
    static int step() {
        int code = controlPhase();
        if (mcb.stopReq == 0 && mpb.cycle == 1 && mpb.interMode == JOINT) {
            JNTS out = mpb.jC;
            kxmcComputeJointsLinAccVelPos(&out, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc,
                                          mpb.ci.c);
            for (int i = 0; i < 6; i++) mpb.jC.v[i] = out.v[i];
            mpb.tC = fk(mpb.jC);
        }
        if (mpb.state != TGEN_DRAG) mpb.j6 = mpb.jC;
        return code;
    }

    // Steps until the planner is idle again; the number of cycles run.
    static int runToIdle(int limit = 20000) {
        int n = 0;
        do {
            step();
            n++;
        } while (mpb.state != TGEN_IDLE && n < limit);
        return n;
    }

    static double maxJointDiff(const JNTS &a, const JNTS &b) {
        double m = 0;
        for (int i = 0; i < 6; i++) m = std::max(m, std::fabs(a.v[i] - b.v[i]));
        return m;
    }

    static double posDiff(const TRSF &a, const TRSF &b) {
        return std::fabs(a.p.x - b.p.x) + std::fabs(a.p.y - b.p.y) + std::fabs(a.p.z - b.p.z);
    }

private:
    std::unique_ptr<TestRoot> root_;
    std::unique_ptr<MOTION_CONTROL_BLOCK> savedMcb_;
    std::unique_ptr<MOTION_PARAMETER_BLOCK> savedMpb_;
    JLC savedJlc_;
    HOW_OUTPUT_BUF savedOutputs_;
    uint16_t savedStatusWords_[HOW_JOINTS];
};

#endif
