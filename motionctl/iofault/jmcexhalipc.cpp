// Datagram IO link.

#include "motionctl/iofault/jmcexhalipc.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmctoolblock.h"
#include "rtipc.h"

// Both words images are plain globals shared with the rest of the controller: packToHalFrame reads
// the first on the send thread, and unPackFromHalFrame replaces the second on the receive thread
// once a frame has passed its checks.
CTRL_TO_HAL_STRUCT ctrl_to_hal_data;
HAL_TO_CTRL_STRUCT hal_to_ctrl_data;

namespace {

// Each descriptor is opened by the set-up on its own thread and then used by that thread's cycle
// alone.
int s_recv = -1;
int s_send = -1;
int exhalrecv_exit = 0;
int exhalsend_exit = 0;
bool recvCreated = false;
bool sendCreated = false;
pthread_t recvThread;
pthread_t sendThread;

// The CRC of the ten data bytes as it stands in bytes 16 and 17.
void frameCrc(const uint8_t *data, uint8_t *first, uint8_t *second)
{
    // The CRC covers the data bytes alone, not the heads, type, id or length. A CRC of 0x1234
    // gives first 0x12 and second 0x34.
    uint8_t copy[10];
    memcpy(copy, data, sizeof copy);
    const uint16_t crc = jmcGetQuickCRC16(copy, sizeof copy);
    *first = (uint8_t)(crc >> 8);
    *second = (uint8_t)(crc & 0xFF);
}

// Low byte first whatever the host's byte order: 0x1234 is stored as 0x34, 0x12.
void putWord(uint8_t *at, uint16_t v)
{
    at[0] = (uint8_t)(v & 0xFF);
    at[1] = (uint8_t)(v >> 8);
}

uint16_t getWord(const uint8_t *at) { return (uint16_t)(at[0] | (at[1] << 8)); }

// Takes a descriptor or a status, since both are negative on failure. The steps that follow may
// therefore rely on the earlier ones having succeeded.
void setupStep(int result, const char *step)
{
    if (result >= 0) return;
    Write_Log(LOG_DEBUG, "%s", step);
    fail(step);
}

// Common body of both threads. The set-up runs on the new thread itself, so a successful create
// does not yet mean that the socket is open. The exit flag is tested between cycles, so a stop
// waits for the running cycle to return.
void *threadBody(void (*setup)(void), void (*cycle)(void), const int *exitFlag)
{
    struct timespec next;
    SysCycleStart(&next);
    setup();
    while (__atomic_load_n(exitFlag, __ATOMIC_RELAXED) == 0) {
        cycle();
        SysCycleSleep(&next, 1000000);
    }
    return nullptr;
}

void *jmcExHalRecvThreadRoutine(void *) { return threadBody(jmcinitexhalrecv, jmctimeoutexhalrecv, &exhalrecv_exit); }
void *jmcExHalSendThreadRoutine(void *) { return threadBody(jmcinitexhalsend, jmctimeoutexhalsend, &exhalsend_exit); }

// The flag is set before the join, which would otherwise wait for a loop that never ends. Clearing
// created makes a second release return without joining the same thread twice.
int release(int &exitFlag, bool &created, pthread_t thread)
{
    __atomic_store_n(&exitFlag, 1, __ATOMIC_RELAXED);
    if (!created) return 0;
    pthread_join(thread, nullptr);
    created = false;
    return 0;
}

}  // namespace

int unPackFromHalFrame(const uint8_t *datagram, size_t len)
{
    // A datagram shorter than a frame is no frame.
    if (len < EXHAL_FRAME_SIZE) return -1;
    HAL_TO_CTR_DATA_FRAME_CTL f;
    // Only the first 18 bytes are taken; the padding of a longer datagram is ignored.
    memcpy(&f, datagram, sizeof f);
    uint8_t first = 0, second = 0;
    frameCrc(f.data, &first, &second);
    if (f.CRC_check_L != second || f.CRC_check_H != first) {
        printf("crc error\n");
        return -1;
    }
    if (f.frame_head1 != 0xA5 || f.frame_head2 != 0xA5) {
        printf("frame head error, frame_head1 = %x,frame_head2 = %x\n", f.frame_head1, f.frame_head2);
        return -1;
    }
    // The image and the CRC cover ten bytes: another length is refused.
    if (f.buf_len1 * 256 + f.buf_len2 != (int)sizeof f.data) return -1;
    // Filled locally and assigned after the last check, so a refused frame leaves the previous
    // inputs in place.
    HAL_TO_CTRL_STRUCT in;
    in.exhalSysDin = getWord(&f.data[0]);
    in.exhalAxleDin = getWord(&f.data[2]);
    in.exhalSysAin[0] = getWord(&f.data[4]);
    in.exhalSysAin[1] = getWord(&f.data[6]);
    in.exhalAxleAin = getWord(&f.data[8]);
    hal_to_ctrl_data = in;
    return 0;
}

