// Cartesian to joint conversions of taught points: the inverse frame order
// (work piece -> rail -> base), the choice of the arm configuration and the
// checks that make a result trustworthy (wrist singularity, joint limits and
// a forward check). Also the per-cycle conversion of Cartesian set-points.

#include <cmath>
#include <cstdio>
#include <limits>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void logPose(const char *label, const double *p) {
    Write_Log(LOG_ERR, "%s:%f %f %f %f %f %f", label, p[0], p[1], p[2], p[3], p[4], p[5]);
}

void logCart(const char *label, const ROBCARTPOS &c) {
    Write_Log(LOG_ERR, "%s:%f %f %f %f %f %f", label, c.x, c.y, c.z, c.a, c.b, c.c);
}

void logPoseJoints(const char *label, const double *p, const double *j) {
    Write_Log(LOG_ERR, "%s:%f %f %f %f %f %f joint:%f %f %f %f %f %f", label, p[0], p[1], p[2], p[3], p[4],
              p[5], j[0], j[1], j[2], j[3], j[4], j[5]);
}

// Current takes the rail frame in mpb.externalAxisInBase_RT; Given builds it from the axis
// positions passed in. axisPos is read only for Given and may be null otherwise.
enum class RailFrame { Current, Given };

// Flange in the base for a TCP pose T in work piece wp with the tool frame
// toolFrame; the rail frame is the current one or that of axisPos.
int flangeInBase(const TRSF &t, int toolNum, const TRSF &toolFrame, int wp, RailFrame rail,
                 const float *axisPos, TRSF *flange) {
    // An external TCP has its own conversion, which takes the place of the tool, work-piece and
    // rail steps below.
    if (kin::isEtcpTool(toolNum)) return trsfToEndInBase(toolNum, t, flange);
    // Multiplying by the inverse tool frame on the right turns the TCP into the flange while the
    // pose is still in the work piece. An unrotated TCP at z 300 with a tool 100 long in z gives a
    // flange at z 200. Tool 0 has no frame to remove.
    TRSF f = toolNum == 0 ? t : kin::mult(t, kin::inverse(toolFrame));
    if (workPieceTrsfToBase(wp, f, &f) != 0) return -1;
    if (rail == RailFrame::Given) {
        toolInExAxisTrsfToToolInBase_Order(f, mcb.exAxisDHPara, axisPos, flange);
    } else {
        toolInExAxisTrsfToToolInBase_RealTime(f, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, flange);
    }
    return 0;
}

// With limitsIncluded a joint exactly on its limit is still inside; without it that joint is
// outside. For a maximum of 175, the value 175 passes the first form and fails the second.
bool jointsOutside(const double *j, bool limitsIncluded) {
    for (int i = 0; i < mpb.sysJntsNo; i++) {
        const bool out = limitsIncluded ? (j[i] < jlc.jmin[i] || j[i] > jlc.jmax[i])
                                        : !(j[i] > jlc.jmin[i] && j[i] < jlc.jmax[i]);
        // NaN is not reported as outside, so callers need a check of their own for it. Without the
        // isnan test the strict form would report it, since its negated comparison turns true.
        if (out && !std::isnan(j[i])) return true;
    }
    return false;
}

