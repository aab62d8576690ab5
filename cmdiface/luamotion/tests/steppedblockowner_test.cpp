// A spline block answers for its own points, on the stepped simulated arm:
// a move that another client (another thread) queued behind the block does
// not decide the block's answer.

#include <thread>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "stepped_lua_arm.h"

namespace {

class SteppedBlockOwnerTest : public SteppedCommandLineTest {
protected:
    // Runs chunk on a Lua state of a thread of its own, as another client's
    // connection does; this thread waits for it, so the arm steps on one
    // thread at a time.
    static std::string RunOnAnotherThread(const std::string &chunk)
    {
        std::string out;
        std::thread client([&] {
            lua_State *other = InitLuaEnv(nullptr);
            out = RunChunk(other, chunk);
            LuaClose(other);
        });
        client.join();
        return out;
    }
};

TEST_F(SteppedBlockOwnerTest, ABlockThatRanAnswersDoneWhenAnotherClientsMoveBehindItIsCut)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS points[3] = {Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                            Shifted(start, {30, -5, 5, 5, -5, 15})};
    const JNTS otherGoal = Shifted(start, {0, 5, -5, 0, 5, 0});
    ASSERT_EQ("", Run("return SplineStart()"));
    for (const JNTS &p : points) ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(p) + ",0,0,50,50,100)"));
    // Another client's move, queued without a wait (blend 0) behind the block.
    ASSERT_EQ("", RunOnAnotherThread("return MoveJ(" + JointsAndPose(otherGoal) +
                                     ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"));

    // The stop comes once the block has reached its last point and the other
    // move has taken the arm on from there.
    bool arrived = false, stopped = false;
    everyMillisecond = [&](long) {
        if (Off(points[2]) < 0.2) arrived = true;
        if (arrived && !stopped && Off(points[2]) > 1.0) {
            jmcStop();
            stopped = true;
        }
    };
    EXPECT_EQ("", Run("return SplineEnd()")) << "the block's own points ran to their end";
    everyMillisecond = nullptr;
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(stopped) << "the other client's move was not cut on its way";
    EXPECT_GT(Off(otherGoal), 1.0);
}

}  // namespace
