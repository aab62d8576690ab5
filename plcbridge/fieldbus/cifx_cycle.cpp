#include "plcbridge/fieldbus/cifx_cycle.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "plcbridge/fieldbus/hms_thread.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "plcsrv_interface.h"

namespace plcbridge {

unsigned char abRecvData320[CIFX_IMAGE_SIZE];
unsigned char abSendData320[CIFX_IMAGE_SIZE];
unsigned int inconsistentFrameCount;
volatile int fieldbusStop;

static bool Stopping() { return __atomic_load_n(&fieldbusStop, __ATOMIC_ACQUIRE) != 0; }

FieldbusChoice FieldbusSelect(int infType, int maker)
{
    switch (infType) {
    case 1:
        return FIELDBUS_NONE;
    case 2:
        printf("profinet com\n");
        if (maker == 1) {
            printf("create HMS thread\n");
            return FIELDBUS_MODULE_PN;
        }
        if (maker == 2) {
            printf("create Hilscher Profinet thread\n");
            return FIELDBUS_CIFX_PN;
        }
        return FIELDBUS_NONE;
    case 3:
        printf("EtherCAT com\n");
        if (maker == 2) {
            printf("create Hilscher EtherCAT thread\n");
            return FIELDBUS_CIFX_ECAT;
        }
        return FIELDBUS_NONE;
    default:
        printf("inf_type err\n");
        return FIELDBUS_TYPE_UNKNOWN;
    }
}

static int ReadIntKey(const char *key, int *field)
{
    char value[255];
    if (ConfigFindEntry(EX_DEVICE_CFG, "ROBOT_CTRL", key, nullptr, value) != 0) return -1;
    *field = static_cast<int>(strtol(value, nullptr, 10));
    return 0;
}

// Pages of the stack the cycle will use are made present before it runs.
static void TouchStack(void)
{
    volatile unsigned char stack[8192];
    memset(const_cast<unsigned char *>(stack), 0, sizeof stack);
}

int kxRCIHalThreadCreate(void)
{
    ReadIntKey("REMOTE_CTRL_INF_TYPE", &rci_ctrl_param.inf_type);
    ReadIntKey("REMOTE_CTRL_INF_PF_PERIOD", &rci_ctrl_param.inf_param[0]);
    ReadIntKey("REMOTE_CTRL_INF_PF_MANUF", &rci_ctrl_param.inf_param[1]);
    printf("inf_type = %d\n", rci_ctrl_param.inf_type);
    printf("inf_param[0] :%d\n", rci_ctrl_param.inf_param[0]);
    printf("inf_param[1] :%d\n", rci_ctrl_param.inf_param[1]);
    CLog(&logger, "inf_type: %d, inf_param[0] :%d, inf_param[1] :%d\n", rci_ctrl_param.inf_type,
         rci_ctrl_param.inf_param[0], rci_ctrl_param.inf_param[1]);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    struct sched_param sp;
    memset(&sp, 0, sizeof sp);
    sp.sched_priority = 82;
    pthread_attr_setschedparam(&attr, &sp);

    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
        // Only a privileged bridge can hold its memory; without privilege the
        // cycle runs unlocked.
        if (geteuid() == 0) {
            perror("mlockall failed");
            exit(-2);
        }
        CLog(&logger, "mlockall refused (%s): memory not locked\n", strerror(errno));
    }
    TouchStack();

    void *(*routine)(void *) = nullptr;
    int result = 0;
    switch (FieldbusSelect(rci_ctrl_param.inf_type, rci_ctrl_param.inf_param[1])) {
    case FIELDBUS_MODULE_PN:
        routine = HMS_PN_thread;
        break;
    case FIELDBUS_CIFX_PN:
        routine = Hilscher_PVL_cifx_thread;
        break;
    case FIELDBUS_CIFX_ECAT:
        routine = Hilscher_cifx_thread;
        break;
    case FIELDBUS_NONE:
        break;
    case FIELDBUS_TYPE_UNKNOWN:
        result = -1;
        break;
    }
    if (routine != nullptr) {
        int err = pthread_create(&rci_ctrl_param.rci_ctrl_thread_t, &attr, routine, nullptr);
        if (err == EPERM) {
            CLog(&logger, "SCHED_FIFO refused: the fieldbus thread runs with ordinary scheduling\n");
            err = pthread_create(&rci_ctrl_param.rci_ctrl_thread_t, nullptr, routine, nullptr);
        }
        if (err != 0) {
            fprintf(stderr, "pthread_create: %s\n", strerror(err));
            result = -1;
        }
    }
    pthread_attr_destroy(&attr);
    return result;
}

