// Stand-in until the joint-torque models are built: no rated torques are
// known, so torque values derived from them read 0.

#include "forcectl/torque/jmcjointtorque.h"

int kxmcJointDefaultTorque(float *jTorque)
{
    for (int i = 0; i < 6; i++) jTorque[i] = 0.0f;
    return 0;
}
