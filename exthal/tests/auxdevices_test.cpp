// The auxiliary devices on the stepped arm through the device API: the UDP
// auxiliary controller (a simulated peer on loopback) read and written by
// the motion cycle, and an RS-485 servo behind the cabinet board polled by
// the 10 ms task cycle.

#include <chrono>
#include <thread>

#include "ecrtsimmodbus.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "peridrv/jdev485axisdriver.h"
#include "peridrv/jdev485axisdriver_testhooks.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"
#include "peridrv/tests/udppeer_sim.h"
#include "robotctl/tests/taskcycle_fixture.h"

namespace {

class AuxDevicesOnTheArm : public TaskCycleTest {
protected:
    void SetUp() override
    {
        TaskCycleTest::SetUp();
        jdevUDPDriverReset();
        jdevAuxServoModuleReset();
    }
    void TearDown() override
    {
        jdevUDPDriverReset();
        jdevAuxServoModuleReset();
        TaskCycleTest::TearDown();
    }
    // Task cycles, each followed by a real millisecond for the link's threads,
    // until done() or the limit.
    template <typename F> void CyclesUntil(F done, int limit = 1000)
    {
        for (int i = 0; i < limit && !done(); ++i) {
            TaskCycle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(AuxDevicesOnTheArm, MotionCycleExchangesWithThePeerAndSilenceLosesTheLink)
{
    udpsim::Peer peer;
    udpsim::Inputs in;
    in.din[0] = 0xA5A5;
    in.din[7] = 0x8001;
    peer.setInputs(in);
    // Patient supervision for the exchange (a second without frames, then 50
    // retries 100 ms apart): a test program starved of the CPU must not see
    // the link fail by silence meanwhile. The silence below is met with the
    // short one.
    ASSERT_EQ(0, jexhSetUDPClientComParam("127.0.0.1", peer.port(), 2, 1000, 20, 1000, 1, 100, 50, 0));
    ASSERT_EQ(0, jexhLoadUDPDriver());
    uint8_t loaded = 0;
    jexhGetUDPDriverState(&loaded);
    EXPECT_EQ(1, loaded);

    CyclesUntil([] { return mcb.extPioInputOrigin[0] == 0xA5A5; });
    EXPECT_EQ(0xA5A5, mcb.extPioInputOrigin[0]);
    EXPECT_EQ(0x8001, mcb.extPioInputOrigin[7]);
    EXPECT_EQ(1, tmb.auxdi[7][15]) << "the task cycle reads them too";

    howOutputBuf.extPioOutput[3] = 0x0F0F;
    CyclesUntil([&] { return udpsim::Get16(peer.lastFrame().data(), 114 + 6) == 0x0F0F; });
    EXPECT_EQ(0x0F0F, udpsim::Get16(peer.lastFrame().data(), 114 + 6));
    EXPECT_EQ(0, mcb.exAxisAbnormalState);

    // The short supervision, loaded anew: the link answers again first.
    ASSERT_EQ(0, jexhUnloadUDPDriver());
    ASSERT_EQ(0, jexhSetUDPClientComParam("127.0.0.1", peer.port(), 2, 50, 5, 50, 1, 2, 5, 0));
    const int framesBefore = peer.frames();
    ASSERT_EQ(0, jexhLoadUDPDriver());
    CyclesUntil([&] { return peer.frames() > framesBefore + 5; });
    ASSERT_GT(peer.frames(), framesBefore + 5);
    EXPECT_EQ(0, mcb.exAxisAbnormalState);

    // Silent: 50 ms of time-outs, then five reconnection waits, then lost.
    peer.inject(udpsim::Peer::SILENT, 1 << 20);
    const auto silent = std::chrono::steady_clock::now();
    CyclesUntil([] { return mcb.exAxisAbnormalState == 1; }, 3000);
    EXPECT_GE(std::chrono::steady_clock::now() - silent, std::chrono::milliseconds(50 + 5 * 12));
    EXPECT_EQ(1, mcb.exAxisAbnormalState);
    for (int i = 0; i < 500 && loaded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        jexhGetUDPDriverState(&loaded);
    }
    EXPECT_EQ(0, loaded);
}

TEST_F(AuxDevicesOnTheArm, PositionCommandReachesTheRs485ServoInThreePollSteps)
{
    AUXSERVO_PARAM slot = {1, 1, 0, 0, 10000, 10.0f};
    ASSERT_EQ(0, jexhAuxServoSetParam(slot));
    ASSERT_EQ(0, jexhAuxServoSetAcc(100, 200));
    jdevAuxServoModuleReset();  // the next start reads the settings back
    ecrtSimModbusAttach();
    ecrtSimModbusAddServo(1);
    ASSERT_EQ(0, jexhAuxServoModuleInit());
    TaskCycle(6);  // the first working poll step: the emergency-acceleration broadcast

    ASSERT_EQ(0, jexhAuxServoSetTargetPos(1, 10.0, 5.0f, 50));
    TaskCycle(5 * 3);
    TaskCycle();
    EXPECT_EQ(1, ecrtSimModbusServoStarts(1));
    EXPECT_EQ(0x2710, ecrtSimModbusRegister(1, 0x150F));
    TaskCycle(5 * 3);
    AUXSERVO_STATE st;
    ASSERT_EQ(0, jexhAuxServoGetStatus(&st));
    EXPECT_EQ(1, +st.servo_id);
    EXPECT_EQ(10000, ecrtSimModbusServoPosition(1));
    EXPECT_DOUBLE_EQ(10.0, +st.servo_actual_pos);
}

}  // namespace
