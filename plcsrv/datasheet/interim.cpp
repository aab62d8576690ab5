// Stand-ins until the data sheet is built: one axes-group parameter record
// whose catalogue is filled once on first use, and a client log level of 0.

#include "plcsrv/datasheet/command_catalogue.h"
#include "plcsrv/datasheet/datasheet_access.h"

LRob_typeServerAxesGroupParameter *RL_getAxesGroupParameter(void)
{
    static LRob_typeServerAxesGroupParameter *parameter = [] {
        static LRob_typeServerAxesGroupParameter record;
        RobotSimData_init_Group_parameters(&record);
        return &record;
    }();
    return parameter;
}

USInt RL_getClientLogLevel(void)
{
    return 0;
}
