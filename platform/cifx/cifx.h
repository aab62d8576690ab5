#ifndef PLATFORM_CIFX_CIFX_H
#define PLATFORM_CIFX_CIFX_H

// The fieldbus slave card's driver interface as the PLC bridge uses it: driver
// start with a card scan, driver and channel handles, bus state, the cyclic
// IO image, and the few information and mailbox calls of the start-up
// diagnostics. Behind it is the simulated card of cifxsim.h.

#include <stdint.h>

extern "C" {

typedef void *CIFXHANDLE;

// Result codes (0 success).
#define CIFX_NO_ERROR 0
#define CIFX_INVALID_POINTER ((int32_t)0x800A0001)
#define CIFX_INVALID_BOARD ((int32_t)0x800A0002)
#define CIFX_INVALID_CHANNEL ((int32_t)0x800A0003)
#define CIFX_INVALID_HANDLE ((int32_t)0x800A0004)
#define CIFX_DRV_NOT_INITIALIZED ((int32_t)0x800A0005)
#define CIFX_NO_CARD_FOUND ((int32_t)0x800A0006)
#define CIFX_DEV_NO_COM_FLAG ((int32_t)0x800A0007)
#define CIFX_DEV_BUS_OFF ((int32_t)0x800A0008)
#define CIFX_DEV_EXCHANGE_FAILED ((int32_t)0x800A0009)
#define CIFX_DEV_MAILBOX_EMPTY ((int32_t)0x800A000A)
#define CIFX_INVALID_PARAMETER ((int32_t)0x800A000B)

#define CIFX_DRIVER_INIT_AUTOSCAN 1
#define CIFX_BUS_STATE_OFF 0
#define CIFX_BUS_STATE_ON 1
#define CIFX_BUS_STATE_GETSTATE 2

// Driver start-up record; zero members take the driver's defaults.
struct CIFX_LINUX_INIT {
    int init_options;           // CIFX_DRIVER_INIT_AUTOSCAN
    const char *base_dir;       // firmware and configuration folder
    unsigned long poll_interval;
    int poll_StackSize;
    int poll_schedpolicy;
    int poll_priority;
    int trace_level;
    int user_card_cnt;
    void *user_cards;
    int iCardNumber;
    int fEnableCardLocking;
    const char *logfile;
};

struct CIFX_DRIVER_INFORMATION {
    char abDriverVersion[32];
    uint32_t ulBoardCnt;
};

struct CIFX_CHANNEL_INFORMATION {
    char abBoardName[16];
    uint32_t ulDeviceNumber;
    uint32_t ulSerialNumber;
    char abFWName[64];
    uint16_t usFWMajor, usFWMinor, usFWBuild, usFWRevision;
    uint16_t usFWYear;
    uint8_t bFWMonth, bFWDay;
    uint32_t ulMailboxSize;
    uint32_t ulChannelCnt;
};

// A mailbox packet: header and up to 1596 data bytes.
struct CIFX_PACKET_HEADER {
    uint32_t ulDest, ulSrc, ulDestId, ulSrcId, ulLen, ulId, ulState, ulCmd, ulExt, ulRout;
};
struct CIFX_PACKET {
    CIFX_PACKET_HEADER tHeader;
    uint8_t abData[1596];
};

int32_t cifXDriverInit(const struct CIFX_LINUX_INIT *init);
void cifXDriverDeinit(void);
int32_t xDriverOpen(CIFXHANDLE *driver);
int32_t xDriverClose(CIFXHANDLE driver);
int32_t xDriverGetInformation(CIFXHANDLE driver, uint32_t size, void *info);
int32_t xChannelOpen(CIFXHANDLE driver, const char *board, uint32_t channel, CIFXHANDLE *handle);
int32_t xChannelClose(CIFXHANDLE channel);
int32_t xChannelInfo(CIFXHANDLE channel, uint32_t size, void *info);
int32_t xChannelPutPacket(CIFXHANDLE channel, const struct CIFX_PACKET *packet, uint32_t timeoutMs);
int32_t xChannelGetPacket(CIFXHANDLE channel, uint32_t size, struct CIFX_PACKET *packet, uint32_t timeoutMs);
int32_t xChannelBusState(CIFXHANDLE channel, uint32_t cmd, uint32_t *state, uint32_t timeoutMs);
int32_t xChannelIORead(CIFXHANDLE channel, uint32_t area, uint32_t offset, uint32_t length, void *data,
                       uint32_t timeoutMs);
int32_t xChannelIOWrite(CIFXHANDLE channel, uint32_t area, uint32_t offset, uint32_t length,
                        const void *data, uint32_t timeoutMs);
}

#endif
