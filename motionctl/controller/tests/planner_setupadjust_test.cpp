// Plans of a pending line or arc beyond the plain profile: weave limits,
// conveyor plans and the orientation strategy.

#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "planner_fixture.h"

namespace {

// Checks how setupPendingMotion changes a line or arc plan when weaving, conveyor tracking or the
// orientation strategy is switched on through mcb. The expected values come from running the
// profile functions on limits worked out in the test, then comparing total times with the plan
// left in mpb. Each test enables its own features, since SetUp only fills in the weave parameters.
// Refusals here must leave the queues as they were.
class PlannerAdjustTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        // A stationary weave of 1 Hz with 500 ms of stays: coefficient 0.5.
        WEAVE_PARA &w = mcb.weavePara;
        w.weaveType = 0;
        w.weaveFrequency = 1;
        w.weaveIncStayTime = 1;
        w.weaveRange = 2;
        // The coefficient is the share of the period not spent staying: (1000 - 250 - 250) / 1000
        // = 0.5. With 150 ms on each side it is 0.7.
        w.weaveLeftStayTime = 250;
        w.weaveRightStayTime = 250;
        // With this at 0 the stays do not count and the coefficient is 1. None of these parameters
        // matters until a test sets weaveStart.
        w.weaveStationary = 1;
    }

    static int plan(const MOTION_REQUEST &r) {
        mpb.nextMotionRequest = r;
        return setupPendingMotion(&mpb);
    }

    static void fillQueues() {
        MOTION_REQUEST r = jointRequest(mpb.jointPos);
        jmcMqAddToTail(&r);
        jmcCtqAddToTail(CONVEYOR_REQUEST{1, 0});
    }

    // Expects exactly one entry in each queue, so a test that calls fillQueues again must clear
    // both first.
    static bool queuesKept() { return jmcMqLength() == 1 && jmcCtqLength() == 1; }

    static double total(const JMC_TIMES &t) { return t.tPs + t.tCrs + t.tNgt; }

    // R's goal turned by angle degrees about the start tool's z axis.
    static MOTION_REQUEST turningLine(double dx, double angle) {
        MOTION_REQUEST r = linearRequest(dx, 0, 0);
        ROTRSF turn;
        rotAxisFSita(0, 0, 1, angle * M_PI / 180, &turn);
        ROTRSF start = {r.goalPos.n, r.goalPos.o, r.goalPos.a}, rot;
        // The turn is the right-hand factor, which makes it act about the tool's own axis; with
        // the factors swapped it would turn about the base z axis.
        multRotrsf(&rot, &start, &turn);
        r.goalPos.n = rot.n;
        r.goalPos.o = rot.o;
        r.goalPos.a = rot.a;
        return r;
    }
};

