// Goal pose of the force-sensor jog.

#include "forcectl/forcesensor/kxmcforcejog.h"

#include "basetools/sharedword.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

int jmcPosAddTrsfToRCS(CARTPOS_FORCE posAdd, CARTPOS_FORCE *posGoal)
{
    ROBPOS now = {};
    EXAXIS_POS exAxis = {};
    jmcGetRobotPos(&now, &exAxis);
    // The sums are not wrapped: 175 degrees plus 10 gives 185.
    if (SharedLoad(mcb.forceControl.forceSensorRcs) != 0) {
        *posGoal = CARTPOS_FORCE{now.a1 + posAdd.x, now.a2 + posAdd.y, now.a3 + posAdd.z,
                                 now.a4 + posAdd.a, now.a5 + posAdd.b, now.a6 + posAdd.c};
        return 0;
    }
    TRSF current, offset, goal;
    rpyToTrsf(&current, now.a6, now.a5, now.a4);
    current.p = VECT{now.a1, now.a2, now.a3};
    rpyToTrsf(&offset, posAdd.c, posAdd.b, posAdd.a);
    offset.p = VECT{posAdd.x, posAdd.y, posAdd.z};
    // The offset stands on the right, so it acts along the tool's own axes. With the tool turned
    // 90 degrees about z, an offset of 10 mm in x moves the goal 10 mm along base y.
    multTrsf(&goal, &current, &offset);
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &goal, &mpb.rpyRef);
    *posGoal = CARTPOS_FORCE{(float)goal.p.x, (float)goal.p.y, (float)goal.p.z, (float)rx, (float)ry, (float)rz};
    return 0;
}
