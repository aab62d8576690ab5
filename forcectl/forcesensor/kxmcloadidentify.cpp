// Payload identification of the flange force/torque sensor.

#include "forcectl/forcesensor/kxmcloadidentify.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcforcefilter.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";

// Wrench i and rotation POS(i+1) describe one arm pose: kxmcSaveSensorDataFlag fills both and
// kxmcSensorComload reads them as a pair. They keep their values between identifications, so all
// three records have to be taken anew before a solve.
FORCESENSOR_DATA ThreePointData[3];
ROTRSF POS1, POS2, POS3;

void realSleep(int milliseconds)
{
    struct timespec ts = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

LoadIdentifySleep g_sleep = realSleep;

VECT forceOf(const FORCESENSOR_DATA &w) { return VECT{w.fx, w.fy, w.fz}; }
VECT torqueOf(const FORCESENSOR_DATA &w) { return VECT{w.mx, w.my, w.mz}; }

// A * c = c x F, as columns.
ROTRSF crossMatrix(const FORCESENSOR_DATA &w)
{
    // A centre along F is mapped to zero, because c x F vanishes there. One wrench therefore fixes
    // only the part of c across the force, and a second force direction is needed for the rest.
    return ROTRSF{VECT{0, -w.fz, w.fy}, VECT{w.fz, 0, -w.fx}, VECT{-w.fy, w.fx, 0}};
}

// Inverse of the rotation of mpb.tC.
ROTRSF flangeRotationInverse(void)
{
    TRSF ident;
    unitTrsf(&ident);
    rpyToTrsf(&ident, 0, 0, 0);
    TRSF pose;
    multTrsf(&pose, &mpb.tC, &ident);
    const ROTRSF r{pose.n, pose.o, pose.a};
    ROTRSF inv;
    invRotrsf(&inv, &r);
    return inv;
}

// x = (sum AiT Ai)^-1 sum AiT bi over n 3x3 systems; also the normal matrix.
VECT leastSquares3(const ROTRSF *A, const VECT *b, int n, ROTRSF *normal)
{
    // The 3n equations are summed into one 3x3 matrix and one vector. x is solved without a test;
    // the caller judges the returned normal matrix and has to discard x when that is near
    // singular.
    ROTRSF N{};
    VECT rhs{};
    for (int i = 0; i < n; ++i) {
        ROTRSF at, ata;
        trsposeRotrsf(&at, &A[i]);
        multRotrsf(&ata, &at, &A[i]);
        addRotrsf(&N, &N, &ata);
        VECT atb;
        multRotrsfVect(&atb, &at, &b[i]);
        addVect(&rhs, &rhs, &atb);
    }
    *normal = N;
    ROTRSF inv;
    invRotrsf(&inv, &N);
    VECT x;
    multRotrsfVect(&x, &inv, &rhs);
    return x;
}

void logSamples(const char *const *formats, const FORCESENSOR_DATA *w)
{
    for (int i = 0; i < 3; ++i) {
        Write_Log(LOG_ERR, formats[i], w[i].fx, w[i].fy, w[i].fz, w[i].mx, w[i].my, w[i].mz);
    }
}

// Rows 0..2 of the 3x6 system of one record into the 6x6-stride block.
void stackedNormal(const double (*A)[3][6], const double (*b)[3], double N[6][6], double rhs[6])
{
    memset(N, 0, sizeof(double) * 36);
    memset(rhs, 0, sizeof(double) * 6);
    for (int i = 0; i < 3; ++i) {
        double at[6][3], ata[6][6];
        transposeMatrixDimen(3, 6, &A[i][0][0], &at[0][0]);
        MatrixMulDimen(6, 3, 6, &at[0][0], &A[i][0][0], &ata[0][0]);
        kxmcsummatrix(6, 6, &N[0][0], &ata[0][0], &N[0][0]);
        double atb[6];
        MatrixMulDimenSingle(6, 3, 1, &at[0][0], b[i], atb);
        kxmcsummatrix(6, 1, rhs, atb, rhs);
    }
}

// Least squares of the three 3x6 records: -1 with the four ERROR lines
// when the normal matrix is singular.
int solveRecords(const double (*A)[3][6], const double (*b)[3], const char *detLine, const char *const *lines,
                 double x[6])
{
    double N[6][6], rhs[6];
    stackedNormal(A, b, N, rhs);
    const double d = determinant(N, 6);
    // The bounds are absolute, not relative to the size of the entries. On this path x stays
    // unwritten, and the log shows the wrenches in ThreePointData, from which both callers built
    // their systems.
    if (d > -1e-6 && d < 1e-6) {
        Write_Log(LOG_ERR, detLine, d);
        logSamples(lines, ThreePointData);
        return -1;
    }
    double inv[6][6];
    inverseJacobi(N, inv);
    MatrixMulDimenSingle(6, 6, 1, &inv[0][0], rhs, x);
    return 0;
}

// NaN is the one value unequal to itself; infinity passes as a number.
int isNumber(double v) { return v == v; }

}  // namespace

