// Holding torques of the payload on the flange: its weight and the moment
// of that weight about the flange origin, in the base frame of the mounted
// arm, through the transposed Jacobian of the arm family.

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/torque/kxmchandguiding.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kGravity = 9.8;

ROTRSF rotationOf(const TRSF &t) { return ROTRSF{t.n, t.o, t.a}; }

// The family's Jacobian at the joint angles (degrees); false for an unknown
// family code.
bool familyJacobian(int robot_model, const double *joint_pos, dmat J)
{
    double q[6];
    memcpy(q, joint_pos, sizeof q);
    const bool typeThree = robot_model == 1 && mcb.robotType == 3;
    if (typeThree) {
        for (int i : {0, 1, 3, 5}) q[i] -= 180.0;
    }
    for (double &v : q) v = v * M_PI / 180.0;
    switch (robot_model) {
    case 1:
        if (typeThree) {
            const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
            const double a[6] = {0, -0.28, -0.24, 0, 0, 0};
            const double d[6] = {0.14, 0, 0, 0.102, 0.102, 0.1};
            double full[6][6];
            Jacobian_com(alpha, a, d, q, full);
            for (int r = 0; r < 6; r++)
                for (int c = 0; c < 6; c++) J.el[r][c] = full[r][c];
        } else {
            kx3_jacob(q, J);
        }
        return true;
    case 102: kx5_jacob(q, J); return true;
    case 201: kx10_jacob(q, J); return true;
    case 301: kx16_jacob(q, J); return true;
    default: return false;
    }
}

}  // namespace

int kxmcendload(double q1, double q2, double *joint_pos, EX_LOAD exLoad, double *tau_load, int robot_model)
{
    memset(tau_load, 0, 6 * sizeof *tau_load);
    // 1. Mounting rotation Rot_y(-q1) Rot_z(q2).
    TRSF a, b, c, ab, mount;
    dhClassic(&a, 0, M_PI / 2, 0, 0);
    dhClassic(&b, 0, -M_PI / 2, 0, q1 * M_PI / 180.0);
    dhClassic(&c, 0, 0, 0, q2 * M_PI / 180.0);
    multTrsf(&ab, &a, &b);
    multTrsf(&mount, &ab, &c);
    const ROTRSF R = rotationOf(mount);

    // 2. Flange orientation.
    ROBCARTPOS flange;
    memset(&flange, 0, sizeof flange);
    jointTrsfToEndCartTCF_RT(1, joint_pos, &flange);
    TRSF f;
    memset(&f, 0, sizeof f);
    rpyToTrsf(&f, flange.c, flange.b, flange.a);
    const ROTRSF R1 = rotationOf(f);

    // 3. Jacobian.
    KxMatrix6 J;
    if (!familyJacobian(robot_model, joint_pos, J.m)) return 0;

    // 4. Wrench of the payload's weight in the base frame.
    ROTRSF Rt, R1t;
    trsposeRotrsf(&Rt, &R);
    trsposeRotrsf(&R1t, &R1);
    const VECT Fs = {0, 0, kGravity * exLoad.mass};
    VECT F, Fb, M;
    multRotrsfVect(&F, &Rt, &Fs);
    multRotrsfVect(&Fb, &R1t, &F);
    const VECT r = {exLoad.cmc.x / 1000.0, exLoad.cmc.y / 1000.0, exLoad.cmc.z / 1000.0};
    const VECT Ms = {r.y * Fb.z - r.z * Fb.y, r.z * Fb.x - r.x * Fb.z, r.x * Fb.y - r.y * Fb.x};
    multRotrsfVect(&M, &R1, &Ms);
    const double w[6] = {F.x, F.y, F.z, M.x, M.y, M.z};

    // 5. tau = J^T w.
    for (int i = 0; i < 6; i++) {
        double t = 0.0;
        for (int k = 0; k < 6; k++) t += J.m.el[k][i] * w[k];
        tau_load[i] = t;
    }
    return 0;
}
