// Stand-in until the motion configuration loaders are built: the fixed
// parameters cannot be loaded, so start-up reports the file error and leaves
// the parameter block at zero.

#include "motionctl/motiondata/jmcmotionparamblock.h"

int jmcMpbConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    (void)filename;
    (void)p;
    (void)c;
    return 1;
}