TEST_F(PlannerAdjustTest, WeaveRefusesCoincidentEndsAndScalesTheLimitsByItsCoefficient) {
    const struct {
        const char *name;
        int interMode;
        double dx;
        uint8_t stationary;
        int stay;  // ms on each side
        int result;
        uint32_t error;
        double scale;
    } cases[] = {
        {"coincident ends", CARTESIANLIN, 0, 1, 250, -1, kxCtlWeaveCmdPointNear, 1},
        {"coefficient 0.5", CARTESIANLIN, 100, 1, 250, 0, kxCtlCmdPointOK, 0.5},
        {"coefficient 1.0", CARTESIANLIN, 100, 0, 250, 0, kxCtlCmdPointOK, 1},
        {"arc, coefficient 0.7", CARTESIANARC, 100, 1, 150, 0, kxCtlCmdPointOK, 0.7},
        {"arc, stays too long", CARTESIANARC, 100, 1, 250, -1, kxCtlWeaveParaError, 1},
    };
    for (const auto &c : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.weldControl.weaveStart = 1;
        mcb.weavePara.weaveStationary = c.stationary;
        mcb.weavePara.weaveLeftStayTime = mcb.weavePara.weaveRightStayTime = c.stay;
        // The planner is expected to keep the entries, so those of the previous case would add up
        // and break queuesKept.
        jmcMqClear();
        jmcCtqClear();
        fillQueues();
        MOTION_REQUEST r = linearRequest(c.dx, 0, 0);
        r.interMode = c.interMode;
        if (c.interMode == CARTESIANARC) {
            r.goalPos.p.y += 100;
            // Planning does not move mpb.goalPos, so it is still the start pose for every case.
            // The arc goes through (100, 0) to (100, 100) relative to it.
            r.middlePos = mpb.goalPos;
            r.middlePos.p.x += 100;
        }
        EXPECT_EQ(c.result, plan(r)) << c.name;
        EXPECT_EQ(c.error, mcb.cmdPointError) << c.name;
        EXPECT_TRUE(queuesKept()) << c.name;
        // Unlike a refused configuration or tool change, a weave refusal leaves the request
        // pending as well as the queues filled.
        EXPECT_EQ(1, mpb.hasNextMotionOn) << c.name;
        if (c.result != 0) continue;
        const JMC_LIMITS_CART &l = mpb.limitsGoto;
        // Speeds and accelerations take the same plain factor here, not its square: at 0.7 the
        // speed is 140 and the acceleration 700.
        EXPECT_NEAR(200 * c.scale, l.maxVel, 1e-9) << c.name;
        EXPECT_NEAR(1000 * c.scale, l.maxAcc, 1e-9) << c.name;
        EXPECT_NEAR(90 * c.scale, l.maxVelRot, 1e-9) << c.name;
        EXPECT_NEAR(360 * c.scale, l.maxAccRot, 1e-9) << c.name;
        // The plan is the one of the scaled limits.
        JMC_TIMES t;
        JMC_ACC_CART acc;
        if (c.interMode == CARTESIANLIN) {
            kxmcComputeCartLinMotion(&t, &acc, mpb.goalPos, r.goalPos, l);
            EXPECT_DOUBLE_EQ(total(t), total(mpb.nextTrjTime)) << c.name;
            // The weave frame starts at the start and points to the goal.
            EXPECT_NEAR(1, mpb.nextWeaveInBase.n.x, 1e-9) << c.name;
        }
    }
}

TEST_F(PlannerAdjustTest, TrackedLineKeepsItsConveyorPlanAndAShortOneIsRefusedWithoutFlush) {
    mcb.weldControl.weaveStart = 1;
    // Weaving and the orientation strategy are both on and the line turns by 90 degrees, so either
    // would alter the limits if tracking did not take precedence; the weave alone would halve 200
    // to 100.
    mcb.positionPostureStrategy = 1;
    mcb.conveyorPara.conveyorTrack = 1;
    mcb.conveyorPara.resolution = 10000;
    mcb.conveyorPara.encoderLead = 100;
    // 5000 counts per second / 10000 counts per turn * 100 mm per turn = 50 mm/s, the belt speed
    // handed to conveyorTrackStartMotion below.
    mcb.conveyorPara.conveyorSpeed = 5000;  // 50 mm/s
    const MOTION_REQUEST r = turningLine(150, 90);
    ASSERT_EQ(0, plan(r));
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_DOUBLE_EQ(200, mpb.limitsGoto.maxVel);  // neither weaved nor re-timed
    EXPECT_DOUBLE_EQ(90, mpb.limitsGoto.maxVelRot);
    JMC_TIMES t;
    JMC_ACC_CART acc;
    conveyorTrackStartMotion(mpb.goalPos, r.goalPos, mpb.limitsGoto, 50, &t, &acc);
    EXPECT_DOUBLE_EQ(total(t), total(mpb.nextTrjTime));
    // The small addend keeps a quotient just under a whole number from losing a cycle:
    // 1233.9999999 still floors to 1234, which gives a count of 1235.
    EXPECT_EQ((int)std::floor(total(t) / 0.001 + 1e-6) + 1, mpb.ci.count_0[0]);

    // Gripped: the synchronous plan of a move too short to stop in.
    mcb.conveyorPara.objCatch = 2;
    // Filled only now, because the check that follows is that refusing the 1 mm move flushes
    // nothing.
    fillQueues();
    EXPECT_EQ(-1, plan(linearRequest(1, 0, 0)));
    EXPECT_EQ((uint32_t)kxCtlLinCmdPointError, mcb.cmdPointError);
    EXPECT_TRUE(queuesKept());
}

