// Moving-average and Kalman filters, the home position and its at-home
// output, pick approach points and the persisted Cartesian limits.

#include <cmath>
#include <cstring>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// The largest filterTime is one less, 200, because moveAverage writes the newest sample at index
// filterTime.
constexpr int kWindow = 201;

// Entry i goes with originJointValue[i], so reordering the list would persist joints under the
// wrong keys.
const char *const kOriginKeys[6] = {"ORIGIN_J1", "ORIGIN_J2", "ORIGIN_J3",
                                    "ORIGIN_J4", "ORIGIN_J5", "ORIGIN_J6"};
const char *const kTcpCalibKeys[6] = {"TCP_COORD_X", "TCP_COORD_Y", "TCP_COORD_Z",
                                      "TCP_COORD_A", "TCP_COORD_B", "TCP_COORD_C"};

// Both values inside their range, bounds included.
bool speedPairOk(double vel, double acc, double maxVel, double maxAcc) {
    // A NaN fails these comparisons, so it is refused like a value out of range.
    return vel >= 0 && vel <= maxVel && acc >= 0 && acc <= maxAcc;
}

void persistSpeedPair(const char *velKey, double vel, const char *accKey, double acc) {
    kin::persist(SPEED_CONFIG, "SPEED_PARAM", velKey, vel);
    kin::persist(SPEED_CONFIG, "SPEED_PARAM", accKey, acc);
}

// The offset is multiplied on the right, so zlength runs along the pick pose's own z axis and not
// along that of the work piece. An unrotated pick at z 300 with zlength -50 and zangle 0 gives z
// 250 with x and y unchanged.
int pickPoint(const ROBCARTPOS &pick, double zlength, double zangle, int curLine, ROBCARTPOS *out) {
    const TRSF t = kin::poseToTrsf(pick.x, pick.y, pick.z, pick.a, pick.b, pick.c);
    TRSF offset;
    rpyToTrsf(&offset, zangle, 0, 0);
    // Set after rpyToTrsf, so the translation is this one whatever that call leaves in p.
    offset.p = {0, 0, zlength};
    kin::trsfToCart(kin::mult(t, offset), SharedLoadXyz(mpb.rpyRef), out);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

}  // namespace

// Each axis keeps its own history in filters[axis]. Until filterTime samples have come in, the
// input is passed through unaveraged. With filterTime 3 and a reset filter, the inputs 10, 20, 30
// give 10, 20 and then 60 / 3 = 20.
int moveAverage(AVERAGE_FILTER *filters, double value, int axis, int filterTime, double *filtered) {
    if (axis < 0 || axis > 5) return -1;
    // The window holds filterTime + 1 entries of the 201 there are.
    if (filterTime < 0 || filterTime > kWindow - 1) return -1;
    // Zero switches averaging off. Without this exit the window would count as full and the empty
    // sum would be divided by 0. The stored history is left as it is.
    if (filterTime == 0) {
        *filtered = value;
        return 0;
    }
    AVERAGE_FILTER &f = filters[axis];
    // The new sample goes one place past the window; the shift below then moves it into the last
    // window slot, filterTime - 1.
    f.filterBuff[filterTime] = value;
    // Tested before this sample is counted, hence the - 1: with filterTime 3 the third call finds
    // count at 2 and already averages. From then on count stays put and cannot overflow.
    const bool full = f.count >= filterTime - 1;
    if (!full) f.count++;
    double sum = 0;
    // Shifts the history down by one and sums it in the same pass, which drops the oldest sample.
    // The sum is built afresh on each call, so rounding errors do not pile up.
    for (int i = 0; i < filterTime; i++) {
        f.filterBuff[i] = f.filterBuff[i + 1];
        sum += f.filterBuff[i];
    }
    *filtered = full ? sum / filterTime : value;
    return 0;
}

// filters needs at least mpb.sysJntsNo entries. With count back at 0, moveAverage passes its input
// through again until the window has refilled.
int resetMoveAverage(AVERAGE_FILTER *filters) {
    for (int i = 0; i < mpb.sysJntsNo; i++) {
        filters[i].count = 0;
        std::memset(filters[i].filterBuff, 0, sizeof filters[i].filterBuff);
    }
    return 0;
}