// The nearest-configuration conversion shared by the Optimal and
// ModifyPoint functions; label names their forward-check log lines.
int optimalConversion(const ROBPOS &pos, const TRSF &flange, int workPieceNum, bool logConfig,
                      const char *label, ROBPOS *posBack) {
    // Returns -1 when there is no solution or the wrist is singular, and -2 when joints lie
    // outside their limits or the forward check fails. The joints given in pos are the reference
    // for choosing the arm configuration.
    double ref[6], j[6];
    kin::jointsOf(pos, ref);
    unsigned long configResult = 0;
    if (newInvKinematics(1, ref, j, flange, &configResult) == 1) {
        SharedStore(mpb.strangePos, 1);
        return -1;
    }
    // Clears the flag left by an earlier point; the singularity test below can set it again for
    // this one.
    SharedStore(mpb.strangePos, 0);
    if (logConfig) {
        Write_Log(LOG_INFO, "configResult %d v %f %f %f %f %f %f", (int)configResult, j[0], j[1], j[2], j[3],
                  j[4], j[5]);
    }
    if (kin::wristSingular(j[4], mcb.robotType)) {
        SharedStore(mpb.strangePos, 1);
        return -1;
    }
    // Written before the limit and forward checks, so after a return of -2 posBack already holds
    // the rejected joints. After -1 it is untouched.
    kin::writeJoints(j, posBack);
    if (jointsOutside(j, true)) return -2;

    double want[6];
    kin::poseOf(pos, want);
    // The requested angles serve as reference for the forward result. Otherwise the same
    // orientation could come back as another triple, such as 180 in place of -180, and look like a
    // different pose.
    const VECT angleRef = {want[3], want[4], want[5]};
    ROBCARTPOS got = {};
    // Converts the joints found back to a pose with baseFlag 0, in the same work piece as the
    // request, so the two can be compared value by value.
    if (jointTrsfToToolCartTCF_ToolWorkPiece(0, j, pos.toolNum, workPieceNum, angleRef, &got) != 0) return -2;
    double have[6];
    kin::cartOf(got, have);
    if (kin::checkPose(want, have) != kin::PoseCheck::Mismatch) return 0;
    char line[64];
    snprintf(line, sizeof line, "%s(return-2) posSet", label);
    logPose(line, want);
    snprintf(line, sizeof line, "%s(return-2) posCal", label);
    logCart(line, got);
    return -2;
}

// Fixed tolerance of 0.000001 per joint; the caller uses the answer to recognise a reference that
// was never filled in or is the zero position.
bool allZero(const double *j) {
    for (int i = 0; i < 6; i++) {
        if (std::fabs(j[i]) >= 0.000001) return false;
    }
    return true;
}

}  // namespace

// Checks only that a solution exists and that the wrist is not singular. Joint limits and a
// forward check are left to the caller, unlike in jmcCartTcfTOJointOptimal. On -1 posBack is not
// written.
int jmcCartTcfTOJoint(ROBPOS pos, ROBPOS *posBack) {
    if (!kin::toolNumOk(pos.toolNum)) return -1;
    double ref[6];
    kin::jointsOf(pos, ref);
    const TRSF t = kin::poseToTrsf(pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6);
    TRSF flange;
    if (flangeInBase(t, pos.toolNum, jmcLoadFrame(mpb.TOOLList[pos.toolNum]), pos.workPieceNum, RailFrame::Current,
                     nullptr, &flange) != 0) {
        return -1;
    }
    double j[6];
    unsigned long configResult = 0;
    // Mode 0 here, whereas the nearest-configuration functions pass 1.
    if (newInvKinematics(0, ref, j, flange, &configResult) == 1) {
        SharedStore(mpb.strangePos, 1);
        return -1;
    }
    SharedStore(mpb.strangePos, 0);
    // j may be read only now, after the search has reported a solution.
    if (kin::wristSingular(j[4], mcb.robotType)) {
        SharedStore(mpb.strangePos, 1);
        return -1;
    }
    kin::writeJoints(j, posBack);
    return 0;
}

// Converts for the rail position given in exAxisPos and not for the one the rail is at now. The
// tool number is checked first because it indexes TOOLList.
int jmcCartTcfTOJointOptimal(ROBPOS pos, EXAXIS_POS exAxisPos, ROBPOS *posBack) {
    if (!kin::toolNumOk(pos.toolNum)) return -1;
    float axis[4];
    for (int i = 0; i < 4; i++) axis[i] = (float)exAxisPos.exAxisPos[i];
    const TRSF t = kin::poseToTrsf(pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6);
    TRSF flange;
    if (flangeInBase(t, pos.toolNum, jmcLoadFrame(mpb.TOOLList[pos.toolNum]), pos.workPieceNum, RailFrame::Given, axis,
                     &flange) != 0) {
        return -1;
    }
    return optimalConversion(pos, flange, pos.workPieceNum, false, "TcfTOJoint", posBack);
}

