#ifndef CMDIFACE_CLIENTLINK_PORTTESTS_MODBUS_DEVICE_FIXTURE_H
#define CMDIFACE_CLIENTLINK_PORTTESTS_MODBUS_DEVICE_FIXTURE_H

// A Modbus TCP device on a loopback port for the masters' tests: libmodbus
// answers from 100 points of each table (an address beyond them gets an
// exception answer), several clients at once; it counts accepted
// connections and served requests and can be stopped and started again.

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class SimModbusDevice {
public:
    SimModbusDevice() { map_ = modbus_mapping_new(100, 100, 100, 100); }
    ~SimModbusDevice()
    {
        Stop();
        modbus_mapping_free(map_);
    }

    bool Start(int port)
    {
        ctx_ = modbus_new_tcp("127.0.0.1", port);
        modbus_set_indication_timeout(ctx_, 1, 0);
        listen_ = modbus_tcp_listen(ctx_, 8);
        if (listen_ < 0) {
            modbus_free(ctx_);
            ctx_ = nullptr;
            return false;
        }
        run_ = true;
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    void Stop()
    {
        if (!run_) return;
        run_ = false;
        thread_.join();
        for (int fd : clients_) close(fd);
        clients_.clear();
        close(listen_);
        modbus_free(ctx_);
        ctx_ = nullptr;
    }

    // Changes the tables while the server thread is not replying.
    template <typename Fn>
    void With(Fn fn)
    {
        std::lock_guard<std::mutex> lock(mu_);
        fn(map_);
    }

    std::atomic<int> accepts{0};
    std::atomic<int> requests{0};

private:
    void Serve()
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (run_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = accept(listen_, nullptr, nullptr);
                if (fd >= 0) {
                    clients_.push_back(fd);
                    ++accepts;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                modbus_set_socket(ctx_, fds[i].fd);
                const int rc = modbus_receive(ctx_, query);
                if (rc > 0) {
                    std::lock_guard<std::mutex> lock(mu_);
                    ++requests;  // before the answer lets the client go on
                    modbus_reply(ctx_, query, rc, map_);
                } else if (rc == -1) {
                    close(fds[i].fd);
                    for (auto it = clients_.begin(); it != clients_.end(); ++it)
                        if (*it == fds[i].fd) {
                            clients_.erase(it);
                            break;
                        }
                }
            }
        }
    }

    modbus_t *ctx_ = nullptr;
    modbus_mapping_t *map_ = nullptr;
    int listen_ = -1;
    std::vector<int> clients_;
    std::atomic<bool> run_{false};
    std::thread thread_;
    std::mutex mu_;
};

#endif