void kxmcSetLoadIdentifySleep(LoadIdentifySleep sleep) { g_sleep = sleep != nullptr ? sleep : realSleep; }

int jmcGetForceSensorData_loadIdentify(int sensorNum, FORCESENSOR_DATA *data)
{
    const FORCE_CONTROL &fc = mcb.forceControl;
    // The first failed test decides the code, and all of them come before the slot changes, so a
    // refused call leaves posSensorCtl alone. After a successful call the new slot stays selected.
    if (sensorNum < 0 || sensorNum > 255) return -1;
    if (SharedLoad(fc.forceSensorZeroFlag) == 0) return -2;
    if (SharedLoad(fc.forceSensorRcs) != 0) return -3;
    if (forceSensorPayloadIsSet()) return -4;
    mpb.posSensorCtl = mpb.posSensorCtlList[sensorNum];
    // The pause between the slot change and the read gives the wrench time to be renewed; without
    // it the copy could still belong to the previous slot.
    g_sleep(10);
    jmcGetTCPForceRCSNoLine(data);
    return 0;
}

// Only fz counts, so the sensor's z axis has to be vertical, pointing up or down: 19.6 N of either
// sign gives 2 kg.
int jmcForceSensor_loadWeightIdentify(FORCESENSOR_DATA onePoint, double *loadWeight)
{
    *loadWeight = fabs(onePoint.fz) / 9.8;
    return 0;
}

int jmcForceSensor_loadCoordIdentify(const FORCESENSOR_DATA *threePoint, VECT *loadCoord)
{
    ROTRSF A[3];
    VECT M[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = crossMatrix(threePoint[i]);
        M[i] = torqueOf(threePoint[i]);
    }
    ROTRSF N;
    const VECT c = leastSquares3(A, M, 3, &N);
    double d = 0.0;
    detRotrsf(&N, &d);
    // Three parallel forces end here. c has been computed by then but is dropped, and loadCoord
    // keeps its old value.
    if (d > -1e-6 && d < 1e-6) {
        Write_Log(LOG_ERR, "threePointCalibration: data error detValue = %f", d);
        static const char *const lines[3] = {"threePoint1: data error = %f,%f,%f,%f,%f,%f",
                                             "threePoint2: data error = %f,%f,%f,%f,%f,%f",
                                             "threePoint3: data error = %f,%f,%f,%f,%f,%f"};
        logSamples(lines, threePoint);
        return -1;
    }
    scaleVect(loadCoord, &c, 1000.0);
    return 0;
}

int kxmcSaveSensorDataFlag(int RecordCount)
{
    if (RecordCount < 1 || RecordCount > 3) return -3;
    // The cycle publishes the wrench word by word.
    FORCESENSOR_DATA w;
    SharedLoadArray(&w.fx, &mpb.forceRCS.fx, 6);
    // One component at or above its limit is enough to count as a load. The result matters for
    // record 1 only; later records are taken whatever their size.
    const bool noLoad = fabs(w.fx) < 1.0 && fabs(w.fy) < 1.0 && fabs(w.fz) < 1.0 && fabs(w.mx) < 0.1 &&
                        fabs(w.my) < 0.1 && fabs(w.mz) < 0.1;
    if (RecordCount == 1 && noLoad) return -1;
    if (forceSensorPayloadIsSet()) return -2;
    const FORCESENSOR_DATA noOffset{};
    jmcFramesWriteBegin();
    SharedStoreArray(&mcb.forceControl.zeroOffset.fx, &noOffset.fx, 6);
    jmcFramesWriteEnd();
    ThreePointData[RecordCount - 1] = w;
    // The rotation is read in a separate step after the wrench, so the arm has to stand still
    // during the call for the two to belong together.
    ROTRSF *slots[3] = {&POS1, &POS2, &POS3};
    *slots[RecordCount - 1] = flangeRotationInverse();
    return 0;
}

