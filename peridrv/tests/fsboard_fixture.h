#ifndef PERIDRV_TESTS_FSBOARD_FIXTURE_H
#define PERIDRV_TESTS_FSBOARD_FIXTURE_H

// A test root with both serial paths linked to simulated boards, the link's
// state back at its start values and both ports opened, ready for stepping.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fsboard_sim.h"
#include "peridrv/jdevfuncsafetycom.h"
#include "test_root.h"

inline void ResetSafetyLinkState()
{
    memset(&g_fs_rt_frame, 0, sizeof g_fs_rt_frame);
    memset(&g_fs_frame, 0, sizeof g_fs_frame);
    g_fs_alarm_code = 0;
    g_is_fs_frame = 0;
    g_is_reset_alarm_code = 0;
    rtPauseOutputFlag = 0;
    rtPauseInputFlag = 0;
    monitorPkgCountFlag = 0;
    sendPkgCount = 0;
    recvPkgCount = 0;
    wErrCnt1 = wErrCnt2 = wErrCnt3 = wErrCnt4 = wErrCnt5 = wErrCnt6 = rErrCnt1 = rErrCnt2 = 0;
    safetyBoardAVersion[0] = safetyBoardBVersion[0] = '\0';
}

inline void CloseSafetyPorts()
{
    if (g_fd_uart1 >= 0) close(g_fd_uart1);
    if (g_fd_uart2 >= 0) close(g_fd_uart2);
    g_fd_uart1 = g_fd_uart2 = -1;
}

// Both simulated boards on the serial paths of root, the link at its start
// values; the caller then opens the ports with UartDevInit.
inline void AttachSafetyBoards(const TestRoot &root, std::unique_ptr<fssim::Board> &b1,
                               std::unique_ptr<fssim::Board> &b2)
{
    ResetSafetyLinkState();
    std::filesystem::create_directories(root.path("/tmp"));
    b1 = std::make_unique<fssim::Board>(1, root.path("/dev/ttyS4"));
    b2 = std::make_unique<fssim::Board>(2, root.path("/dev/ttyS7"));
}

inline void DetachSafetyBoards(std::unique_ptr<fssim::Board> &b1, std::unique_ptr<fssim::Board> &b2)
{
    CloseSafetyPorts();
    b1.reset();
    b2.reset();
    ResetSafetyLinkState();
}

class SafetyBoards : public ::testing::Test {
protected:
    void SetUp() override
    {
        AttachSafetyBoards(root, b1, b2);
        ASSERT_EQ(0, UartDevInit());
    }
    void TearDown() override { DetachSafetyBoards(b1, b2); }

    // One output step, then until each open board's answer can be read on
    // the controller's side. The terminal moves what the board writes across
    // when the kernel gets to it, which a loaded machine can put off past the
    // input step's 4 ms wait. Frames a board leaves unanswered (a reset, or
    // any frame of a silent board) are not waited for.
    void Output()
    {
        const size_t n1 = b1->count(), n2 = b2->count();
        FuncSafetyFrameOutputUpdate();
        if (g_fd_uart1 >= 0) { ASSERT_TRUE(b1->waitFrames(n1 + 1)); }
        if (g_fd_uart2 >= 0) { ASSERT_TRUE(b2->waitFrames(n2 + 1)); }
        if (g_fd_uart1 >= 0 && Answers(*b1)) { ASSERT_TRUE(Readable(g_fd_uart1)); }
        if (g_fd_uart2 >= 0 && Answers(*b2)) { ASSERT_TRUE(Readable(g_fd_uart2)); }
    }
    static bool Answers(fssim::Board &b)
    {
        const uint8_t cmd = b.frames().back().cmd();
        return (cmd == 1 || cmd == 2) && b.fault != fssim::Fault::Silence;
    }
    static bool Readable(int fd)
    {
        struct pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 3000) == 1;
    }
    void Cycle()
    {
        Output();
        FuncSafetyFrameInputUpdate();
    }

    TestRoot root;
    std::unique_ptr<fssim::Board> b1, b2;
};

#endif
