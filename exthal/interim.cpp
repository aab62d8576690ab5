// Stand-ins until the functional-safety board link is built: with no board,
// its configuration frame is not written and the robot-type code is not
// mirrored.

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

int jfsSetRobotType(int robotType)
{
    (void)robotType;
    return 0;
}
