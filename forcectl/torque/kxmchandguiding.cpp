// Lock controllers of torque-mode hand guiding. The Cartesian and the joint
// lock share one reference count: whichever runs first after a clear takes
// its reference, so a direct switch between them takes none.

#include "forcectl/torque/kxmchandguiding.h"

#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmctorqueservices.h"

namespace {

// Holds the arm at a reference by adding PID torques to the input torques.
// kxmcteachcontrolinterfere picks the mode each cycle: pass the input through, lock the joints, or
// lock the tool pose with the Jacobian of the arm family. The Cartesian lock turns the pose error
// into a force and maps it to the joints, while the joint lock works on the angle errors directly.
// Both take a reference when the shared count in cpd is below 1 and then raise the count.
typedef int (*FamilyJacobian)(const double *, dmat);

TRSF inMetres(TRSF pose)
{
    pose.p.x /= 1000.0;
    pose.p.y /= 1000.0;
    pose.p.z /= 1000.0;
    return pose;
}

// Reads the reference from cpd.initpos, so cartesianLock must have set it. The Jacobian is left in
// J, and Force may be null.
int pretau(FamilyJacobian jacobian, PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau, double *Force)
{
    const TRSF current = inMetres(curpos);
    VECT ew = {0, 0, 0};
    quattorpy(current, cpd.initpos, &ew);
    // Reference minus current, so a positive gain pulls back: 0.500 m against 0.498 m gives an
    // error of +0.002.
    const double e[6] = {cpd.initpos.p.x - current.p.x, cpd.initpos.p.y - current.p.y,
                         cpd.initpos.p.z - current.p.z, ew.x, ew.y, ew.z};
    jacobian(joint_pos, J);
    double F[6];
    for (int k = 0; k < 6; k++) {
        F[k] = 0.0;
        PID_increase_Calc(&pid[k], e[k], &F[k]);
    }
    if (Force != nullptr) memcpy(Force, F, sizeof F);
    for (int i = 0; i < 6; i++) {
        double t = 0.0;
        // Row k is the Cartesian axis and column i the joint, so summing over k turns the force
        // into joint torques.
        for (int k = 0; k < 6; k++) t += J.el[k][i] * F[k];  // J transposed
        tau[i] = t;
    }
    return 0;
}

int cartesianLock(int (*routine)(PID *, TRSF, double *, dmat, double *), PID *pid, TRSF curpos, double *joint_pos,
                  double *input, double *tau)
{
    // Stored in metres because pretau converts only the current pose. On this first cycle the
    // position error is zero.
    if (cpd.compedence_index <= 0) cpd.initpos = inMetres(curpos);
    double theta[6];
    for (int i = 0; i < 6; i++) theta[i] = joint_pos[i] * M_PI / 180.0;
    KxMatrix6 J;
    double lock[6] = {0, 0, 0, 0, 0, 0};
    routine(pid, curpos, theta, J.m, lock);
    // The lock torque is scaled by 100 before the addition; the input already has its final scale.
    for (int i = 0; i < 6; i++) tau[i] = 100.0 * lock[i] + input[i];
    cpd.compedence_index += 1;
    return 0;
}

// Drops the Force argument so that the routine fits the signature cartesianLock expects.
int kx5_pretau_noforce(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau)
{
    return kx5_pretau(pid, curpos, joint_pos, J, tau, nullptr);
}

}  // namespace

int kx3_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau)
{
    return pretau(kx3_jacob, pid, curpos, joint_pos, J, tau, nullptr);
}
int kx5_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau, double *Force)
{
    return pretau(kx5_jacob, pid, curpos, joint_pos, J, tau, Force);
}
int kx10_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau)
{
    return pretau(kx10_jacob, pid, curpos, joint_pos, J, tau, nullptr);
}
int kx16_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau)
{
    return pretau(kx16_jacob, pid, curpos, joint_pos, J, tau, nullptr);
}

int teachcontrol3(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau)
{
    return cartesianLock(kx3_pretau, pid, curpos, joint_pos, input, tau);
}
int teachcontrol5(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau)
{
    return cartesianLock(kx5_pretau_noforce, pid, curpos, joint_pos, input, tau);
}
int teachcontrol10(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau)
{
    return cartesianLock(kx10_pretau, pid, curpos, joint_pos, input, tau);
}
int teachcontrol16(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau)
{
    return cartesianLock(kx16_pretau, pid, curpos, joint_pos, input, tau);
}

int kxmcimpedencejoint(PID *pid, double *joint_pos, double *input, double *tau)
{
    // The joint reference sits in filter 0, which the gravity-test teach functions also use and
    // whose j_pos0 they set when they start a history.
    filter &f = *kxmcJointFilter(0);
    if (cpd.compedence_index < 1) {
        for (int i = 0; i < 6; i++) f.j_pos0[i] = joint_pos[i] * M_PI / 180.0;
    }
    for (int i = 0; i < 6; i++) {
        double t = 0.0;
        PID_increase_Calc(&pid[i], f.j_pos0[i] - joint_pos[i] * M_PI / 180.0, &t);
        tau[i] = 100.0 * t + input[i];
    }
    cpd.compedence_index += 1;
    return 0;
}

int kxmcteachcontrolinterfere(PID *pid, Interfere interfere, TRSF curpos, double *joint_pos, double *input,
                              double *tau)
{
    if (interfere.flag == 0) {
        // memmove allows the caller to pass the same array as input and tau.
        memmove(tau, input, 6 * sizeof *tau);
        kxmcdynfiltresert();  // the next lock takes a fresh reference
        return 0;
    }
    // Flag 1 is the joint lock; other nonzero values go on to the Cartesian lock, where flag1
    // selects the arm family.
    if (interfere.flag == 1) return kxmcimpedencejoint(pid, joint_pos, input, tau);
    switch (interfere.flag1) {
    case 0: return teachcontrol3(pid, curpos, joint_pos, input, tau);
    case 1: return teachcontrol5(pid, curpos, joint_pos, input, tau);
    case 2: return teachcontrol10(pid, curpos, joint_pos, input, tau);
    case 3: return teachcontrol16(pid, curpos, joint_pos, input, tau);
    case 4: return 0;  // no Cartesian lock for this family: tau as the caller filled it
    default: memmove(tau, input, 6 * sizeof *tau); return 0;
    }
}
