// The 1 ms state frames: the sample step on a given snapshot and selection,
// the block hand-over at the 100th sample, and the frame text written into
// a segment of the test's own, with the 50 ms wait for an untaken frame.

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "basetools/publicfunc.h"
#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "exthal/shm_app.h"

namespace {

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

class MsStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset1MsData();
        segment.assign(SHM_OFFSET_MS_FRAME + SHM_SIZE_MS_FRAME, '\0');
        memset(&snapshot, 0, sizeof snapshot);
        uint32_t *words = reinterpret_cast<uint32_t *>(&snapshot);
        for (int w = 0; w < CTL_1MS_WORDS; ++w) words[w] = 0x01000000u + (uint32_t)w;
    }
    void TearDown() override { CloseCTLTimerThread(); }

    std::vector<char> segment;
    STATUS_FBK_1MS snapshot;
};

TEST_F(MsStateTest, HundredSamplesBecomeOneFrameOfTheSelectedWords)
{
    CTL_QUERY_PARAM sel = {};
    sel.cnt_id = 3;
    sel.var_id[0] = 0, sel.var_id[1] = 7, sel.var_id[2] = 390;
    for (int i = 0; i < 99; ++i) CTL_State_RecordStep(&snapshot, &sel);
    EXPECT_EQ(99, ctlStateCount());
    EXPECT_EQ(0, ctlStateBlockReady());
    EXPECT_EQ(0, MsStateFrameStep(segment.data()));
    CTL_State_RecordStep(&snapshot, &sel);
    EXPECT_EQ(0, ctlStateCount());
    EXPECT_EQ(1, ctlStateBlockReady());

    ASSERT_EQ(1, MsStateFrameStep(segment.data()));
    EXPECT_EQ(0, ctlStateBlockReady());
    // The frame head names no selection here (the selection binding is not
    // built), the text length is that of the whole block.
    const std::string area(segment.data() + SHM_OFFSET_MS_FRAME, SHM_SIZE_MS_FRAME);
    const std::string head = "/f/bIII0III24000III";
    ASSERT_EQ(0u, area.find(head)) << area.substr(0, 40);
    const size_t tail = area.find("III/b/f");
    ASSERT_EQ(head.size() + 24000, tail);
    std::vector<uint8_t> bytes(8000);
    StringToBytes(area.c_str() + head.size(), bytes.data(), 16000);  // counted as BytesToString counts
    const uint32_t *values = reinterpret_cast<const uint32_t *>(bytes.data());
    const uint32_t *words = reinterpret_cast<const uint32_t *>(&snapshot);
    for (int s = 0; s < 100; ++s) {
        EXPECT_EQ(words[0], values[s * 20 + 0]) << s;
        EXPECT_EQ(words[7], values[s * 20 + 1]) << s;
        EXPECT_EQ(words[390], values[s * 20 + 2]) << s;
        for (int k = 3; k < 20; ++k) ASSERT_EQ(0u, values[s * 20 + k]) << s << " " << k;
    }
}

TEST_F(MsStateTest, SelectionsBeyondTheRecordAndTheTwentySlots)
{
    CTL_QUERY_PARAM sel = {};
    sel.cnt_id = 25;
    for (int i = 0; i < 20; ++i) sel.var_id[i] = (uint16_t)(391 + i);
    sel.var_id[19] = 5;
    for (int i = 0; i < 100; ++i) CTL_State_RecordStep(&snapshot, &sel);
    ASSERT_EQ(1, MsStateFrameStep(segment.data()));
    std::vector<uint8_t> bytes(8000);
    StringToBytes(segment.data() + SHM_OFFSET_MS_FRAME + strlen("/f/bIII0III24000III"), bytes.data(), 16000);  // counted as BytesToString counts
    const uint32_t *values = reinterpret_cast<const uint32_t *>(bytes.data());
    EXPECT_EQ(0u, values[0]) << "word 391 is beyond the record";
    EXPECT_EQ(0x01000005u, values[19]);
    EXPECT_EQ(0u, values[20 + 0]);
}

TEST_F(MsStateTest, AnUntakenFrameIsOverwrittenAfterFiftyMilliseconds)
{
    CTL_QUERY_PARAM sel = {};
    sel.cnt_id = 1;
    for (int i = 0; i < 100; ++i) CTL_State_RecordStep(&snapshot, &sel);
    memcpy(segment.data() + SHM_OFFSET_MS_FRAME, "busy", 4);
    const int64_t start = NowMs();
    ASSERT_EQ(1, MsStateFrameStep(segment.data()));
    EXPECT_GE(NowMs() - start, 50);
    EXPECT_EQ(0, memcmp(segment.data() + SHM_OFFSET_MS_FRAME, "/f/b", 4));

    // A taken frame (mark zero) is written at once. A step that waited takes
    // 50 ms every time; one that did not is under that in the quickest of a
    // few tries, also where the machine holds this process back for a while.
    int64_t quickest = INT64_MAX;
    for (int attempt = 0; attempt < 5 && quickest >= 50; ++attempt) {
        for (int i = 0; i < 100; ++i) CTL_State_RecordStep(&snapshot, &sel);
        memset(segment.data() + SHM_OFFSET_MS_FRAME, 0, 4);
        const int64_t again = NowMs();
        ASSERT_EQ(1, MsStateFrameStep(segment.data()));
        quickest = std::min(quickest, NowMs() - again);
        EXPECT_EQ(0, memcmp(segment.data() + SHM_OFFSET_MS_FRAME, "/f/b", 4));
    }
    EXPECT_LT(quickest, 50);
}

}  // namespace
