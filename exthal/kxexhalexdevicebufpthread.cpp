// IO buffer thread: every 0.5 ms it moves the IO words between the records
// the motion controller works on and the hardware layer. Each word has one
// writer (inputs this thread, outputs the motion controller) and is stored
// whole, so the two cycles share the records without a lock.

#include "exthal/kxexhalexdevicebufpthread.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include "basetools/systhread.h"

HALEXDEVICE_STATUS_EXHAL halexDeviceStatus;
HALEXDEVICE_CONFIG_EXHAL halexDeviceConfig;

namespace {

pthread_t g_haldataTid = (pthread_t)~(pthread_t)0;
bool g_haldataStarted = false;

template <typename T>
T LoadWord(const T &v)
{
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}
template <typename T>
void StoreWord(T &v, T value)
{
    __atomic_store_n(&v, value, __ATOMIC_RELAXED);
}

}  // namespace

struct timespec my_timespec_add(struct timespec a, struct timespec b)
{
    struct timespec sum;
    sum.tv_sec = a.tv_sec + b.tv_sec;
    sum.tv_nsec = a.tv_nsec + b.tv_nsec;
    if (sum.tv_nsec >= 1000000000) {
        sum.tv_nsec -= 1000000000;
        sum.tv_sec += 1;
    }
    return sum;
}

void fail(const char *text)
{
    perror(text);
    exit(1);
}

void haldata_inputs(void)
{
    DIAI_STATUS_EXHAL &in = halexDeviceStatus.DIAIStatus;
    uint16_t word = 0, pair[2] = {0, 0};

    // Each input is read into a local and stored as one whole word.
    word = LoadWord(in.exhalAxleAin);
    kxHalGetAxleAin(&word);
    StoreWord(in.exhalAxleAin, word);
    word = LoadWord(in.exhalAxleDin);
    kxHalGetAxleDin(&word);
    StoreWord(in.exhalAxleDin, word);
    pair[0] = LoadWord(in.exhalSysAin[0]);
    pair[1] = LoadWord(in.exhalSysAin[1]);
    kxHalGetSysAin(pair);
    StoreWord(in.exhalSysAin[0], pair[0]);
    StoreWord(in.exhalSysAin[1], pair[1]);
    word = LoadWord(in.exhalSysDin);
    kxHalGetSysDin(&word);
    StoreWord(in.exhalSysDin, word);

    int32_t sensor[6];
    for (int k = 0; k < 6; ++k) sensor[k] = LoadWord(halexDeviceStatus.AxleSensorStatus.AxleSensorData[k]);
    kxHalGetAxleData(sensor);
    for (int k = 0; k < 6; ++k) StoreWord(halexDeviceStatus.AxleSensorStatus.AxleSensorData[k], sensor[k]);

    TOOLBOX_STATUS_EXHAL &box = halexDeviceStatus.toolboxStatus;
    word = LoadWord(box.toolbox_status);
    kxHalGetToolBoxin(&word);
    StoreWord(box.toolbox_status, word);
    // The power-fail word carries only the power-fail bits (12 to 15) of the
    // safety word: the whole word would put the e-stop bits of a healthy
    // arm into the tool's power-failure state.
    uint8_t powerFail = (uint8_t)LoadWord(box.toolbox_PowerFailDete);
    kxHalGetPowerFailDete(&powerFail);
    StoreWord(box.toolbox_PowerFailDete, (uint16_t)powerFail);
}

void haldata_cycle(void)
{
    haldata_inputs();
    DOAO_STATUS_EXHAL &out = halexDeviceConfig.DOAOStatus;
    uint16_t word = 0, pair[2] = {0, 0};
    word = LoadWord(out.exhalAxleAout);
    kxHalSetAxleAout(&word);
    word = LoadWord(out.exhalAxleDout);
    kxHalSetAxleDout(&word);
    pair[0] = LoadWord(out.exhalSysAout[0]);
    pair[1] = LoadWord(out.exhalSysAout[1]);
    kxHalSetSysAout(pair);
    word = LoadWord(out.exhalSysDout);
    kxHalSetSysDout(&word);
}

void haldata_step(struct timespec *wake)
{
    haldata_cycle();
    *wake = my_timespec_add(*wake, {0, HALDATA_PERIOD_NS});
}

int haldata_skip_missed(struct timespec *wake, const struct timespec *now)
{
    const long long late = (long long)(now->tv_sec - wake->tv_sec) * 1000000000LL + (now->tv_nsec - wake->tv_nsec);
    if (late <= HALDATA_PERIOD_NS) return 0;
    *wake = *now;
    return 1;
}

void *haldata_rcv(void *)
{
    // Monotonic, like the bus and motion cycles: a change of the wall clock
    // must not stall or rush the IO.
    struct timespec wake;
    clock_gettime(CLOCK_MONOTONIC, &wake);
    for (;;) {
        haldata_step(&wake);
        // Cycles missed while the thread could not run are not made up: a
        // copy of the same words again changes nothing, and back-to-back
        // cycles at this priority would hold off the task cycle on this CPU
        // for as long as the thread stays behind.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        haldata_skip_missed(&wake, &now);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    }
    return nullptr;
}

int RT_BUFP_TREAD_CREATE(void)
{
    // Blocked here, the signals stay blocked in every thread created later.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (SysThreadCreate(&g_haldataTid, "haldata_rcv", 3, 76, 0, haldata_rcv, nullptr) != 0) fail("pthread_create");
    g_haldataStarted = true;
    printf("exHAL RT Thread create ok\n");
    return 0;
}

int RT_BUFP_TREAD_JOIN(void)
{
    if (!g_haldataStarted) return 0;
    pthread_cancel(g_haldataTid);
    pthread_join(g_haldataTid, nullptr);
    g_haldataStarted = false;
    return 0;
}

int exhal_kxHalGetGripperAct(void) { return kxHalGetGripperAct(); }
int exhal_kxHalSetGripperAct(int id_gripper, int act) { return kxHalSetGripperAct(id_gripper, act); }
int exhal_kxHalGetGripperError(void) { return kxHalGetGripperError(); }
void exHAL_kxHalSetGripperTargetPosDetectionThreshold(uint8_t threshold)
{
    kxHalSetGripperTargetPosDetectionThreshold(threshold);
}
int exhal_kxHalGetGripperSetting(int *id_gripper, int *gripMufcter, int *gripType, int *rsv1, int *rsv2,
                                 int *rsv3)
{
    return kxHalGetGripperSetting(id_gripper, gripMufcter, gripType, rsv1, rsv2, rsv3);
}
int exhal_kxHalSetGripperConfig(int id_gripper, int gripMufcter, int gripType, int rsv1, int rsv2, int rsv3)
{
    return kxHalSetGripperConfig(id_gripper, gripMufcter, gripType, rsv1, rsv2, rsv3);
}
int exhal_kxHalGetAxleSensorConfig(int *id_company, int *id_device)
{
    return kxHalGetAxleSensorConfig(id_company, id_device);
}
int exhal_kxHalSetAxleSensorConfig(int id_company, int id_device)
{
    return kxHalSetAxleSensorConfig(id_company, id_device);
}
