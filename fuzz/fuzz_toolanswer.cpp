// Answers of the tool-end board's serial devices and of the cabinet board's
// Modbus port, as they come off the bus: a run of status words for the
// gripper status functions of a chosen maker, and reply words for the Modbus
// answer decoder with any remembered count.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecathal/jhalintf.h"
#include "fuzz_support.h"

namespace {

uint32_t Take32(const uint8_t *&data, size_t &size)
{
    uint32_t v = 0;
    for (int b = 0; b < 4 && size > 0; ++b, --size) v |= (uint32_t)*data++ << (8 * b);
    return v;
}

const int kMakers[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x40, OPENLUAGRIPMUF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    kxHalGripperStateReset();
    memset(&ecat_axleio, 0, sizeof ecat_axleio);
    memset(&ecat_sysio_temp, 0, sizeof ecat_sysio_temp);
    gStatus.gripMufcter = kMakers[data[0] % (sizeof kMakers / sizeof kMakers[0])];
    gStatus.gripType = data[1] & 3;
    gControl.id_gripper = 1 + (data[2] & 7);
    gControl.act = data[2] >> 7;
    cControl.act = data[3];  // any remembered count, checked or not
    kxHalEnableAxleDeviceType(0x02);
    kxHalEnableGripperCommand((uint8_t)gControl.id_gripper, Take32(data, size) ^ 0xA5A5A5A5u);
    GRIPPER_STATUS rec = {};

    while (size > 0) {
        const uint32_t word = Take32(data, size);
        ecat_axleio.ecat_gripper_status[word & 1] = word;
        // Enough calls for the status functions to look at each answer.
        for (int i = 0; i < 101; ++i) {
            kxHalGetGripperStatus(&rec);
            kxHalGetRotateGripperStatus(&rec);
        }
        FUZZ_CHECK(gControl.cmdNum >= 0 && gControl.cmdNum <= 15);
        FUZZ_CHECK(errnum >= 0 && errnum <= 51);

        ecat_sysio_temp.ctrlcardbackinfoh = word;
        for (int k = 0; k < 4; ++k) {
            ecat_sysio_temp.statusword[k] = (uint16_t)(word >> k);
            ecat_sysio_temp.positionactual[k] = (int32_t)(word * (k + 3));
        }
        uint16_t answer[193];
        answer[192] = 0xBEEF;
        uint8_t err = 0;
        kxHalGetModbusData(answer, &err);
        FUZZ_CHECK(answer[192] == 0xBEEF);  // never past the carriers
        FUZZ_CHECK(err <= 0xF);
    }
    return 0;
}
