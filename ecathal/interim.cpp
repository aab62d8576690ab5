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

// ---- gripper activation and settings, end-axle sensor ids ----
// The tool-end board's gripper and sensor services are off: no gripper is
// active, none reports an error, and the settings read back as zeros.

int kxHalGetGripperAct(void) { return 0; }
int kxHalSetGripperAct(int, int) { return 0; }
int kxHalGetGripperError(void) { return 0; }
int kxHalSetGripperTargetPosDetectionThreshold(uint8_t) { return 0; }

int kxHalGetGripperSetting(int *id, int *maker, int *type, int *rsv1, int *rsv2, int *rsv3)
{
    *id = *maker = *type = *rsv1 = *rsv2 = *rsv3 = 0;
    return 0;
}

int kxHalSetGripperConfig(int, int, int, int, int, int) { return 0; }

int kxHalGetAxleSensorConfig(int *makerId, int *deviceId)
{
    *makerId = *deviceId = 0;
    return 0;
}

int kxHalSetAxleSensorConfig(int, int) { return 0; }

// kxHalSetGripperErrorZero: no gripper error to clear on the tool-end board.
int kxHalSetGripperErrorZero(void) { return 0; }

// The Modbus tunnel of the auxiliary channel is not built yet: requests are
// not placed and no answer is decoded.
int kxHalSetModbusRead(uint8_t, uint8_t, uint16_t, int)
{
    return 0;
}

int kxHalSetModbusWrite(uint8_t, uint8_t, uint16_t, uint16_t *, int)
{
    return 0;
}

int kxHalGetModbusData(uint16_t *, uint8_t *)
{
    return 0;
}