// The given work piece is stored in WPList under its number and stays there after the call. An
// external TCP tool leaves the table alone.
int jmcModifyPointOptimal(ROBPOS pos, TOOL tool, int workPieceNum, TOOL workPiece, EXAXIS_POS exAxisPos,
                          ROBPOS *posBack) {
    (void)exAxisPos;  // converted with the current rail frame
    if (!kin::toolNumOk(pos.toolNum) || !kin::workPieceNumOk(workPieceNum)) return -1;
    if (!kin::isEtcpTool(pos.toolNum)) {
        const TRSF w = kin::toolToTrsf(workPiece);
        kin::FrameWrite write;
        // The store has to come before flangeInBase and the forward check, as both pick the work
        // piece by number and not from the argument. The frame is worked out beforehand, which
        // keeps the scope of write short.
        jmcStoreFrame(mpb.WPList[workPieceNum], w);
    }
    const TRSF t = kin::poseToTrsf(pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6);
    TRSF flange;
    flangeInBase(t, pos.toolNum, kin::toolToTrsf(tool), workPieceNum, RailFrame::Current, nullptr, &flange);
    return optimalConversion(pos, flange, workPieceNum, true, "ModifyPoint", posBack);
}

// The return codes differ from those of the Optimal functions: -2 means no solution or a singular
// wrist, and -1 means bad numbers, a failed forward check, joints outside their limits or NaN. The
// given tool and work piece also replace their table entries.
int jmcToolCartTCFTrsfToJoint(const double *refJoints, ROBCARTPOS target, int toolNum, TOOL tool,
                              int workPieceNum, TOOL workPiece, EXAXIS_POS exAxisPos, ROBPOS *posBack) {
    if (!kin::toolNumOk(toolNum) || !kin::workPieceNumOk(workPieceNum)) return -1;
    double want[6];
    kin::cartOf(target, want);
    const TRSF toolFrame = kin::toolToTrsf(tool);
    if (!kin::isEtcpTool(toolNum)) {
        const TRSF w = kin::toolToTrsf(workPiece);
        kin::FrameWrite write;
        // Tool 0 stands for the bare flange, so its table entry is not overwritten.
        if (toolNum != 0) jmcStoreFrame(mpb.TOOLList[toolNum], toolFrame);
        jmcStoreFrame(mpb.WPList[workPieceNum], w);
    }
    const TRSF t = kin::poseToTrsf(target.x, target.y, target.z, target.a, target.b, target.c);
    TRSF flange;
    flangeInBase(t, toolNum, toolFrame, workPieceNum, RailFrame::Current, nullptr, &flange);

    // An all-zero reference lets a failed search through to the forward
    // check; the NaN joints it then checks make that check fail.
    double j[6];
    for (double &v : j) v = std::numeric_limits<double>::quiet_NaN();
    unsigned long configResult = 0;
    const bool zeroRef = allZero(refJoints);
    // A failure with a real reference ends here. With an all-zero one it goes on, and strangePos
    // keeps its earlier value.
    if (newInvKinematics(1, refJoints, j, flange, &configResult) == 1) {
        if (!zeroRef) {
            logPose("InvKin(return-2) posSet", want);
            return -2;
        }
    } else {
        SharedStore(mpb.strangePos, 0);
    }
    // Comparisons with NaN are false, so the joints of a failed search pass this test and reach
    // the forward check. With an all-zero reference a fifth joint near 0 is allowed, since the
    // zero position itself has it; near 180 it is refused for types 901 and 902 whatever the
    // reference.
    const bool nearZero = std::fabs(j[4]) < J5STRANGEPOSRANGE;
    const bool nearHalfTurn = (mcb.robotType == 901 || mcb.robotType == 902) && std::fabs(j[4] - 180.0) < J5STRANGEPOSRANGE;
    if ((nearZero && !zeroRef) || nearHalfTurn) {
        logPose("InvKin(return-2) posSet", want);
        return -2;
    }

    ROBCARTPOS got = {};
    jmcJointTrsfToToolCartTCF(j, toolNum, tool, workPieceNum, workPiece, exAxisPos, &got);
    double have[6];
    kin::cartOf(got, have);
    // Comes before writeJoints, so a mismatch leaves posBack unchanged, while the limit and NaN
    // refusals further down happen after it is written.
    if (kin::checkPose(want, have) == kin::PoseCheck::Mismatch) {
        logPose("InvKin(return-1) posSet", want);
        logCart("InvKin(return-1) posCal", got);
        return -1;
    }

    kin::writeJoints(j, posBack);
    // Reads the joints back from posBack, so the limits are applied to the values the caller
    // receives, including any rounding on storing them. The strict form is used, so a joint
    // exactly on its limit is refused.
    const double asFloat[6] = {posBack->j1, posBack->j2, posBack->j3, posBack->j4, posBack->j5, posBack->j6};
    if (jointsOutside(asFloat, false)) {
        logPoseJoints("InvKin(return-1) posSet", want, j);
        kin::logJointLimits("InvKin(return-1)");
        return -1;
    }
    // Needed in addition to the limit check, because jointsOutside lets NaN through.
    if (kin::anyNaN(j, kin::kJoints)) {
        logPoseJoints("InvKin(return-1) posSet", want, j);
        return -1;
    }
    return 0;
}

