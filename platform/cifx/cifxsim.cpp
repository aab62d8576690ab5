// The simulated card: one board "cifX0" with channel 0 and a 256-byte IO
// image each way, optionally served to a PLC in another process over TCP.

#include "cifxsim.h"
#include "cifxsim_testhooks.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "cifx.h"
#include "plcport.h"

namespace {

// Simulates the card behind the driver calls: cifXDriverInit brings the driver up, the open calls
// hand out handles, and xChannelBusState must switch the bus on before IO succeeds. Reads return
// the input image set by a test, by its queue or by the PLC; writes go to the output image, which
// the test or PLC reads back. Injected faults are counters that the IO and bus calls use up. The
// state sits in g_card under one lock, since the PLC server uses it too.
struct CardSim {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    int cardPresent = 1;
    int channelPresent = 1;
    int driverUp = 0;
    int busOn = 0;
    int refuseBusOn = 0;
    int tearReads = 0;
    int failReads = 0;
    int failWrites = 0;
    int watchdog = 0;
    int readsSinceWrite = 0;
    uint8_t input[CIFXSIM_IMAGE] = {};
    uint8_t previous[CIFXSIM_IMAGE] = {};
    uint8_t output[CIFXSIM_IMAGE] = {};
    uint8_t queued[16][CIFXSIM_IMAGE] = {};
    int queuedCount = 0;
    uint64_t reads = 0;
    uint64_t writes = 0;
    PlcPort plc = {nullptr, -1, 0, 0, {}};
};

CardSim g_card;
// The addresses of these two variables serve as the handles; their values are not used. A handle
// is valid when it equals the address, so a null or foreign pointer is rejected.
int g_driverToken, g_channelToken;

struct Guard {
    Guard() { pthread_mutex_lock(&g_card.lock); }
    ~Guard() { pthread_mutex_unlock(&g_card.lock); }
};

// The caller must hold the lock. The old input is kept because a torn read mixes it with the new
// one.
void SetInputLocked(const uint8_t *image)
{
    memcpy(g_card.previous, g_card.input, CIFXSIM_IMAGE);
    memcpy(g_card.input, image, CIFXSIM_IMAGE);
}

// One image from the PLC: the next reads return it; the answer is the last
// written image.
void ExchangeWithPlc(const uint8_t *in, uint8_t *out, uint64_t *writeCount)
{
    Guard g;
    SetInputLocked(in);
    memcpy(out, g_card.output, CIFXSIM_IMAGE);
    *writeCount = g_card.writes;
}

void StartServer() { PlcPortStart(&g_card.plc, ExchangeWithPlc, "cifx simulation"); }
void StopServer() { PlcPortStop(&g_card.plc); }

bool IsDriver(CIFXHANDLE h) { return h == &g_driverToken; }
bool IsChannel(CIFXHANDLE h) { return h == &g_channelToken; }

}  // namespace

