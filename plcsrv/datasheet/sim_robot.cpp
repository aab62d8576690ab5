// The simulated robot and the path planner: process-wide records that the
// motion feedback writes and the motion handlers read.

#include "plcsrv/datasheet/sim_robot.h"

#include <string.h>

Sim_Robot::Sim_Robot()
{
    reset();
}

// The memset over the whole object is valid only while the class has no virtual functions and no
// members that own memory.
void Sim_Robot::reset()
{
    // Plain record of packed members: zero it, then set the few non-zero values.
    memset(static_cast<void *>(this), 0, sizeof(*this));
    override = 1.0f;
    statVelocityRate = 1.0f;
    // Assigned after the memset so that the default values of these types replace the zero bytes.
    statLastTime = DTL();
    statAktTime = DTL();
    statDone = 1;
    IEC_Timer_0_Instance = TON_TIME();
}

Sim_Robot *Sim_Robot::instance()
{
    static Sim_Robot robot;
    return &robot;
}

RL_PathPlanner::RL_PathPlanner()
{
    reset();
}

void RL_PathPlanner::reset()
{
    memset(static_cast<void *>(this), 0, sizeof(*this));
    // The memset has just cleared this pointer, so it is fetched again. This also makes the robot
    // exist before the planner; the robot must not ask for the planner in return.
    instSim_Robot = Sim_Robot::instance();
    systemState = LRob_typeSystemState();
}

RL_PathPlanner *RL_PathPlanner::instance()
{
    static RL_PathPlanner planner;
    return &planner;
}

// Leaves progress, segmentErrorCode, cmdID and cmdID_motion untouched.
void RL_PathPlanner::clear_all_param()
{
    segmentDone = 0;
    segmentError = 0;
    segmentActive = 0;
    segmentAborted = 0;
    segmentInterrupt = 0;
}

void RL_PathPlanner::RL__PathPlanner(Bool, Bool, Bool, Bool, Bool, Sim_Robot *, LRob_typeSystemState *,
                                     LRob_typeLogging *)
{
    clear_all_param();
    progress = 0;
    distanceToGo = 0.0f;
    segmentErrorCode = 0;
    ppEmpty = 0;
}

// Writes none of its output arguments, so the caller's variables keep their previous values.
void RL_PathPlanner::RL__PathPlanner(Bool, LRob_typeServerRobotSimMotionParameter *, Bool, Bool, Bool, Bool,
                                     LRob_typeServerRobotReferenceDynamics *, Real, Bool *, Bool *, Bool *, Bool *,
                                     Bool *, Int *, Real *, UInt *, Real *, Bool *, Sim_Robot *,
                                     LRob_typeSystemState *, LRob_typeLogging *)
{
}

void RL_PathPlanner::instPathPlanner(Sim_Robot *, LRob_typeSystemState *, LRob_typeLogging *)
{
}
