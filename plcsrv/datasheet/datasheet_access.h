#ifndef PLCSRV_DATASHEET_DATASHEET_ACCESS_H
#define PLCSRV_DATASHEET_DATASHEET_ACCESS_H

// The data sheet's records as the log and the name lookups read them.

#include "datasheet_types.h"

// The axes-group parameters with the live command catalogue.
LRob_typeServerAxesGroupParameter *RL_getAxesGroupParameter(void);
// The system state's clientLogLevel.
USInt RL_getClientLogLevel(void);

#endif
