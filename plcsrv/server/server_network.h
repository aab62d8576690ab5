#ifndef PLCSRV_SERVER_SERVER_NETWORK_H
#define PLCSRV_SERVER_SERVER_NETWORK_H

// The network layer of the telegram server: one PLC cycle over the received
// and the reply image.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

void RL_ServerNetwork(LRob_typeSimulationInterface *simulation, Byte *communicationClientServer,
                      Byte *communicationServerClient, LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                      LRob_typePersistentData *persistentData, LRob_typeServerAxesGroupParameter *parameter,
                      LRob_typeServerAxesGroupCyclic *cyclic, LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic,
                      LRob_typeServerACR *acr, Sim_Robot *robot, RL_PathPlanner *planner, LRobt_TEMPCONFIG *config);

#endif