// Two solves of nine equations for six unknowns: the torques give the centre c in metres and a
// constant k, the forces give the weight vector g and the force offset f0. The torque offset then
// follows from both results, so the order of the stages matters.
int kxmcSensorComload(double *m, double *xyz)
{
    // Stage 1: torques = c x F + k.
    double A[3][3][6] = {};
    double b[3][3];
    for (int i = 0; i < 3; ++i) {
        const FORCESENSOR_DATA &w = ThreePointData[i];
        // The first row spells out c.y * fz - c.z * fy + k.x = mx. With k unknown, only
        // differences between the forces say something about c, so three equal forces, or three
        // whose tips lie on one line, leave the system singular.
        const double rows[3][6] = {{0, w.fz, -w.fy, 1, 0, 0}, {-w.fz, 0, w.fx, 0, 1, 0}, {w.fy, -w.fx, 0, 0, 0, 1}};
        memcpy(A[i], rows, sizeof rows);
        b[i][0] = w.mx;
        b[i][1] = w.my;
        b[i][2] = w.mz;
    }
    static const char *const lines1[3] = {"ThreePointData11: data1 error = %f,%f,%f,%f,%f,%f",
                                          "ThreePointData12: data2 error = %f,%f,%f,%f,%f,%f",
                                          "ThreePointData13: data3 error = %f,%f,%f,%f,%f,%f"};
    double p[6];
    if (solveRecords(A, b, "ThreePointDataCalibration1: data error detValue = %f", lines1, p) != 0) return -1;
    // The cycle takes the payload and the offset whole.
    jmcFramesWriteBegin();
    SharedStoreXyz(mpb.forceSensorLoadCoord, VECT{1000.0 * p[0], 1000.0 * p[1], 1000.0 * p[2]});
    jmcFramesWriteEnd();
    for (int i = 0; i < 3; ++i) xyz[i] = 1000.0 * p[i];

    // Stage 2: forces = P g + f0.
    const ROTRSF *P[3] = {&POS1, &POS2, &POS3};
    for (int i = 0; i < 3; ++i) {
        const FORCESENSOR_DATA &w = ThreePointData[i];
        const ROTRSF &r = *P[i];
        const VECT cols[3] = {r.n, r.o, r.a};
        const double rowsOf[3][3] = {{cols[0].x, cols[1].x, cols[2].x},
                                     {cols[0].y, cols[1].y, cols[2].y},
                                     {cols[0].z, cols[1].z, cols[2].z}};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Each entry of A and b is overwritten in this loop, so nothing of stage 1 remains
                // in the second system.
                A[i][row][col] = rowsOf[row][col];
                A[i][row][3 + col] = row == col ? 1.0 : 0.0;
            }
        }
        b[i][0] = w.fx;
        b[i][1] = w.fy;
        b[i][2] = w.fz;
    }
    static const char *const lines2[3] = {"ThreePointData21: data error = %f,%f,%f,%f,%f,%f",
                                          "ThreePointData22: data error = %f,%f,%f,%f,%f,%f",
                                          "ThreePointData23: data error = %f,%f,%f,%f,%f,%f"};
    double q[6];
    if (solveRecords(A, b, "ThreePointDataCalibration2: data error detValue = %f", lines2, q) != 0) return -1;
    FORCESENSOR_DATA off;
    const double cx = p[0], cy = p[1], cz = p[2];
    off.fx = q[3];
    off.fy = q[4];
    off.fz = q[5];
    // The sensor reads M = c x (F - f0) + m0, so the constant of stage 1 is k = m0 - c x f0 and
    // the torque offset is m0 = k + c x f0. With c = (0, 0, 0.1) and f0 = (0, 5, 0), off.mx = k.x
    // - 0.5.
    off.mx = p[3] + cy * q[5] - cz * q[4];
    off.my = p[4] + cz * q[3] - cx * q[5];
    off.mz = p[5] + cx * q[4] - cy * q[3];
    const double weight = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) / 9.8;
    jmcFramesWriteBegin();
    SharedStoreArray(&mcb.forceControl.zeroOffset.fx, &off.fx, 6);
    SharedStore(mpb.forceSensorLoadWeight, weight);
    jmcFramesWriteEnd();
    *m = weight;
    return 0;
}

