// The 1 ms state frames: sampling in the timed 1 ms thread, the frame text
// in the ordinary frame thread.

#include "cmdiface/clientlink/kxcmdfbkmsstate.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "basetools/publicfunc.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/shm_app.h"
#include "exthal_types.h"
#include "motionctl/iofault/jmcstatusfbk.h"

namespace {

CTL_STATE_1MS first_ctl_1ms[CTL_1MS_SAMPLES];
CTL_STATE_1MS second_ctl_1ms[CTL_1MS_SAMPLES];
std::atomic<uint8_t> ctl_state_cnt{0};
// Set last by the timed thread (release), cleared last by the frame thread.
std::atomic<uint8_t> flag_100ms_ctl_state{0};
std::atomic<bool> s_frameStop{false};

constexpr int kBlockBytes = (int)sizeof second_ctl_1ms;
constexpr int kTextSize = kBlockBytes * 3;

void clearBlocks(void)
{
    flag_100ms_ctl_state.store(0, std::memory_order_release);
    ctl_state_cnt = 0;
    memset(first_ctl_1ms, 0, sizeof first_ctl_1ms);
    memset(second_ctl_1ms, 0, sizeof second_ctl_1ms);
}

uint32_t handOverMark(const char *area)
{
    uint32_t mark;
    memcpy(&mark, area, sizeof mark);
    return mark;
}

}  // namespace

void CTL_State_RecordStep(const STATUS_FBK_1MS *snapshot, const CTL_QUERY_PARAM *selection)
{
    const int n = selection->cnt_id > CTL_1MS_VARS ? CTL_1MS_VARS : selection->cnt_id;
    const uint8_t at = ctl_state_cnt.load(std::memory_order_relaxed);
    CTL_STATE_1MS &sample = first_ctl_1ms[at < CTL_1MS_SAMPLES ? at : 0];
    const uint8_t *words = reinterpret_cast<const uint8_t *>(snapshot);
    for (int i = 0; i < n; i++) {
        const int word = selection->var_id[i];
        if (word < CTL_1MS_WORDS) memcpy(&sample.var[i], words + 4 * word, 4);
        else sample.var[i] = 0;
    }
    if (at + 1 >= CTL_1MS_SAMPLES) {
        memcpy(second_ctl_1ms, first_ctl_1ms, sizeof second_ctl_1ms);
        memset(first_ctl_1ms, 0, sizeof first_ctl_1ms);
        ctl_state_cnt.store(0, std::memory_order_relaxed);
        flag_100ms_ctl_state.store(1, std::memory_order_release);
    } else {
        ctl_state_cnt.store((uint8_t)(at + 1), std::memory_order_relaxed);
    }
}

void CTL_State_Record(void)
{
    STATUS_FBK_1MS snapshot;
    memset(&snapshot, 0, sizeof snapshot);
    jmcReadStatus_1MS(&snapshot);
    CTL_QUERY_PARAM selection;
    GetCTLStateQueryParam(&selection);
    CTL_State_RecordStep(&snapshot, &selection);
}

void Reset1MsData(void) { clearBlocks(); }

void CloseCTLTimerThread(void) { clearBlocks(); }

int ctlStateCount(void) { return ctl_state_cnt; }

int ctlStateBlockReady(void) { return flag_100ms_ctl_state.load(std::memory_order_acquire); }

int MsStateFrameStep(char *segment)
{
    if (flag_100ms_ctl_state.load(std::memory_order_acquire) == 0) return 0;
    if (segment == nullptr) segment = stateFbkShmPtr;
    CTL_QUERY_PARAM selection;
    GetCTLStateQueryParam(&selection);
    static char text[kTextSize + 1];  // the frame thread only
    static char frame[kTextSize + 64];
    BytesToString(reinterpret_cast<const uint8_t *>(second_ctl_1ms), text, kBlockBytes);
    text[kTextSize] = '\0';
    const int len = snprintf(frame, sizeof frame, "/f/bIII%dIII%dIII%sIII/b/f", selection.cnt_id, kTextSize, text);
    const int copy = len < SHM_SIZE_MS_FRAME ? len : SHM_SIZE_MS_FRAME;
    if (segment != nullptr) {
        char *area = segment + SHM_OFFSET_MS_FRAME;
        pthread_mutex_lock(&g_Thread.mutex_cycledata_8063);
        if (handOverMark(area) != 0) {
            pthread_mutex_unlock(&g_Thread.mutex_cycledata_8063);
            usleep(50000);
            pthread_mutex_lock(&g_Thread.mutex_cycledata_8063);
            if (handOverMark(area) != 0) Write_Log(LOG_ERR, "ms fbk time error");
        }
        memcpy(area, frame, (size_t)copy);
        pthread_mutex_unlock(&g_Thread.mutex_cycledata_8063);
    }
    memset(second_ctl_1ms, 0, sizeof second_ctl_1ms);
    flag_100ms_ctl_state.store(0, std::memory_order_release);
    return 1;
}

void *MsStateFrameThread(void *)
{
    while (!s_frameStop) {
        MsStateFrameStep(nullptr);
        usleep(1000);
    }
    return nullptr;
}

void MsStateFrameThreadSetStop(int stop) { s_frameStop = stop != 0; }
