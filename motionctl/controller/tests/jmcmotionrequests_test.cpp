// The request operations, the configurable DI/DO functions and the speed and
// acceleration overrides.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "basetools/sharedword.h"
#include "motioncycle_fixture.h"
#include "motionctl/planning/jmcadvancemath_jog_testhooks.h"

namespace {

class MotionRequestTest : public MotionCycleTest {};

TEST_F(MotionRequestTest, VersionText)
{
    char version[16];
    memset(version, 'x', sizeof version);
    EXPECT_EQ(0, jmcGetMCVersion(version));
    EXPECT_STREQ("V3.7.78", version);
}

TEST_F(MotionRequestTest, SingleJointRequestsNeedManualIdleAndEmptyQueue)
{
    EXPECT_EQ(-1, jmcSingleEnable(64));
    EXPECT_EQ(-1, jmcSingleDisable(200));
    EXPECT_EQ(0, mcb.singleEnableCtl);

    mcb.mode = 0;
    EXPECT_EQ(-2, jmcSingleEnable(63));
    mcb.mode = 1;
    mpb.state = TGEN_SERVICE;
    EXPECT_EQ(-2, jmcSingleEnable(63));
    mpb.state = TGEN_IDLE;
    queueJointMotion();
    EXPECT_EQ(-2, jmcSingleEnable(63));
    jmcMqClear();
    EXPECT_EQ(0, mcb.singleEnableCtl);

    EXPECT_EQ(0, jmcSingleEnable(63));
    EXPECT_EQ(1, mcb.singleEnableCtl);
    EXPECT_EQ(63, mcb.singleEnaleJNum);

    // The later request replaces the earlier one.
    EXPECT_EQ(0, jmcSingleDisable(3));
    EXPECT_EQ(0, mcb.singleEnableCtl);
    EXPECT_EQ(0, mcb.singleEnaleJNum);
    EXPECT_EQ(1, mcb.singleDisableCtl);
    EXPECT_EQ(3, mcb.singleDisaleJNum);
}

TEST_F(MotionRequestTest, PowerOnEnableIsSavedAndItsWriteResultReturned)
{
    const char *userConfig = "/usr/local/etc/controller/user.config";
    root.writeFile(userConfig, "[SAFETY_PARAM]\nPOWERON_ENABLE = 0.000000\n");
    mcb.powerOnEnableCtl = 0;

    EXPECT_EQ(-1, jmcSetPowerOnEnable(2));
    EXPECT_EQ(0, mcb.powerOnEnableCtl);
    EXPECT_NE(std::string::npos, root.readFile(userConfig).find("POWERON_ENABLE = 0.000000"));

    EXPECT_EQ(0, jmcSetPowerOnEnable(1));
    EXPECT_EQ(1, mcb.powerOnEnableCtl);
    EXPECT_NE(std::string::npos, root.readFile(userConfig).find("POWERON_ENABLE = 1.000000"));

    // Without the file the save fails: the caller learns of it, the block is set all the same.
    std::remove(root.path(userConfig).c_str());
    EXPECT_NE(0, jmcSetPowerOnEnable(0));
    EXPECT_EQ(0, mcb.powerOnEnableCtl);
}

TEST_F(MotionRequestTest, StopStartPauseResumeOnlyWriteTheirWords)
{
    jmcPause();
    jmcStop();
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ(1, mcb.pauseReq);
    jmcStart();  // does not resume
    EXPECT_EQ(0, mcb.stopReq);
    EXPECT_EQ(1, mcb.pauseReq);

    // A pause that has taken hold is not withdrawn by the reset.
    mpb.state = TGEN_PAUSE;
    jmcPauseReset();
    EXPECT_EQ(1, mcb.pauseReq);
    mpb.state = TGEN_SERVICE;
    jmcPauseReset();
    EXPECT_EQ(0, mcb.pauseReq);

    jmcEnable();
    EXPECT_EQ(1, mcb.enableReqBuff);
    jmcDisable();
    EXPECT_EQ(0, mcb.enableReqBuff);
}

// Another thread switches a jog on just after a client's pause found none
// running. Given up to 100 ms, it would raise the jog before the pause is
// stored, were the check and the store not one step against it.
std::thread s_jogSwitcher;
bool s_jogRanBeforeThePauseWasStored = false;

void switchAJogOnMeanwhile()
{
    s_jogSwitcher = std::thread([] { jmcJogCycleStartStop(1); });
    for (int waited = 0; waited < 200 && !jmcJogCycleRuns(); ++waited) usleep(500);
    s_jogRanBeforeThePauseWasStored = jmcJogCycleRuns();
}

TEST_F(MotionRequestTest, AClientsPauseIsNeverStoredBesideAJogSwitchedOnMeanwhile)
{
    struct Restore {
        ~Restore()
        {
            jmcSetNoJogSeamForTest(nullptr);
            if (s_jogSwitcher.joinable()) s_jogSwitcher.join();
            jmcJogCycleStartStop(0);
            SharedStore(mcb.pauseReq, 0);
        }
    } restore;
    jmcSetNoJogSeamForTest(switchAJogOnMeanwhile);
    EXPECT_EQ(0, jmcClientPause());
    jmcSetNoJogSeamForTest(nullptr);
    s_jogSwitcher.join();
    EXPECT_FALSE(s_jogRanBeforeThePauseWasStored) << "a pause answered 0 and stored while a jog ran";
    // The jog began once the pause was stored, which a later client's pause
    // now finds running.
    EXPECT_TRUE(jmcJogCycleRuns());
    EXPECT_EQ(1, SharedLoad(mcb.pauseReq));
    jmcResume();
    EXPECT_EQ(-1, jmcClientPause());
    EXPECT_EQ(0, SharedLoad(mcb.pauseReq));
}

TEST_F(MotionRequestTest, BackgroundFlagSnapshotsAndCommitsTheIoBuffers)
{
    howInputBuf.pioInput[0] = 0x0102;
    howOutputBuf.pioOutput[0] = 0x0304;
    jmcSetBackGroundSemFlag(1);
    EXPECT_EQ(1, mcb.backGroundSemFlag);
    EXPECT_EQ(0x0102, howInputBufBG.pioInput[0]);
    EXPECT_EQ(0x0304, howOutputBufBG.pioOutput[0]);

    howOutputBufBG.pioOutput[0] = 0x0005;  // staged by a background program
    howOutputBuf.pioOutput[0] = 0x0F00;
    jmcSetBackGroundSemFlag(0);
    EXPECT_EQ(0, mcb.backGroundSemFlag);
    EXPECT_EQ(0x0005, howOutputBuf.pioOutput[0]);
    EXPECT_EQ(0, jmcBackGroundSemDestroy());
}

TEST_F(MotionRequestTest, DiFunctionLookup)
{
    uint8_t status = 9, flag = 9;
    diConfigHandle(4, &status, &flag);  // not assigned
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, status);

