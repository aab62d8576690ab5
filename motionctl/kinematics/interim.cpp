// Stand-in until the kinematics dispatch is built: forward kinematics of the
// nominal model of mcb.robotType, with DH compensation switched off. The arm
// model never reports a singular pose here.

#include "motionctl/kinematics/jmcadvancemath.h"

#include "jubomath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

int newFwdKinematics(TRSF *t6, uint64_t *config, const double *joint) {
    unsigned long configWord = 0;
    jmcFwdKinematics(t6, &configWord, joint, mcb.robotType, nullptr);
    *config = configWord;
    return 0;
}

// Stand-ins for the real-time frame transforms, the external-axis alarm reset
// and the actual TCP speed: poses of the nominal arm in the base frame with
// the active tool (no work-piece frame, no external axes), no external axis
// to reset, and the measured TCP speed of the parameter block.

#include "motionctl/kinematics/jmckinematicsrt.h"

namespace {
void trsfToCartPose(const TRSF *t, ROBCARTPOS *pose)
{
    double rz = 0, ry = 0, rx = 0;
    trsfToRpy(&rz, &ry, &rx, t);
    pose->x = (float)t->p.x;
    pose->y = (float)t->p.y;
    pose->z = (float)t->p.z;
    pose->a = (float)rx;
    pose->b = (float)ry;
    pose->c = (float)rz;
}
}  // namespace

int jointTrsfToToolCartTCF_RT(uint8_t baseFlag, const double *joint, ROBCARTPOS *pose)
{
    (void)baseFlag;
    TRSF flange, tcp;
    uint64_t config = 0;
    newFwdKinematics(&flange, &config, joint);
    multTrsf(&tcp, &flange, &mpb.TOOL);
    trsfToCartPose(&tcp, pose);
    return 0;
}

int jointTrsfToEndCartTCF_RT(uint8_t baseFlag, const double *joint, ROBCARTPOS *pose)
{
    (void)baseFlag;
    TRSF flange;
    uint64_t config = 0;
    newFwdKinematics(&flange, &config, joint);
    trsfToCartPose(&flange, pose);
    return 0;
}

int getMotionPreEndTrsfEndTrsf(TRSF *preEnd, TRSF *end)
{
    *preEnd = mpb.preGoalPos;
    *end = mpb.goalPos;
    return 0;
}

int jmcExternalAxisAlarmClear(uint8_t axisBit, uint8_t status)
{
    (void)axisBit;
    (void)status;
    return 0;
}

int jmcGetActualTCPSpeed(double *tcpSpeed, double *oriSpeed)
{
    *tcpSpeed = mpb.tcpvel;
    *oriSpeed = mpb.tcpOriVel;
    return 0;
}
