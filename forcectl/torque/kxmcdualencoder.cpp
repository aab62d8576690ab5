// Dual-encoder collision detection: per joint, the deviation between the
// high-speed encoder and the drive position is filtered, its last six peaks
// and valleys are kept, and a new extremum far from the mean of the ones
// before it counts as a violation; the fourth violation in a call trips the
// collision strategy.

#include "forcectl/torque/kxmcdualencoder.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "ecathal_types.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrack.h"

namespace {

const uint8_t kErrorStopDo = 1;  // DO function ERRORSTOP
const int kWarmUpCalls = 100;
const double kEmptySlot = 1e-5;

double err_data_mb[6][2];
double peaks_val[6][6];    // [slot][joint], slot 5 the newest
double valleys_val[6][6];  // [slot][joint]

// Band data of one group of joints: level table, torque bounds and factors.
struct Band {
    const double *levels;  // ten entries, level 1 first
    double t[3];
    double k[4];
};

const double kLevelA[10] = {25, 33, 41, 50, 58, 66, 75, 83, 91, 100};
const double kLevelB[10] = {8.5, 10.5, 13, 15.5, 17.5, 20, 22.5, 24, 27.5, 32};
const double kLevelC[10] = {16, 23, 29, 35, 40, 46, 50, 56, 62, 70};
const double kLevelD[10] = {90, 125, 155, 185, 215, 245, 275, 305, 333, 363};
const double kLevelE[10] = {170, 230, 288, 345, 400, 456, 510, 567, 623, 680};
const double kLevelF[10] = {55, 70, 86, 104, 120, 135, 153, 170, 185, 201};
const double kLevelG[10] = {24, 32, 40, 47, 54, 61, 69, 76, 84, 91};

// Per family the bands of J1 to J3 and of J4 to J6 (J1, J2 and J3 may
// differ): [family][joint].
// clang-format off
const Band kCode0Front   = {kLevelA, {40, 70, 100}, {410, 700, 900, 900}};
const Band kCode0Behind  = {kLevelB, {5, 20, 32}, {52, 140, 170, 170}};
const Band kSmallFront   = {kLevelC, {2, 6.9, 10.5}, {195, 228, 308, 308}};
const Band kSmallBehind  = {kLevelB, {6.9, 12, 18}, {52, 140, 170, 170}};
const Band kMidFront     = {kLevelA, {15, 50, 120}, {566.25, 712.5, 818.75, 818.75}};
const Band kMidBehind    = {kLevelB, {2, 6.9, 10.5}, {52, 70, 85, 85}};
const Band kMediumFront  = {kLevelD, {30, 110, 370}, {850, 1630, 2738, 2738}};
const Band kMediumThree  = {kLevelA, {15, 50, 120}, {410, 700, 900, 900}};
const Band kMediumBehind = {kLevelC, {6.9, 12, 18}, {39.6, 116.4, 166.8, 166.8}};
const Band kLargeFront   = {kLevelE, {54, 196, 700}, {5804, 8360, 7274.7, 9274.7}};
const Band kLargeThree   = {kLevelF, {29, 108, 370}, {1062.5, 1630, 2738, 2738}};
const Band kLargeBehind  = {kLevelG, {14, 48, 120}, {410, 700, 900, 900}};
const Band kOtherFront   = {kLevelA, {15, 50, 120}, {410, 700, 900, 900}};
const Band kOtherBehind  = {kLevelB, {2, 6.9, 10.5}, {52, 140, 170, 170}};
// clang-format on

const Band &bandOf(int code, int joint)
{
    const bool behind = joint >= 3;
    if (code == 0) return behind ? kCode0Behind : kCode0Front;
    if (code >= 1 && code <= 100) return behind ? kSmallBehind : kSmallFront;
    if (code >= 101 && code <= 200) return behind ? kMidBehind : kMidFront;
    if (code >= 201 && code <= 400) return behind ? kMediumBehind : joint == 2 ? kMediumThree : kMediumFront;
    if ((code >= 401 && code <= 500) || (code >= 1001 && code <= 1100))
        return behind ? kLargeBehind : joint == 2 ? kLargeThree : kLargeFront;
    return behind ? kOtherBehind : kOtherFront;
}

// Entry m of a level table with m - 1 the level minus one truncated toward
// zero; levels outside the table (and NaN) take the nearest end.
double levelEntry(const double *levels, float level)
{
    const double l = (double)level - 1.0;
    if (!(l >= 0.0)) return levels[0];
    if (l >= 9.0) return levels[9];
    return levels[(int)l];
}

double allowedDeviation(int code, int joint, float level, float modelTorque)
{
    const Band &b = bandOf(code, joint);
    const double tau = (double)fabsf(modelTorque);
    const double k = tau <= b.t[0] ? b.k[0] : tau <= b.t[1] ? b.k[1] : tau <= b.t[2] ? b.k[2] : b.k[3];
    return levelEntry(b.levels, level) / k;
}

double countsToDegrees(double counts) { return counts / 16384.0 * 360.0 / 101.0; }

// Pushes x into the six slots of joint j (slot 5 the newest) and returns the
// statistic: 0 while slot 0 is empty, else |x - mean of slots 1 to 4|.
double pushExtremum(double slots[6][6], int j, double x)
{
    for (int s = 0; s < 5; s++) slots[s][j] = slots[s + 1][j];
    slots[5][j] = x;
    if (fabs(slots[0][j]) < kEmptySlot) return 0.0;
    return fabs(x - (slots[1][j] + slots[2][j] + slots[3][j] + slots[4][j]) / 4.0);
}

// The strategy's reaction to a trip of joint j. True when the detector was
// reset (its statistics are void for the rest of the call).
bool react(int j)
{
    const uint32_t code = kxCtlJ1CollisionError + (uint32_t)j;
    switch (mcb.collisionPauseFlag) {
    case 0:
        SharedStore(mcb.collisionError, code);
        if (mpb.state != TGEN_SERVICE) return false;
        initCollisionDetection();
        jmcPause();
        return true;
    case 1: SharedStore(mcb.collisionError, code); return false;
    case 2:
        SharedStore(mcb.collisionError, code);
        if (mpb.state != TGEN_SERVICE) return false;
        initCollisionDetection();
        jmcStop();
        if (mcb.safetyPara.safetyStopEnable == 2) {
            mcb.fricCompensationFlag = 0;
            jmcDragSwitch(1);
        }
        return true;
    case 3:
    case 4:
    case 5: {
        const uint8_t strategy = mcb.collisionPauseFlag;
        SharedStore(mcb.collisionError, code);
        jmcStop();
        doConfigHandle(kErrorStopDo, 1);
        resetWeldControlPara();
        if (strategy != 3) CollisionStartFlag = 1;
        mcb.fricCompensationFlag = 0;
        jmcDragSwitch(1);  // a refusal leaves the stop in force
        CollisionAfterTime = strategy == 3 ? 1000 : strategy == 4 ? 5000 : mcb.collisionDetection.safeTime;
        // The timed reaction of hand guiding runs on the collision state byte;
        // without it the arm would stay in hand guiding.
        mcb.collisionStateback = 1;
        return false;
    }
    default: return false;
    }
}

}  // namespace

