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

// Stand-ins for the user, external-axis, DH-correction, payload and speed
// configuration loaders until they are built: no file is read and the blocks
// keep their start-up values.

#include "motionctl/controller/jmcmotioncycleservices.h"

// jmcUserInit
int jmcUserInit(MOTION_PARAMETER_BLOCK *, JLC *, MOTION_CONTROL_BLOCK *)
{
    return 0;
}

// jmcExaxisInit
int jmcExaxisInit(MOTION_PARAMETER_BLOCK *, MOTION_CONTROL_BLOCK *)
{
    return 0;
}

// jmcDHParaInit
int jmcDHParaInit(MOTION_PARAMETER_BLOCK *, MOTION_CONTROL_BLOCK *)
{
    return 0;
}

// jmcLoadInit
int jmcLoadInit(MOTION_PARAMETER_BLOCK *, MOTION_CONTROL_BLOCK *)
{
    return 0;
}

// jmcSpeedInit
int jmcSpeedInit(MOTION_PARAMETER_BLOCK *, MOTION_CONTROL_BLOCK *)
{
    return 0;
}
