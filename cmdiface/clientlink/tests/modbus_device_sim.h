#ifndef CMDIFACE_CLIENTLINK_TESTS_MODBUS_DEVICE_SIM_H
#define CMDIFACE_CLIENTLINK_TESTS_MODBUS_DEVICE_SIM_H

// A simulated Modbus TCP device on a free loopback port, built on libmodbus:
// 200 holding and 200 input registers; an address past them gets an
// exception reply.

#include <errno.h>
#include <modbus/modbus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "peridrv/tests/tcppeer_sim.h"

namespace modbussim {

inline int freePort()
{
    int port = 0;
    close(tcpsim::BoundLoopback(&port));
    return port;
}

// A device serving holding registers; it drops its connection after
// dropAfter requests (0: never) and accepts a new one, until stopped.
class Device {
public:
    explicit Device(int dropAfter = 0) : dropAfter_(dropAfter)
    {
        port = freePort();
        ctx_ = modbus_new_tcp("127.0.0.1", port);
        map_ = modbus_mapping_new(0, 0, 200, 200);
        listen_ = modbus_tcp_listen(ctx_, 1);
        // A stop that comes between an accept and the store of its
        // connection shuts nothing down: the wait for a request looks at the
        // stop every 50 ms.
        modbus_set_indication_timeout(ctx_, 0, 50000);
        thread_ = std::thread([this] { run(); });
    }
    ~Device() { stop(); }
    void stop()
    {
        if (!thread_.joinable()) return;
        stop_ = true;
        shutdown(listen_, SHUT_RDWR);
        const int fd = conn_.load();
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        thread_.join();
        close(listen_);
        modbus_mapping_free(map_);
        modbus_free(ctx_);
    }
    bool connected() const { return conn_.load() >= 0; }
    std::atomic<int> requests{0};
    std::atomic<int> lastFunction{0};
    std::atomic<int> connections{0};
    int port = 0;
    modbus_mapping_t *map_ = nullptr;

private:
    void run()
    {
        while (!stop_) {
            int s = listen_;
            const int fd = modbus_tcp_accept(ctx_, &s);
            if (fd < 0) return;
            conn_ = fd;
            ++connections;
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            int served = 0;
            for (;;) {
                const int rc = modbus_receive(ctx_, query);
                if (rc == -1 && errno == ETIMEDOUT && !stop_) continue;
                if (rc <= 0) break;
                ++requests;
                if (dropAfter_ > 0 && ++served > dropAfter_) break;
                lastFunction = query[modbus_get_header_length(ctx_)];
                modbus_reply(ctx_, query, rc, map_);
            }
            conn_ = -1;
            modbus_close(ctx_);
        }
    }
    int dropAfter_;
    modbus_t *ctx_ = nullptr;
    int listen_ = -1;
    std::atomic<int> conn_{-1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace modbussim

#endif
