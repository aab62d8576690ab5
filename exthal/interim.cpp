// Stand-ins until the functional-safety board link is built: with no board,
// its configuration frame is not written.

#include <stdint.h>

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

// With no safety-board link the robot-type code is not mirrored.
int jfsSetRobotType(int robotType)
{
    (void)robotType;
    return 0;
}
