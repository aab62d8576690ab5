// Stand-ins until the device API and the functional-safety board link are
// built: with no board, its configuration frame is not written and the
// robot-type code is not mirrored.

#include <stdint.h>

int jfsSetRobotType(int robotType)
{
    (void)robotType;
    return 0;
}

int jfsSetRobotSafetyStatus(uint8_t)
{
    return 0;
}

int jfsSetTCPOverSpeedDetectOnOff(uint8_t)
{
    return 0;
}

int jfsSetTCPSafetySpeedLimit(float)
{
    return 0;
}

// No UDP auxiliary controller is driven yet: its driver reads as not loaded.
int jexhGetUDPDriverState(uint8_t *state)
{
    *state = 0;
    return 0;
}

// jfsSetRobotDHCmpst: with no safety-board link the DH compensation is not
// mirrored.
int jfsSetRobotDHCmpst(float *dh) {
    (void)dh;
    return 0;
}
