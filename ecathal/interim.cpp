// Stand-ins for the tool-end board's gripper services until the gripper
// protocol is in place: no gripper reports (the status reads as zeros) and
// commands are not sent anywhere.

#include <string.h>

#include "ecathal/jhalintf.h"
#include "iofault_types.h"

int kxHalSetGripperMove(GRIPPER_CONTROL *)
{
    return 0;
}

int kxHalSetRotateGripperMove(GRIPPER_CONTROL *)
{
    return 0;
}

int kxHalGetGripperStatus(GRIPPER_STATUS *status)
{
    memset(status, 0, sizeof *status);
    return 0;
}

int kxHalGetRotateGripperStatus(GRIPPER_STATUS *status)
{
    memset(status, 0, sizeof *status);
    return 0;
}

// kxHalGetGripperSetting: no tool-end board answers the settings request.
int kxHalGetGripperSetting(int *gripperId, int *companyId, int *deviceId, int *softVersion, int *busId,
                           int *cmdNum)
{
    *gripperId = *companyId = *deviceId = *softVersion = *busId = *cmdNum = 0;
    return -1;
}