// A and H of 1 model a value that stays constant and is measured directly. kalmanGain needs no
// start value, since KalmanFilter computes it before reading it.
void Init_KalmanInfo(KALMANINFO *info, double Q, double R, double initValue) {
    info->A = 1.0;
    info->H = 1.0;
    info->P = 1.0;
    info->Q = Q;
    info->R = R;
    info->filterValue = initValue;
}

// One predict and correct step for a single value; info carries the estimate and its variance P to
// the next call, so Init_KalmanInfo must run first. With Q 0, R 1, a start value of 0 and the
// measurement 10 twice, the gain is 1/2 and then 1/3, and the results are 5 and about 6.67.
double KalmanFilter(KALMANINFO *info, double measurement) {
    const double prediction = info->A * info->filterValue;
    info->P = info->A * info->A * info->P + info->Q;
    // Uses the P just enlarged by Q. A large R pulls the gain towards 0 and smooths more; R 0
    // gives a gain of 1, so the result equals the measurement. Q and R must not both be 0, or P
    // falls to 0 and the next call divides 0 by 0.
    info->kalmanGain = info->P * info->H / (info->P * info->H * info->H + info->R);
    info->filterValue = prediction + info->kalmanGain * (measurement - prediction);
    info->P = info->P * (1 - info->kalmanGain * info->H);
    return info->filterValue;
}

// The joints are checked before anything is stored, so a refused call leaves the old home position
// in place. A joint exactly on its limit is accepted. The check covers mpb.sysJntsNo joints, but
// kin::kJoints values are copied, so the array must hold that many.
int jmcSetOrigin(const double *joints) {
    for (int i = 0; i < mpb.sysJntsNo; i++) {
        if (joints[i] < jlc.jmin[i] || joints[i] > jlc.jmax[i]) return -1;
    }
    mcb.originFlag = 1;
    for (int i = 0; i < kin::kJoints; i++) mcb.originJointValue[i] = joints[i];
    kin::persist(USER_CONFIG, "USER_PARAM", "ORIGIN_SETFLAG", 1);
    for (int i = 0; i < kin::kJoints; i++) kin::persist(USER_CONFIG, "USER_PARAM", kOriginKeys[i], joints[i]);
    return 0;
}

// The joints are copied out whether or not a home position is set, so the caller has to look at
// the flag first.
int jmcGetOrigin(uint8_t *flag, double *joints) {
    *flag = mcb.originFlag;
    for (int i = 0; i < kin::kJoints; i++) joints[i] = mcb.originJointValue[i];
    return 0;
}

// Home is judged by the TCP position and not by the joints, so another arm configuration or tool
// orientation at the same point also counts. The result goes to the output; the return value is 0
// either way. While no home is set, the output is not written here.
int atOriginJudge(void) {
    if (mcb.originFlag != 1) return 0;
    ROBCARTPOS home = {}, now = {};
    // Both poses go through the same current tool and work piece, so a change of either affects
    // home and actual position alike.
    jointTrsfToToolCartTCF_RT(0, mcb.originJointValue, &home);
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &now);
    // A range of practically zero would make the box below impossible to hit, so the default takes
    // its place and is kept in mpb.
    if (mpb.posCmdDoneRange < 0.000001) mpb.posCmdDoneRange = POSCMDDONEVALUE;
    // The box is tested per axis and is a cube, not a sphere. With a range of 0.1 it reaches 0.5
    // each way, so an offset of 0.4 on all three axes still counts as home although the distance
    // is about 0.69.
    const double box = 5 * mpb.posCmdDoneRange;
    const bool atHome = std::fabs(home.x - now.x) < box && std::fabs(home.y - now.y) < box &&
                        std::fabs(home.z - now.z) < box;
    doConfigHandle(kin::kDoAtOrigin, atHome ? 1 : 0);
    return 0;
}

