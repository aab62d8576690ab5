// Payload identification from static poses. Each recording turns the
// filtered joint torques into the flange wrench, w = (J^T)^-1 tau; the
// computation compares the loaded and unloaded wrench of every pose. The
// normal equations of the four-parameter model (force along the approach
// axis, moment as the approach axis times a lever) only judge whether the
// poses are varied enough; mass and centre are the mean of the per-pose
// estimates of the poses 1, 2, 4, 6 and 8, which the program holds with the
// approach axis vertical.

#include "forcectl/torque/kxmcposeloadidentify.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "forcectl/torque/kxmcdynamicsmodel.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

SIMPLE_LOADIDENTIFY simply_loadidentify;

namespace {

const double kGravity = 9.81;
const int kPoses = 9;

struct DhSet {
    double a[6];
    double d[6];
};

// Nominal lengths (m) by robot-type code; codes 303..400 share the 302 set,
// every code not listed the 101..200 one.
const DhSet &dhSetOf(int robotType)
{
    static const DhSet kx3 = {{0, -0.28, -0.24, 0, 0, 0}, {0.14, 0, 0, 0.102, 0.102, 0.1}};
    static const DhSet kx5 = {{0, -0.425, -0.395, 0, 0, 0}, {0.152, 0, 0, 0.102, 0.102, 0.1}};
    static const DhSet kx10 = {{0, -0.7, -0.586, 0, 0, 0}, {0.18, 0, 0, 0.159, 0.114, 0.106}};
    static const DhSet kx16a = {{0, -0.52, -0.4, 0, 0, 0}, {0.18, 0, 0, 0.195, 0.114, 0.106}};
    static const DhSet kx16b = {{0, -0.52, -0.4, 0, 0, 0}, {0.18, 0, 0, 0.159, 0.114, 0.106}};
    static const DhSet kx20 = {{0, -1.0, -0.716, 0, 0, 0}, {0.215, 0, 0, 0.166, 0.138, 0.12}};
    static const DhSet kx12 = {{0, -0.7, -0.536, 0, 0, 0}, {0.215, 0, 0, 0.166, 0.138, 0.12}};
    if (robotType >= 1 && robotType <= 100) return kx3;
    if (robotType >= 201 && robotType <= 300) return kx10;
    if (robotType == 301) return kx16a;
    if (robotType >= 302 && robotType <= 400) return kx16b;
    if (robotType >= 401 && robotType <= 500) return kx20;
    if (robotType >= 1001 && robotType <= 1100) return kx12;
    return kx5;
}

// Poses whose estimates make the result.
bool poseMakesResult(int pose) { return pose == 1 || pose == 2 || pose == 4 || pose == 6 || pose == 8; }

void logSingular(double det, const SIMPLE_LOADIDENTIFY &s)
{
    const VECT &a = s.POS[kPoses - 1].a;
    Write_Log(LOG_ERR, "detValue: = %f", det);
    Write_Log(LOG_ERR, "POS: error = %f,%f,%f", a.x, a.y, a.z);
    for (int r = 0; r < 4; r++) {
        Write_Log(LOG_ERR, "loadIdentify: leftsum = %f,%f,%f,%f", s.left_sum[r][0], s.left_sum[r][1],
                  s.left_sum[r][2], s.left_sum[r][3]);
    }
}

}  // namespace

int kxmcSetCurrentLoadIdentifyFlag(uint8_t loadFlag)
{
    simply_loadidentify.flag = loadFlag;
    return 0;
}

int kxmcSaveLoadIdentifyPoint(int RecordCount)
{
    if (RecordCount < 1 || RecordCount > kPoses) return -1;
    const DhSet &dh = dhSetOf(mcb.robotType);
    const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    double q[6], J[6][6], Jt[6][6], JtInv[6][6], w[6];
    for (int i = 0; i < 6; i++) q[i] = joint_angle_load[i] * M_PI / 180.0;
    Jacobian_com(alpha, dh.a, dh.d, q, J);
    transposeMatrixDimen(6, 6, &J[0][0], &Jt[0][0]);
    inverseJacobi(Jt, JtInv);
    MatrixMulDimenSingle(6, 6, 1, &JtInv[0][0], torque, w);

    SIMPLE_LOADIDENTIFY &s = simply_loadidentify;
    const int slot = RecordCount - 1;
    if (s.flag == 0) {
        for (int i = 0; i < 6; i++) s.f_non[slot][i] = (float)w[i];
        s.POS[slot] = mpb.tC;
    } else if (s.flag == 1) {
        for (int i = 0; i < 6; i++) s.f_load[slot][i] = (float)w[i];
    }
    return 0;
}

int kxmcComEndLoadMain(double *m, double *xyz)
{
    SIMPLE_LOADIDENTIFY &s = simply_loadidentify;
    // Every computation judges its own poses.
    memset(s.left_sum, 0, sizeof s.left_sum);
    memset(s.right_sum, 0, sizeof s.right_sum);
    float mass[kPoses] = {}, rx[kPoses] = {}, ry[kPoses] = {}, radius[kPoses] = {};
    int undetermined = 0;
    for (int i = 0; i < kPoses; i++) {
        double delta[6];
        for (int k = 0; k < 6; k++) delta[k] = (float)(s.f_load[i][k] - s.f_non[i][k]);
        const double ax = s.POS[i].a.x, ay = s.POS[i].a.y, az = s.POS[i].a.z;
        const double A[6][4] = {{-ax, 0, 0, 0}, {-ay, 0, 0, 0}, {-az, 0, 0, 0},
                                {0, 0, -az, ay}, {0, az, 0, -ax}, {0, -ay, ax, 0}};
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                for (int k = 0; k < 6; k++) s.left_sum[r][c] += A[k][r] * A[k][c];
            }
            for (int k = 0; k < 6; k++) s.right_sum[r] += A[k][r] * delta[k];
        }
        // A horizontal approach axis or no load difference gives no estimate.
        const float estimate = az != 0 ? (float)(delta[2] / (-kGravity * az)) : 0.0f;
        if (estimate == 0.0f) {
            if (poseMakesResult(i + 1) && undetermined == 0) undetermined = i + 1;
            continue;
        }
        mass[i] = estimate;
        rx[i] = (float)(delta[4] / (kGravity * mass[i]));
        ry[i] = (float)(delta[3] / (kGravity * mass[i]));
        radius[i] = (float)(1000.0 * sqrt((double)rx[i] * rx[i] + (double)ry[i] * ry[i]));
    }
    const double det = determinantDimen4(4, s.left_sum);
    if (det > -0.000001 && det < 0.000001) {
        logSingular(det, s);
        return -1;
    }
    if (undetermined != 0) {
        Write_Log(LOG_ERR, "loadIdentify: pose %d gives no mass estimate", undetermined);
        return -1;
    }
    float sumMass = 0, sumX = 0, sumY = 0, sumR = 0;
    for (int i = 0; i < kPoses; i++) {
        if (!poseMakesResult(i + 1)) continue;
        sumMass += mass[i];
        sumX += rx[i];
        sumY += ry[i];
        sumR += radius[i];
    }
    *m = sumMass / 5;
    xyz[0] = sumX / 5;
    xyz[1] = sumY / 5;
    xyz[2] = sumR / 5;
    return 0;
}

double determinantDimen4(int n, double mat[][4])
{
    if (n < 1 || n > 4) return 0.0;
    double packed[16];
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) packed[r * n + c] = mat[r][c];
    return determinantDimen(n, packed);
}
