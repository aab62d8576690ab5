#ifndef PLCSRV_DATASHEET_COMMAND_CATALOGUE_H
#define PLCSRV_DATASHEET_COMMAND_CATALOGUE_H

// The command catalogue: name, type code and execution options of every
// command type of the robot command telegram.

#include "datasheet_types.h"

enum { COMMAND_CATALOGUE_ENTRIES = 105 };

// Writes the template values into one entry; the name field past
// "UnknowName" and its terminating zero keeps what it held.
void Group_parameter_init_templete(LRob_typeServerCMDParameter *entry);

// Fills the whole catalogue of the given parameter record; nothing when it
// is null. The unnamed entry (free drive) keeps what it held.
void RobotSimData_init_Group_parameters(LRob_typeServerAxesGroupParameter *parameter);

#endif