void packToHalFrame(CTRL_TO_HAL_DATA_FRAME_CTL *frame)
{
    // The frame is built from this one copy, not from the global word by word.
    const CTRL_TO_HAL_STRUCT out = ctrl_to_hal_data;
    frame->frame_head1 = 0x5A;
    frame->frame_head2 = 0x5A;
    frame->device_type = 6;
    frame->device_id = 0;
    // The length goes high byte first, 0 * 256 + 10 = 10, unlike the data words, which go low byte
    // first.
    frame->buf_len1 = 0;
    frame->buf_len2 = 10;
    putWord(&frame->data[0], out.exhalSysDout);
    putWord(&frame->data[2], out.exhalAxleDout);
    putWord(&frame->data[4], out.exhalSysAout[0]);
    putWord(&frame->data[6], out.exhalSysAout[1]);
    putWord(&frame->data[8], out.exhalAxleAout);
    // Comes last because it is computed over the data bytes written just above.
    frameCrc(frame->data, &frame->CRC_check_H, &frame->CRC_check_L);
}

void jmcinitexhalrecv(void)
{
    Write_Log(LOG_DEBUG, "revc thread start");
    s_recv = rtipcBufpSocket();
    setupStep(s_recv, "socket");
    // Buffer size and label are set before the bind, which is when the socket takes them into use.
    setupStep(rtipcSetBufferSize(s_recv, RTIPC_BUFP_BUFSZ), "setsockopt");
    setupStep(rtipcSetLabel(s_recv, "bufp-toctrl"), "setsockopt");
    setupStep(rtipcBind(s_recv, -1), "bind");
    Write_Log(LOG_DEBUG, "bind ok");
}

void jmcinitexhalsend(void)
{
    Write_Log(LOG_DEBUG, "send thread start");
    s_send = rtipcBufpSocket();
    setupStep(s_send, "socket");
    setupStep(rtipcSetLabel(s_send, "bufp-fromctrl"), "setsockopt");
    setupStep(rtipcConnect(s_send, -1), "connect");
    Write_Log(LOG_DEBUG, "connect ok");
}

void jmctimeoutexhalrecv(void)
{
    uint8_t buf[EXHAL_DATAGRAM_SIZE];
    const ssize_t n = rtipcRecv(s_recv, buf, sizeof buf);
    // Tested before the cast to size_t: a negative count would turn into a huge length and pass
    // the size check. A read error ends the process, while a bad frame is only logged and the loop
    // goes on.
    if (n < 0) {
        rtipcClose(s_recv);
        Write_Log(LOG_DEBUG, "read");
        fail("read");
    }
    if (unPackFromHalFrame(buf, (size_t)n) != 0) Write_Log(LOG_DEBUG, "unPackFromHalFrame");
}

void jmctimeoutexhalsend(void)
{
    // The peer reads the first 18 bytes; the rest of the datagram is zero.
    uint8_t buf[EXHAL_DATAGRAM_SIZE] = {};
    CTRL_TO_HAL_DATA_FRAME_CTL frame;
    packToHalFrame(&frame);
    memcpy(buf, &frame, sizeof frame);
    if (rtipcSend(s_send, buf, sizeof buf) < 0) {
        rtipcClose(s_send);
        Write_Log(LOG_DEBUG, "write");
        fail("write");
    }
}

int jmcExHalRecvThreadCreate(void)
{
    // Cleared before the thread starts; a flag left at 1 by an earlier release would end the new
    // loop at its first test.
    __atomic_store_n(&exhalrecv_exit, 0, __ATOMIC_RELAXED);
    if (SysThreadCreate(&recvThread, "exhalrecv", 2, 74, 0, jmcExHalRecvThreadRoutine, nullptr) != 0) return -1;
    // Set only on success, so that release never joins a handle that was not filled in.
    recvCreated = true;
    return 0;
}

int jmcExHalSendThreadCreate(void)
{
    __atomic_store_n(&exhalsend_exit, 0, __ATOMIC_RELAXED);
    if (SysThreadCreate(&sendThread, "exhalsend", 2, 73, 0, jmcExHalSendThreadRoutine, nullptr) != 0) return -1;
    sendCreated = true;
    return 0;
}

int jmcExHalRecvThreadRelease(void) { return release(exhalrecv_exit, recvCreated, recvThread); }
int jmcExHalSendThreadRelease(void) { return release(exhalsend_exit, sendCreated, sendThread); }