// Applies the frames in the order flange, tool, rail, work piece. For an ordinary tool the given
// work piece is written to WPList as a side effect, while the tool is used straight from the
// argument.
int jmcJointTrsfToToolCartTCF(const double *joints, int toolNum, TOOL tool, int workPieceNum,
                              TOOL workPiece, EXAXIS_POS exAxisPos, ROBCARTPOS *out) {
    (void)exAxisPos;  // converted with the current rail frame
    if (!kin::toolNumOk(toolNum) || !kin::workPieceNumOk(workPieceNum)) return -1;
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, joints);
    if (kin::isEtcpTool(toolNum)) {
        double x, y, z, c, b, a;
        // The angles come out in the order c, b, a and are put back as a, b, c. The config already
        // in out is carried over, so the caller should have set it.
        trsfToEtcpInEtool(toolNum, flange, &x, &y, &z, &c, &b, &a);
        *out = ROBCARTPOS{(float)x, (float)y, (float)z, (float)a, (float)b, (float)c, out->config};
        return 0;
    }
    const TRSF tcp = toolNum == 0 ? flange : kin::mult(flange, kin::toolToTrsf(tool));
    TRSF pose;
    toolInBaseTrsfToToolInExAxis_RealTime(tcp, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &pose);
    {
        const TRSF w = kin::toolToTrsf(workPiece);
        kin::FrameWrite write;
        // baseTrsfToWorkPiece finds the frame by number, so it must be in the table before that
        // call.
        jmcStoreFrame(mpb.WPList[workPieceNum], w);
    }
    baseTrsfToWorkPiece(workPieceNum, pose, &pose);
    kin::trsfToCart(pose, SharedLoadXyz(mpb.rpyRef), out);
    return 0;
}

// ---- Per-cycle Cartesian set-point ----

