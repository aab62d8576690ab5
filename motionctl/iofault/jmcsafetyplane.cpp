// Safety planes and the tool-direction limit.

#include "motionctl/iofault/jmcsafetyplane.h"

#include <math.h>
#include <stdio.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Keeps eight safety planes and a tool-direction limit, saves them in user.config and judges the
// commanded TCP against the planes. jmcSolveSafetyPlane stores a plane as A, B, C, D with its
// normal toward the allowed side, and separate setters give its switch and distance.
// atSafetyPlaneJudge combines the three, stops the arm and sets or clears the alarm. While
// safetyStopEnable is 2, a safety board also receives settings, and its error code enters the
// judgement.
const char *const userConfig = "/usr/local/etc/controller/user.config";

void savePlaneKey(int plane, const char *suffix, double value)
{
    char key[40];
    // Plane 3 with suffix ENABLE gives SAFETYPLANE3_ENABLE; planes are numbered from 0 in the
    // keys.
    snprintf(key, sizeof key, "SAFETYPLANE%d_%s", plane, suffix);
    ConfigWriteEntry(userConfig, "SAFETYPLANE_PARAM", key, (float)value);
}

void saveSafetyKey(const char *key, double value)
{
    ConfigWriteEntry(userConfig, "SAFETY_PARAM", key, (float)value);
}

bool boardInUse(void) { return mcb.safetyPara.safetyStopEnable == 2; }

// Safety-board codes 35..46 as command-point errors; 0 for a code not mapped.
uint32_t boardCodeError(uint16_t code)
{
    if (code == 35) return kxCtlToolDirectionError;
    // Nine consecutive codes map to consecutive errors: 40 gives 0x10000086 + 4 = 0x1000008A.
    if (code >= 36 && code <= 44) return 0x10000086u + (code - 36u);
    if (code == 45) return 0x1000008Fu;
    if (code == 46) return kxCtlSafetyCBComError;
    return 0;
}

}  // namespace

int jmcSolveSafetyPlane(uint8_t planeNum, TRSF *point)
{
    if (planeNum >= 8) return -1;
    KINROBCARTPOS onPlane[3] = {};
    // The first three points span the plane; the fourth only decides which side is allowed, so
    // point must hold four frames.
    for (int i = 0; i < 3; i++) {
        onPlane[i].x = (float)point[i].p.x;
        onPlane[i].y = (float)point[i].p.y;
        onPlane[i].z = (float)point[i].p.z;
    }
    VECT n;
    // Leaves before mcb.safetyPlane is written, so that a failed solve keeps the plane's old
    // coefficients.
    if (kxmcitSolveNorm_3D(&n, onPlane) != 0) return -1;
    const VECT &p1 = point[0].p;
    const VECT &p4 = point[3].p;
    // The normal points to the fourth point's side, the allowed one.
    if (n.x * (p4.x - p1.x) + n.y * (p4.y - p1.y) + n.z * (p4.z - p1.z) < 0) {
        n.x = -n.x;
        n.y = -n.y;
        n.z = -n.z;
    }
    SAFETY_PLANE &sp = mcb.safetyPlane[planeNum];
    sp.planeA = n.x;
    sp.planeB = n.y;
    sp.planeC = n.z;
    // Makes A*x + B*y + C*z + D zero at the first point. With normal (0, 0, 1) and that point at z
    // = 50, D is -50, and a TCP at z = 80 gives +30.
    sp.planeD = -(n.x * p1.x + n.y * p1.y + n.z * p1.z);
    if (boardInUse()) {
        // The board holds one plane, plane 0, whichever was solved.
        const SAFETY_PLANE &p0 = mcb.safetyPlane[0];
        float param[5] = {(float)p0.planeA, (float)p0.planeB, (float)p0.planeC, (float)p0.planeD,
                          (float)p0.safeDistance};
        jfsSetSafetyPlaneParam(param);
    }
    savePlaneKey(planeNum, "PLANE_A", sp.planeA);
    savePlaneKey(planeNum, "PLANE_B", sp.planeB);
    savePlaneKey(planeNum, "PLANE_C", sp.planeC);
    savePlaneKey(planeNum, "PLANE_D", sp.planeD);
    return 0;
}