int initCollisionDetection(void)
{
    filter &f = *kxmcJointFilter(4);
    memset(peaks_val, 0, sizeof peaks_val);
    memset(valleys_val, 0, sizeof valleys_val);
    memset(err_data_mb, 0, sizeof err_data_mb);
    memset(f.j_pos, 0, sizeof f.j_pos);
    memset(f.afterj_pos, 0, sizeof f.afterj_pos);
    f.index = 0;
    f.index1 = 0;
    return 0;
}

int kxmcCollisionDetection(int i_joint, const float *vel)
{
    filter &f = *kxmcJointFilter(4);
    // 1. History rows: the newest sample stays in row 5.
    if (f.index > 5) {
        memmove(f.j_pos[0], f.j_pos[1], 5 * sizeof f.j_pos[0]);
        memmove(f.afterj_pos[0], f.afterj_pos[1], 5 * sizeof f.afterj_pos[0]);
        f.index = 5;
    }
    if (f.index < 0) f.index = 0;

    // 2. to 4. Deviation, allowed deviation, filtering and differences.
    double uplimit[6], err_diff1[6], err_diff2[6];
    const int code = mcb.robotType;
    for (int j = 0; j < 6; j++) {
        const double dual_err = countsToDegrees((double)how.HSEnc[j]) - countsToDegrees((double)how.enc[j]);
        uplimit[j] = allowedDeviation(code, j, mpb.collisionLevel[j], vel[j]);
        f.j_pos[f.index][j] = dual_err;
        double err_data = 0.0;
        TualEncoderbuttord(j, f.index, &err_data);
        f.afterj_pos[f.index][j] = err_data;
        err_diff1[j] = err_data_mb[j][1] - err_data_mb[j][0];
        err_data_mb[j][0] = err_data_mb[j][1];
        err_data_mb[j][1] = err_data;
        err_diff2[j] = err_data_mb[j][0] - err_data_mb[j][1];
    }

    // 5. Detection, from the 101st call after a reset.
    if (f.index1 > kWarmUpCalls - 1) {
        f.index1--;
        double Th_val_f[6] = {0, 0, 0, 0, 0, 0}, Th_val_g[6] = {0, 0, 0, 0, 0, 0};
        int collision_time[6] = {0, 0, 0, 0, 0, 0};
        const uint16_t board = mcb.safetyPara.safetyIslandErrorCode;
        bool tripped = false;
        for (int p = 0; p < 6 && !tripped; p++) {
            const double previous = f.afterj_pos[f.index > 0 ? f.index - 1 : 0][p];
            if (err_diff1[p] > 0 && err_diff2[p] > 0) Th_val_f[p] = pushExtremum(peaks_val, p, previous);
            else if (err_diff1[p] < 0 && err_diff2[p] < 0) Th_val_g[p] = pushExtremum(valleys_val, p, previous);

            if (i_joint >= 0 && i_joint <= 5) {
                mpb.jointCollisionMode[i_joint] = 0;
                mpb.dualEncCollisionValue[i_joint] = uplimit[i_joint];
            }

            for (int j = 0; j < 6; j++) {
                if (!(Th_val_g[j] > uplimit[j] || Th_val_f[j] > uplimit[j] || board == 7 + j)) continue;
                if (++collision_time[j] <= 3) continue;
                memset(collision_time, 0, sizeof collision_time);
                tripped = true;
                if (react(j)) {
                    memset(Th_val_f, 0, sizeof Th_val_f);
                    memset(Th_val_g, 0, sizeof Th_val_g);
                }
            }
        }
    }

    // 7. Next row and warm-up count.
    f.index++;
    f.index1++;
    return 0;
}

void findPeaksAndValleys(const double *arr, int size, double *peaks, double *valleys, int *numPeaks,
                         int *numValleys)
{
    *numPeaks = 0;
    *numValleys = 0;
    for (int i = 1; i < size - 1; i++)
        if (arr[i] > arr[i - 1] && arr[i] >= arr[i + 1]) peaks[(*numPeaks)++] = arr[i];
    for (int i = 1; i < size - 1; i++)
        if (arr[i] < arr[i - 1] && arr[i] <= arr[i + 1]) valleys[(*numValleys)++] = arr[i];
}