namespace {

// Kept between cycles of the motion thread: the joints of the last accepted
// set-point and its input pose (for the log).
double g_refJoints[6];
// Changes only when a set-point is accepted, so the log of a refused one shows the last good input
// beside it.
TRSF g_lastInput;

void logTrsf(const char *name, const TRSF &t) {
    Write_Log(LOG_WARN, "%s.n %f %f %f", name, t.n.x, t.n.y, t.n.z);
    Write_Log(LOG_WARN, "%s.o %f %f %f", name, t.o.x, t.o.y, t.o.z);
    Write_Log(LOG_WARN, "%s.a %f %f %f", name, t.a.x, t.a.y, t.a.z);
    Write_Log(LOG_WARN, "%s.p %f %f %f", name, t.p.x, t.p.y, t.p.z);
}

void logJoints(const char *name, const double *j) {
    Write_Log(LOG_WARN, "%s %f %f %f %f %f %f", name, j[0], j[1], j[2], j[3], j[4], j[5]);
}

}  // namespace

// Call it once per cycle, starting a run with numPoint 0. It returns -2 for NaN or joints outside
// their limits and -1 for other refusals. Only an accepted point writes jResult, and then just its
// first mpb.sysJntsNo entries.
int jmcCurTrsfToJc(unsigned long numPoint, TRSF inputTrsf, double *jResult) {
    TRSF t = inputTrsf;
    if (workPieceTrsfToBase(SharedLoad(mpb.workPieceNum), inputTrsf, &t) != 0) return -1;
    // The rail frame comes from how.auxAngSet here, not from the real-time frame that
    // RailFrame::Current uses.
    toolInExAxisTrsfToToolInBase_Order(t, mcb.exAxisDHPara, how.auxAngSet, &t);
    if (kin::isEtcpTool(SharedLoad(mpb.toolNum))) {
        trsfToEndInBase(SharedLoad(mpb.toolNum), t, &t);
    } else if (SharedLoad(mpb.toolNum) != 0) {
        // The tool can be removed after the work-piece and rail steps because its inverse is
        // applied on the right, in the TCP's own frame.
        t = kin::mult(t, kin::inverse(jmcLoadFrame(mpb.TOOL)));
    }
    // The first point of a run takes mpb.jC as reference. Otherwise the step check below would
    // measure from the end of the previous run and could refuse a good start.
    if (numPoint == 0) {
        for (int i = 0; i < kin::kJoints; i++) g_refJoints[i] = mpb.jC.v[i];
    }
    double j[6];
    unsigned long configResult = 0;
    // The order matters: the wrist test reads j[4] only if the search found a solution.
    if (newInvKinematics(1, g_refJoints, j, t, &configResult) == 1 || kin::wristSingular(j[4], mcb.robotType)) {
        Write_Log(LOG_WARN, "CurTrsfToJc -1");
        return -1;
    }
    const int n = mpb.sysJntsNo;
    // NaN has to be looked for separately, since it would pass both limit comparisons below.
    bool refused = kin::anyNaN(j, kin::kJoints);
    for (int i = 0; i < n && !refused; i++) refused = j[i] < jlc.jmin[i] || j[i] > jlc.jmax[i];
    if (refused) {
        Write_Log(LOG_WARN, "CurTrsfToJc -2");
        logJoints("vSim", j);
        return -2;
    }
    for (int i = 0; i < n; i++) {
        // One 1 ms step implies a speed of the difference times 1000.
        if (std::fabs(j[i] - g_refJoints[i]) * 1000 > 4 * mpb.defaultJointVel.v[i]) {
            Write_Log(LOG_WARN, "CurTrsfToJc -1");
            logJoints("vSim", j);
            logTrsf("inputTrsf", inputTrsf);
            logJoints("vLast", g_refJoints);
            logTrsf("curTrsfLast", g_lastInput);
            return -1;
        }
    }
    // Reached only when every joint has passed, so a refused point leaves the reference at the
    // last accepted one and the next point is measured from there.
    for (int i = 0; i < n; i++) {
        g_refJoints[i] = j[i];
        jResult[i] = j[i];
    }
    g_lastInput = inputTrsf;
    return 0;
}