void kxRCIHalThreadClose(void) { __atomic_store_n(&fieldbusStop, 1, __ATOMIC_RELEASE); }

int CifxFooterOffset(const unsigned char *frame)
{
    int length = (frame[2] << 8) | frame[3];
    return (length >= 31 && length <= CIFX_IMAGE_SIZE) ? length - 1 : CIFX_IMAGE_SIZE - 1;
}

int CifxFrameConsistent(const unsigned char *frame) { return (frame[1] & 0x0F) == frame[CifxFooterOffset(frame)]; }

static int32_t ReadImage(CIFXHANDLE channel, unsigned char *image, uint32_t timeoutMs)
{
    memset(image, 0, CIFX_IMAGE_SIZE);
    return xChannelIORead(channel, 0, 0, CIFX_IMAGE_SIZE, image, timeoutMs);
}

void CifxCycleStep(CIFXHANDLE channel)
{
    ReadImage(channel, abRecvData320, 20);
    bool marked = false;
    int lifesign = 0, footer = 0;
    while (!CifxFrameConsistent(abRecvData320)) {
        if (Stopping()) return;
        lifesign = abRecvData320[1] & 0x0F;
        footer = abRecvData320[CifxFooterOffset(abRecvData320)];
        marked = true;
        ReadImage(channel, abRecvData320, 20);
    }
    if (marked) {
        ++inconsistentFrameCount;
        CLog(&logger, "inconsistent frame count:%d, lifesign:0x%x, 0x%x, Skipping processing,\n",
             inconsistentFrameCount, lifesign, footer);
    }
    pvl_interpreter(abRecvData320, abSendData320);
    xChannelIOWrite(channel, 0, 0, CIFX_IMAGE_SIZE, abSendData320, 20);
}

struct timespec CifxNextDeadline(struct timespec deadline, int periodMs)
{
    struct timespec period;
    if (periodMs < 0) periodMs = 0;
    period.tv_sec = periodMs / 1000;
    period.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    return my_timespec_add(deadline, period);
}

struct timespec CifxResyncDeadline(struct timespec deadline, struct timespec now, int periodMs)
{
    const struct timespec missed = CifxNextDeadline(deadline, periodMs);
    if (now.tv_sec > missed.tv_sec || (now.tv_sec == missed.tv_sec && now.tv_nsec >= missed.tv_nsec)) return now;
    return deadline;
}

int32_t CifxBusOn(CIFXHANDLE channel)
{
    uint32_t state = 0;
    int32_t ret;
    while ((ret = xChannelBusState(channel, CIFX_BUS_STATE_ON, &state, 60000)) != CIFX_NO_ERROR) {
        printf("Error setting Bus state lRet = 0x%08X!\r\n", static_cast<unsigned>(ret));
        int32_t got = xChannelBusState(channel, CIFX_BUS_STATE_GETSTATE, &state, 10000);
        printf("lRet:%d, bus state:%ld\n", got, static_cast<long>(state));
        if (Stopping()) return ret;
        BridgeStartPause(1000);
    }
    return ret;
}

int CifxLoadKernelModule(const char *sysPath)
{
    char host[4096];
    if (BridgePath(sysPath, host, sizeof host) != 0) {
        CLog(&logger, "kernel module %s: path too long, not loaded\n", sysPath);
        return -1;
    }
    int fd = open(host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        CLog(&logger, "kernel module %s not loaded: %s\n", sysPath, strerror(errno));
        return -1;
    }
    // The module runs in the kernel: only a file that root owns and nobody
    // else can change is loaded.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        CLog(&logger, "kernel module %s not loaded: not a root-owned file closed to other writers\n", sysPath);
        close(fd);
        return -1;
    }
    if (syscall(SYS_finit_module, fd, "", 0) != 0 && errno != EEXIST) {
        CLog(&logger, "kernel module %s not loaded: %s\n", sysPath, strerror(errno));
        close(fd);
        return -1;
    }
    close(fd);
    return 0;
}

