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
