// Force-and-torque drag: parameters, their persistence and the conversion of
// the sensor wrench into filtered joint torques.

#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag_testhooks.h"

#include <math.h>
#include <stdio.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kSection[] = "TEST_PARAM";

// Six-row history of the six joint torques, never cleared: a new drag goes
// on from the last samples of the previous one.
filter filt6;

// Second-order Butterworth low-pass, 0.4 Hz at 1 kHz, unit gain at rest.
const double kB[3] = {1.57633448805864e-06, 3.15266897611727e-06, 1.57633448805864e-06};
const double kA[3] = {1.0, -1.99644569738134, 0.996452002719291};

// Lengths in mm of this conversion's own nominal sets: a2, a3, d1, d4, d5, d6.
struct DragGeometry {
    double a2, a3, d1, d4, d5, d6;
};

DragGeometry geometryOf(int robotType)
{
    if (robotType >= 1 && robotType <= 100) return {-280, -240, 140, 102, 102, 100};
    if (robotType >= 101 && robotType <= 200) return {-425, -395, 152, 102, 102, 100};
    if (robotType >= 201 && robotType <= 300) return {-700, -586, 180, 159, 114, 106};
    if (robotType >= 301 && robotType <= 400) return {-520, -400, 180, 159, 114, 106};
    if (robotType >= 401 && robotType <= 500) return {-1000, -716, 215, 166, 138, 120};
    if (robotType >= 1001 && robotType <= 1100) return {-700, -536, 215, 166, 138, 120};
    return {-425, -395, 152, 102, 102, 100};
}

bool isFlag(int v) { return v == 0 || v == 1; }

// Not negative and not NaN.
bool gainsValid(const double *g)
{
    for (int i = 0; i < 6; ++i)
        if (!(g[i] >= 0.0)) return false;
    return true;
}

void writeSeries(const char *pattern, const double *values)
{
    char key[32];
    for (int i = 0; i < 6; ++i) {
        snprintf(key, sizeof key, pattern, i + 1);
        ConfigWriteEntry(kUserConfig, kSection, key, (float)values[i]);
    }
}

// Zeroes the force and the moment of the shared wrench where each is within
// its dead band; later readers of this cycle see the zeroed values.
void applyDeadBand(FORCESENSOR_DATA *f)
{
    if (f->fx * f->fx + f->fy * f->fy + f->fz * f->fz <= 1.0) f->fx = f->fy = f->fz = 0.0;
    if (f->mx * f->mx + f->my * f->my + f->mz * f->mz <= 0.0025) f->mx = f->my = f->mz = 0.0;
}

}  // namespace

int kxmcForceAndTorqueDragStartStop(int status, int impedance_sign, double *LamdaGain, double *KGain,
                                    double *BGain, double DragMaxTcpVel, double DragMaxTcpOriVel)
{
    // A NaN would pass every range test, be stored and persisted as "nan",
    // and turn off the TCP-speed guard of this drag.
    if (!isFlag(status) || !isFlag(impedance_sign) || !gainsValid(LamdaGain) || !gainsValid(KGain) ||
        !gainsValid(BGain) || isnan(DragMaxTcpVel) || isnan(DragMaxTcpOriVel)) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    FORCE_CONTROL &fc = mcb.forceControl;
    if (SharedLoad(fc.forceSensorAct) == 0) return -2;

    ForceAndTorqueDrag &ft = fc.forceandtorquedrag;
    ft.status = status;
    ft.impedance_sign = impedance_sign;
    ft.DragMaxTcpVel = DragMaxTcpVel;
    ft.DragMaxTcpOriVel = DragMaxTcpOriVel;
    for (int i = 0; i < 6; ++i) {
        if (LamdaGain[i] > 5.0) LamdaGain[i] = 5.0;
        if (BGain[i] > 1.0) BGain[i] = 1.0;
        ft.LamdaGain[i] = LamdaGain[i];
        ft.KGain[i] = KGain[i];
        ft.BGain[i] = BGain[i];
    }

    // The results of the writes are not examined: the tools library logs a
    // failed write.
    ConfigWriteEntry(kUserConfig, kSection, "IMPEDANCE_SIGN", (float)ft.impedance_sign);
    writeSeries("LAMDAGAIN%d", ft.LamdaGain);
    writeSeries("KGAIN%d", ft.KGain);
    writeSeries("BGAIN%d", ft.BGain);
    ConfigWriteEntry(kUserConfig, kSection, "DRAGMAXTCPVEL", (float)ft.DragMaxTcpVel);
    ConfigWriteEntry(kUserConfig, kSection, "DRAGMAXTCPORIVEL", (float)ft.DragMaxTcpOriVel);
    return 0;
}

