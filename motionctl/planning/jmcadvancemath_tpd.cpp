// Playback of recorded trajectories: the request builder with its two
// request buffers, and the per-cycle set-points of joint-space and Cartesian
// playback, sample by sample or along the smoothed curves.

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcmotionfly.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild.h"

TPDCONTROL tpdControl;

namespace {

uint8_t nextBuffer = 0;  // 0: TPDTarget takes the next request

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

}  // namespace

void tpdCopyRecording(TPD *dst, const TPD *src) {
    const size_t used = (size_t)src->num;
    memcpy(dst->tpdpos, src->tpdpos, used * sizeof(TPDPOS));
    memcpy(dst->tpdCtlBoxInput, src->tpdCtlBoxInput, used * sizeof(uint16_t));
    memcpy(dst->tpdAxleInput, src->tpdAxleInput, used * sizeof(uint16_t));
    const size_t header = offsetof(TPD, ptype);
    memcpy((char *)dst + header, (const char *)src + header, sizeof(TPD) - header);
}

namespace {

// Cycles between two samples of the running playback.
int sampleInterval(const TPD &p) {
    if ((float)p.timeInterval > p.ovl) return (int)(p.timeInterval / p.ovl);
    return p.timeInterval;
}

// The sample's pose against the pose its joints give (flange pose tC) for
// the active tool; an a near +-180 may flip sign and passes.
bool sampleAgrees(const TPDPOS &s, const TRSF &tC) {
    double x, y, z, a, b, c;
    if (SharedLoad(mpb.toolNum) >= 20 && SharedLoad(mpb.toolNum) <= 39) {
        double roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), tC, &x, &y, &z, &roll, &pitch, &yaw);
        a = yaw, b = pitch, c = roll;
    } else {
        TRSF tcp = tC;
        if (SharedLoad(mpb.toolNum) != 0) {
            const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
            multTrsf(&tcp, &tC, &activeTool);
        }
        trsfToRpyRt(&c, &b, &a, &tcp, &mpb.rpyRef);
        x = tcp.p.x, y = tcp.p.y, z = tcp.p.z;
    }
    const double d[6] = {s.x - x, s.y - y, s.z - z, s.a - a, s.b - b, s.c - c};
    bool ok = true;
    for (double v : d) ok = ok && v >= -1.0 && v <= 1.0;
    return ok || fabs(fabs(s.a) - 180.0) <= 1.0;
}

// The command joints and flange pose are read by the state threads: every
// write of them here goes word by word.
void sampleJoints(const TPDPOS &s) {
    const float v[6] = {s.j1, s.j2, s.j3, s.j4, s.j5, s.j6};
    for (int i = 0; i < 6; i++) SharedStore(mpb.jC.v[i], (double)v[i]);
}

void rollBack() {
    SharedStoreJoints(mpb.jC, mpb.jCLast);
    SharedStoreFrame(mpb.tC, mpb.tCLast);
}

// The motion solves its counts up to two before its count (the planner's
// end test): the curve, evaluated over the whole count, is stretched onto
// those so that the last count solved stands on its end.
double curveCount(double t) {
    const int last = mpb.ci.sigma - mpb.endCount - 2;
    return last > 0 ? t * mpb.ci.sigma / last : t;
}

// Joints of the smoothed curve at path time t, in counts: between two
// counts they go straight from the one count's to the next's.
void curveJointsAt(double pathTime, double *q) {
    const double t = curveCount(pathTime);
    const long n = (long)floor(t);
    const double f = t - (double)n;
    for (int i = 0; i < joints(); i++) {
        BSPLINE_CURVE &c = bSplineCurve[i];
        double a = mpb.jC.v[i];
        bSplineComputeAccVelPos(i, (int)n, c.m, c.u, c.controlPoint, &a);
        if (f > 0) {
            double b = a;
            bSplineComputeAccVelPos(i, (int)n + 1, c.m, c.u, c.controlPoint, &b);
            a += (b - a) * f;
        }
        q[i] = a;
    }
}

void curveJoints(double t) {
    double q[6];
    curveJointsAt(t, q);
    for (int i = 0; i < joints(); i++) SharedStore(mpb.jC.v[i], q[i]);
}

unsigned long forward(TRSF *t) {
    unitTrsf(t);
    unsigned long config = 0;
    SharedStore(mpb.strangePos, newFwdKinematics(t, &config, mpb.jC.v) == 1 ? 1 : 0);
    return config;
}

void followConveyor(TRSF *pose) {
    if (mcb.conveyorPara.conveyorTrack != 3) return;
    double out[6];
    for (int i = 0; i < 6; i++) out[i] = mpb.jC.v[i];
    conveyorTrackTPD(mpb.jC.v, out, pose);
    SharedStoreArray(mpb.jC.v, out, 6);
}

