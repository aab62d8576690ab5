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
