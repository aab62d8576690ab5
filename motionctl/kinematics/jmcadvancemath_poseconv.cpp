// Joint to Cartesian conversions. The frames are applied in one order:
// flange in base -> TCP in base (tool) -> TCP in the rail frame -> TCP in the
// work-piece frame -> x, y, z, a, b, c.

#include "basetools/sharedword.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

TRSF withTool(const TRSF &flange, int toolNum, const TRSF &tool) {
    return toolNum == 0 ? flange : kin::mult(flange, tool);
}

void etcpPose(int toolNum, const TRSF &flange, ROBCARTPOS *pos) {
    double x, y, z, c, b, a;
    trsfToEtcpInEtool(toolNum, flange, &x, &y, &z, &c, &b, &a);
    pos->x = (float)x;
    pos->y = (float)y;
    pos->z = (float)z;
    pos->a = (float)a;
    pos->b = (float)b;
    pos->c = (float)c;
}

TRSF flangeOf(const double *joints) {
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, joints);
    return flange;
}

// A TCP in the base expressed in the rail frame and work piece n.
int tcpInWorkPiece(const TRSF &tcp, int workPieceNum, TRSF *out) {
    TRSF inRail;
    toolInBaseTrsfToToolInExAxis_RealTime(tcp, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &inRail);
    return baseTrsfToWorkPiece(workPieceNum, inRail, out);
}

// The TCP of joints as a frame, in double: an ordinary tool's in work piece
// workPieceNum (baseFlag 0) or in the base, an external TCP's in its
// external tool.
int tcpFrame(uint8_t baseFlag, const double *joints, int toolNum, const TRSF &tool, int workPieceNum, TRSF *out) {
    const TRSF flange = flangeOf(joints);
    if (kin::isEtcpTool(toolNum)) {
        double x, y, z, c, b, a;
        trsfToEtcpInEtool(toolNum, flange, &x, &y, &z, &c, &b, &a);
        *out = kin::poseToTrsf(x, y, z, a, b, c);
        return 0;
    }
    *out = withTool(flange, toolNum, tool);
    if (baseFlag == 0 && tcpInWorkPiece(*out, workPieceNum, out) != 0) return -1;
    return 0;
}

// The same pose rounded once to floats. An external TCP keeps the angles
// its conversion gives: taken back from a frame they could come out as
// another triple of the same turn.
int tcpPose(uint8_t baseFlag, const double *joints, int toolNum, const TRSF &tool, int workPieceNum,
            const VECT &rpyRef, ROBCARTPOS *pos) {
    if (kin::isEtcpTool(toolNum)) {
        etcpPose(toolNum, flangeOf(joints), pos);
        return 0;
    }
    TRSF pose;
    if (tcpFrame(baseFlag, joints, toolNum, tool, workPieceNum, &pose) != 0) return -1;
    kin::trsfToCart(pose, rpyRef, pos);
    return 0;
}

void toRobPos(const ROBCARTPOS &c, ROBPOS *pos) {
    double p[6];
    kin::cartOf(c, p);
    kin::writePose(p, pos);
}

// A goal re-expressed as the TCP of the current tool.
TRSF goalTcp(const TRSF &goal) {
    if (kin::isEtcpTool(SharedLoad(mpb.toolNum))) {
        double x, y, z, c, b, a;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), goal, &x, &y, &z, &c, &b, &a);
        return kin::poseToTrsf(x, y, z, a, b, c);
    }
    return withTool(goal, SharedLoad(mpb.toolNum), jmcLoadFrame(mpb.TOOL));
}

// The previous goal, kept in the previous work piece, in the current one.
TRSF preEndTcp() {
    const TRSF pre = goalTcp(mpb.preGoalPos);
    if (kin::isEtcpTool(SharedLoad(mpb.toolNum))) return pre;
    TRSF inBase = pre, out = pre;
    workPieceTrsfToBase(mpb.lastWorkPieceNum, pre, &inBase);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), inBase, &out);
    return out;
}

}  // namespace

int jointTrsfToToolCartTCF_RT(uint8_t baseFlag, const double *joints, ROBCARTPOS *pos) {
    const int toolNum = SharedLoad(mpb.toolNum);
    // Only an ordinary tool applies its frame: the others skip the copy.
    TRSF tool = {};
    if (toolNum != 0 && !kin::isEtcpTool(toolNum)) tool = jmcLoadFrame(mpb.TOOL);
    return tcpPose(baseFlag, joints, toolNum, tool, SharedLoad(mpb.workPieceNum), SharedLoadXyz(mpb.rpyRef), pos);
}

int jointTrsfToToolTrsfTCF_RT(const double *joints, TRSF *pose) {
    const int toolNum = SharedLoad(mpb.toolNum);
    TRSF tool = {};
    if (toolNum != 0 && !kin::isEtcpTool(toolNum)) tool = jmcLoadFrame(mpb.TOOL);
    return tcpFrame(0, joints, toolNum, tool, SharedLoad(mpb.workPieceNum), pose);
}

int jointTrsfToToolCartTCF_ToolWorkPiece(uint8_t baseFlag, const double *joints, int toolNum,
                                         int workPieceNum, VECT rpyRef, ROBCARTPOS *pos) {
    if (!kin::toolNumOk(toolNum) || !kin::workPieceNumOk(workPieceNum)) return -1;
    // As above: only an ordinary tool applies its frame, the others skip
    // reading it.
    TRSF tool = {};
    if (toolNum != 0 && !kin::isEtcpTool(toolNum)) tool = jmcLoadFrame(mpb.TOOLList[toolNum]);
    return tcpPose(baseFlag, joints, toolNum, tool, workPieceNum, rpyRef, pos);
}

