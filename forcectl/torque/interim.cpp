// Stand-ins until the teach, dynamics, lock-controller and
// friction-identification parts of the torque code are built.

#include "forcectl/torque/kxmctorqueservices.h"

// kxmcSingleJointFrictionSaveData: nothing is sampled.
void kxmcSingleJointFrictionSaveData(const JNTS *) {}

// kxmcLoadIdentifyControl
int kxmcLoadIdentifyControl(void)
{
    return 0;
}

// ---- getters read by the state writers of the client link ----
// No identification result, no interference zones and no display poses
// yet: all answer zeros.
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
