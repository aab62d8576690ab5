#ifndef PLCSRV_SERVER_SERVER_NETWORK_H
#define PLCSRV_SERVER_SERVER_NETWORK_H

// The network layer of the telegram server: one PLC cycle over the received
// and the reply image (header, supervision, telegram state, optional blocks,
// sequence step, reply header and footer).

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Telegram states and telegram errors of the reply header.
enum {
    RL_SERVER_TEL_STATE_NOT_INITIALIZED = 0,
    RL_SERVER_TEL_STATE_READY_FOR_RESUME = 253,
    RL_SERVER_TEL_STATE_READY_FOR_INIT = 254,
    RL_SERVER_TEL_STATE_INITIALIZED = 255,
    RL_SERVER_TEL_CMD_DOES_NOT_MATCH_STATE = 0xA1,
    RL_SERVER_TEL_INITIALIZATION_LOST = 0xA2,
    RL_SERVER_TEL_INVALID_TELEGRAM_LENGTH = 0xA3,
    RL_SERVER_TEL_MAJOR_VERSION_NOT_SUPPORTED = 0xA4,
    RL_SERVER_TEL_RESET_AFTER_INITIALIZED = 0xA7,
    RL_SERVER_TEL_SEQUENCE_TIMEOUT = 0xA8,
    RL_SERVER_TEL_TELEGRAM_NR_CHANGED = 0xA9,
    RL_SERVER_TEL_INVALID_AXES_GROUP_ID = 0xAA,
    RL_SERVER_TEL_CONNECTION_LOST = 0xAD,
};
// Telegram controls of the PLC header's low nibble of byte 6.
enum {
    RL_SERVER_TEL_CONTROL_INITIALIZE = 1,
    RL_SERVER_TEL_CONTROL_RESUME = 2,
    RL_SERVER_TEL_CONTROL_RESET = 3,
    RL_SERVER_TEL_CONTROL_ACK_ERROR = 4,
    RL_SERVER_TEL_CONTROL_RI_ERROR = 5,
};
// Information alarm of a reset on the PLC's request.
enum { RL_SERVER_INFO_STATE_CLEARED_ON_REQUEST = 0x6A03 };

void RL_ServerNetwork(LRob_typeSimulationInterface *simulation, Byte *communicationClientServer,
                      Byte *communicationServerClient, LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                      LRob_typePersistentData *persistentData, LRob_typeServerAxesGroupParameter *parameter,
                      LRob_typeServerAxesGroupCyclic *cyclic, LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic,
                      LRob_typeServerACR *acr, Sim_Robot *robot, RL_PathPlanner *planner, LRobt_TEMPCONFIG *config);

#endif