// Same calculation as jmcComputePostpickPoint; the two points differ only through the zlength and
// zangle the caller passes.
int jmcComputePrepickPoint(ROBCARTPOS pick, double zlength, double zangle, int curLine,
                           ROBCARTPOS *out) {
    return pickPoint(pick, zlength, zangle, curLine, out);
}

int jmcComputePostpickPoint(ROBCARTPOS pick, double zlength, double zangle, int curLine,
                            ROBCARTPOS *out) {
    return pickPoint(pick, zlength, zangle, curLine, out);
}

// Recomputes the angles against the current rpyRef, so the same orientation may come back as
// another triple of angles. The position is copied from the input and stays exactly as given.
int jmcPointRPYUpdate(ROBCARTPOS point, int curLine, ROBCARTPOS *out) {
    const TRSF t = kin::poseToTrsf(point.x, point.y, point.z, point.a, point.b, point.c);
    kin::trsfToCart(t, SharedLoadXyz(mpb.rpyRef), out);
    out->x = point.x;
    out->y = point.y;
    out->z = point.z;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetMaxCartVelAcc(double vel, double acc) {
    // A maximum of 0 is no limit an arm can run: the planners divide by it.
    if (!speedPairOk(vel, acc, 2000, 4000) || vel == 0 || acc == 0) return -1;
    // Memory holds the value as a float while the double is persisted, so jmcGetMaxCartVelAcc can
    // return a slightly rounded figure: 0.1 reads back as about 0.1000000015.
    mpb.defaultTransVel = (float)vel;
    mpb.defaultTransAccel = (float)acc;
    persistSpeedPair("MAX_CART_VELOCITY", vel, "MAX_CART_ACCELERATION", acc);
    return 0;
}

int jmcGetMaxCartVelAcc(double *vel, double *acc) {
    *vel = mpb.defaultTransVel;
    *acc = mpb.defaultTransAccel;
    return 0;
}

// Ratios run from 0 to 100, and 0 is accepted here, unlike for the Cartesian maxima. A refused
// pair changes neither memory nor the persisted values.
int jmcSetDefaultVelAccRatio(double vel, double acc) {
    if (!speedPairOk(vel, acc, 100, 100)) return -1;
    mpb.defaultVelRatio = vel;
    mpb.defaultAccRatio = acc;
    persistSpeedPair("DEFAULT_VELOCITY", vel, "DEFAULT_ACCELERATION", acc);
    return 0;
}

int jmcGetDefaultVelAccRatio(double *vel, double *acc) {
    *vel = mpb.defaultVelRatio;
    *acc = mpb.defaultAccRatio;
    return 0;
}

int jmcSetMinVelAccRatio(double vel, double acc) {
    if (!speedPairOk(vel, acc, 100, 100)) return -1;
    mpb.minVelRatio = vel;
    mpb.minAccRatio = acc;
    persistSpeedPair("MIN_VELOCITY", vel, "MIN_ACCELERATION", acc);
    return 0;
}

int jmcGetMinVelAccRatio(double *vel, double *acc) {
    *vel = mpb.minVelRatio;
    *acc = mpb.minAccRatio;
    return 0;
}

// coord needs six entries in the order of kTcpCalibKeys: x, y, z, a, b, c.
int jmcSetTCPCalibCoord(const double *coord) {
    for (int i = 0; i < 6; i++) mpb.tcpCalibCoord[i] = coord[i];
    Write_Log(LOG_INFO, "SetTcpCalibCoord %f %f %f %f %f %f", coord[0], coord[1], coord[2], coord[3],
              coord[4], coord[5]);
    for (int i = 0; i < 6; i++) kin::persist(USER_CONFIG, "USER_PARAM", kTcpCalibKeys[i], coord[i]);
    return 0;
}

int jmcGetTCPCalibCoord(double *coord) {
    for (int i = 0; i < 6; i++) coord[i] = mpb.tcpCalibCoord[i];
    Write_Log(LOG_INFO, "GetTcpCalibCoord %f %f %f %f %f %f", coord[0], coord[1], coord[2], coord[3],
              coord[4], coord[5]);
    return 0;
}