int jointTrsfToEndCartTCF_RT(uint8_t baseFlag, const double *joints, ROBCARTPOS *pos) {
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, joints);
    TRSF pose = flange;
    if (baseFlag == 0 && !kin::isEtcpTool(SharedLoad(mpb.toolNum)) &&
        tcpInWorkPiece(flange, SharedLoad(mpb.workPieceNum), &pose) != 0) {
        return -1;
    }
    kin::trsfToCart(pose, SharedLoadXyz(mpb.rpyRef), pos);
    return 0;
}

int trsfToTOOL(TRSF flange, int toolNum, double *x, double *y, double *z, double *roll, double *pitch,
               double *yaw) {
    if (!kin::toolNumOk(toolNum)) return -1;
    if (kin::isEtcpTool(toolNum)) return trsfToEtcpInEtool(toolNum, flange, x, y, z, roll, pitch, yaw);
    const TRSF tcp = withTool(flange, toolNum, jmcLoadFrame(mpb.TOOLList[toolNum]));
    *x = tcp.p.x;
    *y = tcp.p.y;
    *z = tcp.p.z;
    const VECT rpyRefNow = SharedLoadXyz(mpb.rpyRef);  // the cycle updates it meanwhile
    trsfToRpyRt(roll, pitch, yaw, &tcp, &rpyRefNow);
    return 0;
}

int jmcJointTOCartTCF(ROBPOS *pos, EXAXIS_POS *exAxisPos) {
    double joints[6];
    kin::jointsOf(*pos, joints);
    ROBCARTPOS cart = {};
    jointTrsfToToolCartTCF_RT(0, joints, &cart);
    toRobPos(cart, pos);
    for (int i = 0; i < 4; i++) exAxisPos->exAxisPos[i] = mpb.externalAxisPos[i];
    return 0;
}

int jmcGetRobotPos(ROBPOS *pos, EXAXIS_POS *exAxisPos) {
    const double *j = mpb.j6.v;
    kin::writeJoints(j, pos);
    ROBCARTPOS cart = {};
    jointTrsfToToolCartTCF_RT(0, j, &cart);
    toRobPos(cart, pos);
    pos->toolNum = SharedLoad(mpb.toolNum);
    pos->workPieceNum = SharedLoad(mpb.workPieceNum);
    for (int i = 0; i < 4; i++) exAxisPos->exAxisPos[i] = mpb.externalAxisPos[i];
    return 0;
}

int jmcGetRobotPos_Siemens(int toolNum, int workPieceNum, ROBPOS *pos) {
    const int tool = toolNum == -1 ? SharedLoad(mpb.toolNum) : toolNum;
    const int workPiece = workPieceNum == -1 ? SharedLoad(mpb.workPieceNum) : workPieceNum;
    if (!kin::toolNumOk(tool) || !kin::workPieceNumOk(workPiece)) return -1;
    // The motion cycle writes the joints meanwhile: its copy of one cycle.
    double actual[6], command[6];
    jmcReadCycleJoints(actual, command);
    const double *j = mcb.posBackMode == 0 ? command : actual;
    pos->toolNum = tool;
    pos->workPieceNum = workPiece;
    kin::writeJoints(j, pos);
    ROBCARTPOS cart = {};
    jointTrsfToToolCartTCF_ToolWorkPiece(0, j, tool, workPiece, SharedLoadXyz(mpb.rpyRef), &cart);
    toRobPos(cart, pos);
    return 0;
}

int jmcReadStatus_TPD(double *joints, ROBCARTPOS *tcpInBase, int *toolNum, uint16_t *ctlBoxInput,
                      uint16_t *axleInput) {
    jmcReadCycleJoints(joints, nullptr);
    jointTrsfToToolCartTCF_RT(1, joints, tcpInBase);
    tcpInBase->config = SharedLoad(mpb.configStatus);
    *toolNum = SharedLoad(mpb.toolNum);
    getCtlBoxInput(ctlBoxInput);
    getAxleInput(axleInput);
    return 0;
}

int getMotionPreEndTrsfEndTrsf(TRSF *preEnd, TRSF *end) {
    return getMotionPreEndTrsfEndTrsfGoalPos(preEnd, end, mpb.goalPos);
}

int getMotionPreEndTrsfEndTrsfGoalPos(TRSF *preEnd, TRSF *end, TRSF goal) {
    *preEnd = preEndTcp();
    *end = goalTcp(goal);
    return 0;
}

int getMotionPreEndTrsfMiddleTrsfEndTrsf(TRSF *preEnd, TRSF *middle, TRSF *end) {
    return getMotionPreEndTrsfMiddleTrsfEndTrsfGoalPos(preEnd, middle, end, mpb.goalPos);
}

int getMotionPreEndTrsfMiddleTrsfEndTrsfGoalPos(TRSF *preEnd, TRSF *middle, TRSF *end, TRSF goal) {
    *preEnd = preEndTcp();
    *middle = goalTcp(mpb.middlePos);
    *end = goalTcp(goal);
    return 0;
}
