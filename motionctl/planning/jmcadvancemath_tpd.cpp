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

void curveJoints(int num) {
    for (int i = 0; i < joints(); i++) {
        BSPLINE_CURVE &c = bSplineCurve[i];
        double q = mpb.jC.v[i];
        bSplineComputeAccVelPos(i, num, c.m, c.u, c.controlPoint, &q);
        SharedStore(mpb.jC.v[i], q);
    }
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

// The next sample is due in this cycle of a sample-by-sample playback.
bool sampleDue(int num) {
    const TPD &p = mpb.TPDPos;
    if (p.num <= tpdControl.cmdPointNum) return false;
    const int interval = sampleInterval(p);
    return interval < 1 || num % interval == 0;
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

int tpdComputePos_joint(int num) {
    const TPD &p = mpb.TPDPos;
    if (p.blend == 1) {
        curveJoints(num);
        TRSF pose;
        forward(&pose);
        tpdIOProcess(p.blend, num);
        followConveyor(&pose);
        SharedStoreFrame(mpb.tC, pose);
    } else {
        if (p.num <= tpdControl.cmdPointNum) return 0;
        if (sampleDue(num)) {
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
    }
    return checkSetPoint();
}

int tpdComputePos_cart(int num) {
    static TRSF endTrsf = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    static TRSF goalPosTPD;
    const TPD &p = mpb.TPDPos;
    if (p.blend == 1) {
        curveJoints(num);
        forward(&endTrsf);
        tpdIOProcess(p.blend, num);
        followConveyor(&endTrsf);
    } else {
        if (p.num <= tpdControl.cmdPointNum) return 0;
        if (sampleDue(num)) {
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
    }
    if (checkSetPoint() == -1) return -1;
    SharedStoreFrame(mpb.tC, endTrsf);
    return 0;
}
