// Natural-frequency estimate: selection of the network by robot type and
// payload state, feature scaling and the network itself.

#include "forcectl/torque/kxmcnaturalfreq.h"

#include <math.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Estimates a frequency by picking a row of constants for the robot type and payload state,
// building six features, running them through 30 tanh units and scaling the output to hertz. The
// selection has to be filled before the network runs. Selection and features must be given the
// same withPayload, because it decides what each of the six inputs means. kxmcCalculateNaturalFreq
// does these steps in order from mcb and mpb; the other functions work on their arguments and
// constant tables and keep no state.
struct NetRow {
    int netIndex;
    double hiddenOutputB, outputMax, outputMin;
    bool payloadRanges;
    double j3, mass, z;  // J3 limit (deg), payload mass (kg) and z (mm) limits
};

// clang-format off
const NetRow kRowA = {0, 1.3997119, 21.1368857, 15.7266172, false, 160, 0, 0};
// The bias and ranges of a row belong to the weights at its netIndex, so a row and its network
// must change together. The two rows of a family share outputMax, but the payload row has the
// lower outputMin.
const NetRow kRowB = {1, 2.0801677, 21.1004687, 12.3818111, false, 150, 0, 0};
const NetRow kRowC = {2, 1.2412603, 21.1004687, 9.1578021, true, 150, 3, 120};
const NetRow kRowD = {3, -1.193701, 21.1368857, 10.7796394, true, 160, 5, 120};
const NetRow kRowE = {4, 6.2909914, 13.0376851, 10.3728067, false, 160, 0, 0};
const NetRow kRowF = {5, -11.4609403, 13.0376851, 6.7185148, true, 160, 10, 220};
const NetRow kRowG = {6, -3.9782381, 13.6050996, 11.9243084, false, 160, 0, 0};
const NetRow kRowH = {7, 7.4008631, 13.6050996, 6.7591504, true, 160, 16, 240};
const NetRow kRowI = {8, -2.0238527, 9.5784768, 7.0671247, false, 160, 0, 0};
const NetRow kRowJ = {9, -1.1583698, 9.5784768, 5.0037178, true, 160, 20, 220};
const NetRow kRowK = {10, 6.2981319, 11.0279416, 8.8966792, false, 160, 0, 0};
const NetRow kRowL = {11, 0.0301723, 11.0279416, 5.5585629, true, 160, 30, 220};
// clang-format on

const double kJointMin[6] = {-175, -265, -160, -265, -175, -175};
// The J3 entries are overwritten by the row's own j3 limit during selection.
const double kJointMax[6] = {175, 85, 160, 85, 175, 175};

// The letters do not follow the codes: 1 to 100 use B and C, while 101 to 200 use A and D.
const NetRow *rowOf(int code, bool withPayload)
{
    if (code >= 1 && code <= 100) return withPayload ? &kRowC : &kRowB;
    if (code >= 101 && code <= 200) return withPayload ? &kRowD : &kRowA;
    if (code >= 201 && code <= 300) return withPayload ? &kRowF : &kRowE;
    if (code >= 301 && code <= 400) return withPayload ? &kRowH : &kRowG;
    if (code >= 401 && code <= 500) return withPayload ? &kRowJ : &kRowI;
    if (code >= 1001 && code <= 1100) return withPayload ? &kRowL : &kRowK;
    return &kRowA;  // code 0 and every other code, either payload state
}

}  // namespace