// Limits and not-a-number test of the set-point; -1 after rolling back.
int checkSetPoint() {
    for (int i = 0; i < joints(); i++) {
        if (mpb.jC.v[i] < jlc.jmin[i] || mpb.jC.v[i] > jlc.jmax[i]) {
            SharedStore(mcb.cmdPointError, kxCtlTpdCmdOver);
            rollBack();
            return -1;
        }
    }
    for (int i = 0; i < joints(); i++) {
        if (isnan(mpb.jC.v[i])) {
            const double *c = mpb.jC.v;
            SharedStore(mcb.cmdPointError, kxCtlTpdCmdOver);
            Write_Log(LOG_ERR, "TPD cmd over-jC:%f %f %f %f %f %f", c[0], c[1], c[2], c[3], c[4], c[5]);
            rollBack();
            return -1;
        }
    }
    return 0;
}

// The next sample is due by path time t (counts) of a sample-by-sample
// playback: sample k at count k times the interval. A cycle whose time has
// passed more than one sample's count gives each of them in turn, so that
// none of their outputs is skipped.
bool sampleDue(double t) {
    const TPD &p = mpb.TPDPos;
    if (p.num <= tpdControl.cmdPointNum) return false;
    const int interval = sampleInterval(p);
    if (interval < 1) return true;
    return tpdControl.cmdPointNum <= (long)floor(t) / interval;
}

// Joints of sample k of the recording, the last one past its end.
void recordedJoints(int k, double *q) {
    const TPD &p = mpb.TPDPos;
    if (k >= p.num) k = p.num - 1;
    if (k < 0) k = 0;
    const TPDPOS &s = p.tpdpos[k];
    const float v[6] = {s.j1, s.j2, s.j3, s.j4, s.j5, s.j6};
    for (int i = 0; i < 6; i++) q[i] = v[i];
}

// Between two samples of a sample-by-sample playback the set-point goes
// straight from the sample sent last to the next by path time t (counts),
// where the playback was planned slower than it was recorded or its clock
// has left the whole counts (a speed change, a pause): it runs along its
// recording rather than standing on each sample and stepping to the next
// in one cycle, each sample still sent on its own count. At its recorded
// pace or above the set-point holds between samples on whole counts, as the
// recording itself did. False where it holds.
bool betweenSamples(double t) {
    const TPD &p = mpb.TPDPos;
    if (t == floor(t) && sampleInterval(p) <= p.timeInterval) return false;
    const int next = tpdControl.cmdPointNum;
    if (next < 1 || next >= p.num) return false;
    const int interval = sampleInterval(p) > 1 ? sampleInterval(p) : 1;
    double f = t / interval - (next - 1);
    if (!(f > 1e-12)) return false;
    if (f > 1) f = 1;
    double a[6], b[6];
    recordedJoints(next - 1, a);
    recordedJoints(next, b);
    for (int i = 0; i < joints(); i++) SharedStore(mpb.jC.v[i], a[i] + (b[i] - a[i]) * f);
    return true;
}

}  // namespace

int jmcMoveTPD(TPD *tpd, float ovl, int curLine) {
    // An interval below one cycle or a speed of 0 cannot be played; a count
    // beyond the buffer cannot be copied.
    if (tpd->timeInterval < 1 || tpd->num < 0 || tpd->num > MAXPNUM) return -1;
    MOTION_REQUEST mr = movebuild::zeroRequest();
    float k = 1.0f;
    if (ovl > 100.0f && ovl <= 200.0f) {
        k = ovl / 100.0f;
        ovl = 100.0f;
    }
    float g = 0, o = 0;
    speedScaleCalculate(&g, &o, ovl);
    if (k > 1.0f) o = o * k;
    if (!(g * o > 0.0f)) return -1;
    tpd->ovl = g * o;
    mr.mrType = TPDCmd;
    TPD *buffer = nextBuffer == 0 ? &tpdControl.TPDTarget : &tpdControl.TPDTargetNext;
    nextBuffer = nextBuffer == 0 ? 1 : 0;
    tpdCopyRecording(buffer, tpd);
    mr.nextTPD = buffer;
    tpdControl.TPDMRNum += 1;
    mr.curLine = curLine;
    mr.interMode = buffer->ptype == 1 ? JOINT : CARTESIANLIN;
    return jmcMqAddToTail(&mr) < 0 ? -1 : 0;
}

int jmcGetTPDCmdNum(int *tpdNum) {
    *tpdNum = tpdControl.TPDMRNum;
    return 0;
}

int jmcSetTPDCmdNum(int n) {
    tpdControl.TPDMRNum = n;
    return 0;
}

