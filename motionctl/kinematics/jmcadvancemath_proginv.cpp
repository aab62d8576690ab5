// Program-level inverse kinematics: a target pose of the TCP (absolute or an
// offset from where the robot is commanded) turned into joints that exist,
// keep clear of the wrist singularity, reproduce the target and lie inside
// the joint limits.

#include <cmath>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// How one member of the family differs from the others.
struct Variant {
    int toolNum;
    int workPieceNum;
    const double *refJ;  // non-null: solve in the configuration of these joints
    bool rcm;            // aim the approach axis at the remote centre
    bool extendedLogs;   // log the configurations and joints on refusals
    bool logConfigChange;
    bool writePose;      // also report the pose, tool and work piece used
};

// For posMode 1 or 2, cart is an offset that is combined with the pose of the commanded joints
// mpb.jC, not the measured ones. Any other posMode takes cart as the absolute target and skips the
// forward kinematics.
void targetPose(uint8_t posMode, const ROBCARTPOS &cart, double *p) {
    ROBCARTPOS target = cart;
    if (posMode == 1 || posMode == 2) {
        ROBCARTPOS current = {};
        jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &current);
        if (posMode == 2) {
            jmcToolOffset(current, cart, &target);
        } else {
            jmcBaseWorkPieceOffset(current, cart, &target);
        }
    }
    kin::cartOf(target, p);
}

// Undoes the frames from the outside in: first the tool, then the work piece, then the external
// axis. With an unrotated pose at z 500 and a tool 100 long in z, f1 lies at z 400. A non-zero
// return means that f must not be used.
int flangeFor(const Variant &v, const double *p, TRSF *f) {
    const TRSF t = kin::poseToTrsf(p[0], p[1], p[2], p[3], p[4], p[5]);
    // These tools have a conversion of their own, so the work piece and external-axis steps below
    // are not applied to them here.
    if (kin::isEtcpTool(v.toolNum)) return trsfToEndInBase(v.toolNum, t, f);
    TRSF f1 = v.toolNum == 0 ? t : kin::mult(t, kin::inverse(jmcLoadFrame(mpb.TOOLList[v.toolNum])));
    TRSF f2;
    if (workPieceTrsfToBase(v.workPieceNum, f1, &f2) != 0) return -1;
    toolInExAxisTrsfToToolInBase_RealTime(f2, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, f);
    return 0;
}

// Turns the flange's approach axis towards the remote centre of motion; n
// and p stay, nothing is normalised again.
void aimAtRcm(const Variant &v, TRSF *f) {
    TRSF m = jmcLoadFrame(mpb.TOOLList[v.toolNum]);
    // Dropping the tool's length keeps only its sideways offset, so q.p lies in the flange's own
    // x-y plane and the direction is measured from there to the centre.
    m.p.z = 0;
    const TRSF q = kin::mult(*f, m);
    VECT d;
    subtractVect(&d, &mcb.rcmCoord, &q.p);
    unitVect(&d, &d);
    const double along = d.x * f->a.x + d.y * f->a.y + d.z * f->a.z;
    // Of the two directions along the line, the one nearer the present approach axis is taken, so
    // the tool does not flip over. With d (0,0,1) and f->a (0,0,-1), along is -1 and the axis
    // stays (0,0,-1). The small tolerance lets a perpendicular axis settle on d.
    f->a = along > -1e-6 ? d : VECT{-d.x, -d.y, -d.z};
    crossVect(&f->o, &f->a, &f->n);
}

void logRefusedSolve(const Variant &v, long config, const double *p, const double *j) {
    if (v.extendedLogs) {
        Write_Log(LOG_ERR, "InvKin(return-2) config:%ld posSet:%f %f %f %f %f %f joint:%f %f %f %f %f %f",
                  config, p[0], p[1], p[2], p[3], p[4], p[5], j[0], j[1], j[2], j[3], j[4], j[5]);
    } else {
        Write_Log(LOG_ERR, "InvKin(return-2) posSet:%f %f %f %f %f %f", p[0], p[1], p[2], p[3], p[4], p[5]);
    }
}

void logPoseJoints(const double *p, const double *j) {
    Write_Log(LOG_ERR, "InvKin(return-1) posSet:%f %f %f %f %f %f joint:%f %f %f %f %f %f", p[0], p[1], p[2],
              p[3], p[4], p[5], j[0], j[1], j[2], j[3], j[4], j[5]);
}

