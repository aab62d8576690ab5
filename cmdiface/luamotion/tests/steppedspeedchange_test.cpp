// Blocking moves whose speed override changes on their way, as command lines
// on the stepped simulated arm: the move answers when it has arrived, and it
// arrives on its goal as the same move with no change does.

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "stepped_lua_arm.h"

namespace {

struct OverrideChange {
    long atMs;  // after the move line started
    unsigned percent;
};

struct SpeedChangeCase {
    const char *name;
    unsigned startPercent;
    std::vector<OverrideChange> changes;
};

class SteppedSpeedChangeTest : public SteppedCommandLineTest {
protected:
    void TearDown() override
    {
        jmcSetOvl(100, 0);
        SteppedCommandLineTest::TearDown();
    }

    // Steps until the measured joints stop moving.
    void StandStill()
    {
        JNTS before = Measured();
        for (int ms = 0; ms < 2000; ++ms) {
            Millisecond();
            const JNTS now = Measured();
            double moved = 0;
            for (int j = 0; j < 6; ++j) moved = std::max(moved, fabs(now.v[j] - before.v[j]));
            if (moved < 1e-9) return;
            before = now;
        }
    }

    // The blocking move of a kind from where the arm stands to goal, an arc
    // through via. A joint move at the path moves' speed would be too short
    // to be re-timed.
    static std::string MoveLine(const std::string &kind, const JNTS &via, const JNTS &goal)
    {
        const std::string speed = kind == "MoveJ" ? "4" : "30";
        if (kind == "MoveC")
            return "return MoveC(" + JointsAndPose(via) + ",0,0," + speed + ",100,0,0,0,0,0,0,0,0,0,0,0," +
                   JointsAndPose(goal) + ",0,0," + speed + ",100,0,0,0,0,0,0,0,0,0,0,0,100,-1)";
        if (kind == "MoveL")
            return "return MoveL(" + JointsAndPose(goal) + ",0,0," + speed + ",100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
        return "return MoveJ(" + JointsAndPose(goal) + ",0,0," + speed + ",100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
    }
};

// Changes down and up, in the acceleration, at cruise and close enough to the
// goal that the new speed is lowered to fit the way left.
TEST_F(SteppedSpeedChangeTest, AMoveWhoseOverrideChangesOnItsWayEndsOnItsGoal)
{
    EnableDrives();
    const SpeedChangeCase cases[] = {
        {"down while accelerating", 100, {{100, 50}}},
        {"down at cruise (a path move's end speed lowered)", 100, {{300, 50}}},
        {"up at cruise", 50, {{300, 100}}},
        {"down and up again", 100, {{150, 20}, {700, 80}}},
    };
    for (const char *kind : {"MoveJ", "MoveL", "MoveC"}) {
        for (const SpeedChangeCase &c : cases) {
            SCOPED_TRACE(std::string(kind) + ", " + c.name);
            const JNTS start = Measured();
            const JNTS via = Shifted(start, {6, 0, 0, 0, 0, 0});
            const JNTS goal = Shifted(start, {12, 0, 0, 0, 0, 0});
            ASSERT_EQ(0, jmcSetOvl(c.startPercent, 0));
            const bool joint = std::string(kind) == "MoveJ";
            uint8_t &retiming = joint ? mcb.speedChangeRefreshFlagJ : mcb.speedChangeRefreshFlagC;
            bool retimed = false;
            elapsed = 0;
            everyMillisecond = [&](long ms) {
                for (const OverrideChange &change : c.changes) {
                    if (ms == change.atMs) {
                        EXPECT_EQ(0, jmcSetOvl(change.percent, 0)) << "at " << ms << " ms";
                    }
                }
                retimed = retimed || retiming >= 2;
            };
            const std::string answer = Run(MoveLine(kind, via, goal));
            everyMillisecond = nullptr;
            ASSERT_EQ("", answer);
            EXPECT_EQ(1, lua_tointeger(L, -1));
            EXPECT_GT(elapsed, c.changes.back().atMs) << "ms: the last change came while the move ran";
            EXPECT_TRUE(retimed) << "the running move took the new speed";
            EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "degrees from the goal when the move answered";
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";

            ASSERT_EQ(0, jmcSetOvl(100, 0));
            ASSERT_EQ("", Run(MoveLine("MoveJ", start, start)));
        }
    }
}

}  // namespace