    mcb.diConfig[9 - 8] = 7;
    mcb.diConfig[12 - 8] = 7;
    howInputBuf.pioInput[0] = 1u << 12;
    diConfigHandle(7, &status, &flag);
    EXPECT_EQ(1, flag);
    EXPECT_EQ(1, status);
    howInputBuf.pioInput[0] = 1u << 7;  // a DI below 8 is never a function input
    diConfigHandle(7, &status, &flag);
    EXPECT_EQ(1, flag);
    EXPECT_EQ(0, status);

    // The safety-door functions lie outside 1..31; numbers between are not functions.
    mcb.diConfig[15 - 8] = 41;
    mcb.diConfig[14 - 8] = 35;
    howInputBuf.pioInput[0] = (1u << 15) | (1u << 14);
    diConfigHandle(41, &status, &flag);
    EXPECT_EQ(1, flag);
    EXPECT_EQ(1, status);
    diConfigHandle(35, &status, &flag);
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, status);
}

TEST_F(MotionRequestTest, DoFunctionsTakeTheCallersOrTheStateLevel)
{
    assignDo(8, 2);   // RUNSTATUS
    assignDo(9, 6);   // ARCON, caller's level
    assignDo(10, 28); // NOTSTOPSTATUS
    assignDo(11, 13); // PAUSESTATUS
    assignDo(12, 6);

    doConfigHandle(2, 1);  // idle, nothing pending, no error: the level is ignored
    EXPECT_FALSE(doIsOn(8));
    mpb.state = TGEN_SERVICE;
    doConfigHandle(2, 0);
    EXPECT_TRUE(doIsOn(8));

    doConfigHandle(6, 1);
    EXPECT_TRUE(doIsOn(9));
    EXPECT_TRUE(doIsOn(12));
    doConfigHandle(6, 0);
    EXPECT_FALSE(doIsOn(9));
    EXPECT_FALSE(doIsOn(12));

    mpb.state = TGEN_IDLE;
    mpb.jCvel.v[3] = -0.0003;  // 0.3 deg/s: still moving
    doConfigHandle(28, 0);
    EXPECT_TRUE(doIsOn(10));
    mpb.jCvel.v[3] = 0.0001;
    doConfigHandle(28, 1);
    EXPECT_FALSE(doIsOn(10));

    mpb.state = TGEN_PAUSE;
    doConfigHandle(13, 0);
    EXPECT_TRUE(doIsOn(11));

    const uint16_t before = howOutputBuf.pioOutput[0];
    mcb.doConfig[7] = 0;
    doConfigHandle(0, 1);
    mcb.doConfig[7] = 47;
    doConfigHandle(47, 1);
    EXPECT_EQ(before, howOutputBuf.pioOutput[0]);
}