static void HexDump(const unsigned char *data, size_t len)
{
    for (size_t i = 0; i < len; ++i) printf("%02X%s", data[i], (i % 16) == 15 ? "\n" : " ");
    if (len % 16 != 0) printf("\n");
}

// Driver version, boards and channels, and the card's CPU-load wait.
static void StartupDiagnostics(void)
{
    CIFXHANDLE driver = nullptr;
    if (xDriverOpen(&driver) != CIFX_NO_ERROR) return;
    CIFX_DRIVER_INFORMATION info;
    if (xDriverGetInformation(driver, sizeof info, &info) == CIFX_NO_ERROR)
        printf("Driver Version: %s, boards: %u\n", info.abDriverVersion, info.ulBoardCnt);
    CIFXHANDLE channel = nullptr;
    if (xChannelOpen(driver, "cifX0", 0, &channel) == CIFX_NO_ERROR) {
        CIFX_CHANNEL_INFORMATION ch;
        if (xChannelInfo(channel, sizeof ch, &ch) == CIFX_NO_ERROR)
            printf("Board %s: %u channel(s)\n", ch.abBoardName, ch.ulChannelCnt);
        xChannelClose(channel);
    }
    printf("Waiting 2s to let cifX card calculate CPU load!\r\n");
    BridgeStartPause(2000);
    xDriverClose(driver);
}

// Channel information and one all-zero packet through the mailbox.
static void ChannelInfoAndMailbox(CIFXHANDLE channel)
{
    CIFX_CHANNEL_INFORMATION ch;
    if (xChannelInfo(channel, sizeof ch, &ch) == CIFX_NO_ERROR) {
        printf("Device Number: %u, Serial Number: %u\n", ch.ulDeviceNumber, ch.ulSerialNumber);
        printf("Firmware: %s %u.%u.%u.%u (%04u-%02u-%02u), mailbox size %u\n", ch.abFWName, ch.usFWMajor,
               ch.usFWMinor, ch.usFWBuild, ch.usFWRevision, ch.usFWYear, ch.bFWMonth, ch.bFWDay,
               ch.ulMailboxSize);
    }
    static CIFX_PACKET request, reply;
    memset(&request, 0, sizeof request);
    memset(&reply, 0, sizeof reply);
    int32_t put = xChannelPutPacket(channel, &request, 10);
    printf("Send packet (0x%08X):\n", static_cast<unsigned>(put));
    HexDump(reinterpret_cast<const unsigned char *>(&request.tHeader), sizeof request.tHeader);
    int32_t got = xChannelGetPacket(channel, sizeof reply, &reply, 20);
    printf("Received packet (0x%08X):\n", static_cast<unsigned>(got));
    HexDump(reinterpret_cast<const unsigned char *>(&reply.tHeader), sizeof reply.tHeader);
    BridgeStartPause(1000);
}

// Driver and channel open, bus on; 0 with both handles, else the driver's result.
static int32_t OpenAndBusOn(CIFXHANDLE *driver, CIFXHANDLE *channel)
{
    int32_t ret = xDriverOpen(driver);
    if (ret != CIFX_NO_ERROR) return ret;
    ret = xChannelOpen(*driver, "cifX0", 0, channel);
    if (ret != CIFX_NO_ERROR) {
        printf("Error opening Channel!\n");
        xDriverClose(*driver);
        return ret;
    }
    ChannelInfoAndMailbox(*channel);
    ret = CifxBusOn(*channel);
    if (ret != CIFX_NO_ERROR) {
        xChannelClose(*channel);
        xDriverClose(*driver);
    }
    return ret;
}

static int32_t OpenFailed(int32_t ret)
{
    printf(" State = 0x%08X\r\n", static_cast<unsigned>(ret));
    printf("----------------------------------------------------\r\n");
    return ret;
}