void kxmcSelectNaturalFreqNet(int robotType, bool withPayload, NaturalFreqSelection *sel)
{
    const NetRow *row = rowOf(robotType, withPayload);
    sel->net = &kNaturalFreqNets[row->netIndex];
    sel->netIndex = row->netIndex;
    sel->hiddenOutputB = row->hiddenOutputB;
    sel->outputMax = row->outputMax;
    sel->outputMin = row->outputMin;
    if (row->payloadRanges) {
        // The order must match kxmcNaturalFreqFeatures: J2, J3, J4, J5, mass, z. Mass and z start
        // at 0, so a negative z normalises to less than -1.
        const double lo[6] = {kJointMin[1], -row->j3, kJointMin[3], kJointMin[4], 0, 0};
        const double hi[6] = {kJointMax[1], row->j3, kJointMax[3], kJointMax[4], row->mass, row->z};
        for (int j = 0; j < 6; j++) {
            sel->inputMin[j] = lo[j];
            sel->inputMax[j] = hi[j];
        }
    } else {
        for (int j = 0; j < 6; j++) {
            sel->inputMin[j] = kJointMin[j];
            sel->inputMax[j] = kJointMax[j];
        }
        // Index 2 is J3 here; row B, for example, narrows it from 160 to 150 degrees either way.
        sel->inputMin[2] = -row->j3;
        sel->inputMax[2] = row->j3;
    }
}

void kxmcNaturalFreqFeatures(const double *JointPos, bool withPayload, double loadWeight, double loadZ,
                             double *features)
{
    if (!withPayload) {
        for (int j = 0; j < 6; j++) features[j] = JointPos[j];
        return;
    }
    // J1 and J6 are left out to make room for the two payload values.
    for (int j = 0; j < 4; j++) features[j] = JointPos[1 + j];
    features[4] = loadWeight;
    features[5] = loadZ;
}

double kxmcNaturalFreqNetOutput(const NaturalFreqSelection *sel, const double *features)
{
    // Inputs outside their ranges are not clamped.
    double n[6];
    // Maps each range onto -1..+1: J3 at 75 within -150..150 gives 225 * 2 / 300 - 1 = 0.5. Each
    // maximum must differ from its minimum, or this divides by 0.
    for (int j = 0; j < 6; j++)
        n[j] = (features[j] - sel->inputMin[j]) * 2.0 / (sel->inputMax[j] - sel->inputMin[j]) - 1.0;
    double o = sel->hiddenOutputB;
    for (int k = 0; k < 30; k++) {
        double s = sel->net->inputHiddenB[k];
        for (int j = 0; j < 6; j++) s += sel->net->inputHiddenW[k][j] * n[j];
        // tanh stays within -1..+1, so one hidden unit adds at most the size of its output weight,
        // even for inputs far out of range.
        o += sel->net->hiddenOutputW[k] * tanh(s);
    }
    return o;
}

// With row B, o = 0 gives the middle, (12.3818111 + 21.1004687) / 2 = 16.7411399. An o beyond
// -1..+1 leads outside the output range, since nothing is clamped.
double kxmcNaturalFreqScale(const NaturalFreqSelection *sel, double o)
{
    // (o + 1) (max - min) / 2 + min, written so that o = -1 and o = +1 give
    // the range's ends exactly.
    return ((1.0 - o) * sel->outputMin + (1.0 + o) * sel->outputMax) / 2.0;
}

// The estimate is written even when it is refused, so callers must look at the return value before
// using it.
int kxmcNaturalFreqEvaluate(const NaturalFreqSelection *sel, const double *features, double *NaturalFreq)
{
    const double f = kxmcNaturalFreqScale(sel, kxmcNaturalFreqNetOutput(sel, features));
    *NaturalFreq = f;
    // Written so that a result that is not a number is refused too.
    return (!(f > 0.0) || f > 200.0) ? -1 : 0;
}

int kxmcCalculateNaturalFreq(const double *JointPos, double *NaturalFreq)
{
    // Only exactly 0 means no payload; even the tiny negative mass that jmcSetLoadPara accepts
    // selects a payload network.
    const bool withPayload = mpb.loadWeight != 0.0;
    NaturalFreqSelection sel;
    kxmcSelectNaturalFreqNet(mcb.robotType, withPayload, &sel);
    double features[6];
    kxmcNaturalFreqFeatures(JointPos, withPayload, mpb.loadWeight, mpb.loadCoord.z, features);
    return kxmcNaturalFreqEvaluate(&sel, features, NaturalFreq);
}
