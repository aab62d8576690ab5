// Threads of the library whose servers are not in place yet: each creator
// marks its id slot "not started" (all bits set), so the releasers skip it.

#include "exthal/kxexhalThread.h"

namespace {

int NotStarted(pthread_t *slot)
{
    *slot = EXHAL_THREAD_NOT_STARTED;
    return 0;
}

int Release(pthread_t *slot)
{
    exhalJoinSlot(slot);
    return 0;
}

pthread_t g_cncLinkTid = EXHAL_THREAD_NOT_STARTED;

}  // namespace

// Torque-system state port.
int TorqueSysStateThreadCreate_Web(void) { return NotStarted(&thread_id_com.tid_web_ts_state); }
int TorqueSysStateThreadRelease_Web(void) { return Release(&thread_id_com.tid_web_ts_state); }

// CNC link.
int exDeviceIPC_thread_create(void) { return NotStarted(&g_cncLinkTid); }
int exDeviceIPC_thread_join(void) { return Release(&g_cncLinkTid); }

// ---- start-up services for the task manager ----
#include <string.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The torque system's state thread is not built: reported as not created.
int jexhTorqueSysStateThreadCreate(void) { return 1; }

// Plain blocking connect; -1 when the address is not IPv4 text or the peer
// does not accept.
int tcp_socket_connect(const char *ip, int port)
{
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, ip, &addr.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Polishing head until it is built: nothing is connected, so there is
// nothing to clear.
void jexhPolishResetWarningState(void) {}

// ---- laser seam sensor until its driver is built ----
#include <time.h>

#include "exthal/kxexhalDrvapp.h"

namespace {

LaserReadingFn s_laserReading = nullptr;
LaserRequestFn s_laserRequest = nullptr;
LaserWaitSleepFn s_laserSleep = nullptr;

void laserWait(int ms)
{
    if (s_laserSleep != nullptr) {
        s_laserSleep(ms);
        return;
    }
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

int laserRequest(char kind, uint8_t status)
{
    if (status > 1) return 1;
    if (s_laserRequest != nullptr) s_laserRequest(kind, status);
    return 0;
}

}  // namespace

void jexhSetLaserSensor(LaserReadingFn reading, LaserRequestFn request)
{
    s_laserReading = reading;
    s_laserRequest = request;
}

void jexhSetLaserWaitSleep(LaserWaitSleepFn fn) { s_laserSleep = fn; }

int jexhGetWeldPos(uint8_t mode, WELD_POS *out)
{
    if (s_laserReading != nullptr) return s_laserReading(mode, out);
    memset(out, 0, sizeof *out);
    return 0;
}

int jexhLaserTrackingLaserControl(uint8_t status, uint8_t) { return laserRequest('L', status); }

int jexhLaserTrackingSearchControl(uint8_t status) { return laserRequest('S', status); }

int jexhLaserTrackingTrackControl(uint8_t status)
{
    if (laserRequest('T', status) != 0) return 1;
    laserWait(200);
    return 0;
}
