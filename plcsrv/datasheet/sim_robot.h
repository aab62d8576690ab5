#ifndef PLCSRV_DATASHEET_SIM_ROBOT_H
#define PLCSRV_DATASHEET_SIM_ROBOT_H

// The robot as the PLC library knows it: the simulated robot's motion values
// and the path planner's outcome of the segment the bridge carries out.

#include "datasheet_types.h"

class Sim_Robot {
public:
    struct statConfigStruct {
        Bool frontBack;
        Bool upDown;
        Bool flip;
    };

    Bool start, pause, abort, Reset;
    LRob_typeServerRobotReferenceDynamics referenceDynamics;
    LRob_typeRobotDynamics defaultDynamics;
    Real override;
    LRob_typeServerRobotShortCartesianPosition superimposePos;
    LRob_typeServerRobotSimMotionParameter motionParameter;
    LRob_typeServerRobotSWLimit swLimit;
    Real monitoringSpeed;
    KINEMATICSDEFINITION kinematicsDefinition;
    LRob_typeServerRobotPosition currentPos;
    Int progress;
    Real remainingDistance;
    Real movedDistance;
    Bool done, active, aborted;
    UInt errorCode;
    Real tcpVelocity;
    Real actualOverride;
    LRob_typeLogging loggingDB;
    Bool statInitialized;
    Real statVelocityRate;
    LRob_typeServerRobotPosition statStartPos, statTargetPos, statInterpPos, statActualPos;
    Real statRemainingDistance, statTotalDistance;
    Real statRemainingVektor[6], statTotalVektor[6];
    DTL statLastTime, statAktTime;
    LTime statDiffTime;
    Real statDiffTimeMilliseconds;
    Bool statReMemory, statInterruptActive, statDetectCrash;
    Bool statDone;
    Bool statAborted;
    statConfigStruct statConfig;
    Int statErrorFK, statErrorIK;
    Int statErrorFlagsIK[10];
    UInt statErrorCode;
    TON_TIME IEC_Timer_0_Instance;

    static Sim_Robot *instance();
    // Back to the construction values.
    void reset();

private:
    Sim_Robot();
};

class RL_PathPlanner {
public:
    Bool add;
    LRob_typeServerRobotSimMotionParameter motionParameter;
    Bool ackState, abort, interruptRequest, clear;
    LRob_typeServerRobotReferenceDynamics referenceDynamics;
    Real override;
    USInt cmdID;
    USInt cmdID_motion[51];
    Bool segmentDone;
    Bool segmentError;
    Bool segmentActive;
    Bool segmentAborted;
    Bool segmentInterrupt;
    Int progress;
    Real distanceToGo;
    UInt segmentErrorCode;
    Real actualOverride;
    Bool ppEmpty;
    Sim_Robot *instSim_Robot;
    LRob_typeSystemState systemState;
    LRob_typeLogging loggingDB;
    LRob_typeServerRobotSimMotionParameter statPlannedMovements[100];
    DInt statMovementsState;
    Int statActiveMovementPtr;
    Bool statReError, statReAborted, statReDone;

    static RL_PathPlanner *instance();
    // Back to the construction values.
    void reset();

    // The five segment flags false.
    void clear_all_param();
    // The task manager's reset: segment flags, progress, distance to go,
    // error code and empty flag; the arguments are not used.
    void RL__PathPlanner(Bool add, Bool ack, Bool abort, Bool interruptRequest, Bool clear, Sim_Robot *robot,
                         LRob_typeSystemState *state, LRob_typeLogging *logging);
    // The planner proper lives in the robot controller: these do nothing.
    void RL__PathPlanner(Bool add, LRob_typeServerRobotSimMotionParameter *motionParameter, Bool ack, Bool abort,
                         Bool interruptRequest, Bool clear, LRob_typeServerRobotReferenceDynamics *referenceDynamics,
                         Real override, Bool *segmentDone, Bool *segmentError, Bool *segmentActive,
                         Bool *segmentAborted, Bool *segmentInterrupt, Int *progress, Real *distanceToGo,
                         UInt *errorCode, Real *actualOverride, Bool *ppEmpty, Sim_Robot *robot,
                         LRob_typeSystemState *state, LRob_typeLogging *logging);
    void instPathPlanner(Sim_Robot *robot, LRob_typeSystemState *state, LRob_typeLogging *logging);

private:
    RL_PathPlanner();
};

#endif
