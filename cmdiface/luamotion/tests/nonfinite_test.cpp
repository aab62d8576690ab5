// Speeds, accelerations and overrides of the motion instructions that are
// no finite number: every instruction refuses them with 4 and a log line
// before anything reaches a builder. A move's speed or acceleration
// outside 1e-6..100, which its builder would run at the full default, is
// refused with 4 too; overrides outside it are handed on (the override
// rule clamps them).

#include <string>
#include <vector>

#include "luamotion_fixture.h"

namespace {

const char *const kJ = "{1,2,3,4,5,6}";
const char *const kP = "{400,0,300,180,0,0}";
const char *const kAx = "{1,2,3,4}";

// n flat arguments of 1, the one at position at (from 1) replaced by "@".
std::string flatWith(int n, int at)
{
    std::string s;
    for (int i = 1; i <= n; i++) s += std::string(i > 1 ? "," : "") + (i == at ? "@" : "1");
    return s;
}

// A flat point of MoveC and Circle: joints, pose, tool, work piece, speed
// (or "@"), acceleration, external axes.
std::string flatPoint(const char *speed) { return std::string("1,2,3,4,5,6,400,0,300,180,0,0,0,0,") + speed + ",40,0,0,0,0"; }

std::string with(std::string chunk, const std::string &value)
{
    const size_t at = chunk.find('@');
    return chunk.replace(at, 1, value);
}

struct Instruction {
    const char *name;   // the name the log line carries
    std::string call;   // one valid call; "@" is the speed, acceleration or override
    char builder;       // the recording builder it reaches, 0 when it reaches none of them
    bool percent = false;  // "@" is a speed or acceleration percentage of a move
};

std::vector<Instruction> instructions()
{
    const std::string j = kJ, p = kP, ax = kAx, off = ",0,0,0,0,0,0";
    const std::string moveJ = "MoveJ(1,2,3,4,5,6,400,0,300,180,0,0,0,0,";
    return {
        {"MoveJ", moveJ + "@,40,50,1,2,3,4,0,0" + off + ")", 'J', true},
        {"MoveJ", moveJ + "30,@,50,1,2,3,4,0,0" + off + ")", 'J', true},
        {"MoveJ", moveJ + "30,40,@,1,2,3,4,0,0" + off + ")", 'J'},
        {"MoveJ", moveJ + "30,40,50,1,2,3,4,0,0" + off + ",@)", 'J'},
        {"MoveJ", "MoveJ(" + j + "," + p + ",0,0,@,40,50," + ax + ",0,0,{0,0,0,0,0,0})", 'J', true},
        {"MoveL", "MoveL(1,2,3,4,5,6,400,0,300,180,0,0,0,0,@,40,50,0,1,2,3,4,0,0" + off + ")", 'L', true},
        {"MoveC", "MoveC(" + flatPoint("30") + ",0" + off + "," + flatPoint("@") + ",0" + off + ",50,0)", 'C', true},
        {"Circle", "Circle(" + flatPoint("30") + "," + flatPoint("@") + ",50,0" + off + ")", 'O', true},
        {"MoveCart", "MoveCart(" + p + ",0,0,@,40,50,0)", 'J', true},
        {"StartJOG", "StartJOG(0,1,1,@,10,30)", 'G'},
        {"Spiral", "Spiral(" + flatWith(74, 35) + ")", 'S', true},
        {"NewSpiral", "NewSpiral(" + j + "," + p + ",0,0,@,40," + ax + ",50,0,{0,0,0,0,0,0},2,30,5,1,1,0)", 'N', true},
        {"dmpMotion", "dmpMotion(" + j + "," + p + ",0,0,@,40,50," + ax + ")", 'D', true},
        {"SplinePTP", "SplinePTP(" + j + "," + p + ",0,0,@,40,50)", 'P', true},
        {"SplineLINE", "SplineLINE(" + flatWith(17, 15) + ")", 'l', true},
        {"SplineCIRC", "SplineCIRC(" + flatWith(33, 31) + ")", 'A', true},
        {"NewSplinePoint", "NewSplinePoint(" + j + "," + p + ",0,0,@,40,50,5,0)", 'Q', true},
        {"ExtAxisMoveJ", "ExtAxisMoveJ(0,1,2,3,4,@)", 'X'},
        {"SimMoveJ", "Sim" + moveJ + "@,40,50,1,2,3,4,0,0" + off + ",50,1)", 'J'},  // simulated: no gates
        // Run live (no simulation flag, or 0), a simulated move is a move.
        {"SimMoveJ", "Sim" + moveJ + "@,40,50,1,2,3,4,0,0" + off + ")", 'J', true},
        {"SimMoveJ", "Sim" + moveJ + "30,@,50,1,2,3,4,0,0" + off + ",50,0)", 'J', true},
        {"SimMoveL", "SimMoveL(1,2,3,4,5,6,400,0,300,180,0,0,0,0,@,40,50,0,1,2,3,4,0,0" + off + ",0)", 'L', true},
        {"SimMoveC", "SimMoveC(" + flatPoint("30") + ",0" + off + "," + flatPoint("@") + ",0" + off + ",50,0,0)", 'C',
         true},
        // Instructions with no recording builder behind them: the refusal only.
        {"unifCircle", "unifCircle(" + j + "," + p + ",0,0,20,@)", 0},
        {"MoveLinear", "MoveLinear(" + flatWith(11, 9) + ",0," + flatWith(11, 0) + ")", 0},
        {"ServoJ", "ServoJ(1,2,3,4,5,6,0,@,0.008,0,0)", 0},
        {"ServoCart", "ServoCart(0," + p + ",{1,1,1,1,1,1},0,@,0.008,0,0)", 0},
        {"ServoJT", "ServoJT({1,0,0,0,0,0},@)", 0},
        {"MoveTrajectory", "MoveTrajectory('t.txt',@)", 0},
        {"LoadTrajectoryJ", "LoadTrajectoryJ('t.txt',@,1)", 0},
        {"SetTrajectoryJSpeed", "SetTrajectoryJSpeed(@)", 0},
        {"LoadTrajectoryLA", "LoadTrajectoryLA('t.txt',0,1,0,1,@,100,100)", 0},
        {"MoveTPD", "MoveTPD('t1',0,@)", 0},
        {"ExtAxisStartJog", "ExtAxisStartJog(0,1,1,@,10,30)", 0},
        {"PtpFIRPlanningStart", "PtpFIRPlanningStart(@)", 0},
        {"LinArcFIRPlanningStart", "LinArcFIRPlanningStart(@,1,1,1)", 0},
        {"TractorMoveL", "TractorMoveL(100,@)", 0},
        {"TractorMoveC", "TractorMoveC(100,@,50)", 0},
    };
}

TEST_F(LuaMotionTest, NonFiniteSpeedsOfEveryInstructionAreRefusedWith4AndLogged)
{
    for (const Instruction &in : instructions()) {
        for (const char *value : {"0/0", "1/0", "-1/0", "'1e999'"}) {
            restart();
            const std::string chunk = with(in.call, value);
            EXPECT_EQ(4, code(chunk)) << chunk;
            EXPECT_EQ(0, recorder().calls) << chunk;
            const std::string log = loggedText();
            EXPECT_NE(std::string::npos, log.find(std::string(in.name) + " refused: argument ")) << chunk << "\n" << log;
        }
    }
    // A command line calls the instruction by the name it is stored under.
    restart();
    EXPECT_EQ(4, code("local move = MoveJ move(" + with(instructions()[0].call.substr(6), "0/0")));
    EXPECT_NE(std::string::npos, loggedText().find("move refused: argument 15 holds NaN"));
}

TEST_F(LuaMotionTest, FiniteSpeedsOutsideTheRangeAreRefusedOverridesHandedOn)
{
    for (const Instruction &in : instructions()) {
        if (in.builder == 0) continue;
        for (const char *value : {"0", "1e-7", "-5", "100.001", "150", "1e308", "-1e308", "1e-6", "50", "100"}) {
            restart();
            const std::string chunk = with(in.call, value);
            const double v = std::stod(value);
            if (in.percent && !(v >= 1e-6 && v <= 100)) {
                EXPECT_EQ(4, code(chunk)) << chunk;
                EXPECT_EQ(0, recorder().calls) << chunk;
                EXPECT_NE(std::string::npos, loggedText().find(std::string(in.name) + " refused: speed ")) << chunk;
                continue;
            }
            EXPECT_EQ("", run("return " + chunk)) << chunk;
            EXPECT_EQ(1, recorder().calls) << chunk;
            EXPECT_EQ(in.builder, last().builder) << chunk;
        }
    }
}

}  // namespace