int jmcSafetyPlaneOnOff(uint8_t planeNum, uint8_t status)
{
    if (planeNum >= 8 || status >= 2) return -1;
    mcb.safetyPlane[planeNum].enableFlag = status;
    // Sends the switch of plane 0 whichever plane was set: a change to plane 3 sends plane 0's
    // present state again.
    if (boardInUse()) jfsSetSafetyPlaneOnOff(mcb.safetyPlane[0].enableFlag);
    savePlaneKey(planeNum, "ENABLE", status);
    return 0;
}

int jmcSetSafetyPlanePara(uint8_t planeNum, double distance)
{
    // The negated range also refuses a NaN, which fails both comparisons.
    if (planeNum >= 8 || !(distance >= 0.0 && distance <= 100.0)) return -1;
    mcb.safetyPlane[planeNum].safeDistance = distance;
    savePlaneKey(planeNum, "SAFE_DIS", distance);
    return 0;
}

int jmcSetToolDirectionPara(uint8_t enableFlag, VECT zVector, double intersectionAngle)
{
    // The bounds are 5 and 181 widened by 1e-6, so that an end value slightly off through rounding
    // is still taken.
    if (enableFlag >= 2 || !(intersectionAngle >= 4.999999 && intersectionAngle <= 181.000001)) return -1;
    mcb.toolDirectEnableFlag = enableFlag;
    mcb.toolDirectToolRpy = zVector;
    mcb.toolDirectAngle = intersectionAngle;
    if (boardInUse()) {
        jfsSetToolDirectionOnOff(enableFlag);
        jfsSetToolDirectionParam((float)zVector.x, (float)zVector.y, (float)zVector.z, (float)intersectionAngle);
    }
    saveSafetyKey("TOOLDIRECTION_ENABLE", enableFlag);
    saveSafetyKey("TOOLDIRECTION_ANGLE", intersectionAngle);
    saveSafetyKey("TOOLDIRECTION_TOOL_RX", zVector.x);
    saveSafetyKey("TOOLDIRECTION_TOOL_RY", zVector.y);
    saveSafetyKey("TOOLDIRECTION_TOOL_RZ", zVector.z);
    return 0;
}

int atSafetyPlaneJudge(void)
{
    bool violated = false;
    bool tcpKnown = false;
    ROBCARTPOS tcp = {};
    // Ends at the first violated plane, since one is enough for the stop.
    for (int i = 0; i < 8 && !violated; i++) {
        const SAFETY_PLANE &sp = mcb.safetyPlane[i];
        const double normLen = sqrt(sp.planeA * sp.planeA + sp.planeB * sp.planeB + sp.planeC * sp.planeC);
        // A plane whose coefficients are still zero has no direction; skipping it also keeps the
        // division by normLen below away from zero.
        if (sp.enableFlag != 1 || normLen < 1e-6) {
            SharedStore(mcb.safetyPlaneEnterFlag[i], 0);
            continue;
        }
        // One transform of the command joints serves every plane of the cycle.
        if (!tcpKnown) {
            jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &tcp);
            tcpKnown = true;
        }
        const double s = sp.planeA * tcp.x + sp.planeB * tcp.y + sp.planeC * tcp.z + sp.planeD;
        // The sign of s tells the side and |s| / normLen the distance, whatever the normal's
        // length. Normal (0, 0, 2), D = -100 and a TCP at z = 55 give s = 10 and a distance of 5,
        // a violation for a safeDistance of 10. The first test catches a TCP on the plane or
        // beyond it, at whatever distance.
        violated = s < 1e-6 || fabs(s) / normLen < sp.safeDistance + 1e-6;
        SharedStore(mcb.safetyPlaneEnterFlag[i], violated ? 1 : 0);
    }
    // Read once, so that the alarm test and the error mapping below work on the same code.
    const uint16_t boardCode = mcb.safetyPara.safetyIslandErrorCode;
    // Board code 13 stops the arm even where no plane was found violated here, but counts only
    // while the board is in use.
    if (violated || (boardInUse() && boardCode == 13)) {
        jmcStop();
        SharedStore(mcb.safetyPlaneAlarm, kxCtlEnterSafetyPlaneAlarm);
    } else {
        // The alarm is not latched: it drops in the first cycle in which neither condition holds.
        SharedStore(mcb.safetyPlaneAlarm, kxCtlSafetyPlaneNoAlarm);
    }
    if (boardInUse()) {
        const uint32_t err = boardCodeError(boardCode);
        // An unmapped code gives 0 and leaves an error already in cmdPointError standing.
        if (err != 0) SharedStore(mcb.cmdPointError, err);
    }
    return 0;
}
