#ifndef EXTHAL_KXEXHALEXDEVICEBUFPTHREAD_H
#define EXTHAL_KXEXHALEXDEVICEBUFPTHREAD_H

// The 0.5 ms IO buffer thread between the motion controller's IO records
// and the hardware layer, and the gripper and end-axle sensor pass-through.

#include <stdint.h>
#include <time.h>

#include "ecathal/jhalintf.h"
#include "exthal_types.h"

#define HALDATA_PERIOD_NS 500000

int RT_BUFP_TREAD_CREATE(void);
int RT_BUFP_TREAD_JOIN(void);
void *haldata_rcv(void *);
// One cycle: inputs into halexDeviceStatus, outputs of halexDeviceConfig to
// the hardware layer.
void haldata_cycle(void);
// Its input half alone: the hardware layer's inputs into halexDeviceStatus.
void haldata_inputs(void);
// One cycle, then the next wake-up time on the 0.5 ms grid.
void haldata_step(struct timespec *wake);
// When now is more than one period past the wake-up time, the grid restarts
// from now and 1 is returned; else the wake-up time stays and 0.
int haldata_skip_missed(struct timespec *wake, const struct timespec *now);
struct timespec my_timespec_add(struct timespec a, struct timespec b);
void fail(const char *text);

int exhal_kxHalGetGripperAct(void);
int exhal_kxHalSetGripperAct(int id_gripper, int act);
int exhal_kxHalGetGripperError(void);
void exHAL_kxHalSetGripperTargetPosDetectionThreshold(uint8_t threshold);
int exhal_kxHalGetGripperSetting(int *id_gripper, int *gripMufcter, int *gripType, int *rsv1, int *rsv2,
                                 int *rsv3);
int exhal_kxHalSetGripperConfig(int id_gripper, int gripMufcter, int gripType, int rsv1, int rsv2, int rsv3);
int exhal_kxHalGetAxleSensorConfig(int *id_company, int *id_device);
int exhal_kxHalSetAxleSensorConfig(int id_company, int id_device);

// Gripper and end-axle sensor functions of the hardware layer.
#include "ecathal/jhalgripper.h"

#endif