// Returns 0 on success, -2 when there is no solution or the wrist is singular, and -1 for every
// other refusal. The caller's out stays untouched until the pose check has passed.
int solveTarget(const Variant &v, uint8_t posMode, const ROBCARTPOS &cart, ROBPOS *out) {
    if (!kin::toolNumOk(v.toolNum) || !kin::workPieceNumOk(v.workPieceNum)) return -1;

    // The configuration to solve in: given, that of the reference joints, or
    // (searched) only reported against the measured one.
    long config = cart.config;
    // Reference joints win over cart.config, even when that is zero or more. The forward solution
    // is run here only for its configuration; its frame is thrown away.
    if (v.refJ != nullptr || config < 0) {
        TRSF unused;
        unsigned long measured = 0;
        double actual[6];
        SharedLoadArray(actual, mpb.j6.v, 6);
        newFwdKinematics(&unused, &measured, v.refJ != nullptr ? v.refJ : actual);
        config = (long)measured;
    }
    const bool search = v.refJ == nullptr && cart.config < 0;

    double p[6];
    targetPose(posMode, cart, p);
    TRSF f;
    if (flangeFor(v, p, &f) != 0) return -1;
    if (v.rcm && mcb.rcmEnable == 1) aimAtRcm(v, &f);

    double j[6];
    int solved;
    if (search) {
        unsigned long chosen = (unsigned long)config;
        // The search starts from the commanded joints and may settle on another configuration than
        // the measured one, which is why chosen is a separate variable.
        solved = newInvKinematics(1, mpb.jC.v, j, f, &chosen);
        if (v.logConfigChange && (long)chosen != config) {
            Write_Log(LOG_DEBUG, "InvKin config newconfig:%ld %ld", config, (long)chosen);
        }
    } else {
        solved = newInvKinematicsOnce(j, f, (unsigned long)config);
    }
    if (solved == 1) {
        // strangePos tells the rest of the program that the last solve ended in a refused
        // position. The -1 returns above leave it as it was; those further down leave it at 0.
        SharedStore(mpb.strangePos, 1);
        logRefusedSolve(v, config, p, j);
        return -2;
    }
    SharedStore(mpb.strangePos, 0);
    if (kin::wristSingular(j[4], mcb.robotType)) {
        SharedStore(mpb.strangePos, 1);
        logRefusedSolve(v, config, p, j);
        return -2;
    }

    const VECT angleRef = {p[3], p[4], p[5]};
    ROBCARTPOS c = {};
    // The joints are turned back into a pose with the same tool and work piece numbers as the
    // target, not the ones currently selected, or the two poses could not be compared.
    jointTrsfToToolCartTCF_ToolWorkPiece(0, j, v.toolNum, v.workPieceNum, angleRef, &c);
    double got[6];
    kin::cartOf(c, got);
    if (kin::checkPose(p, got) == kin::PoseCheck::Mismatch) {
        Write_Log(LOG_ERR, "InvKin(return-1) posSet:%f %f %f %f %f %f", p[0], p[1], p[2], p[3], p[4], p[5]);
        Write_Log(LOG_ERR, "InvKin(return-1) posCal:%f %f %f %f %f %f", got[0], got[1], got[2], got[3], got[4],
                  got[5]);
        if (v.extendedLogs && !kin::ambiguousAngles(p)) {
            Write_Log(LOG_ERR, "InvKin(return-1) config:%ld joint:%f %f %f %f %f %f", config, j[0], j[1], j[2],
                      j[3], j[4], j[5]);
        }
        return -1;
    }

    // The joints are handed out before the limit test, so a caller that gets -1 from here on still
    // finds the refused joints in out. Only the return value says whether they may be used.
    kin::writeJoints(j, out);
    if (v.writePose) {
        kin::writePose(p, out);
        out->toolNum = v.toolNum;
        out->workPieceNum = v.workPieceNum;
    }
    for (int i = 0; i < kin::kJoints; i++) {
        // The limits themselves are refused: with jmax 175, a joint at 175 fails and one at 174.9
        // passes.
        if (j[i] <= jlc.jmin[i] || j[i] >= jlc.jmax[i]) {
            logPoseJoints(p, j);
            kin::logJointLimits("InvKin(return-1)");
            return -1;
        }
    }
    // Comparisons with NaN are false, so a NaN joint slips through the limit loop and needs this
    // test of its own.
    if (kin::anyNaN(j, kin::kJoints)) {
        logPoseJoints(p, j);
        return -1;
    }
    return 0;
}

// The tool and work piece numbers are loaded once here, so a change of selection during the solve
// cannot mix two tools.
Variant current() { return Variant{SharedLoad(mpb.toolNum), SharedLoad(mpb.workPieceNum), nullptr, true, false, false, false}; }

}  // namespace

int jmcGetInverseKinematic(uint8_t posMode, ROBCARTPOS pos_cart, ROBPOS *pos_joint, int curLine) {
    const int r = solveTarget(current(), posMode, pos_cart, pos_joint);
    // The line is recorded after the solve and also when it was refused.
    SharedStore(mpb.currentLine, curLine);
    return r;
}

int jmcGetInverseKinematic_ref(uint8_t posMode, const double *refJ, ROBCARTPOS pos_cart, ROBPOS *pos_joint,
                               int curLine) {
    Variant v = current();
    // The configuration of refJ now replaces both pos_cart.config and the search.
    v.refJ = refJ;
    const int r = solveTarget(v, posMode, pos_cart, pos_joint);
    SharedStore(mpb.currentLine, curLine);
    return r;
}

int jmcGetInverseKinematicNoLine(uint8_t posMode, ROBCARTPOS pos_cart, ROBPOS *pos_joint) {
    // Unlike the variants with a line, this one never aims at the remote centre, and it fills in
    // the pose, tool and work piece of the result.
    const Variant v{SharedLoad(mpb.toolNum), SharedLoad(mpb.workPieceNum), nullptr, false, true, true, true};
    return solveTarget(v, posMode, pos_cart, pos_joint);
}

int jmcGetInverseKinematicNoLineWorkPiece(uint8_t posMode, ROBCARTPOS pos_cart, int workPieceNum,
                                          ROBPOS *pos_joint) {
    const Variant v{SharedLoad(mpb.toolNum), workPieceNum, nullptr, false, false, true, true};
    return solveTarget(v, posMode, pos_cart, pos_joint);
}

int jmcGetInverseKinematicNoLineToolWorkPiece(uint8_t posMode, ROBCARTPOS pos_cart, int toolNum,
                                              int workPieceNum, ROBPOS *pos_joint) {
    // Nothing is read from the current selection. solveTarget checks both numbers before they
    // index any table.
    const Variant v{toolNum, workPieceNum, nullptr, false, true, true, true};
    return solveTarget(v, posMode, pos_cart, pos_joint);
}

int jmcGetRobotConfig(int *config) {
    *config = SharedLoad(mpb.configStatus);
    return 0;
}
