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

// ---- getters read by the state writers of the client link ----
// No identification result, no interference zones, no display poses, no
// collision and no torque models yet: all answer zeros.
#include <string.h>

#include <initializer_list>

#include "jubomath.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"

int jmcGetLoadWeightCoord(uint8_t *identified, double *weight, VECT *cog)
{
    *identified = 0;
    *weight = 0.0;
    *cog = VECT{0.0, 0.0, 0.0};
    return 0;
}

int kxmcGetJointModelDataOnline(float *value)
{
    *value = 0.0f;
    return 0;
}

int kxmcGetInterfereStatus(uint8_t *joints, uint8_t *cube, uint8_t *planes)
{
    memset(joints, 0, 6);
    *cube = 0;
    memset(planes, 0, 8);
    return 0;
}

int kxmcGetDesJointsPos(double *des1, double *des2, double *des3, double *des4, double *des5, double *des6,
                        double *ring1, double *ring2, double *ring3, double *ring4, double *ring5,
                        double *ring6)
{
    for (double *pose : {des1, des2, des3, des4, des5, des6, ring1, ring2, ring3, ring4, ring5, ring6})
        memset(pose, 0, 7 * sizeof *pose);
    return 0;
}

int jmcGetCollisionState(uint8_t *state)
{
    *state = 0;
    return 0;
}

int kxmcOutTorqueMeoAndReal(double *model, double *measured)
{
    memset(model, 0, 6 * sizeof *model);
    memset(measured, 0, 6 * sizeof *measured);
    return 0;
}

// jmcCollisionLevelResume: collision levels are not adjusted yet, so there
// is nothing to restore.
int jmcCollisionLevelResume(void) { return 0; }
