// Payload settings and the payload identification from joint torques. The
// identification program moves the arm through fixed lines: lines 3 and 4
// load joint 5, lines 6 and 7 joint 3 (both give mass estimates), lines 9
// and 10 turn joint 6, whose deviation gives the centre of gravity. Each
// estimate is the mean deviation of a 1000-cycle window.

#include "forcectl/torque/kxmcpayload.h"
#include "basetools/sharedword.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal_types.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Stores payload settings and estimates an unknown payload from the gap between measured and
// modelled joint torques. A start clears the running sums and mcb.loadIdentify; each cycle then
// computes the deviations, and mpb.currentLine selects the phase that uses them. Mass windows fill
// a list that is averaged on entering the centre phase, and the centre is worked out once the
// motion is idle. The centre divides by the mass, so the mass lines must run first. All phases
// count their samples in the same count1000ms.
const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kLoadConfig[] = "/usr/local/etc/controller/load.config";
const int kWindow = 1000;
const int kMaxEstimates = 1000;
const double kGravity = 9.8;

// Running sums of the three phases and the J6 peak memory, kept between
// cycles; a start clears them so that no run inherits another's samples.
double diffTorque5Sum, diffTorque3Sum, diffTorque6Sum;
// These three belong together: the largest J6 torque so far, with the deviation and J6 angle of
// that same cycle.
double maxTorque, diffTorqueXY, j6ValueXY;

void writeSlotKey(const char *format, int slot, float value)
{
    // Slot 3 gives LOAD3_WEIGHT; the longest key, LOAD19_Coord_X, needs 15 bytes with its
    // terminator.
    char key[32];
    snprintf(key, sizeof key, format, slot);
    ConfigWriteEntry(kLoadConfig, "LOAD_PARAM", key, value);
}

// One sample of a 1000-cycle window: true on the cycle that completes the
// window (that cycle's sample is not added), the mean then in *mean.
bool windowStep(double dev, double *sum, double *mean)
{
    LOAD_IDENTIFY &li = mcb.loadIdentify;
    // One estimate takes 1001 calls: 1000 add a sample, and the next returns the mean and clears
    // the sum and counter.
    if (li.count1000ms == kWindow) {
        *mean = *sum / kWindow;
        li.count1000ms = 0;
        *sum = 0.0;
        return true;
    }
    *sum += dev;
    li.count1000ms++;
    return false;
}

void massWindow(double dev, double *sum, double divisor)
{
    LOAD_IDENTIFY &li = mcb.loadIdentify;
    double mean = 0.0;
    // The state is tested first, so cycles outside TGEN_SERVICE add no sample and a part-filled
    // window waits.
    if (mpb.state != TGEN_SERVICE || !windowStep(dev, sum, &mean)) return;
    if (li.weightTotalNum >= kMaxEstimates) return;  // the list is full
    // The divisor turns a mean deviation into a mass: 4.998 / 0.9996 = 5.0.
    li.weightTemp[li.weightTotalNum] = mean / divisor;
    Write_Log(LOG_INFO, "weightTotalNum %d weightTemp %f", li.weightTotalNum, li.weightTemp[li.weightTotalNum]);
    li.weightTotalNum++;
}

void fixMass(void)
{
    LOAD_IDENTIFY &li = mcb.loadIdentify;
    double sum = 0.0;
    for (int n = 0; n < li.weightTotalNum; n++) sum += li.weightTemp[n];
    li.weightResult = li.weightTotalNum > 0 ? sum / li.weightTotalNum : 0.0;
    // A mean of 2.0 becomes 1.5, while 2.5 stays. The count test keeps an empty list at 0, which
    // later steps read as no mass; -0.5 would pass as one.
    if (li.weightTotalNum > 0 && li.weightResult < 2.5) li.weightResult -= 0.5;
    // Marks the mass as fixed, so the next centre cycle does not average the emptied list and
    // overwrite it with 0.
    li.weightIdentifyResult = 1;
    li.weightTotalNum = 0;
    // Drops the samples counted in an unfinished mass window, so the first centre window gets its
    // full 1000.
    li.count1000ms = 0;
}