// The values pass through float, which keeps about seven significant digits, so the entries can
// differ slightly from the doubles in use.
void forceSensorSaveLoadCoord(void)
{
    const char *s = "FORCE_SENSOR";
    const FORCESENSOR_DATA &off = mcb.forceControl.zeroOffset;
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_LOADWEIGHT", (float)mpb.forceSensorLoadWeight);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_LOADCOORDX", (float)mpb.forceSensorLoadCoord.x);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_LOADCOORDY", (float)mpb.forceSensorLoadCoord.y);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_LOADCOORDZ", (float)mpb.forceSensorLoadCoord.z);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_ZEROOFFSET_FX", (float)off.fx);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_ZEROOFFSET_FY", (float)off.fy);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_ZEROOFFSET_FZ", (float)off.fz);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_ZEROOFFSET_MX", (float)off.mx);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_ZEROOFFSET_MY", (float)off.my);
    ConfigWriteEntry(kUserConfig, s, "FORCESENSOR_ZEROOFFSET_MZ", (float)off.mz);
}

// The argument is unsigned, so a caller's -1 arrives as 255 and is refused. With 0 stored, the
// next call of kxmcLoadIdentifyDynControl empties its sample window.
int jmcLoadIdentifyDynOnOff(uint8_t status)
{
    if (status > 1) return -1;
    mcb.loadIdentifyDyn.loadIdentifyDynCtl = status;
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_IDENTIFY_DYN", (float)status);
    return 0;
}

int jmcSetLoadIdentifyDynPara(int sampleTime)
{
    if (sampleTime < 0 || sampleTime > 1000) return -1;
    mcb.loadIdentifyDyn.loadIdentifyDynTime = sampleTime;
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_IDENTIFY_TIME", (float)sampleTime);
    return 0;
}

// Two separate solves share the samples: torques against the cross matrices give the centre,
// forces against R give the weight vector. The normal matrices are not tested here; computeDyn
// checks the results before it uses them.
int kxmcComloaddymIdentify(const FORCESENSOR_DATA *fivePoint, const ROTRSF *R, double *m, double *xyz)
{
    ROTRSF A[5];
    VECT M[5], F[5];
    for (int i = 0; i < 5; ++i) {
        A[i] = crossMatrix(fivePoint[i]);
        M[i] = torqueOf(fivePoint[i]);
        F[i] = forceOf(fivePoint[i]);
    }
    ROTRSF N;
    const VECT c = leastSquares3(A, M, 5, &N);
    xyz[0] = 1000.0 * c.x;
    xyz[1] = 1000.0 * c.y;
    xyz[2] = 1000.0 * c.z;
    // For a rotation, RT R is the identity, so the normal matrix is five times the identity and g
    // is the mean of the five RT F. Only its length goes into the mass.
    const VECT g = leastSquares3(R, F, 5, &N);
    *m = normVect(&g) / 9.8;
    return 0;
}

namespace {

// recordCount is the next free slot while the window fills for the first time. From the fifth
// record on recordFullFlag is set, recordCount rests at 0 and the records slide, the oldest at
// index 0. dynCount counts the drag cycles since the last sample.
struct DynWindow {
    int dynCount;
    int recordCount;
    uint8_t recordFullFlag;
    FORCESENSOR_DATA recordForce[5];
    ROTRSF recordPos[5];
};

DynWindow g_dyn;
int g_stateLast;

// The centre along a nearly common force direction is not observable:
// the normal matrix of the centre is then close to singular against its
// own scale (about 1.5 degrees of orientation spread).
int centreObservable(const FORCESENSOR_DATA *five)
{
    ROTRSF A[5];
    VECT M[5];
    for (int i = 0; i < 5; ++i) {
        A[i] = crossMatrix(five[i]);
        M[i] = torqueOf(five[i]);
    }
    ROTRSF N;
    // The solution is dropped; only N is wanted, and it depends on the forces alone.
    leastSquares3(A, M, 5, &N);
    double det = 0.0;
    detRotrsf(&N, &det);
    const double trace = (N.n.x + N.o.y + N.a.z) / 3.0;
    // Both sides grow with the sixth power of the force, so light and heavy loads meet the same
    // test. Evenly spread forces make det equal to trace^3, parallel ones make it 0. A NaN fails
    // the comparison and counts as not observable.
    return det > 1e-3 * trace * trace * trace;
}

ROTRSF sampleRotation(void)
{
    ROBCARTPOS pos;
    jointTrsfToEndCartTCF_RT(0, mpb.j6.v, &pos);
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, pos.c, pos.b, pos.a);
    return ROTRSF{t.n, t.o, t.a};
}

