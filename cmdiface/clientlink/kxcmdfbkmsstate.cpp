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

// Three blocks, so that neither thread ever waits for the other or sees a
// block being rewritten: the timed thread fills `filling`, the frame thread
// turns `sending` into text, and `handed` names the third, marked fresh
// while it holds a completed block not yet taken. Each side swaps its own
// block with the handed one in one exchange.
CTL_STATE_1MS ctl_1ms_blocks[3][CTL_1MS_SAMPLES];
constexpr uint8_t kBlockIndex = 3;
constexpr uint8_t kFreshBlock = 4;
uint8_t filling = 0;  // the timed thread only
uint8_t sending = 2;  // the frame thread only
std::atomic<uint8_t> handed{1};
std::atomic<uint8_t> ctl_state_cnt{0};
// Asked by the resets of the command threads, carried out by the timed
// thread at its next sample: only it touches the block being filled.
std::atomic<bool> restart_filling{false};
std::atomic<bool> s_frameStop{false};

constexpr int kBlockBytes = (int)sizeof ctl_1ms_blocks[0];
constexpr int kTextSize = kBlockBytes * 3;

void clearBlocks(void)
{
    restart_filling.store(true, std::memory_order_release);
    handed.fetch_and((uint8_t)~kFreshBlock, std::memory_order_acq_rel);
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
    if (restart_filling.exchange(false, std::memory_order_acq_rel)) {
        memset(ctl_1ms_blocks[filling], 0, sizeof ctl_1ms_blocks[filling]);
        ctl_state_cnt.store(0, std::memory_order_relaxed);
    }
    const int n = selection->cnt_id > CTL_1MS_VARS ? CTL_1MS_VARS : selection->cnt_id;
    const uint8_t at = ctl_state_cnt.load(std::memory_order_relaxed);
    CTL_STATE_1MS &sample = ctl_1ms_blocks[filling][at < CTL_1MS_SAMPLES ? at : 0];
    const uint8_t *words = reinterpret_cast<const uint8_t *>(snapshot);
    for (int i = 0; i < n; i++) {
        const int word = selection->var_id[i];
        if (word < CTL_1MS_WORDS) memcpy(&sample.var[i], words + 4 * word, 4);
        else sample.var[i] = 0;
    }
    if (at + 1 >= CTL_1MS_SAMPLES) {
        // The block handed back is one the frame thread no longer reads.
        filling = handed.exchange((uint8_t)(filling | kFreshBlock), std::memory_order_acq_rel) & kBlockIndex;
        memset(ctl_1ms_blocks[filling], 0, sizeof ctl_1ms_blocks[filling]);
        ctl_state_cnt.store(0, std::memory_order_relaxed);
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

int ctlStateCount(void) { return restart_filling.load(std::memory_order_acquire) ? 0 : (int)ctl_state_cnt; }

int ctlStateBlockReady(void) { return (handed.load(std::memory_order_acquire) & kFreshBlock) != 0; }

int MsStateFrameStep(char *segment)
{
    if ((handed.load(std::memory_order_acquire) & kFreshBlock) == 0) return 0;
    sending = handed.exchange(sending, std::memory_order_acq_rel) & kBlockIndex;
    if (segment == nullptr) segment = stateFbkShmPtr;
    CTL_QUERY_PARAM selection;
    GetCTLStateQueryParam(&selection);
    static char text[kTextSize + 1];  // the frame thread only
    static char frame[kTextSize + 64];
    BytesToString(reinterpret_cast<const uint8_t *>(ctl_1ms_blocks[sending]), text, kBlockBytes);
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