void centreWindow(double measured6, double dev6)
{
    LOAD_IDENTIFY &li = mcb.loadIdentify;
    // Runs before the window step, so the cycle that completes a window can still supply the peak.
    // Of equal peaks the first is kept.
    if (fabs(measured6) > maxTorque) {
        maxTorque = fabs(measured6);
        diffTorqueXY = dev6;
        j6ValueXY = mpb.j6.v[5];
    }
    double mean = 0.0;
    if (!windowStep(dev6, &diffTorque6Sum, &mean)) return;
    // Without a mass there is no lever arm to divide by.
    if (li.coordTotalNum >= kMaxEstimates || li.weightResult == 0.0) return;
    // Torque over weight gives the lever in mm: mean 0.98 and mass 2 give 980 / 19.6 = 50.
    li.coordTemp[li.coordTotalNum].z = mean * 1000.0 / (li.weightResult * kGravity);
    Write_Log(LOG_INFO, "coordTotalNum %d coordTemp %f", li.coordTotalNum, li.coordTemp[li.coordTotalNum].z);
    li.coordTotalNum++;
}

void finish(void)
{
    LOAD_IDENTIFY &li = mcb.loadIdentify;
    const bool usable = li.weightResult != 0.0 && li.coordTotalNum > 0;
    if (li.coordIdentifyResult == 0) {
        double z = 0.0;
        for (int n = 0; n < li.coordTotalNum; n++) z += li.coordTemp[n].z;
        if (li.coordTotalNum > 0) z /= li.coordTotalNum;
        li.coordResult.z = z;
        if (li.weightResult != 0.0) {
            const double force = li.weightResult * kGravity;
            // The part of the peak deviation that z does not account for, as a lever: peak 1.96,
            // mass 2 and z 50 give (1.96 - 0.98) * 1000 / 19.6 = 50. With J6 at 90 degrees, x is
            // then -50 and y about 0.
            const double k = (diffTorqueXY - force * z / 1000.0) * 1000.0 / force;
            const double theta = j6ValueXY * M_PI / 180.0;
            li.coordResult.x = -k * sin(theta);
            li.coordResult.y = -k * cos(theta);
        }
        Write_Log(LOG_INFO, "diffTorqueXY %f", diffTorqueXY);
        Write_Log(LOG_INFO, "j6ValueXY %f", j6ValueXY);
        li.coordIdentifyResult = 1;
        maxTorque = diffTorqueXY = j6ValueXY = 0.0;
    }
    li.weightIdentifyResult = 1;
    li.coordIdentifyResult = 1;
    // Ends the run: later cycles return at the first test of kxmcLoadIdentifyControl until a new
    // start.
    li.loadIdentifyControl = 0;
    // Without a usable result identifyResult stays 0, which is how a caller of
    // jmcGetLoadWeightCoord can tell.
    if (usable) {
        li.identifyResult = 1;
    } else {
        Write_Log(LOG_ERR, "load identify ended without result: mass %f, %d centre estimates", li.weightResult,
                  li.coordTotalNum);
    }
}

}  // namespace

