// Diagnostic values that per-cycle functions leave for the motion controller.

#include "kxmctrajinternal.h"

float it_param[10];

int jmcGetITmsBack(float *param)
{
    for (int i = 0; i < 10; ++i) param[i] = it_param[i];
    return 0;
}
