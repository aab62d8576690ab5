// Stand-ins until on-line trajectory modification is built: stops and pauses
// take effect without a braking path, and no blend is computed, so a motion
// runs to its planned end before the next one starts.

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

// Stand-ins until the look-ahead protections, reduced-speed modes and the
// on-line speed change of Cartesian motions are built: nothing is simulated
// or re-planned and the pose passes unchanged.

// jmcJointOverSpeedStrategyProcess
int jmcJointOverSpeedStrategyProcess(TRSF, TRSF, int *, long *)
{
    return 0;
}

// jmcStrangeProtectSimProcess
int jmcStrangeProtectSimProcess(int, TRSF, TRSF, TRSF, int *, long *)
{
    return 0;
}
