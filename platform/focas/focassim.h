#ifndef PLATFORM_FOCAS_FOCASSIM_H
#define PLATFORM_FOCAS_FOCASSIM_H
// A simulated CNC on loopback TCP for the CNC access library: PMC areas as
// byte maps, the status and system records, and the machine's answers to the
// control bits. Faults are injected here or by "CTL" lines on any connection.

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "focas.h"

struct FocasSimWrite {
    char area;      // 'G', 'F', 'Y', 'X', 'R' or 'K'
    int addr;
    uint8_t value;  // the first byte written
    int len;
};

class FocasSim {
public:
    // Listens on 127.0.0.1:port (0: any free port).
    explicit FocasSim(uint16_t port = 0);
    ~FocasSim();
    uint16_t port() const { return port_; }

    uint8_t byteAt(char area, int addr);
    void setByte(char area, int addr, uint8_t value);
    ODBST status();
    void setStatus(const std::string &field, int value);
    std::vector<FocasSimWrite> writes();
    void clearWrites();

    // Fault injection.
    void refuseConnections(bool on);
    void failCalls(const std::string &kind, int count, int result);  // kind: RD WR ST SY FREE
    void dropLink();  // closes every connection and refuses new ones
    void delayAnswers(int ms);

    // One request line answered (also the control lines); public for tests.
    std::string answer(const std::string &line);

private:
    void AcceptLoop();
    void Serve(int fd);
    void ApplyWrite(int code, int addr, uint8_t value);
    uint8_t *Area(int code, int addr);

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refuse_{false};
    std::atomic<int> delayMs_{0};
    std::thread acceptThread_;
    std::mutex lock_;
    std::vector<int> conns_;
    std::vector<std::thread> connThreads_;
    uint8_t areas_[8][2048] = {};
    ODBST status_{};
    std::vector<FocasSimWrite> writes_;
    std::string failKind_;
    int failCount_ = 0, failResult_ = 0;
};

#endif
