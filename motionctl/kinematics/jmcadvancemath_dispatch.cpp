// Robot type and the dispatch of the arm kinematics to the routine that
// computes each robot family.

#include <cmath>
#include <limits>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

// Both ends are included, so neighbouring ranges must not share a code.
bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }

// The code the routine is called with: each family of 100 has a few variants
// of its own and computes the rest of its range with its first variant.
int chosenCodeFor(int code) {
    if (code == 1 || code == 2 || code == 3) return code;
    // Codes without a variant of their own fall back on code 1: 57 is computed as 1, while 2 and 3
    // keep theirs.
    if (in(code, 4, 100)) return 1;
    if (in(code, 101, 103)) return code;
    // Runs for 201, 301 and 401. In each family the first two codes stand for themselves and the
    // rest use the first: 302 stays 302, 350 becomes 301.
    for (int family = 201; family <= 401; family += 100) {
        if (code == family || code == family + 1) return code;
        if (in(code, family + 2, family + 99)) return family;
    }
    if (code == 702 || code == 703) return code;
    if (in(code, 801, 900)) return 802;
    // 901 borrows code 2 while 902 keeps its own, so a test meant for these arms has to look at
    // the configured type, as turnJoint5IntoRange does.
    if (code == 901) return 2;
    if (code == 902) return 902;
    if (in(code, 1001, 1100)) return 1001;
    // Catches what no line above took, such as 0, 104 to 200, 903 to 1000 and 1101 to 1500. The
    // ranges in noRoutine would land here too, but kinematicsRoutineFor turns them away first.
    return 101;
}

// The routine of the model library for codes it owns outside mode 1.
KIN_ROUTINE plainRoutineFor(int code) {
    // Expects the configured code, not the one from chosenCodeFor.
    if (code == 3 || code == 702 || code == 703 || in(code, 1001, 1100)) return KIN_MODEL;
    if (in(code, 801, 900)) return KIN_MODEL_HB;
    return KIN_OUTSIDE;
}

// 702 and 703 are the gap between the two ranges: they have a routine.
bool noRoutine(int code) { return in(code, 501, 701) || in(code, 704, 800); }

void fillNaN(double *joint) {
    for (int i = 0; i < kin::kJoints; i++) joint[i] = std::numeric_limits<double>::quiet_NaN();
}

// The array carries no names, so the order D1, A2, A3, D4, D5, D6 is the contract with the
// KIN_MODEL routines in both directions.
void sixDeltas(double *d) {
    const JMC_DH_CMPST &c = mcb.dhParaDelta;
    d[0] = c.cmpstD1;
    d[1] = c.cmpstA2;
    d[2] = c.cmpstA3;
    d[3] = c.cmpstD4;
    d[4] = c.cmpstD5;
    d[5] = c.cmpstD6;
}

void logUnreachable(const char *what, const TRSF &trsf, const double *j) {
    double p[6];
    kin::trsfToPose(trsf, SharedLoadXyz(mpb.rpyRef), p);
    Write_Log(LOG_ERR, "%s posSet:%f %f %f %f %f %f joint:%f %f %f %f %f %f", what, p[0], p[1], p[2], p[3],
              p[4], p[5], j[0], j[1], j[2], j[3], j[4], j[5]);
}

}  // namespace

KIN_ROUTINE kinematicsRoutineFor(int robotType, uint8_t dhCompenMode, int *chosenCode) {
    // Leaves before *chosenCode is written, so a caller must not use the code after KIN_NONE.
    if (noRoutine(robotType)) return KIN_NONE;
    *chosenCode = chosenCodeFor(robotType);
    // Mode 1 overrides the family choice: 850 goes to KIN_MODEL_HB in mode 0 but to KIN_MODEL_DIFF
    // in mode 1, with code 802 both times.
    if (dhCompenMode == 1) return KIN_MODEL_DIFF;
    return plainRoutineFor(robotType);
}

int jmcSetRobotType(int type) {
    // Only the range is checked. A code such as 600 is stored and persisted although the
    // kinematics have no routine for it.
    if (type < 0 || type > 1500) return -1;
    mcb.robotType = type;
    kxHalSetRobotType(type);
    if (mcb.safetyPara.safetyStopEnable == 2) jfsSetRobotType(type);
    kin::persist(USER_CONFIG, "USER_PARAM", "ROBOT_TYPE", type);
    return 0;
}

int jmcGetRobotType(int *robotType) {
    *robotType = mcb.robotType;
    return 0;
}

int newFwdKinematics(TRSF *trsf, unsigned long *config, const double *joint) {
    int code = 0;
    switch (kinematicsRoutineFor(mcb.robotType, mcb.dhCompenMode, &code)) {
    case KIN_OUTSIDE:
        return jmcFwdKinematics(trsf, config, joint, code, &mcb.dhParaDelta);
    case KIN_MODEL: {
        double deltas[6];
        sixDeltas(deltas);
        return kxmcRobotfwdkine(code, joint, deltas, trsf, config);
    }
    case KIN_MODEL_DIFF:
        return kxmcDiffRobotfwdkine(code, joint, mcb.dhAllParaDelta, trsf, config);
    case KIN_MODEL_HB:
        // No deltas are passed here, so the six-value compensation does not enter this family's
        // result.
        return kxmcHBrobotfwdkine(802, joint, trsf, config);
    case KIN_NONE:
        break;
    }
    return 0;
}

