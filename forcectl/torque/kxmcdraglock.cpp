// Drag lock and interference drag settings, saved in user.config at once.

#include "forcectl/torque/kxmcdraglock.h"

#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kLockSection[] = "DRAGLOCK_PARAM";

bool gainInRange(double g) { return g >= 0.0 && g <= 10.0; }  // NaN fails

}  // namespace

int jmcDragLockEnableDisable(uint8_t status)
{
    if (status > 1) return -1;
    if (status == 1 && mcb.interfereDrag == 1) return -2;
    mcb.dragLockEnable = status;
    ConfigWriteEntry(kUserConfig, kLockSection, "DRAGLOCK_ENABLE", (float)status);
    return 0;
}

int jmcSetDragLockPara(double *pPara, double *iPara, double *dPara)
{
    const double *const given[3] = {pPara, iPara, dPara};
    double *const stored[3] = {mcb.dragLockP, mcb.dragLockI, mcb.dragLockD};
    for (int k = 0; k < 6; k++) {
        for (int g = 0; g < 3; g++) {
            if (!gainInRange(given[g][k])) return -1;
            stored[g][k] = given[g][k];
        }
    }
    static const char *const kKeys[6][3] = {
        {"DRAGLOCK_P_X", "DRAGLOCK_I_X", "DRAGLOCK_D_X"}, {"DRAGLOCK_P_Y", "DRAGLOCK_I_Y", "DRAGLOCK_D_Y"},
        {"DRAGLOCK_P_Z", "DRAGLOCK_I_Z", "DRAGLOCK_D_Z"}, {"DRAGLOCK_P_A", "DRAGLOCK_I_A", "DRAGLOCK_D_A"},
        {"DRAGLOCK_P_B", "DRAGLOCK_I_B", "DRAGLOCK_D_B"}, {"DRAGLOCK_P_C", "DRAGLOCK_I_C", "DRAGLOCK_D_C"}};
    for (int k = 0; k < 6; k++)
        for (int g = 0; g < 3; g++) ConfigWriteEntry(kUserConfig, kLockSection, kKeys[k][g], (float)stored[g][k]);
    return 0;
}

int jmcSetInterfereDrag(uint8_t status)
{
    if (status > 2) return -1;
    if (status == 1 && mcb.dragLockEnable == 1) return -2;
    mcb.interfereDrag = status;
    ConfigWriteEntry(kUserConfig, "INTERFERE_PARAM", "INTERFERE_DRAG", (float)status);
    return 0;
}
