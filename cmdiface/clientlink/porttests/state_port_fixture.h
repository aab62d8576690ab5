/*
 * Runs the simulated arm, the state server and its client in one test process. SetUp brings the
 * bus up, then points both shared memory pointers at a zeroed buffer before it opens the server. A
 * test then enables the arm and connects with EnableWithClient, advances time with Millisecond and
 * collects output with ReadFrame. TearDown closes the client and the server before it clears the
 * pointers.
 */
#ifndef CMDIFACE_CLIENTLINK_PORTTESTS_STATE_PORT_FIXTURE_H
#define CMDIFACE_CLIENTLINK_PORTTESTS_STATE_PORT_FIXTURE_H

// The stepped simulated arm with the 8081 state server open on loopback and
// the state segment in memory: a raw client connects and reads whole
// controller state frames.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "exthal/shm_app.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

class StatePortTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        // Files opened by relative path now land in the test root; TearDown changes back.
        ASSERT_EQ(0, chdir(root.dir().c_str()));
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        BringUpOperational();
        jmcInitMotionStruct();
        Millisecond();
        ASSERT_EQ(0, InitMutex());
        // The pointers below refer to this buffer, so it must not be resized while the server is
        // open.
        segment.assign(TASK_SHM_SIZE, '\0');
        shm_p = stateFbkShmPtr = segment.data();
        ASSERT_EQ(0, exhalStateServerOpen(PORT_TP_FBKSTATE));
    }
    void TearDown() override
    {
        if (client >= 0) close(client);
        exhalStateServerClose(PORT_TP_FBKSTATE);
        shm_p = stateFbkShmPtr = nullptr;
        unInstMutex();
        unsetenv(EXHAL_LOOPBACK_ENV);
        // A non-fatal failure, so that BusTest::TearDown still runs.
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
        BusTest::TearDown();
    }

    void Millisecond()
    {
        Step();
        jmctimeout();
    }

    // The arm enabled and started, with a client on 8081.
    void EnableWithClient()
    {
        jmcEnable();
        // Enabling takes several cycles, so the arm is stepped until it reports enabled, for at
        // most 2000 cycles.
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        client = Connect();
        ASSERT_GE(client, 0);
    }

    int Connect()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(PORT_TP_FBKSTATE);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        // A receive gives up after 2 s, so ReadFrame returns a short frame instead of hanging.
        struct timeval tv = {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    // One whole frame from the client socket, or less when it stops.
    std::string ReadFrame()
    {
        std::string got;
        char buf[4096];
        while (got.size() < (size_t)CTRL_STATE_FRAME_SIZE) {
            // Asks for no more than the rest of this frame, so the next call starts at a frame
            // boundary.
            ssize_t r = recv(client, buf, std::min(sizeof buf, CTRL_STATE_FRAME_SIZE - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, (size_t)r);
        }
        return got;
    }

    std::string oldCwd;
    std::vector<char> segment;
    int client = -1;
};

#endif
