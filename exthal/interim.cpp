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
