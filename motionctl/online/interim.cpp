// Stand-ins for the on-line modifications not built yet: no joint over-speed
// or singularity look-ahead protection.

#include <string.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

// jmcResetJointOverSpeedProtectPara
int jmcResetJointOverSpeedProtectPara(void) {
    mcb.jointOverSpeedStrategy = 0;
    mcb.jointOverSpeedPercent = 0;
    memset(&mpb.jointOverSpeedPara, 0, sizeof(mpb.jointOverSpeedPara));
    return 0;
}

// jmcResetStrangeProtectPara
int jmcResetStrangeProtectPara(void) {
    mcb.strangeProtectFlag = 0;
    mcb.strangeProtectMode = 0;
    mcb.strangeMinShoulderPos = 0;
    mcb.strangeMinElbowPos = 0;
    mcb.strangeMinWristPos = 0;
    memset(&mpb.strangeProtectPara, 0, sizeof(mpb.strangeProtectPara));
    return 0;
}