int kxmcGetForceAndTorqueDragState(int *dragStatus, int *status)
{
    *dragStatus = SharedLoad(mcb.forceControl.endforcedrag.flag);
    *status = mcb.forceControl.forceandtorquedrag.status;
    return 0;
}

int TwoForceAndTorqueDragbuttord(int index1, int index, double *result)
{
    double y = 0.0;
    for (int k = 0; k <= 2 && index - k >= 0; ++k) y += kB[k] * filt6.j_pos[index - k][index1];
    for (int k = 1; k <= 2 && index - k >= 0; ++k) y -= kA[k] * filt6.prej_pos[index - k][index1];
    *result = y;
    return 0;
}

int kxmcForceDataToTorque(const double *joint_pos, double *torque)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    const ForceAndTorqueDrag &ft = fc.forceandtorquedrag;

    const DragGeometry g = geometryOf(mcb.robotType);
    const double alpha[6] = {M_PI / 2, 0.0, 0.0, M_PI / 2, -M_PI / 2, 0.0};
    const double a[6] = {0.0, g.a2 / 1000, g.a3 / 1000, 0.0, 0.0, 0.0};
    const double d[6] = {g.d1 / 1000, 0.0, 0.0, g.d4 / 1000, g.d5 / 1000, g.d6 / 1000};
    double q[6];
    for (int i = 0; i < 6; ++i) q[i] = joint_pos[i] / 180.0 * M_PI;
    double J[6][6], Jt[6][6];
    Jacobian_com(alpha, a, d, q, J);
    transposeMatrix(J, Jt);

    applyDeadBand(&fc.forceOriginEnd);

    // Sensor orientation in the base frame. The moment is only rotated: the
    // lever arm between sensor and flange origin is not added.
    const FORCESENSOR_COORD sc = forceSensorCoordLoad();
    TRSF Ts, T;
    rpyToTrsf(&Ts, sc.c, sc.b, sc.a);
    Ts.p = VECT{sc.x, sc.y, sc.z};
    multTrsf(&T, &mpb.tC, &Ts);
    const ROTRSF R = {T.n, T.o, T.a};
    const FORCESENSOR_DATA &w = fc.forceOriginEnd;
    const VECT f = {w.fx, w.fy, w.fz}, m = {w.mx, w.my, w.mz};
    VECT F, M;
    multRotrsfVect(&F, &R, &f);
    multRotrsfVect(&M, &R, &m);

    const double wrench[6] = {F.x, F.y, F.z, M.x, M.y, M.z};
    double u[6];
    MatrixMul6and1(Jt, wrench, u);
    if (ft.impedance_sign == 1) {
        // j6vel is degrees per 1 ms cycle.
        for (int i = 0; i < 6; ++i) u[i] += -ft.BGain[i] * 1000.0 * mpb.j6vel.v[i];
    }

    if (filt6.index > 5) {
        for (int r = 0; r < 5; ++r) {
            for (int i = 0; i < 6; ++i) {
                filt6.j_pos[r][i] = filt6.j_pos[r + 1][i];
                filt6.prej_pos[r][i] = filt6.prej_pos[r + 1][i];
            }
        }
        filt6.index = 5;
    }
    const int n = filt6.index;
    for (int i = 0; i < 6; ++i) {
        filt6.j_pos[n][i] = u[i];
        double y;
        TwoForceAndTorqueDragbuttord(i, n, &y);
        filt6.prej_pos[n][i] = y;
        torque[i] = y;
    }
    ++filt6.index;
    return 0;
}

filter *kxmcForceAndTorqueDragFilterForTest(void) { return &filt6; }