int jmcSetLoadPara(uint8_t loadNum, double weight, VECT loadCoord, int curLine)
{
    // Tested first because loadNum indexes the slot lists below.
    if (loadNum > 19) return -3;
    double limit = 0.0;
    // If no limit is reported, the range test is skipped and only NaN is refused.
    const bool checked = jmcPayloadWeightLimit(mcb.robotType, &limit) == 1;
    // A NaN would make every model torque NaN, whatever the family.
    if (isnan(weight) || (checked && !(weight >= -0.000001 && weight <= limit))) {
        SharedStore(mcb.paraError, kxCtlLoadWeightError);
        return -1;
    }
    const double axes[3] = {loadCoord.x, loadCoord.y, loadCoord.z};
    const uint32_t errors[3] = {kxCtlLoadCoordXError, kxCtlLoadCoordYError, kxCtlLoadCoordZError};
    // All three axes are tested before the first store, so a refused centre leaves the active
    // payload and its slot as they were. The first bad axis sets the error: 1000 passes, 1000.5
    // does not.
    for (int i = 0; i < 3; i++) {
        if (!(axes[i] >= -1000.0 && axes[i] <= 1000.0)) {  // NaN refused too
            SharedStore(mcb.paraError, errors[i]);
            return -2;
        }
    }
    mpb.loadNum = loadNum;
    mpb.loadWeight = weight;
    mpb.loadWeightList[loadNum] = weight;
    mpb.loadCoord = loadCoord;
    mpb.loadCoordList[loadNum] = loadCoord;
    Write_Log(LOG_INFO, "loadNum:%u", (unsigned)loadNum);
    Write_Log(LOG_INFO, "loadWeight:%f", weight);
    Write_Log(LOG_INFO, "loadCoord:%f %f %f", loadCoord.x, loadCoord.y, loadCoord.z);
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_NUM", loadNum);
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_WEIGHT", weight);
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_Coord_X", loadCoord.x);
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_Coord_Y", loadCoord.y);
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_Coord_Z", loadCoord.z);
    writeSlotKey("LOAD%d_WEIGHT", loadNum, weight);
    writeSlotKey("LOAD%d_Coord_X", loadNum, loadCoord.x);
    writeSlotKey("LOAD%d_Coord_Y", loadNum, loadCoord.y);
    writeSlotKey("LOAD%d_Coord_Z", loadNum, loadCoord.z);
    // This is the same word from which kxmcLoadIdentifyControl picks its phase.
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcLoadIdentifyStartEnd(uint8_t status)
{
    if (status > 1) return -1;
    if (status == 1) {
        diffTorque5Sum = diffTorque3Sum = diffTorque6Sum = 0.0;
        maxTorque = diffTorqueXY = j6ValueXY = 0.0;
    }
    // A stop clears the block as well, so the result has to be fetched before sending 0. The
    // control flag is set afterwards because this would wipe it.
    memset(&mcb.loadIdentify, 0, sizeof mcb.loadIdentify);
    mcb.loadIdentify.loadIdentifyControl = status;
    return 0;
}

int jmcGetLoadWeightCoord(uint8_t *identify, double *weight, VECT *loadCoord)
{
    *identify = mcb.loadIdentify.identifyResult;
    *weight = mcb.loadIdentify.weightResult;
    *loadCoord = mcb.loadIdentify.coordResult;
    return 0;
}

int kxmcLoadIdentifyControl(void)
{
    LOAD_IDENTIFY &li = mcb.loadIdentify;
    if (li.loadIdentifyControl != 1) return 0;

    JNTS q = mpb.j6, gravity = {};
    // The model is computed for an empty flange, so the real payload shows up as deviation; the
    // active payload would hide it.
    EX_LOAD empty = {};
    kxmcNewGravityTorque(&q, &empty, &gravity);
    double friction[6] = {};
    // With compensation off friction stays 0 here, and real friction then counts into the
    // deviation.
    if (mcb.fricCompensationFlag == 1) frictionCompensation(&mpb.jCvel, friction);
    float rated[6] = {};
    kxmcJointDefaultTorque(rated);
    double measured[6] = {}, dev[6] = {};
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) {
        const double model = (gravity.v[i] + friction[i]) / 100.0;
        measured[i] = how.currentFeedback[i] * 0.001 * rated[i];
        // The sign is dropped, so window means cannot be negative: measured 2.0 against model 1.5
        // gives 0.5 * 101 = 50.5, as does 1.5 against 2.0.
        dev[i] = fabs(measured[i] - model) * 101.0;
    }

    // Lines not listed, such as 5 and 8, add no samples.
    switch (SharedLoad(mpb.currentLine)) {
    case 3:
    case 4:
        massWindow(dev[4], &diffTorque5Sum, 0.9996);
        break;
    case 6:
    case 7:
        massWindow(dev[2], &diffTorque3Sum, 2.2736);
        break;
    case 9:
    case 10:
        // Must come before centreWindow, which needs weightResult as its divisor and a cleared
        // counter.
        if (li.weightIdentifyResult == 0) fixMass();
        if (mpb.state == TGEN_SERVICE) centreWindow(measured[5], dev[5]);
        if (mpb.state == TGEN_IDLE) finish();
        break;
    default:
        break;
    }
    return 0;
}
