// Collision reaction in hand guiding, a step of the joint-torque cycle: the
// capture of a force-sensor collision, the timed reaction of strategies 3 to
// 5 (yield, spring back to the collision pose, guided retreat) and the
// damping after a standstill collision.

#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kDamp[6] = {0.5, 0.5, 0.5, 0.1, 0.1, 0.0};
const double kStiffness[6] = {5, 5, 5, 5, 5, 5};

double lastJointPos[6];
TRSF lastTcpPos;
double ftCollisionData[6];

// Block A: a collision reported by the force sensor.
void captureSensorCollision(const JNTS *q)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    CollisionAfterTime = (int)fc.collisionStateTime;
    CollisionStartFlag = 1;
    fc.collisionErrorState = 2;
    kxmcForceDataToTorque(q->v, ftCollisionData);
    double expected[6], actual[6];
    kxmcCollisionModelTorque(expected, actual);
    for (int i = 0; i < 6; i++) forceCollisionError[i] = (actual[i] - expected[i] / 100) * 5;
}

void endReaction(int path)
{
    CollisionAfterTime = 0;
    kxmcLeaveDrag(path);
    mcb.collisionStateback = 0;
    mcb.forceControl.collisionErrorState = 0;
    memset(ftCollisionData, 0, sizeof ftCollisionData);
}

// Block B: the timed reaction of strategies 3 to 5 in hand guiding.
void timedReaction(double *gtorque)
{
    const uint8_t strategy = mcb.collisionPauseFlag;
    CollisionAfterTime--;
    if (CollisionStartFlag == 1) {
        CollisionStartFlag = 0;
        for (int i = 0; i < 6; i++) lastJointPos[i] = mpb.jC.v[i];
        lastTcpPos = mpb.tC;
    }
    const double dx = mpb.tC.p.x - lastTcpPos.p.x, dy = mpb.tC.p.y - lastTcpPos.p.y,
                 dz = mpb.tC.p.z - lastTcpPos.p.z;
    const float distanceErr = (float)sqrt(dx * dx + dy * dy + dz * dz);
    const COLLISION_DETECTION &cd = mcb.collisionDetection;
    if (strategy == 4 && CollisionAfterTime > 0) {
        for (int i = 0; i < 6; i++)
            gtorque[i] += kStiffness[i] * (lastJointPos[i] - mpb.jC.v[i]) + kDamp[i] * (0 - mpb.j6vel.v[i] * 1000);
    } else if (strategy == 5 && CollisionAfterTime > 0) {
        for (int i = 0; i < 3; i++) {
            gtorque[i] = gtorque[i] -
                         forceCollisionError[i] * 100 *
                             exp((CollisionAfterTime - cd.safeTime) * 0.001 * cd.safetyMargin[i]) * 0.5 +
                         ftCollisionData[i];
            // A TCP at rest is not faster than any speed: no 0 / 0.
            if (mpb.tcpvel >= cd.safeSpeed && mpb.tcpvel > 0) gtorque[i] = gtorque[i] * cd.safeSpeed / mpb.tcpvel;
        }
    }
    if (CollisionAfterTime < 0) endReaction(2);
    else if (strategy == 5 && distanceErr > cd.safeDistance) endReaction(3);
}

// Block C: damping after a standstill collision.
void standstillReaction(double *gtorque)
{
    const int speed = (int)mpb.tcpvel;
    if (speed > -2 && speed < 2) jmcCheckTorqueError();
    if (CollisionStartFlag == 1) {
        mcb.fricCompensationFlag = 0;
        CollisionAfterTime--;
        for (int i = 0; i < 6; i++) gtorque[i] += (float)(kDamp[i] * (0 - mpb.j6vel.v[i] * 1000));
    }
    if (CollisionAfterTime < 0) {
        CollisionStartFlag = 0;
        CollisionAfterTime = 0;
        kxmcLeaveDrag(4);
    }
}

}  // namespace

void kxmcCollisionDragReaction(const JNTS *q, double *gtorque)
{
    if (mcb.forceControl.collisionErrorState == 1) captureSensorCollision(q);
    const uint8_t strategy = mcb.collisionPauseFlag;
    if ((mcb.collisionStateback == 1 || mcb.forceControl.collisionErrorState == 2) && strategy >= 3 &&
        strategy <= 5 && mpb.state == TGEN_DRAG)
        timedReaction(gtorque);
    if (mcb.collisionDetection.staticCollisionFlag == 1 && mpb.state != TGEN_SERVICE && mcb.collisionStateback == 0)
        standstillReaction(gtorque);
}
