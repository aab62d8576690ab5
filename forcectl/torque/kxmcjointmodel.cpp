// Drive joint-model identification. The identification runs in the drives;
// the controller records what it sent and checks the values read back.

#include "forcectl/torque/kxmcjointmodel.h"
#include "forcectl/torque/kxmcjointmodel_testhooks.h"

#include "ecathal/jhalintf.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "torquecomp_types.h"

namespace {

// References (rigidity, rodIner, motorIner) of the families 1 to 100.
const float kReference[6][3] = {
    {16700, 2367, 31},    {16700, 7792, 31},  {16700, 1225010, 31},
    {7800, 1024, 10.638f}, {7800, 102510, 10.638f}, {7800, 337.43f, 10.638f},
};

// No joint chosen yet: the live value is that of joint 1.
bool noJointChosen = true;

}  // namespace

// The joint and flag are recorded before the drive is told, and the drive's answer is dropped, so
// the record holds what was requested. A switch-off records its joint too, and
// kxmcGetJointModelStatus then reads that joint.
int kxmcSingleJointModelOnlineOnOff(uint8_t joint_num, uint16_t flag)
{
    if (joint_num < 1 || joint_num > 6) return -1;
    singleJointIdentify.jointModelNum = joint_num;
    singleJointIdentify.jointModelOnlineFlag = flag;
    kxHalSetJointIdentifyEnable(joint_num, flag);
    return 0;
}

int kxmcSetJointModelType(uint16_t type)
{
    kxHalSetJointIdentifyType(type);
    singleJointIdentify.JointModelType = type;
    return 0;
}

int kxmcGetJointModelStatus(uint16_t *status, float *realJointModel, float *MeoJointModel, float *ErrJointModel)
{
    const int n = singleJointIdentify.jointModelNum;
    int32_t rigidity = 0, rodIner = 0, motorIner = 0;
    const bool joint = n >= 1 && n <= 6;
    // The joint test comes first, so the drive is not asked for a joint outside 1..6, such as the
    // 0 held at load.
    const bool read = joint && kxHalGetSingleJointIdentify(n, &rigidity, &rodIner, &motorIner) == 0;
    // Discards whatever a failing read may have left behind, so the outputs are a plain 0.
    if (!read) rigidity = rodIner = motorIner = 0;
    realJointModel[0] = rigidity;
    realJointModel[1] = rodIner;
    realJointModel[2] = motorIner;
    // Without a reference the limits below are twice 0, so one positive identified value is enough
    // for status 1.
    const bool referenced = joint && mcb.robotType >= 1 && mcb.robotType <= 100;
    for (int k = 0; k < 3; k++) {
        // Rows count from 0: joint 4 takes row 3, whose rigidity 7800 lets 15600 pass and 15601
        // fail. Values far below the reference pass as well.
        MeoJointModel[k] = referenced ? kReference[n - 1][k] : 0.0f;
        ErrJointModel[k] = MeoJointModel[k] - realJointModel[k];
    }
    // A failed read never passes.
    *status = !read || realJointModel[2] > 2 * MeoJointModel[2] || realJointModel[1] > 2 * MeoJointModel[1] ||
              realJointModel[0] > 2 * MeoJointModel[0];
    return 0;
}

int kxmcGetJointModelDataOnline(float *jointModelData)
{
    int32_t words[6] = {};
    kxHalGetJointIdentificationData(words);
    if (noJointChosen) {
        singleJointIdentify.jointModelNum = 1;
        noJointChosen = false;
    }
    const int n = singleJointIdentify.jointModelNum;
    // With a type other than 1 the count is scaled below: 2500000 becomes 2.5.
    const float word = n >= 1 && n <= 6 ? (float)words[n - 1] : 0.0f;
    *jointModelData = singleJointIdentify.JointModelType == 1 ? word : word * 0.000001f;
    return 0;
}

void kxmcJointModelResetForTest(void) { noJointChosen = true; }