TEST_F(PlannerAdjustTest, OrientationStrategyWidensTheRotationalLimitsWithinTheirBounds) {
    mcb.positionPostureStrategy = 1;
    // Each row scales both rotational limits or neither. Beyond the bound the request's own limits
    // stay; an error word is raised only in the row without angular control.
    const struct {
        const char *name;
        float rotAccel;
        uint8_t angularControl;
        int ratio;
        bool scaled;
        uint32_t error;
    } cases[] = {
        {"within 1.2 x the defaults", 180, 0, 0, true, kxCtlCmdPointOK},
        {"acceleration beyond", 300, 0, 0, false, kxCtlOriVelOverError},
        {"angular control widens the bound", 300, 1, 200, true, kxCtlCmdPointOK},
        {"angular control, still beyond", 300, 1, 100, false, kxCtlCmdPointOK},
    };
    for (const auto &c : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.weldControl.angularSpeedControl = c.angularControl;
        mcb.weldControl.angularSpeedRatio = c.ratio;
        MOTION_REQUEST r = turningLine(100, 90);
        r.rotVel = 45;
        r.rotAccel = c.rotAccel;
        // The times the strategy compares: the plain line and the line
        // without its turn.
        JMC_LIMITS_CART l = {};
        l.maxAcc = r.transAccel;
        l.maxVel = r.transVel;
        l.maxAccRot = r.rotAccel;
        l.maxVelRot = r.rotVel;
        JMC_TIMES t1, t2;
        JMC_ACC_CART acc;
        // t1 includes the turn, t2 covers the same distance with the start orientation kept.
        kxmcComputeCartLinMotion(&t1, &acc, mpb.goalPos, r.goalPos, l);
        TRSF turnless = mpb.goalPos;
        turnless.p = r.goalPos.p;
        kxmcComputeCartLinMotion(&t2, &acc, mpb.goalPos, turnless, l);
        // The factor aims at the turnless time with a margin of 1.2. With t1 = 2 s and t2 = 1.5 s
        // it would be 1.6, taking 45 to 72 and 180 to 288.
        const double k = total(t1) * 1.2 / total(t2);
        // If the turn did not lengthen the line, k would be just 1.2; this makes sure the
        // orientation is what limits the time.
        ASSERT_GT(k, 1.5) << c.name;

        // The plan succeeds in every row, even where the error word is set, so the return code
        // alone does not tell whether the limits were widened.
        EXPECT_EQ(0, plan(r)) << c.name;
        EXPECT_EQ(c.error, mcb.cmdPointError) << c.name;
        EXPECT_DOUBLE_EQ(c.scaled ? 45 * k : 45, mpb.limitsGoto.maxVelRot) << c.name;
        EXPECT_DOUBLE_EQ(c.scaled ? c.rotAccel * k : c.rotAccel, mpb.limitsGoto.maxAccRot) << c.name;
        // Only rotation is widened; the translational speed stays as requested.
        EXPECT_DOUBLE_EQ(200, mpb.limitsGoto.maxVel) << c.name;
        // Faster rotation has to shorten a line whose duration the turn decides.
        if (c.scaled) { EXPECT_LT(total(mpb.nextTrjTime), total(t1)) << c.name; }
    }
}

}  // namespace
