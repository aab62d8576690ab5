// Stand-ins until the teach, dynamics, lock-controller and
// friction-identification parts of the torque code are built.

#include <string.h>

#include "forcectl/torque/kxmctorqueservices.h"

namespace {

void zeroSix(double *v) { memset(v, 0, 6 * sizeof *v); }

void passThrough(const double *input, double *tau) { memmove(tau, input, 6 * sizeof *tau); }

}  // namespace

// The gravity-test teach models: no model torque.
int kxmcteachcontrol3_gravitytest(double, double, Gain, TRSF, double *, double *tau, int)
{
    zeroSix(tau);
    return 0;
}
int kxmcteachcontrol5_gravitytest(double, double, Gain, TRSF, double *, double *tau, int)
{
    zeroSix(tau);
    return 0;
}
int kxmcteachcontrol10_gravitytest(double, double, Gain, TRSF, double *, double *tau, int)
{
    zeroSix(tau);
    return 0;
}
int kxmcteachcontrol16_gravitytest(double, double, Gain, TRSF, double *, double *tau, int)
{
    zeroSix(tau);
    return 0;
}

// kxmcendload: no payload torque.
int kxmcendload(double, double, double *, EX_LOAD, double *tau_load, int)
{
    zeroSix(tau_load);
    return 0;
}

// kxmcDynamicsModelTorque: no dynamics model, so zero torque, a zero mass
// matrix and with it a zero guiding bound.
int kxmcDynamicsModelTorque(const double *, EX_LOAD, double *jointTorque, double MM[6][6], double *acc)
{
    zeroSix(jointTorque);
    memset(MM, 0, 36 * sizeof(double));
    zeroSix(acc);
    return 0;
}

// The lock controllers: the input torque passes through.
int teachcontrol3(PID *, TRSF, double *, double *input, double *tau)
{
    passThrough(input, tau);
    return 0;
}
int teachcontrol5(PID *, TRSF, double *, double *input, double *tau)
{
    passThrough(input, tau);
    return 0;
}
int teachcontrol10(PID *, TRSF, double *, double *input, double *tau)
{
    passThrough(input, tau);
    return 0;
}
int teachcontrol16(PID *, TRSF, double *, double *input, double *tau)
{
    passThrough(input, tau);
    return 0;
}
int kxmcteachcontrolinterfere(PID *, Interfere, TRSF, double *, double *input, double *tau)
{
    passThrough(input, tau);
    return 0;
}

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
