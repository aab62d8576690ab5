/*
 * Gives each test case its own log directory, message queues and simulated CNC, and drives the
 * bridge one pass at a time on the test's own thread. A case seals a control frame, queues it and
 * runs one command pass. What came of it is read from the state queue, the simulator's list of
 * writes, the recorded pauses and the log text. The bridge keeps its state in globals, so set-up
 * resets them before a case, and tear-down releases handles, queues and directory after it.
 */
#ifndef CNCBRIDGE_TESTS_BRIDGE_FIXTURE_H
#define CNCBRIDGE_TESTS_BRIDGE_FIXTURE_H
// The bridge's passes against the in-process simulated CNC, on private
// queues and a temporary root; every pause is recorded, not slept.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cncbridge/focas_drv.h"
#include "cncbridge/focas_thread.h"
#include "cncbridge/msg_queue_app.h"
#include "cncbridge/tools_log.h"
#include "cncbridge/tools_log_testhooks.h"
#include "focas.h"
#include "focassim.h"

inline std::vector<long> &RecordedPauses()
{
    // An inline function's static is one object across all test files, so the plain function
    // pointer g_bridgePause can reach it without a fixture.
    static std::vector<long> pauses;
    return pauses;
}

inline void RecordPause(long us) { RecordedPauses().push_back(us); }

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/bridgeroot.XXXXXX";
        root_ = mkdtemp(tmpl);
        // BridgeHostPath reads this variable at each call, so it must be set before anything logs.
        setenv("ROBOT_ROOT", root_.c_str(), 1);
        // The log code makes only the last directory level, so the parents must exist already.
        std::filesystem::create_directories(root_ + "/usr/local/etc/controller/rblog");
        BridgeLogReset();
        focasBridgeInitState();
        focas_sim_set_startup_result(0);
        to_exhal_msg_id = msgget(IPC_PRIVATE, 0600);
        from_exhal_msg_id = msgget(IPC_PRIVATE, 0600);
        RecordedPauses().clear();
        g_bridgePause = RecordPause;
    }
    void TearDown() override
    {
        g_bridgePause = bridgePause;
        // The handles this case opened and never freed would fill the
        // library's table for the cases after it.
        focas_sim_close_all_handles();
        msgctl(to_exhal_msg_id, IPC_RMID, nullptr);
        msgctl(from_exhal_msg_id, IPC_RMID, nullptr);
        // Closes the log stream before the directory under it is removed.
        BridgeLogReset();
        unsetenv("ROBOT_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    FOCAS_CTRL Frame(int16_t com_connect = 1)
    {
        FOCAS_CTRL f;
        memset(&f, 0, sizeof f);
        f.frame_head = BRIDGE_CTRL_HEAD;
        f.device_type = 5;
        f.device_manucfactor = 1;
        f.com_connect = com_connect;
        f.emergency = 1;
        strcpy(f.CNCip, "127.0.0.1");
        f.port = sim_.port();
        return f;
    }
    // Puts the CRC of the first 61 bytes into the frame, high byte first: 0x60C1 gives crc_h 0x60
    // and crc_l 0xC1. A field changed later makes it stale, so seal last.
    static void Seal(FOCAS_CTRL &f)
    {
        uint16_t crc = GetQuickCRC16((const uint8_t *)&f, 61);
        f.crc_h = (uint8_t)(crc >> 8);
        f.crc_l = (uint8_t)(crc & 0xFF);
    }
    // Sends the frame with its CRC and applies it with one command pass.
    int Apply(FOCAS_CTRL f, bool seal = true)
    {
        // Passing false keeps a CRC that the case has spoilt on purpose.
        if (seal) Seal(f);
        msg_send(&f, (int)sizeof f, from_exhal_msg_id, 1);
        return focas_ctrlCmd_pass();
    }
    // Connects both handles.
    void Connect()
    {
        ASSERT_EQ(Apply(Frame()), 0);
        ASSERT_EQ(ret_connect_cmd, 0);
        int prev = 0;
        focas_cycState_pass(&prev);
        ASSERT_EQ(ret_connect_cyc, 0);
        // Drops what connecting left behind, so a case counts only its own frames, writes and
        // pauses.
        DrainStates();
        sim_.clearWrites();
        RecordedPauses().clear();
    }
    std::vector<FOCAS_SYS_STATE> DrainStates()
    {
        std::vector<FOCAS_SYS_STATE> out;
        bridge_msg m;
        while (msgrcv(to_exhal_msg_id, &m, BRIDGE_MSG_SEND_SIZE, 0, IPC_NOWAIT) >= 0) {
            FOCAS_SYS_STATE s;
            memcpy(&s, m.msg, sizeof s);
            out.push_back(s);
        }
        return out;
    }
    std::string LogText()
    {
        std::string all;
        std::string dir = root_ + "/usr/local/etc/controller/rblog/focas";
        std::error_code ec;
        // With the error code a missing directory gives an empty text instead of an exception.
        for (auto &e : std::filesystem::directory_iterator(dir, ec)) {
            FILE *f = fopen(e.path().c_str(), "r");
            if (f == nullptr) continue;
            char buf[8192];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
            fclose(f);
        }
        return all;
    }
    std::string WritesText()
    {
        std::string s;
        char b[32];
        for (auto &w : sim_.writes()) {
            snprintf(b, sizeof b, "%c%d=%02X ", w.area, w.addr, w.value);
            s += b;
        }
        return s;
    }

    FocasSim sim_;
    std::string root_;
};

#endif
