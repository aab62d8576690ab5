// Stand-in until the kinematics dispatch is built: forward kinematics of the
// nominal model of mcb.robotType, with DH compensation switched off. The arm
// model never reports a singular pose here.

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

#include "jubomath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

int newFwdKinematics(TRSF *t6, uint64_t *config, const double *joint) {
    unsigned long configWord = 0;
    jmcFwdKinematics(t6, &configWord, joint, mcb.robotType, nullptr);
    *config = configWord;
    return 0;
}

// Stand-in until the external-axis frames are built: with no calibrated rail
// the external-axis end stands where its installation frame puts it.
int externalAxisInBaseRealTimeCalculate(void) {
    mpb.externalAxisInBase_RT = mpb.externalAxisInBase_Origin;
    return 0;
}