namespace {

// logUnsolved false: the same solution without the logs of an unsolved one.
int solveOnce(double *joint, TRSF trsf, unsigned long config, bool logUnsolved) {
    // A code without a routine, or a routine that gives up, leaves NaN joints
    // that no caller can mistake for a solution.
    fillNaN(joint);
    // Type and mode are read once, so the dispatch and the log condition further down judge the
    // same configuration.
    const int configured = mcb.robotType;
    const uint8_t mode = mcb.dhCompenMode;
    int code = 0;
    int r = -1;
    switch (kinematicsRoutineFor(configured, mode, &code)) {
    case KIN_OUTSIDE:
        r = jmcInvKinematics(joint, &trsf, config, code, &mcb.dhParaDelta);
        break;
    case KIN_MODEL: {
        double deltas[6];
        sixDeltas(deltas);
        r = kxmcRobotinvkine(code, config, trsf, deltas, mpb.jCLast.v, joint);
        break;
    }
    case KIN_MODEL_DIFF:
        r = kxmcDiffRobotinvkine(code, config, trsf, mcb.dhAllParaDelta, mpb.jCLast.v, joint);
        break;
    case KIN_MODEL_HB:
        r = kxmcHBrobotinvkine(802, config, trsf, mpb.jC.v, joint);
        break;
    case KIN_NONE:
        return 1;
    }
    // Tests the configured code, not the chosen one: 250 is computed as 201 but logs nothing here.
    const bool logged = (mode == 1) ? (configured == 201 || configured == 202) : configured == 201;
    if (logUnsolved && logged && kin::anyNaN(joint, kin::kJoints)) logUnreachable("jmcInvKinematics", trsf, joint);
    // The routines report a solution count, 0 or -1; callers only know 0
    // (solved) and 1 (not solved).
    return r < 0 ? 1 : 0;
}

// Arms whose joint 5 turns past -180 reach the same pose a turn higher.
void turnJoint5IntoRange(double *joint) {
    // With a lower limit of -100, a joint 5 of -150 becomes 210, while -50 stays. NaN fails both
    // comparisons and passes through unchanged.
    if ((mcb.robotType == 901 || mcb.robotType == 902) && joint[4] > -179.999999 &&
        joint[4] < jlc.jmin[4]) {
        joint[4] += 360.0;
    }
}

int searchNear(uint8_t optimal, const double *jointRef, double *joint, TRSF trsf, unsigned long *configResult,
               bool logUnsolved) {
    int unused = 0;
    if (kinematicsRoutineFor(mcb.robotType, mcb.dhCompenMode, &unused) == KIN_NONE) {
        fillNaN(joint);
        return 1;
    }
    int result = 0;
    // In compensation mode 1 the search is skipped even with optimal 1. The configuration of
    // jointRef is then used and *configResult is not written.
    if (optimal == 1 && mcb.dhCompenMode == 0) {
        double best[kin::kJoints];
        double bestDistance = 0;
        bool found = false;
        for (unsigned long config = 0; config < 8; config++) {
            double scratch[kin::kJoints];
            solveOnce(scratch, trsf, config, logUnsolved);
            // The NaN fill in solveOnce makes this test enough to tell a solved configuration, so
            // its return value is not needed.
            if (kin::anyNaN(scratch, kin::kJoints)) {
                if (logUnsolved) logUnreachable("newInvKinematicsOnce", trsf, scratch);
                continue;
            }
            double distance = 0;
            for (int i = 0; i < mpb.sysJntsNo && i < kin::kJoints; i++) {
                // Differences are not wrapped: 179 against -179 counts as 358, not 2, which
                // favours solutions on the same turn as the reference.
                distance += std::fabs(jointRef[i] - scratch[i]);
            }
            // The found flag lets the first solution in, since bestDistance starts at 0. On a tie
            // the lower configuration number stays.
            if (!found || distance < bestDistance) {
                found = true;
                bestDistance = distance;
                for (int i = 0; i < kin::kJoints; i++) best[i] = scratch[i];
                if (configResult != nullptr) *configResult = config;
            }
        }
        // Here joint keeps whatever the caller had in it, so the return value must be checked.
        if (!found) return 1;
        for (int i = 0; i < kin::kJoints; i++) joint[i] = best[i];
    } else {
        TRSF refPose;
        unsigned long refConfig = 0;
        // Run only for the configuration word; the pose is discarded.
        newFwdKinematics(&refPose, &refConfig, jointRef);
        result = solveOnce(joint, trsf, refConfig, logUnsolved);
    }
    turnJoint5IntoRange(joint);
    return result;
}

}  // namespace

// Leaves joint 5 as the routine gave it, so on types 901 and 902 it can lie a turn below the
// answer of newInvKinematics.
int newInvKinematicsOnce(double *joint, TRSF trsf, unsigned long config) {
    return solveOnce(joint, trsf, config, true);
}

int newInvKinematics(uint8_t optimal, const double *jointRef, double *joint, TRSF trsf,
                     unsigned long *configResult) {
    return searchNear(optimal, jointRef, joint, trsf, configResult, true);
}

int newInvKinematicsUnlogged(uint8_t optimal, const double *jointRef, double *joint, TRSF trsf,
                             unsigned long *configResult) {
    return searchNear(optimal, jointRef, joint, trsf, configResult, false);
}

int newInvKinematicsInConfigUnlogged(unsigned long config, double *joint, TRSF trsf) {
    const int result = solveOnce(joint, trsf, config, false);
    // The same turn as in searchNear, so joints from both entries can be compared along a path.
    turnJoint5IntoRange(joint);
    return result;
}