struct SpeedCase {
    unsigned int mode;
    float autoScale, manualScale, ovl;
    float expectGlobal, expectLocal;
};

TEST_F(MotionRequestTest, SpeedOverrides)
{
    mpb.defaultVelRatio = 30;
    mpb.minVelRatio = 2;
    const SpeedCase cases[] = {
        {0, 0.5f, 0.8f, 50, 0.5f, 0.5f},
        {1, 0.5f, 0.8f, -5, 0.8f, 0.30f},  // negative: the default speed
        {1, 0.5f, 0.8f, 0, 0.8f, 0.02f},   // zero: the minimum speed
        {0, 0.5f, 0.8f, 150, 0.5f, 1.0f},
        {0, 0.0f, 0.8f, 10, 1.0f, 0.1f},   // an override of 0 means full speed
        {1, 0.5f, 1.5f, 10, 1.0f, 0.1f},
        {2, 0.5f, 0.8f, 10, -7.0f, 0.1f},  // neither mode: global untouched
    };
    for (const SpeedCase &c : cases) {
        mcb.mode = c.mode;
        mcb.speedScaleAuto = c.autoScale;
        mcb.speedScaleManual = c.manualScale;
        float global = -7.0f, local = -7.0f;
        speedScaleCalculate(&global, &local, c.ovl);
        EXPECT_FLOAT_EQ(c.expectGlobal, global) << "mode " << c.mode << " ovl " << c.ovl;
        EXPECT_FLOAT_EQ(c.expectLocal, local) << "mode " << c.mode << " ovl " << c.ovl;
    }

    mpb.defaultAccRatio = 40;
    mpb.minAccRatio = 5;
    const float acc[][2] = {{-1, 0.4f}, {0, 0.05f}, {250, 1.0f}, {25, 0.25f}};
    for (const auto &a : acc) {
        float local = 0;
        accScaleCalculate(&local, a[0]);
        EXPECT_FLOAT_EQ(a[1], local) << "oacc " << a[0];
    }
}

}  // namespace
