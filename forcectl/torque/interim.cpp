// Stand-in until the joint-torque models are built: no rated torques are
// known, so torque values derived from them read 0.

#include "forcectl/torque/jmcjointtorque.h"

int kxmcJointDefaultTorque(float *jTorque)
{
    for (int i = 0; i < 6; i++) jTorque[i] = 0.0f;
    return 0;
}

// Stand-ins until joint-torque compensation and collision detection are
// built: no model torque is compared, so no collision is reported, and no
// payload identification runs.

// kxmcCheckForCollisionError
int kxmcCheckForCollisionError(void)
{
    return 0;
}

// kxmcLoadIdentifyControl
int kxmcLoadIdentifyControl(void)
{
    return 0;
}
