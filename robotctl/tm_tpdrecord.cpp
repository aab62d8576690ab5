// The 1 ms timed thread and trajectory recording: the recorder samples the
// arm every millisecond at the client's period, and the start and stop
// requests, the record start/stop input, the drag exits and a full buffer end
// a recording, whose finished record the command interface then saves.

#include <string.h>

#include <atomic>
#include <mutex>

#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"

namespace {

// The recording and its parameters, shared by the 1 ms recorder and the
// 10 ms cycle under the mutex: the recorder holds it for its tick, the cycle
// for setting the parameters, starting and stopping. A stopped recorder
// leaves the record alone, and only the 10 ms cycle starts one, so that cycle
// copies a recording it stopped out without holding the recorder back.
TPD_RECORD_INFO s_tm_tpd_info;
std::mutex s_tm_tpd_mutex;
std::atomic<uint8_t> flag_1ms_state_query{0};

// Under the mutex.
void startRecording(void)
{
    s_tm_tpd_info.record_state = 1;
    s_tm_tpd_info.tpd.num = 0;
}

// Stops the recording from the 10 ms cycle; true when one was running.
bool stopRecording(void)
{
    std::lock_guard<std::mutex> hold(s_tm_tpd_mutex);
    const bool wasRecording = s_tm_tpd_info.record_state == 1;
    s_tm_tpd_info.record_state = 0;
    return wasRecording;
}

// Publishes the stopped recording and saves it in its own thread, so that the
// file written is always the recording just ended.
void publishAndSave(void)
{
    jciSetTPDRecordInfo(&s_tm_tpd_info);
    jciTPDSaveRecordThreadStart();
}

void takeSample(void)
{
    double joints[6] = {0};
    ROBCARTPOS tcp;
    memset(&tcp, 0, sizeof tcp);
    int tool = 0;
    uint16_t box = 0, axle = 0;
    jmcReadStatus_TPD(joints, &tcp, &tool, &box, &axle);
    TPD &t = s_tm_tpd_info.tpd;
    const int i = t.num;
    TPDPOS &p = t.tpdpos[i];
    p.j1 = (float)joints[0];
    p.j2 = (float)joints[1];
    p.j3 = (float)joints[2];
    p.j4 = (float)joints[3];
    p.j5 = (float)joints[4];
    p.j6 = (float)joints[5];
    p.x = tcp.x;
    p.y = tcp.y;
    p.z = tcp.z;
    p.a = tcp.a;
    p.b = tcp.b;
    p.c = tcp.c;
    p.config = (uint64_t)(int64_t)tcp.config;
    t.tpdCtlBoxInput[i] = box;
    t.tpdAxleInput[i] = axle;
    t.toolNum = tool;
    t.num = i + 1;
}

}  // namespace

void TPDRecordRoutine(void)
{
    std::lock_guard<std::mutex> hold(s_tm_tpd_mutex);
    if (s_tm_tpd_info.record_state == 0) return;
    const uint32_t count = ++s_tm_tpd_info.count_1ms;
    const int period = s_tm_tpd_info.tpd.timeInterval;
    if (period == 0 || count % (uint32_t)period != 0) return;
    if (s_tm_tpd_info.tpd.num >= MAXPNUM) {
        s_tm_tpd_info.count_1ms = 0;
        s_tm_tpd_info.record_state = 0;
        publishAndSave();
        return;
    }
    takeSample();
}

void TimedTaskCycle(void)
{
    TPDRecordRoutine();
    if (flag_1ms_state_query != 0) CTL_State_Record();
    AxleSensorDataProcess();
}

void jtmSetMsStateQueryFlag(uint8_t flag) { flag_1ms_state_query = flag; }

void jtmTPDParamUpdate(void)
{
    TPD_PARAM param;
    memset(&param, 0, sizeof param);
    jciGetTPDParam(&param);
    std::lock_guard<std::mutex> hold(s_tm_tpd_mutex);
    memset(s_tm_tpd_info.tpd_name, 0, sizeof s_tm_tpd_info.tpd_name);
    memcpy(s_tm_tpd_info.tpd_name, param.fname, sizeof s_tm_tpd_info.tpd_name - 1);
    s_tm_tpd_info.tpd.diChoose = param.di_choose;
    s_tm_tpd_info.tpd.doChoose = param.do_choose;
    s_tm_tpd_info.tpd.timeInterval = param.period_ms;
    s_tm_tpd_info.tpd.ptype = param.ptype;
    s_tm_tpd_info.is_set_param = param.is_set_param;
}

void jtmTPDRecordReset(void)
{
    std::lock_guard<std::mutex> hold(s_tm_tpd_mutex);
    memset(&s_tm_tpd_info, 0, sizeof s_tm_tpd_info);
}

void jtmTPDRecordPublish(void)
{
    uint8_t state;
    int num;
    {
        std::lock_guard<std::mutex> hold(s_tm_tpd_mutex);
        state = s_tm_tpd_info.record_state;
        num = s_tm_tpd_info.tpd.num;
    }
    jciSetTPDRecordState(state);
    jciSetTPDRecordScale(num / 1200);
}

void jtmTPDRecordRequest(uint8_t cmd)
{
    if (cmd == 1) {
        std::lock_guard<std::mutex> hold(s_tm_tpd_mutex);
        startRecording();
    } else if (cmd == 2) {
        stopRecording();
        jciSetTPDRecordInfo(&s_tm_tpd_info);
    }
    tmb.tpd_cmd = 0;
    jciSetTPDCmd(0);
}

void TPDRecordControl(void)
{
    if (tmb.TPD_record_state == 1 && tmb.TPD_last_record_state == 0) {
        std::unique_lock<std::mutex> hold(s_tm_tpd_mutex);
        if (s_tm_tpd_info.record_state == 1) {
            s_tm_tpd_info.record_state = 0;
            hold.unlock();
            publishAndSave();
        } else if (s_tm_tpd_info.is_set_param) {
            startRecording();
        }
    }
    tmb.TPD_last_record_state = tmb.TPD_record_state;
}

void jtmTPDDragExitStop(void)
{
    if (stopRecording()) publishAndSave();
}

// The save runs in the command interface's own thread; this one does nothing.
int jtmTPDSaveRecordThread(void) { return 0; }
