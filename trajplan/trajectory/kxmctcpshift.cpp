// Set-point shift along one axis of the set-point's frame, used while a
// linear motion follows a conveyor.

#include "kxmctrajinternal.h"

int kxmcTCPShiftAlongCoord(KXMCTCPSHIFTALONGCOORD param, double *distance, TRSF *cPoint)
{
    const double d = param.curDist - param.initDist;
    *distance = d;
    it_param[6] = static_cast<float>(d);
    it_param[7] = static_cast<float>(param.curTCP.p.x);
    it_param[8] = static_cast<float>(cPoint->p.x);
    switch (param.vector) {
    case 0: cPoint->p.x += d; break;
    case 1: cPoint->p.y += d; break;
    case 2: cPoint->p.z += d; break;
    default: break;
    }
    it_param[9] = static_cast<float>(cPoint->p.x);
    return 0;
}