extern "C" {

void cifxSimReset(void)
{
    // Stopped before the lock is taken, because ExchangeWithPlc needs the same lock. The driver is
    // left down, so cifXDriverInit has to be called again before xDriverOpen.
    StopServer();
    Guard g;
    g_card.cardPresent = 1;
    g_card.channelPresent = 1;
    g_card.driverUp = 0;
    g_card.busOn = 0;
    g_card.refuseBusOn = g_card.tearReads = g_card.failReads = g_card.failWrites = 0;
    g_card.watchdog = g_card.readsSinceWrite = 0;
    memset(g_card.input, 0, sizeof g_card.input);
    memset(g_card.previous, 0, sizeof g_card.previous);
    memset(g_card.output, 0, sizeof g_card.output);
    g_card.queuedCount = 0;
    g_card.reads = g_card.writes = 0;
}

void cifxSimSetInput(const uint8_t *image)
{
    Guard g;
    SetInputLocked(image);
}

void cifxSimQueueInput(const uint8_t *image)
{
    Guard g;
    // Holds up to 16 images; further ones are dropped without notice.
    if (g_card.queuedCount < 16) memcpy(g_card.queued[g_card.queuedCount++], image, CIFXSIM_IMAGE);
}

void cifxSimLastOutput(uint8_t *image)
{
    Guard g;
    memcpy(image, g_card.output, CIFXSIM_IMAGE);
}

uint64_t cifxSimReadCount(void)
{
    Guard g;
    return g_card.reads;
}

uint64_t cifxSimWriteCount(void)
{
    Guard g;
    return g_card.writes;
}

int cifxSimBusOn(void)
{
    Guard g;
    return g_card.busOn;
}

void cifxSimSetCardPresent(int present) { Guard g; g_card.cardPresent = present; }
void cifxSimSetChannelPresent(int present) { Guard g; g_card.channelPresent = present; }
void cifxSimRefuseBusOn(int n) { Guard g; g_card.refuseBusOn = n; }
void cifxSimTearReads(int k) { Guard g; g_card.tearReads = k; }
void cifxSimFailReads(int n) { Guard g; g_card.failReads = n; }
void cifxSimFailWrites(int n) { Guard g; g_card.failWrites = n; }
// Sets how many reads may follow each other without a write; 0 turns the check off. The count
// restarts so that earlier reads do not weigh on the new limit.
void cifxSimSetWatchdog(int n) { Guard g; g_card.watchdog = n; g_card.readsSinceWrite = 0; }

int32_t cifXDriverInit(const struct CIFX_LINUX_INIT *init)
{
    if (init == nullptr) return CIFX_INVALID_POINTER;
    {
        Guard g;
        if (!g_card.cardPresent) return CIFX_NO_CARD_FOUND;
        g_card.driverUp = 1;
    }
    // The lock is released by now, and the server starts only when a card was found.
    StartServer();
    return CIFX_NO_ERROR;
}

void cifXDriverDeinit(void)
{
    StopServer();
    Guard g;
    g_card.driverUp = 0;
    // Taking the driver down also ends bus operation, so after a new start the bus has to be
    // switched on again.
    g_card.busOn = 0;
}

int32_t xDriverOpen(CIFXHANDLE *driver)
{
    if (driver == nullptr) return CIFX_INVALID_POINTER;
    Guard g;
    if (!g_card.driverUp) return CIFX_DRV_NOT_INITIALIZED;
    *driver = &g_driverToken;
    return CIFX_NO_ERROR;
}

int32_t xDriverClose(CIFXHANDLE driver) { return IsDriver(driver) ? CIFX_NO_ERROR : CIFX_INVALID_HANDLE; }

int32_t xDriverGetInformation(CIFXHANDLE driver, uint32_t size, void *info)
{
    if (!IsDriver(driver)) return CIFX_INVALID_HANDLE;
    // A larger buffer is fine; only the size of the structure is filled in.
    if (info == nullptr || size < sizeof(CIFX_DRIVER_INFORMATION)) return CIFX_INVALID_PARAMETER;
    CIFX_DRIVER_INFORMATION *d = static_cast<CIFX_DRIVER_INFORMATION *>(info);
    memset(d, 0, sizeof *d);
    snprintf(d->abDriverVersion, sizeof d->abDriverVersion, "card simulation 1.0");
    d->ulBoardCnt = 1;
    return CIFX_NO_ERROR;
}

int32_t xChannelOpen(CIFXHANDLE driver, const char *board, uint32_t channel, CIFXHANDLE *handle)
{
    if (!IsDriver(driver)) return CIFX_INVALID_HANDLE;
    if (board == nullptr || handle == nullptr) return CIFX_INVALID_POINTER;
    if (strcmp(board, "cifX0") != 0) return CIFX_INVALID_BOARD;
    Guard g;
    // The missing channel is noticed at opening. A handle already given out stays valid when the
    // channel is later set absent.
    if (channel != 0 || !g_card.channelPresent) return CIFX_INVALID_CHANNEL;
    *handle = &g_channelToken;
    return CIFX_NO_ERROR;
}

int32_t xChannelClose(CIFXHANDLE channel) { return IsChannel(channel) ? CIFX_NO_ERROR : CIFX_INVALID_HANDLE; }

int32_t xChannelInfo(CIFXHANDLE channel, uint32_t size, void *info)
{
    if (!IsChannel(channel)) return CIFX_INVALID_HANDLE;
    if (info == nullptr || size < sizeof(CIFX_CHANNEL_INFORMATION)) return CIFX_INVALID_PARAMETER;
    CIFX_CHANNEL_INFORMATION *c = static_cast<CIFX_CHANNEL_INFORMATION *>(info);
    memset(c, 0, sizeof *c);
    snprintf(c->abBoardName, sizeof c->abBoardName, "cifX0");
    c->ulDeviceNumber = 1250100;
    c->ulSerialNumber = 20001;
    snprintf(c->abFWName, sizeof c->abFWName, "PROFINET IO Device (simulated)");
    c->usFWMajor = 3;
    c->usFWYear = 2024;
    c->bFWMonth = 6;
    c->bFWDay = 21;
    c->ulMailboxSize = 1596;
    c->ulChannelCnt = 1;
    return CIFX_NO_ERROR;
}

// The mailbox answers each packet with the same packet marked as a reply.
static CIFX_PACKET g_mailbox;
static int g_mailboxFull = 0;

int32_t xChannelPutPacket(CIFXHANDLE channel, const struct CIFX_PACKET *packet, uint32_t)
{
    if (!IsChannel(channel)) return CIFX_INVALID_HANDLE;
    if (packet == nullptr) return CIFX_INVALID_POINTER;
    Guard g;
    // The mailbox holds one packet, so a second put before a get replaces the first reply.
    g_mailbox = *packet;
    // Replies carry the command code with its lowest bit set: 0x10 comes back as 0x11.
    g_mailbox.tHeader.ulCmd |= 1;
    g_mailboxFull = 1;
    return CIFX_NO_ERROR;
}

int32_t xChannelGetPacket(CIFXHANDLE channel, uint32_t size, struct CIFX_PACKET *packet, uint32_t)
{
    if (!IsChannel(channel)) return CIFX_INVALID_HANDLE;
    if (packet == nullptr || size < sizeof(CIFX_PACKET_HEADER)) return CIFX_INVALID_POINTER;
    Guard g;
    if (!g_mailboxFull) return CIFX_DEV_MAILBOX_EMPTY;
    // A smaller buffer gets the first bytes of the packet, at least the whole header. The mailbox
    // is emptied either way, so the rest cannot be fetched later.
    memcpy(packet, &g_mailbox, size < sizeof g_mailbox ? size : sizeof g_mailbox);
    g_mailboxFull = 0;
    return CIFX_NO_ERROR;
}

int32_t xChannelBusState(CIFXHANDLE channel, uint32_t cmd, uint32_t *state, uint32_t)
{
    if (!IsChannel(channel)) return CIFX_INVALID_HANDLE;
    Guard g;
    if (cmd == CIFX_BUS_STATE_ON) {
        // Each refusal uses up one: with refuseBusOn 2, the third attempt switches the bus on. A
        // refused attempt leaves busOn unchanged.
        if (g_card.refuseBusOn > 0) {
            --g_card.refuseBusOn;
            if (state != nullptr) *state = CIFX_BUS_STATE_OFF;
            return CIFX_DEV_NO_COM_FLAG;
        }
        g_card.busOn = 1;
        g_card.readsSinceWrite = 0;
    } else if (cmd == CIFX_BUS_STATE_OFF) {
        g_card.busOn = 0;
    } else if (cmd != CIFX_BUS_STATE_GETSTATE) {
        return CIFX_INVALID_PARAMETER;
    }
    // Reached by on, off and query alike, so each can return the resulting state; state may be
    // null.
    if (state != nullptr) *state = g_card.busOn ? CIFX_BUS_STATE_ON : CIFX_BUS_STATE_OFF;
    return CIFX_NO_ERROR;
}

static int32_t CheckIo(CIFXHANDLE channel, uint32_t area, uint32_t offset, uint32_t length, const void *data)
{
    if (!IsChannel(channel)) return CIFX_INVALID_HANDLE;
    if (data == nullptr) return CIFX_INVALID_POINTER;
    // Subtracting instead of adding offset and length avoids 32-bit wrap-around. Offset 200 with
    // length 56 just fits in 256 bytes; length 57 is refused.
    if (area != 0 || offset > CIFXSIM_IMAGE || length > CIFXSIM_IMAGE - offset) return CIFX_INVALID_PARAMETER;
    return CIFX_NO_ERROR;
}

int32_t xChannelIORead(CIFXHANDLE channel, uint32_t area, uint32_t offset, uint32_t length, void *data,
                       uint32_t)
{
    int32_t bad = CheckIo(channel, area, offset, length, data);
    if (bad != CIFX_NO_ERROR) return bad;
    Guard g;
    // Counts every call with valid arguments, including those that fail below.
    ++g_card.reads;
    if (g_card.failReads > 0) {
        --g_card.failReads;
        return CIFX_DEV_EXCHANGE_FAILED;
    }
    // With watchdog 3, three reads without a write succeed and the fourth switches the bus off. It
    // stays off until xChannelBusState turns it on again.
    if (g_card.busOn && g_card.watchdog > 0 && ++g_card.readsSinceWrite > g_card.watchdog) g_card.busOn = 0;
    if (!g_card.busOn) {
        // With the bus off the caller gets zeros along with the error, whereas an injected read
        // failure leaves its buffer untouched.
        memset(data, 0, length);
        return CIFX_DEV_BUS_OFF;
    }
    uint8_t image[CIFXSIM_IMAGE];
    if (g_card.queuedCount > 0) {
        // Each read that gets this far takes one queued image, whatever part of it was asked for.
        // When the queue is empty, the last image is returned again.
        SetInputLocked(g_card.queued[0]);
        memmove(g_card.queued[0], g_card.queued[1], static_cast<size_t>(g_card.queuedCount - 1) * CIFXSIM_IMAGE);
        --g_card.queuedCount;
    }
    memcpy(image, g_card.input, CIFXSIM_IMAGE);
    if (g_card.tearReads > 0) {
        --g_card.tearReads;
        // A torn read has the last byte of the previous image and all others from the current one.
        // It shows only if the read covers byte 255 and the two images differ there.
        image[CIFXSIM_IMAGE - 1] = g_card.previous[CIFXSIM_IMAGE - 1];
    }
    memcpy(data, image + offset, length);
    return CIFX_NO_ERROR;
}

int32_t xChannelIOWrite(CIFXHANDLE channel, uint32_t area, uint32_t offset, uint32_t length,
                        const void *data, uint32_t)
{
    int32_t bad = CheckIo(channel, area, offset, length, data);
    if (bad != CIFX_NO_ERROR) return bad;
    Guard g;
    if (g_card.failWrites > 0) {
        --g_card.failWrites;
        return CIFX_DEV_EXCHANGE_FAILED;
    }
    if (!g_card.busOn) return CIFX_DEV_BUS_OFF;
    // A partial write changes just its own range; the other bytes keep their earlier output.
    memcpy(g_card.output + offset, data, length);
    ++g_card.writes;
    // A successful write feeds the watchdog. Failed writes return earlier and do not.
    g_card.readsSinceWrite = 0;
    return CIFX_NO_ERROR;
}

}  // extern "C"