int32_t PVLChannelDemo(void)
{
    CIFXHANDLE driver = nullptr, channel = nullptr;
    int32_t ret = OpenAndBusOn(&driver, &channel);
    if (ret != CIFX_NO_ERROR) return Stopping() ? ret : OpenFailed(ret);
    printf("IO Demo running <Hit any key to abort>:\n");
    int periodMs = rci_ctrl_param.inf_param[0];
    printf("appl_time_ms:%d\n", periodMs);
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (!Stopping()) {
        deadline = CifxNextDeadline(deadline, periodMs);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        deadline = CifxResyncDeadline(deadline, now, periodMs);
        CifxCycleStep(channel);
    }
    xChannelClose(channel);
    xDriverClose(driver);
    return CIFX_NO_ERROR;
}

// The image of the EtherCAT test variant's last good read, and its answer,
// which nothing fills.
static unsigned char s_ecatPrevious[CIFX_IMAGE_SIZE];
static int s_ecatHavePrevious;
static unsigned char s_ecatAnswer[CIFX_IMAGE_SIZE];

// The older direct frame handler's entry on the test road: it does nothing.
static void interpreter(const unsigned char *, unsigned char *) {}

void CifxEcatStep(CIFXHANDLE channel)
{
    unsigned char image[CIFX_IMAGE_SIZE];
    memset(image, 0, sizeof image);
    if (xChannelIORead(channel, 0, 0, CIFX_IMAGE_SIZE, image, 10) != CIFX_NO_ERROR) {
        CLog(&logger, "Error reading IO Data area\n");
        printf("Error reading IO Data area!\r\n");
    } else {
        if (!s_ecatHavePrevious || memcmp(image, s_ecatPrevious, sizeof image) != 0) {
            printf("IORead Data:\n");
            HexDump(image, sizeof image);
            printf("%s,%d\n", __func__, __LINE__);
            interpreter(image, s_ecatAnswer);
        }
        memcpy(s_ecatPrevious, image, sizeof image);
        s_ecatHavePrevious = 1;
    }
    if (xChannelIOWrite(channel, 0, 0, CIFX_IMAGE_SIZE, s_ecatAnswer, 10) != CIFX_NO_ERROR) {
        CLog(&logger, "Error writing to IO Data area\n");
        printf("Error writing to IO Data area!\r\n");
    }
}

int32_t ChannelDemo(void)
{
    CIFXHANDLE driver = nullptr, channel = nullptr;
    int32_t ret = OpenAndBusOn(&driver, &channel);
    if (ret != CIFX_NO_ERROR) return Stopping() ? ret : OpenFailed(ret);
    printf("IO Demo running <Hit any key to abort>:\n");
    struct timespec pause = {0, 4000000L};
    while (!Stopping()) {
        CifxEcatStep(channel);
        nanosleep(&pause, nullptr);
    }
    xChannelClose(channel);
    xDriverClose(driver);
    return CIFX_NO_ERROR;
}

// Diagnostics that follow a failed channel open fail the same way: one line each.
static void RemainingDemos(void)
{
    printf("Block demo: channel cifX0 not open\n");
    printf("Event demo: channel cifX0 not open\n");
    printf("Host and bus state demo: channel cifX0 not open\n");
}

static void *CifxThread(int32_t (*demo)(void))
{
    char line[128];
    snprintf(line, sizeof line, "Hilscher_cifx_thread pid: %d, tid: %ld\n", getpid(), BridgeThreadId());
    printf("%s", line);
    CLog(&logger, "%s", line);
    mox_init_functions();
    CifxLoadKernelModule(CIFX_MODULE_PATH);
    BridgeStartPause(5000);
    struct CIFX_LINUX_INIT init;
    memset(&init, 0, sizeof init);
    init.init_options = CIFX_DRIVER_INIT_AUTOSCAN;
    init.trace_level = 255;
    if (cifXDriverInit(&init) == CIFX_NO_ERROR) {
        StartupDiagnostics();
        if (demo() != CIFX_NO_ERROR && !Stopping()) RemainingDemos();
    }
    cifXDriverDeinit();
    return nullptr;
}

void *Hilscher_PVL_cifx_thread(void *) { return CifxThread(PVLChannelDemo); }

void *Hilscher_cifx_thread(void *) { return CifxThread(ChannelDemo); }

}  // namespace plcbridge
