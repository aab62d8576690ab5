// Stand-in until the joint-torque models are built: no rated torques are
// known, so torque values derived from them read 0.

#include "forcectl/torque/jmcjointtorque.h"

int kxmcJointDefaultTorque(float *jTorque)
{
    for (int i = 0; i < 6; i++) jTorque[i] = 0.0f;
    return 0;
}

// kxmcResetTorqueRecordPara: torque recording is never on.
int kxmcResetTorqueRecordPara(void) { return 0; }

// gravityTorqueControl: no torque feed-forward is computed.
int gravityTorqueControl(double *q)
{
    (void)q;
    return 0;
}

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

// jmcCollisionLevelResume: collision levels are not adjusted yet, so there
// is nothing to restore.
int jmcCollisionLevelResume(void) { return 0; }
