// The dispatcher: the handler of the command's type by the live catalogue,
// the not-implemented outcome for a type without one, then the persistent
// settings mirrored into the simulated robot and the path planner.

#include "plcsrv/server/server_task.h"

#include <stdio.h>
#include <string.h>

#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/group_handlers.h"
#include "plcsrv/server/jog_handlers.h"
#include "plcsrv/server/message_handlers.h"
#include "plcsrv/server/move_handlers.h"
#include "plcsrv/server/read_data_handlers.h"
#include "plcsrv/server/robot_control_handlers.h"
#include "plcsrv/server/task_manager.h"
#include "plcsrv/server/write_data_handlers.h"

namespace {

// Mirrors the settings that the handlers and the bridge may have changed and
// runs the planner's cyclic hook.
void mirrorSettings(Sim_Robot *robot, LRob_typeSystemState *systemState, RL_PathPlanner *planner,
                    LRob_typePersistentData *persistentData, LRob_typeLogging *logging)
{
    // Time stamp and values, not the change flag.
    memcpy(&robot->swLimit, &persistentData->swLimits.data, sizeof robot->swLimit);
    if (systemState->operationMode == 4)
        robot->monitoringSpeed = 100000.0f;
    else if (systemState->operationMode == 5 || systemState->operationMode == 6)
        robot->monitoringSpeed = persistentData->monitoringSpeed;
    const LRob_typeServerRobotDefaultDynamicsValues &dynamics = persistentData->defaultDynamics.data.Data;
    robot->defaultDynamics.VelocityRate = dynamics.VelocityRate;
    robot->defaultDynamics.AccelerationRate = dynamics.AccelerationRate;
    robot->defaultDynamics.DecelerationRate = dynamics.DecelerationRate;
    robot->defaultDynamics.JerkRate = dynamics.JerkRate;
    memcpy(&planner->referenceDynamics, &persistentData->referenceDynamics.data, sizeof planner->referenceDynamics);
    planner->actualOverride = robot->override;
    systemState->commandedSpeedOverride = robot->override;
    systemState->actualSpeedOverride = robot->override;
    planner->instPathPlanner(robot, systemState, logging);
    planner->add = 0;
    planner->ackState = 0;
    planner->abort = 0;
    planner->clear = 0;
}

}  // namespace

