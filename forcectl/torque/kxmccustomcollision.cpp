// Custom collision detection: a program's own band per joint deviation and
// per component of the flange wrench computed through the arm's Jacobian.
// Only counts; the supervision compares the counts and reacts.

#include "forcectl/torque/kxmccollision.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

struct FamilyDH {
    int from, to;
    float dh[6];  // d1, a2, a3, d4, d5, d6 (mm)
};

const FamilyDH kFamilies[] = {
    {1, 100, {152, -280, -240, 102, 102, 100}},      {101, 200, {152, -425, -395, 102, 102, 100}},
    {201, 300, {180, -700, 586, 159, 114, 106}},     {301, 400, {180, -520, -400, 159, 114, 106}},
    {401, 500, {215, -1000, -716, 166, 138, 120}},   {701, 701, {140, -420, 12, 360, 102, 100}},
    {702, 702, {140, -425, -395, 102, 102, 100}},    {703, 703, {140, -280, -240, 102, 102, 100}},
    {704, 800, {0, 0, 0, 0, 0, 0}},                  {801, 900, {140, -425, -395, 102, 102, 100}},
    {901, 901, {140, -280, -240, 102, 102, 100}},    {902, 902, {180, -700, -586, 211, 114, 106}},
    {903, 903, {150, -280, -240, 102, 102, 100}},    {1001, 1100, {215, -700, -536, 166, 138, 120}},
};
const float kOtherFamily[6] = {152, -425, -395, 102, 102, 100};

const float *familyDH(int code)
{
    for (const FamilyDH &f : kFamilies)
        if (code >= f.from && code <= f.to) return f.dh;
    return kOtherFamily;
}

typedef float Frame[4][4];

// Standard Denavit-Hartenberg link transform; sines and cosines in double.
void linkTransform(double theta, float d, float a, double alpha, Frame t)
{
    const float ct = (float)cos(theta), st = (float)sin(theta);
    const float ca = (float)cos(alpha), sa = (float)sin(alpha);
    const Frame link = {{ct, -st * ca, st * sa, a * ct}, {st, ct * ca, -ct * sa, a * st}, {0, sa, ca, d}, {0, 0, 0, 1}};
    memcpy(t, link, sizeof link);
}

void chain(const Frame a, const Frame b, Frame out)
{
    Frame r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    memcpy(out, r, sizeof r);
}

// The first component outside its symmetric band counts one up; none
// outside clears the first n counts.
void countFirstOutside(const double *value, const float *threshold, float *count, int n)
{
    for (int k = 0; k < 6; k++) {
        if (value[k] < -threshold[k] || value[k] > threshold[k]) {
            count[k] += 1.0f;
            return;
        }
    }
    for (int k = 0; k < n; k++) count[k] = 0.0f;
}

int jointCount() { return mpb.sysJntsNo < 0 ? 0 : mpb.sysJntsNo > 6 ? 6 : mpb.sysJntsNo; }

}  // namespace

int kxmcSetCustomCollisionDetection(uint8_t flag, float *jointDetectionThreshold, float *tcpDetectionThreshold)
{
    if (flag > 3) return -1;
    // A NaN band would never be left: the detector would be off unnoticed.
    for (int i = 0; i < 6; i++)
        if (isnan(jointDetectionThreshold[i]) || isnan(tcpDetectionThreshold[i])) return -1;
    COLLISION_DETECTION &cd = mcb.collisionDetection;
    memcpy(cd.jointDetectionThreshold, jointDetectionThreshold, sizeof cd.jointDetectionThreshold);
    memcpy(cd.tcpDetectionThreshold, tcpDetectionThreshold, sizeof cd.tcpDetectionThreshold);
    cd.CustomCollisionFlag = flag;
    return 0;
}

void velocityJacobOld(const float *paramDH, const float *joint_post, float JJ[6][6])
{
    const float d[6] = {paramDH[0] * 0.001f, 0, 0, paramDH[3] * 0.001f, paramDH[4] * 0.001f, paramDH[5] * 0.001f};
    const float a[6] = {0, -fabsf(paramDH[1]) * 0.001f, -fabsf(paramDH[2]) * 0.001f, 0, 0, 0};
    const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    float z[7][3], p[7][3];
    Frame t = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i <= 6; i++) {
        if (i > 0) {
            Frame link;
            linkTransform(joint_post[i - 1], d[i - 1], a[i - 1], alpha[i - 1], link);
            chain(t, link, t);
        }
        for (int r = 0; r < 3; r++) {
            z[i][r] = t[r][2];
            p[i][r] = t[r][3];
        }
    }
    for (int j = 0; j < 6; j++) {
        const float r[3] = {p[6][0] - p[j][0], p[6][1] - p[j][1], p[6][2] - p[j][2]};
        JJ[0][j] = z[j][1] * r[2] - z[j][2] * r[1];
        JJ[1][j] = z[j][2] * r[0] - z[j][0] * r[2];
        JJ[2][j] = z[j][0] * r[1] - z[j][1] * r[0];
        JJ[3][j] = z[j][0];
        JJ[4][j] = z[j][1];
        JJ[5][j] = z[j][2];
    }
}

int kxmcCustomCollisionDetectionMain(double *precent, double *servor_current_feedback)
{
    COLLISION_DETECTION &cd = mcb.collisionDetection;
    const uint8_t flag = cd.CustomCollisionFlag;
    if (flag == 2 || flag == 3) {
        float q[6], JJ[6][6];
        for (int i = 0; i < 6; i++) q[i] = (float)(mpb.jC.v[i] * M_PI / 180);
        velocityJacobOld(familyDH(mcb.robotType), q, JJ);
        double jt[6][6];
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 6; c++) jt[r][c] = JJ[c][r];
        const double det = determinantDimen(6, &jt[0][0]);
        if (fabs(det) < 1e-6) {
            Write_Log(LOG_ERR, "detValue = %f", det);
            for (int r = 0; r < 6; r++)
                Write_Log(LOG_ERR, "TJacob%d: = %f,%f,%f,%f,%f,%f", r + 1, jt[r][0], jt[r][1], jt[r][2], jt[r][3],
                          jt[r][4], jt[r][5]);
            return -1;
        }
        double inverse[6][6], wrench[6];
        inverseJacobi(jt, inverse);
        MatrixMul6and1(inverse, servor_current_feedback, wrench);
        for (int k = 0; k < 6; k++) {
            wrench[k] *= 100;
            SharedStore(cd.tcpRealForce[k], (float)wrench[k]);
        }
        countFirstOutside(wrench, cd.tcpDetectionThreshold, tcpCollisionCount, jointCount());
    }
    if (flag == 1 || flag == 3) countFirstOutside(precent, cd.jointDetectionThreshold, jointCollisionCount, 6);
    return 0;
}