int computeDyn(void)
{
    double m = 0.0, c[3] = {0, 0, 0};
    kxmcComloaddymIdentify(g_dyn.recordForce, g_dyn.recordPos, &m, c);
    double limit = 0.0;
    if (m < -1e-6) m = 0.0;
    if (forceSensorPayloadLimit(mcb.robotType, &limit) && m > limit) m = limit;
    for (double &v : c) {
        // A NaN fails both comparisons and reaches the test below unchanged, while 1500 and
        // infinity both become 1000.
        if (v < -1000.0) v = -1000.0;
        if (v > 1000.0) v = 1000.0;
    }
    if (!isNumber(m)) {
        Write_Log(LOG_ERR, "loadweight is NAN");
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        if (!isNumber(c[i])) {
            Write_Log(LOG_ERR, "loadcoord%d is NAN", i);
            return -1;
        }
    }
    if (!centreObservable(g_dyn.recordForce)) {
        Write_Log(LOG_ERR, "loadcoord is not observable: forces nearly parallel");
        return -1;
    }
    // Written only after the last test, so mass and centre change together or not at all.
    mpb.loadWeight = m;
    mpb.loadCoord = VECT{c[0], c[1], c[2]};
    return 0;
}

}  // namespace

int kxmcLoadIdentifyDynControl(void)
{
    if (mcb.loadIdentifyDyn.loadIdentifyDynCtl != 1) {
        g_dyn = DynWindow{};
        g_stateLast = mpb.state;
        return 0;
    }
    int result = 0;
    if (mpb.state == TGEN_DRAG) {
        // A time of 100 gives 100 / 5 - 1 = 19: dynCount runs from 0 to 19 and one sample falls in
        // every 20 drag cycles, so the first result comes in the 100th cycle and a new one every
        // 20 after that. The division drops the remainder: 104 acts like 100.
        if (g_dyn.dynCount == mcb.loadIdentifyDyn.loadIdentifyDynTime / 5 - 1) {
            g_dyn.dynCount = 0;
            const FORCESENSOR_DATA w = mpb.forceRCS;
            const ROTRSF r = sampleRotation();
            if (g_dyn.recordFullFlag == 0) {
                g_dyn.recordForce[g_dyn.recordCount] = w;
                g_dyn.recordPos[g_dyn.recordCount] = r;
                g_dyn.recordCount += 1;
                if (g_dyn.recordCount == 5) {
                    g_dyn.recordFullFlag = 1;
                    g_dyn.recordCount = 0;
                    result = computeDyn();
                }
            } else {
                // Source and destination overlap, which memcpy does not allow. Forces and
                // rotations shift in step, so equal indices still belong to one pose.
                memmove(g_dyn.recordForce, g_dyn.recordForce + 1, sizeof(FORCESENSOR_DATA) * 4);
                memmove(g_dyn.recordPos, g_dyn.recordPos + 1, sizeof(ROTRSF) * 4);
                g_dyn.recordForce[4] = w;
                g_dyn.recordPos[4] = r;
                result = computeDyn();
            }
        } else {
            g_dyn.dynCount += 1;
        }
    } else {
        // True only in the first cycle after hand guiding, so the payload is written to the
        // configuration once and not in each cycle.
        if (g_stateLast == TGEN_DRAG) {
            ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_WEIGHT", (float)mpb.loadWeight);
            ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_Coord_X", (float)mpb.loadCoord.x);
            ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_Coord_Y", (float)mpb.loadCoord.y);
            ConfigWriteEntry(kUserConfig, "USER_PARAM", "LOAD_Coord_Z", (float)mpb.loadCoord.z);
        }
        // The next hand guiding starts with an empty window and needs five new samples before it
        // yields a result.
        g_dyn = DynWindow{};
    }
    g_stateLast = mpb.state;
    return result;
}