void RL_Server_Task(USInt cmdIDD, Byte *cmdData, UInt cmdType, Bool validateParameters, Bool abortRequest,
                    Bool interruptRequest, Bool dataChanged, Bool bootstrapping, Bool resumeMotion, USInt cmdID,
                    Bool, Byte *rspData, UInt *rspDataLength, Bool *active, Bool *done, Bool *error, Bool *aborted,
                    Bool *interrupted, Word *errorCode, Word *warningCode, Word *infoCode, Sim_Robot *instSimRobot,
                    LRob_typeSystemState *systemState, RL_PathPlanner *instPathPlanner,
                    LRob_typePersistentData *persistentData, LRob_typeLogging *logging,
                    LRob_typeSequencing *sequencing, LRob_typeAlarmMessageLog *alarmMessageLog,
                    LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typeServerACR *acr,
                    LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic)
{
    instSimRobot->start = 0;
    FILL_BLK(0, RL_SERVER_RSP_BUFFER, rspData);
    const LRob_typeServerAxesGroupParameterCmdDefinition &cmd = RL_getAxesGroupParameter()->CMD;
    const auto &move = cmd.Move.Basic;
    const auto &read = cmd.ReadWrite.Read;
    const auto &write = cmd.ReadWrite.Write;
    const auto &periphery = cmd.Periphery;

    // Rows in the catalogue's order of precedence: the first entry whose
    // code matches wins when two carry the same code.
    if (cmdType == cmd.Internal.ReadRobotData.Type) {
        RL_Server_V1_ReadRobotData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done,
                                   error, errorCode, aborted, rspData, rspDataLength, persistentData);
    } else if (cmdType == cmd.General.EnableRobot.Type) {
        RL_Server_V1_EnableRobot(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done, error,
                                 aborted, rspData, rspDataLength, errorCode, warningCode, infoCode, systemState,
                                 logging);
    } else if (cmdType == cmd.General.ResetMessages.Type) {
        RL_Server_V1_ResetMessages(cmdIDD, cmdData, abortRequest, validateParameters, dataChanged, active, done,
                                   error, aborted, rspData, rspDataLength, errorCode, systemState, logging,
                                   alarmMessageLog);
    } else if (cmdType == read.ReadActualPosition.Type) {
        RL_Server_V1_ReadActualPosition(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                        interruptRequest, active, done, error, errorCode, interrupted, aborted,
                                        rspData, rspDataLength, instSimRobot, persistentData, systemState);
    } else if (cmdType == cmd.Internal.ExchangeConfiguration.Type) {
        RL_Server_V1_ExchangeConfiguration(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active,
                                           done, error, aborted, interrupted, rspData, rspDataLength, infoCode,
                                           errorCode, persistentData, systemState);
    } else if (cmdType == cmd.General.SetSequence.Type) {
        RL_Server_V1_SetSequence(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done, error,
                                 errorCode, aborted, rspData, rspDataLength, sequencing, systemState, logging,
                                 cmdMemory);
    } else if (cmdType == cmd.Move.ChangeSpeedOverride.Type) {
        RL_Server_V1_ChangeSpeedOverride(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active,
                                         done, error, errorCode, aborted, rspData, rspDataLength, persistentData,
                                         systemState, logging);
    } else if (cmdType == cmd.Internal.ReadMessages.Type) {
        RL_Server_V1_ReadMessages(cmdIDD, cmdData, abortRequest, validateParameters, dataChanged, active, done,
                                  error, aborted, rspData, rspDataLength, errorCode, systemState, logging,
                                  alarmMessageLog);
    } else if (cmdType == read.ReadRobotReferenceDynamics.Type) {
        RL_Server_V1_ReadRobotReferenceDynamics(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                                active, done, error, errorCode, aborted, rspData, rspDataLength,
                                                persistentData);
    } else if (cmdType == write.WriteFrameData.Type) {
        RL_Server_V1_WriteFrameData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                    interruptRequest, active, done, error, aborted, interrupted, rspData,
                                    rspDataLength, errorCode, warningCode, persistentData, acr);
    } else if (cmdType == write.WriteToolData.Type) {
        RL_Server_V1_WriteToolData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                                   active, done, error, aborted, interrupted, rspData, rspDataLength, errorCode,
                                   warningCode, persistentData, acr);
    } else if (cmdType == write.WriteLoadData.Type) {
        RL_Server_V1_WriteLoadData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                                   active, done, error, aborted, interrupted, rspData, rspDataLength, errorCode,
                                   warningCode, persistentData, acr);
    } else if (cmdType == write.WriteRototReferenceDynamics.Type) {
        RL_Server_V1_WriteRobotReferenceDynamics(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                                 active, done, error, aborted, rspData, errorCode, rspDataLength,
                                                 persistentData);
    } else if (cmdType == write.WriteRobotDefaultDynamics.Type) {
        RL_Server_V1_WriteRobotDefaultDynamics(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                               active, done, error, aborted, rspData, rspDataLength, errorCode,
                                               persistentData);
    } else if (cmdType == read.ReadRobotDefaultDynamics.Type) {
        RL_Server_V1_ReadRobotDefaultDynamics(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active,
                                              done, error, errorCode, aborted, rspData, rspDataLength,
                                              persistentData);
    } else if (cmdType == read.ReadFrameData.Type) {
        RL_Server_V1_ReadFrameData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                                   active, done, error, errorCode, aborted, interrupted, rspData, rspDataLength,
                                   persistentData, systemState);
    } else if (cmdType == read.ReadToolData.Type) {
        RL_Server_V1_ReadToolData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                                  active, done, error, aborted, interrupted, rspData, rspDataLength, errorCode,
                                  persistentData, systemState);
    } else if (cmdType == read.ReadLoadData.Type) {
        RL_Server_V1_ReadLoadData(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                                  active, done, error, errorCode, aborted, interrupted, rspData, rspDataLength,
                                  persistentData, systemState);
    } else if (cmdType == read.ReadRobotSWLimits.Type) {
        RL_Server_V1_ReadRobotSWLimits(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done,
                                       error, aborted, rspData, rspDataLength, errorCode, persistentData);
    } else if (cmdType == move.Jog.Type) {
        RL_Server_V1_Jog(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest, active,
                         done, error, aborted, interrupted, rspData, rspDataLength, errorCode, warningCode, infoCode,
                         instPathPlanner, alarmMessageLog, instSimRobot, systemState, persistentData, logging);
    } else if (cmdType == move.MoveLinearAbsolute.Type) {
        RL_Server_V1_MoveLinAbs(cmdIDD, cmdData, validateParameters, dataChanged, abortRequest, interruptRequest,
                                bootstrapping, resumeMotion, active, done, error, aborted, interrupted, errorCode,
                                rspData, rspDataLength, logging, instPathPlanner, alarmMessageLog, systemState,
                                cmdMemory, persistentData);
    } else if (cmdType == move.MoveDirectAbsolute.Type) {
        RL_Server_V1_MoveDirectAbsolute(cmdIDD, cmdData, validateParameters, dataChanged, abortRequest,
                                        interruptRequest, bootstrapping, resumeMotion, active, done, error, aborted,
                                        interrupted, errorCode, rspData, rspDataLength, logging, alarmMessageLog,
                                        instPathPlanner, systemState, cmdMemory, persistentData);
    } else if (cmdType == move.MoveAxesAbsolute.Type) {
        RL_Server_V1_MoveAxesAbsolute(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                      interruptRequest, bootstrapping, resumeMotion, active, done, error, aborted,
                                      interrupted, rspData, rspDataLength, errorCode, warningCode, infoCode, logging,
                                      alarmMessageLog, instPathPlanner, instSimRobot, systemState, cmdMemory,
                                      persistentData);
    } else if (cmdType == cmd.Move.GroupStop.Type) {
        RL_Server_V1_GroupStop(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, cmdID, active, done,
                               error, aborted, rspData, rspDataLength, errorCode, cmdMemory, systemState, logging,
                               acr, logging);
    } else if (cmdType == cmd.Move.GroupInterrupt.Type) {
        RL_Server_V1_GroupInterrupt(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done,
                                    error, aborted, rspData, rspDataLength, errorCode, systemState, logging,
                                    cmdMemory);
    } else if (cmdType == cmd.Move.GroupContinue.Type) {
        RL_Server_V1_GroupContinue(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done,
                                   error, errorCode, aborted, rspData, rspDataLength, systemState, logging,
                                   sequencing);
    } else if (cmdType == move.ReturnToPath.Type) {
        RL_Server_V1_ReturnToPrimary(cmdIDD, cmdData, validateParameters, dataChanged, abortRequest,
                                     interruptRequest, bootstrapping, active, done, error, errorCode, aborted,
                                     interrupted, rspData, rspDataLength, logging, alarmMessageLog, instPathPlanner,
                                     sequencing, instSimRobot, systemState, persistentData, cmdMemory);
    } else if (cmdType == periphery.ReadDigitalInputs.Type) {
        RL_Server_ReadDigitalInputs(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                    interruptRequest, active, done, error, errorCode, interrupted, aborted, rspData,
                                    rspDataLength, infoCode, systemState);
    } else if (cmdType == periphery.ReadDigitalOutputs.Type) {
        RL_Server_ReadDigitalOutputs(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                     interruptRequest, active, done, error, errorCode, interrupted, aborted, rspData,
                                     rspDataLength, infoCode, systemState);
    } else if (cmdType == periphery.WriteDigitalOutputs.Type) {
        RL_Server_WriteDigitalOutputs(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                      interruptRequest, active, done, error, errorCode, interrupted, aborted,
                                      rspData, rspDataLength, infoCode, systemState);
    } else if (cmdType == periphery.ReadIntegers.Type) {
        RL_Server_ReadIntegers(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                               active, done, error, aborted, rspData, rspDataLength, errorCode, interrupted,
                               systemState);
    } else if (cmdType == periphery.ReadReals.Type) {
        RL_Server_ReadReals(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest, active,
                            done, error, errorCode, aborted, rspData, rspDataLength, interrupted, systemState);
    } else if (cmdType == periphery.WriteIntegers.Type) {
        RL_Server_WriteIntegers(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                                active, done, error, aborted, rspData, rspDataLength, errorCode, interrupted,
                                infoCode, systemState);
    } else if (cmdType == periphery.WriteReals.Type) {
        RL_Server_WriteReals(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                             active, done, error, aborted, rspData, rspDataLength, errorCode, interrupted, infoCode,
                             systemState);
    } else if (cmdType == read.ReadDHParameter.Type) {
        RL_Server_V1_ReadDHParameter(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done,
                                     error, aborted, rspData, rspDataLength, errorCode, persistentData);
    } else if (cmdType == write.WriteRobotSWLimits.Type) {
        RL_Server_V1_WriteRobotSWLimits(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done,
                                        error, aborted, rspData, rspDataLength, errorCode, persistentData);
    } else if (cmdType == cmd.General.SetOperationMode.Type) {
        RL_Server_V1_SetOperationMode(cmdIDD, cmdData, abortRequest, validateParameters, dataChanged, active, done,
                                      error, errorCode, aborted, rspData, rspDataLength, systemState, logging);
    } else if (cmdType == cmd.Extended.CallSubprogram.Type) {
        RL_Server_V1_CallSubprogram(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                    interruptRequest, active, done, error, errorCode, interrupted, aborted, rspData,
                                    rspDataLength, instSimRobot, persistentData, systemState, optionalCyclic);
    } else if (cmdType == cmd.Extended.StopSubprogram.Type) {
        RL_Server_V1_StopSubprogram(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged,
                                    interruptRequest, active, done, error, errorCode, interrupted, aborted, rspData,
                                    rspDataLength, infoCode, persistentData, logging, systemState, acr);
    } else if (cmdType == cmd.Internal.TestFragmentierung.Type) {
        RL_Server_TEST_Fragement(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, active, done, error,
                                 aborted, rspData, rspDataLength, systemState);
    } else if (cmdType == cmd.Internal.TestServer.Type) {
        RL_Server_TEST_Server(cmdIDD, cmdData, validateParameters, abortRequest, dataChanged, interruptRequest,
                              cmdID, active, done, error, errorCode, warningCode, infoCode, infoCode, interrupted,
                              aborted, rspData, rspDataLength, alarmMessageLog, logging, systemState,
                              persistentData);
    } else {
        *active = 0;
        *done = 0;
        *error = 1;
        *aborted = 1;
        *errorCode = RL_SERVER_CMD_NOT_IMPLEMENTED;
        *rspDataLength = 0;
        RL_Log(gen_function_line_info("RL_Server_Task", __LINE__) + "CMD type not implemented:" +
                   str_int_to_char(static_cast<int>(cmdType)),
               "{TASK}", RL_LOG_ERROR);
    }
    mirrorSettings(instSimRobot, systemState, instPathPlanner, persistentData, logging);
}

UInt RL_CmdErrorCodeHelper(UInt category, UInt group, USInt errcode)
{
    const UInt c = static_cast<UInt>(category * 1000u);
    const UInt g = static_cast<UInt>(group * 100u);
    return static_cast<UInt>(static_cast<UInt>(c + g) + errcode);
}

void printf_data(std::string name, unsigned char *data, int length)
{
    puts(name.c_str());
    for (int i = 0; i < length; i++) {
        if (i != 0 && i % 16 == 0)
            printf("\n");
        printf(data[i] <= 15 ? "0%x " : "%x ", data[i]);
    }
    printf("\n");
}
