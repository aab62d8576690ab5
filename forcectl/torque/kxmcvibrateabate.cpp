// Vibration abatement: a joint's variable gain is on while its filtered
// commanded acceleration is zero or at least a thousandth of the family's
// maximum scaled by the automatic-mode speed, and off in between.

#include "forcectl/torque/kxmcvibrateabate.h"
#include "forcectl/torque/kxmcvibrateabate_testhooks.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "ecathal/jhalintf.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

LOWPASSFILTER lowpassfilter;

void init_lowpassfilter(LOWPASSFILTER *lowpassfilter, float RC, float dt)
{
    lowpassfilter->alpha = dt / (RC + dt);
    for (float &p : lowpassfilter->prev_output) p = 0.0f;
}

int lowpassfilterMain(LOWPASSFILTER *lowpassfilter, double *input, float *output)
{
    const double alpha = lowpassfilter->alpha;
    for (int i = 0; i < 6; i++) {
        output[i] = (float)(alpha * input[i] + (1.0 - alpha) * lowpassfilter->prev_output[i]);
        lowpassfilter->prev_output[i] = output[i];
    }
    return 0;
}

void JointMaxAcc(float *AccMax)
{
    const int code = mcb.robotType;
    static const float kLarge[6] = {240, 240, 360, 360, 360, 360};
    static const float kHeavy[6] = {120, 120, 120, 360, 360, 360};
    static const float kOther[6] = {360, 360, 360, 360, 360, 360};
    const float *acc = code >= 201 && code <= 400                                         ? kLarge
                       : (code >= 401 && code <= 500) || (code >= 1001 && code <= 1100) ? kHeavy
                                                                                       : kOther;
    for (int i = 0; i < 6; i++) AccMax[i] = acc[i];
}

// The filter starts from zero at the first call of the process.
static uint8_t vibrateAbateInitFlag = 0;

void kxmcVibrateAbateResetForTest(void) { vibrateAbateInitFlag = 0; }

int kxmcVibrateAbateControl(float *VibrateAbatementGain)
{
    uint8_t &initFlag = vibrateAbateInitFlag;
    if (initFlag == 0) {
        init_lowpassfilter(&lowpassfilter, 1.0f, 0.1f);
        initFlag = 1;
    }
    float accMax[6], filtered[6];
    JointMaxAcc(accMax);
    lowpassfilterMain(&lowpassfilter, mpb.jCaccRaw.v, filtered);
    int32_t words[6];
    for (int i = 0; i < 6; i++) {
        const float x = filtered[i] * 1000.0f * 1000.0f;
        float gain;
        if (x == 0.0f) {
            gain = 1000.0f;
        } else {
            gain = x / (SharedLoad(mcb.speedScaleAuto) * accMax[i]) * 1000.0f;
            if (gain > 1.0f) gain = 1.0f;
        }
        VibrateAbatementGain[i] = gain;
        // On when the gain has a whole part: |gain| >= 1, NaN off, for any
        // gain (an infinite one too) without an integer conversion.
        words[i] = fabsf(gain) >= 1.0f ? 1 : 0;
    }
    kxHalSetVarGainFactor(words);
    return 0;
}
