#ifndef EXTHAL_TESTS_CNCBRIDGE_SIM_H
#define EXTHAL_TESTS_CNCBRIDGE_SIM_H

// A stand-in CNC bridge on two private queues put in place of the link's
// queues: it reads control frames and answers with CRC'd state frames,
// either one at a time or from a thread every millisecond.

#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "exthal/jdevCNCDrv.h"
#include "exthal/msg_queue_app.h"

class CncBridgeSim {
public:
    CncBridgeSim()
    {
        toId_ = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        fromId_ = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        to_exdevice_msg_id = toId_;
        from_exdevice_msg_id = fromId_;
    }
    ~CncBridgeSim()
    {
        Stop();
        msgctl(toId_, IPC_RMID, nullptr);
        msgctl(fromId_, IPC_RMID, nullptr);
        to_exdevice_msg_id = from_exdevice_msg_id = -1;
    }
    CncBridgeSim(const CncBridgeSim &) = delete;
    CncBridgeSim &operator=(const CncBridgeSim &) = delete;

    bool ok() const { return toId_ >= 0 && fromId_ >= 0; }

    // A state frame with the CRC the bridge puts on it.
    static FOCAS_SYS_STATE Frame(int16_t comState, int16_t runState = 0, uint16_t manufacturer = 1)
    {
        FOCAS_SYS_STATE s;
        memset(&s, 0, sizeof s);
        s.frame_head = FOCAS_STATE_HEAD;
        s.device_type = FOCAS_DEVICE_TYPE;
        s.device_manucfactor = manufacturer;
        s.com_state = comState;
        s.run_state = runState;
        return Seal(s);
    }
    static FOCAS_SYS_STATE Seal(FOCAS_SYS_STATE s)
    {
        uint16_t crc = GetQuickCRC16((const uint8_t *)&s, 25);
        s.crc_h = (uint8_t)(crc >> 8);
        s.crc_l = (uint8_t)(crc & 0xFF);
        return s;
    }

    // Never blocks: a full queue (nobody reading) drops the frame.
    void Post(const FOCAS_SYS_STATE &s, long type = FOCAS_STATE_MSG_TYPE) const
    {
        msg_data m;
        memset(&m, 0, sizeof m);
        m.msg_type = type;
        memcpy(m.msg, &s, sizeof s);
        msgsnd(fromId_, &m, MSG_SEND_SIZE, IPC_NOWAIT);
    }

    // The next control frame the controller sent, without waiting.
    bool Take(FOCAS_CTRL *f) const
    {
        msg_data m;
        if (msgrcv(toId_, &m, sizeof m - sizeof(long), 0, IPC_NOWAIT) < 0) return false;
        memcpy(f, m.msg, sizeof *f);
        return m.msg_type == FOCAS_CTRL_MSG_TYPE;
    }

    // Thread mode: a state frame with the current com_state and run state
    // every millisecond; every control frame received is kept.
    void Start()
    {
        stop_ = false;
        thread_ = std::thread([this] {
            while (!stop_) {
                KeepReceived();
                if (!silent_) Post(Frame(comState_, runState_));
                usleep(1000);
            }
            // A frame sent just before the stop is kept too.
            KeepReceived();
        });
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<FOCAS_CTRL> Received()
    {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }

    std::atomic<int16_t> comState_{1};
    std::atomic<int16_t> runState_{0};
    std::atomic<bool> silent_{false};

private:
    void KeepReceived()
    {
        FOCAS_CTRL f;
        while (Take(&f)) {
            std::lock_guard<std::mutex> g(lock_);
            received_.push_back(f);
        }
    }

    int toId_ = -1, fromId_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<FOCAS_CTRL> received_;
};

#endif