void tpdPathPerCount(double t, double scale, double *perCount, double *perCount2) {
    const TPD &p = mpb.TPDPos;
    double q[3][6];
    if (p.blend == 1) {
        for (int k = 0; k < 3; k++) curveJointsAt(floor(t) + k, q[k]);
    } else {
        // The samples stand an interval apart; the set-point goes straight
        // between them, so the second difference of the cycles around this
        // one may take in the corner just passed and the two ahead: the
        // steeper of the stretches and those corners together bound it.
        const int interval = sampleInterval(p) > 1 ? sampleInterval(p) : 1;
        const int k0 = (int)(floor(t) / interval);
        double r[5][6];
        for (int k = 0; k < 5; k++) recordedJoints(k0 - 1 + k, r[k]);
        for (int i = 0; i < joints(); i++) {
            const double z = r[1][i] - r[0][i], a = r[2][i] - r[1][i], b = r[3][i] - r[2][i], c = r[4][i] - r[3][i];
            perCount[i] = (fabs(a) > fabs(b) ? a : b) / interval;
            // A corner passed within a cycle bends the set-point by the pace
            // (samples a cycle) times the corner, not its square: below the
            // recorded pace the corner counts as its share of the pace (down
            // to a quarter, where what is left is within the clock's margin).
            const double bend = fabs(a - z) + fabs(b - a) + fabs(c - b);
            const double samples = scale / interval;
            const double pace = samples < 0.25 ? 0.25 : samples > 1 ? 1 : samples;
            perCount2[i] = bend / ((double)interval * interval) / pace;
        }
        return;
    }
    for (int i = 0; i < joints(); i++) {
        perCount[i] = fabs(q[1][i] - q[0][i]) > fabs(q[2][i] - q[1][i]) ? q[1][i] - q[0][i] : q[2][i] - q[1][i];
        perCount2[i] = q[2][i] - 2 * q[1][i] + q[0][i];
    }
}

int tpdComputePos_joint(double t) {
    const TPD &p = mpb.TPDPos;
    const int num = (int)floor(t);
    if (p.blend == 1) {
        curveJoints(t);
        TRSF pose;
        forward(&pose);
        tpdIOProcess(p.blend, num);
        followConveyor(&pose);
        SharedStoreFrame(mpb.tC, pose);
    } else {
        if (p.num <= tpdControl.cmdPointNum) return 0;
        while (sampleDue(t)) {
            const TPDPOS &s = p.tpdpos[tpdControl.cmdPointNum];
            sampleJoints(s);
            TRSF pose;
            const unsigned long config = forward(&pose);
            if (!sampleAgrees(s, pose)) {
                const double *j = mpb.jC.v;
                const TRSF &t = pose;
                SharedStore(mcb.cmdPointError, kxCtlTPDCmdPointError);
                double rz = 0, ry = 0, rx = 0;
                trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
                Write_Log(LOG_ERR, "TPDCmdPointError PointNum = %d", tpdControl.cmdPointNum);
                Write_Log(LOG_ERR, "jC = %f,%f,%f,%f,%f,%f", j[0], j[1], j[2], j[3], j[4], j[5]);
                Write_Log(LOG_ERR, "tC = %f,%f,%f,%f,%f,%f,%ld", t.p.x, t.p.y, t.p.z, rx, ry, rz, (long)config);
                Write_Log(LOG_ERR, "tR = %f,%f,%f,%f,%f,%f,%ld", s.x, s.y, s.z, s.a, s.b, s.c, (long)s.config);
                rollBack();
                return -1;
            }
            tpdIOProcess(p.blend, tpdControl.cmdPointNum);
            tpdControl.cmdPointNum += 1;
            followConveyor(&pose);
            SharedStoreFrame(mpb.tC, pose);
        }
        if (betweenSamples(t)) {
            TRSF pose;
            forward(&pose);
            followConveyor(&pose);
            SharedStoreFrame(mpb.tC, pose);
        }
    }
    return checkSetPoint();
}

int tpdComputePos_cart(double t) {
    static TRSF endTrsf = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    static TRSF goalPosTPD;
    const TPD &p = mpb.TPDPos;
    if (p.blend == 1) {
        curveJoints(t);
        forward(&endTrsf);
        tpdIOProcess(p.blend, (int)floor(t));
        followConveyor(&endTrsf);
    } else {
        if (p.num <= tpdControl.cmdPointNum) return 0;
        while (sampleDue(t)) {
            const TPDPOS &s = p.tpdpos[tpdControl.cmdPointNum];
            goalPosTPD = movebuild::poseTrsf(s.x, s.y, s.z, s.a, s.b, s.c);
            sampleJoints(s);
            TRSF computed;
            forward(&computed);
            if (!sampleAgrees(s, computed)) {
                SharedStore(mcb.cmdPointError, kxCtlTPDCmdPointError);
                rollBack();
                return -1;
            }
            tpdIOProcess(p.blend, tpdControl.cmdPointNum);
            tpdControl.cmdPointNum += 1;
            if (mcb.conveyorPara.conveyorTrack == 3) {
                followConveyor(&endTrsf);
            } else if (SharedLoad(mpb.toolNum) >= 20 && SharedLoad(mpb.toolNum) <= 39) {
                trsfToEndInBase(SharedLoad(mpb.toolNum), goalPosTPD, &endTrsf);
            } else if (SharedLoad(mpb.toolNum) != 0) {
                TRSF invTool;
                const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
                invertTrsf(&invTool, &activeTool);
                multTrsf(&endTrsf, &goalPosTPD, &invTool);
            } else {
                endTrsf = goalPosTPD;
            }
        }
        if (betweenSamples(t)) {
            forward(&endTrsf);
            followConveyor(&endTrsf);
        }
    }
    if (checkSetPoint() == -1) return -1;
    SharedStoreFrame(mpb.tC, endTrsf);
    return 0;
}
