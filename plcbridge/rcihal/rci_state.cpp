// State link to the controller's port 8081: cuts the state frames out of the
// stream, keeps the latest state and turns its changes into power, motion,
// jog, mode and alarm reports.

#include "plcbridge/rcihal/rci_state.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "basetools/sharedword.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcsrv_interface.h"

namespace plcbridge {

SOCKET_INFO socket_status;
CTRL_STATE ctrl_state;
CTRL_STATE pre_ctrl_state;
pthread_mutex_t ctrl_state_lock = PTHREAD_MUTEX_INITIALIZER;

// The enable state sits off its word boundary in the packed frame, so the
// state thread stores it and other threads load it byte by byte; only its
// low byte ever changes (0 or 1), so no reader sees a mixed value.
static unsigned char *EnableStateBytes(CTRL_STATE *s)
{
    return reinterpret_cast<unsigned char *>(s) + offsetof(CTRL_STATE, rbtEnableState);
}

int32_t pre_state_enable(void)
{
    int32_t v;
    SharedLoadBytes(&v, EnableStateBytes(&pre_ctrl_state), sizeof v);
    return v;
}

static int enableErrorCode;
static double preReport[3];  // soft limit, collision, command point
static int8_t reportIndex[3] = {-1, -1, -1};  // -1: no slot

// Remote control needs automatic mode, which the state link asks for; the
// start-up's "Mode(1)" must not follow that request. Both decide and queue
// under this lock.
static pthread_mutex_t remoteSwitchLock = PTHREAD_MUTEX_INITIALIZER;
static bool remoteSwitchAsked;  // under remoteSwitchLock

static void SetRemoteSwitchAsked(bool asked)
{
    pthread_mutex_lock(&remoteSwitchLock);
    remoteSwitchAsked = asked;
    pthread_mutex_unlock(&remoteSwitchLock);
}

bool queue_startup_manual_mode(SOCKET_INFO *cmd)
{
    pthread_mutex_lock(&remoteSwitchLock);
    bool queue = !remoteSwitchAsked;
    if (queue) socket_enquene(cmd, 303, "Mode(1)", 0);
    pthread_mutex_unlock(&remoteSwitchLock);
    return queue;
}

void state_feedback_reset(void)
{
    SetRemoteSwitchAsked(false);
    enableErrorCode = 0;
    memset(preReport, 0, sizeof preReport);
    for (int8_t &slot : reportIndex) slot = -1;
}

void ctrl_state_copy(CTRL_STATE *out)
{
    pthread_mutex_lock(&ctrl_state_lock);
    memcpy(out, &ctrl_state, sizeof *out);
    pthread_mutex_unlock(&ctrl_state_lock);
}

// ---- frame cutting --------------------------------------------------------

static int FindBytes(const char *buf, int from, int to, const char *pat, int patLen)
{
    for (int i = from; i + patLen <= to; ++i) {
        if (memcmp(buf + i, pat, static_cast<size_t>(patLen)) == 0) return i;
    }
    return -1;
}

static void DropFront(char *buf, int *fill, int n)
{
    memmove(buf, buf + n, static_cast<size_t>(*fill - n));
    *fill -= n;
}

int buf_memory_handle(char *buf, int size, int *fill, char *frame, int frameSize)
{
    (void)size;
    // The record holds zero bytes and may hold a tail's bytes (a program
    // path ".../b/f.lua"), so a frame is its head, the record's size and the
    // closing "III/b/f" at exactly that distance.
    while (*fill > 0) {
        int head = FindBytes(buf, 0, *fill, "/f/b", 4);
        if (head < 0) {
            printf("Incomplete package!\n");
            *fill = 0;
            return 0;
        }
        if (head > 0) {
            if (FindBytes(buf, 0, head + 3 < *fill ? head + 3 : *fill, "/b/f", 4) >= 0) printf("Error package\n");
            DropFront(buf, fill, head);
        }
        if (*fill < STATE_FRAME_LEN) {
            if (memcmp(buf, "/f/bIII", *fill < 7 ? static_cast<size_t>(*fill) : 7) == 0) return 0;
            DropFront(buf, fill, 4);  // a head that is no frame's
            continue;
        }
        if (memcmp(buf, "/f/bIII", 7) != 0 || memcmp(buf + STATE_FRAME_LEN - 7, "III/b/f", 7) != 0) {
            DropFront(buf, fill, 4);
            continue;
        }
        if (frameSize >= STATE_FRAME_LEN) {
            memset(frame, 0, static_cast<size_t>(frameSize));
            memcpy(frame, buf, static_cast<size_t>(STATE_FRAME_LEN));
        }
        DropFront(buf, fill, STATE_FRAME_LEN);
        if (frameSize >= STATE_FRAME_LEN) return STATE_FRAME_LEN;
    }
    return 0;
}

int state_recv_bytes(char *buf, int *fill, const char *bytes, int n)
{
    if (n <= 0 || n > STATE_RECV_BUF_SIZE) return 0;
    if (*fill + n > STATE_RECV_BUF_SIZE) *fill = 0;
    memcpy(buf + *fill, bytes, static_cast<size_t>(n));
    *fill += n;
    std::vector<char> frame(STATE_FRAME_BUF_SIZE);
    int handled = 0;
    int len;
    while ((len = buf_memory_handle(buf, STATE_RECV_BUF_SIZE, fill, frame.data(), STATE_FRAME_BUF_SIZE)) > 0) {
        if (len != STATE_FRAME_LEN) break;
        CTRL_STATE state;
        memcpy(&state, frame.data() + 7, sizeof state);
        pthread_mutex_lock(&ctrl_state_lock);
        memcpy(&ctrl_state, &state, sizeof state);
        pthread_mutex_unlock(&ctrl_state_lock);
        handle_recv_state_data(&socket_status, &state, &pre_ctrl_state);
        ++handled;
    }
    return handled;
}

// ---- checks ---------------------------------------------------------------

static bool AnySet(const uint8_t *bytes, int n)
{
    for (int i = 0; i < n; ++i)
        if (bytes[i] != 0) return true;
    return false;
}

int check_robot_enable_error_state(SOCKET_INFO *, const CTRL_STATE *st, const CTRL_STATE *)
{
    if (st->btn_box_stop_signal) return BTN_BOX_STOP_SIGNAL;
    if (st->alarm_reboot_robot) return ALARM_REBOOT_ROBOT;
    if (st->alarm_check_emerg_stop_btn) return ALARM_CHECK_EMERG_STOP_BTN;
    if (static_cast<long long>(st->dr_err) != 0) return SERVO_ERR;
    if (st->ctrlBoxError != 0) return CTRL_BOX_ERR;
    if (AnySet(st->slaveComError, 8)) return SLAVE_COM_ERR;
    if (AnySet(st->dr_com_err, 6)) return SERVO_COM_ERR;
    return 0;
}

int check_robot_motion_error_state(SOCKET_INFO *, const CTRL_STATE *st, const CTRL_STATE *)
{
    if (st->rbtEnableState != 1) return ROBOT_DISABLE;
    if (st->strangePosFlag) return STRANGE_POS_FLAG;
    if (static_cast<long long>(st->out_sflimit_err) != 0) return OUT_SFLIMIT_ERR;
    if (static_cast<long long>(st->collision_err) != 0) return COLLISION_ERR;
    if (st->cmdPointError) return CMD_POINT_ERR;
    if (st->interfereAlarm) return INTERFERE_ALARM;
    if (st->safetyPlaneAlarm) return SAFETYPLANE_ALARM;
    if (st->ioError) return IO_ERR;
    if (st->gripperError) return GRIPPER_ERR;
    if (st->fileError) return FILE_ERR;
    if (st->paraError) return PARA_ERR;
    if (st->exaxis_out_slimit_error) return EXAXIS_OUT_SLIMIT_ERR;
    return 0;
}

// ---- alarms ---------------------------------------------------------------

int report_error_warning(SOCKET_INFO *, const CTRL_STATE *st)
{
    if (__atomic_load_n(&m_robot_ctrl_param.logLevel, __ATOMIC_SEQ_CST) > 28) return 0;
    const double values[3] = {static_cast<double>(static_cast<long long>(st->out_sflimit_err)),
                              static_cast<double>(static_cast<long long>(st->collision_err)),
                              static_cast<double>(st->cmdPointError)};
    static const Word codes[3] = {OUT_SFLIMIT_ERR, COLLISION_ERR, CMD_POINT_ERR};
    static const char *const recovered[3] = {"out sflimit err recover", "collision err recover",
                                             "cmd point err recover"};
    for (int i = 0; i < 3; ++i) {
        if (values[i] == preReport[i]) continue;
        int value = static_cast<int>(values[i]);
        char text[96];
        if (value != 0) {
            if (i == 0) snprintf(text, sizeof text, "out sflimit err:%d", value);
            if (i == 1) snprintf(text, sizeof text, "collision err:%d", value);
            if (i == 2)
                snprintf(text, sizeof text, "cmd point err:%d,%s", value,
                         value == 20 || value == 29 || value == 30 ? "please restart RC" : "please reset err");
            SInt slot = static_cast<SInt>(-1);
            pvl_report_error_warning(&slot, false, codes[i], 28, std::string(text));
            reportIndex[i] = static_cast<int8_t>(slot);
        } else if (reportIndex[i] >= 0) {
            SInt slot = static_cast<SInt>(reportIndex[i]);
            pvl_report_error_warning(&slot, true, codes[i], 28, std::string(recovered[i]));
        }
        preReport[i] = values[i];
        break;
    }
    return 0;
}

// ---- one state ------------------------------------------------------------

static std::vector<int> TakeAll(LinkQuene *q, pthread_mutex_t *m)
{
    // Pending moves and jogs are few; a queue holds at most a handful.
    int ids[64];
    int n = pending_take_all(q, m, ids, 64);
    return std::vector<int>(ids, ids + n);
}

static void ReportAll(const std::vector<int> &ids, LRob_typeServerMotionStateEnum state, int code)
{
    for (int id : ids) mox_set_robot_motion_state_1(id, state, code, 0);
}

static void ReportOperationMode(int mode)
{
    mox_robot_init_complete_set_operation_mode_to_mox(mode);
    __atomic_store_n(&rci_ctrl_param.OPMode, static_cast<uint8_t>(mode), __ATOMIC_SEQ_CST);
}

static void HandleMotionCount(SOCKET_INFO *cmd, const CTRL_STATE *st, CTRL_STATE *pre)
{
    CLog(&logger, "+++++++++ state->motionCount:%d\n", static_cast<int>(st->motionCount));
    CLog(&kxpvl_logger, "+++++++++ state->motionCount:%d\n", static_cast<int>(st->motionCount));
    pthread_mutex_lock(&cmd->move_mute);
    QNode *first = cmd->move_quene.front->next;
    if (first == nullptr) {
        pthread_mutex_unlock(&cmd->move_mute);
        pre->motionCount = st->motionCount;
        return;
    }
    int stopType = first->data.stopType;
    pthread_mutex_unlock(&cmd->move_mute);
    if (stopType == 1 || stopType == 2) {
        printf(stopType == 1 ? "----------stop\n" : "----------intrupt\n");
        std::vector<int> ids = TakeAll(&cmd->move_quene, &cmd->move_mute);
        mox_set_robot_motion_state_1(ids.front(), stopType == 1 ? LRob_typeServerMotionStateStop
                                                                : LRob_typeServerMotionStatePause,
                                     0, 0);
        if (stopType == 1) {
            mox_set_stop_completed();
            CLog(&logger, "mox_set_stop_completed, cmdid:%d\n", ids.front());
        } else {
            mox_set_interrupt_completed();
            CLog(&logger, "mox_set_interrupt_completed, cmdid:%d\n", ids.front());
        }
        pre->motionCount = st->motionCount;
        return;
    }

    pthread_mutex_lock(&cmd->move_mute);
    first = cmd->move_quene.front->next;
    int doneId = first != nullptr ? first->data.cmdid : -1;
    if (first != nullptr) dequene(&cmd->move_quene, &first->data);
    QNode *next = cmd->move_quene.front->next;
    bool startNext = next != nullptr && next->data.motion_state == 1 && next->data.isMoving == 0;
    pthread_mutex_unlock(&cmd->move_mute);
    if (doneId >= 0 || first != nullptr) {
        CLog(&logger, "motion_done, p->data.cmdid:%d\n", doneId);
        mox_set_robot_motion_state_1(doneId, LRob_typeServerMotionStateDone, 0, 0);
    }
    if (startNext) {
        printf("have next move\n");
        link_sleep_ms(15);
        int nextId = -1;
        pthread_mutex_lock(&cmd->move_mute);
        next = cmd->move_quene.front->next;
        if (next != nullptr && next->data.motion_state == 1 && next->data.isMoving == 0) {
            next->data.isMoving = 1;
            nextId = next->data.cmdid;
        }
        pthread_mutex_unlock(&cmd->move_mute);
        if (nextId >= 0) mox_set_robot_motion_state_1(nextId, LRob_typeServerMotionStateMove, 0, 0);
    } else {
        printf("no next move\n");
    }
    uint32_t diff = st->motionCount - pre->motionCount;
    if (diff < 2 || st->motionCount < pre->motionCount)
        pre->motionCount = st->motionCount;
    else
        pre->motionCount += 1;
}

int handle_recv_state_data(SOCKET_INFO *, const CTRL_STATE *st, CTRL_STATE *pre)
{
    SOCKET_INFO *cmd = &socket_cmd;
    // The state link may read its first frames before the command link's
    // thread has made the queues: the changes wait, unhandled, until then.
    if (!socket_queues_ready(cmd)) return 0;

    // 1. enable errors
    int e = check_robot_enable_error_state(cmd, st, pre);
    if (e != 0) {
        if (e != enableErrorCode && enableErrorCode == 0) pvl_set_ra_state(RA_POWER_ERROR);
        enableErrorCode = e;
        __atomic_store_n(&m_robot_ctrl_param.enableFlag, 0, __ATOMIC_SEQ_CST);
    } else {
        enableErrorCode = 0;
    }

    // 2. alarms
    report_error_warning(cmd, st);

    // 3. enable edges
    if (st->rbtEnableState != pre->rbtEnableState) {
        if (pre->rbtEnableState == 0 && st->rbtEnableState == 1) {
            pvl_set_ra_state(RA_POWER_ENABLE_COMPLETE);
            printf("enable...\n");
        } else if (pre->rbtEnableState == 1 && st->rbtEnableState == 0) {
            if (e == 0) pvl_set_ra_state(RA_POWER_DISABLE);
            std::vector<int> jogs = TakeAll(&cmd->jog_quene, &cmd->jog_mute);
            if (!jogs.empty()) mox_set_robot_motion_state_1(jogs.front(), LRob_typeServerMotionStateError, 0, 0);
            if (rci_ctrl_param.changeRemoteCtrl == 1) {
                pvl_set_ra_state(RA_POWER_ERROR);
                rci_ctrl_param.changeRemoteCtrl = 0;
            }
        }
        __atomic_store_n(&m_robot_ctrl_param.enableFlag, 0, __ATOMIC_SEQ_CST);
        // The reply thread reads the enable state of the previous frame.
        const int32_t enable = st->rbtEnableState;
        SharedStoreBytes(EnableStateBytes(pre), &enable, sizeof enable);
    }

    // 4. errors while stopped
    int m = check_robot_motion_error_state(cmd, st, pre);
    if (st->program_state == 1 && (e != 0 || (m != 0 && m != ROBOT_DISABLE))) {
        int code = e != 0 ? e : m;
        pthread_mutex_lock(&cmd->move_mute);
        QNode *move = cmd->move_quene.front->next;
        bool movePending = move != nullptr;
        bool keepMove = movePending && move->data.moveCmdType == 1 && code == STRANGE_POS_FLAG;
        pthread_mutex_unlock(&cmd->move_mute);
        if (movePending) {
            if (!keepMove) ReportAll(TakeAll(&cmd->move_quene, &cmd->move_mute), LRob_typeServerMotionStateError, code);
        } else {
            pthread_mutex_lock(&cmd->jog_mute);
            QNode *jog = cmd->jog_quene.front->next;
            bool jogPending = jog != nullptr;
            bool keepJog = jogPending && jog->data.jogMode == 2 && (code == STRANGE_POS_FLAG || code == OUT_SFLIMIT_ERR);
            pthread_mutex_unlock(&cmd->jog_mute);
            if (jogPending && !keepJog) {
                socket_enquene(cmd, 233, "STOPJOG", 0);
                ReportAll(TakeAll(&cmd->jog_quene, &cmd->jog_mute), LRob_typeServerMotionStateError, code);
            }
        }
    }

    // 5. motion started
    if (st->motion_done != pre->motion_done) {
        int id = -1;
        pthread_mutex_lock(&cmd->move_mute);
        QNode *move = cmd->move_quene.front->next;
        if (move != nullptr && move->data.motion_state == 1 && move->data.isMoving == 0) {
            move->data.isMoving = 1;
            id = move->data.cmdid;
        }
        pthread_mutex_unlock(&cmd->move_mute);
        if (id >= 0) mox_set_robot_motion_state_1(id, LRob_typeServerMotionStateMove, 0, 0);
        pre->motion_done = st->motion_done;
    }

    // 6. motion finished
    if (st->motionCount != pre->motionCount) HandleMotionCount(cmd, st, pre);

    // 7. jog finished
    if (st->jog_status != pre->jog_status) {
        pre->jog_status = st->jog_status;
        if (st->jog_status != 0) {
            std::vector<int> jogs = TakeAll(&cmd->jog_quene, &cmd->jog_mute);
            if (!jogs.empty()) {
                mox_set_robot_motion_state_1(jogs.front(), LRob_typeServerMotionStateDone, 0, 0);
                if (m_robot_ctrl_param.stopJogFlag == 1)
                    m_robot_ctrl_param.stopJogFlag = 0;
                else
                    mox_set_jog_distance_togo(true);
            }
        }
    }

    // 8.
    pre->program_state = st->program_state;

    // 9. robot mode
    if (st->robot_mode != pre->robot_mode) {
        if (st->remote_ctrl_state.robot_ctrl_mode != 1) ReportOperationMode(st->robot_mode == 1 ? 1 : 3);
        pre->robot_mode = st->robot_mode;
    }

    // 10. control mode
    // A command link that is not up takes no frame: the change then stays
    // unhandled and the next state, 20 ms on, asks again.
    uint8_t ctrlMode = st->remote_ctrl_state.robot_ctrl_mode;
    if (ctrlMode != pre->remote_ctrl_state.robot_ctrl_mode) {
        if (ctrlMode == 1) {
            if (st->robot_mode != 0) {
                pthread_mutex_lock(&remoteSwitchLock);
                remoteSwitchAsked = true;
                socket_enquene(cmd, 303, "Mode(0)", 0);
                pthread_mutex_unlock(&remoteSwitchLock);
                return 0;  // asked again with every state until automatic
            }
            SetRemoteSwitchAsked(true);
            if (socket_enquene(cmd, 930, "RCISetAxleLEDColour()", 0) < 0) return 0;
            printf("     robot_ctrl_mode: %d\n", ctrlMode);
            ReportOperationMode(4);
            if (st->rbtEnableState == 1) kxRCIHALEnableRobot(0, 0, 0, 0);
        } else if (ctrlMode == 0) {
            SetRemoteSwitchAsked(false);
            const char *text = st->robot_mode == 1 ? "Mode(1)" : "Mode(0)";
            if (st->rbtEnableState != 1 && socket_enquene(cmd, 303, text, 0) < 0) return 0;
            printf("     robot_ctrl_mode: %d\n", ctrlMode);
            ReportOperationMode(st->robot_mode == 1 ? 1 : 3);
            if (st->rbtEnableState == 1) {
                rci_ctrl_param.changeRemoteCtrl = 1;
                kxRCIHalStop();
                link_sleep_ms(8);
                kxRCIHALEnableRobot(0, 0, 0, 0);
            }
        } else {
            printf("     robot_ctrl_mode: %d\n", ctrlMode);
        }
        pre->remote_ctrl_state.robot_ctrl_mode = ctrlMode;
    }

    // 11. speed
    if (st->vel_ratio != pre->vel_ratio) {
        printf("   speed vel_ratio:%f\n", st->vel_ratio);
        pre->vel_ratio = st->vel_ratio;
    }
    return 0;
}

// ---- connection life ------------------------------------------------------

void *socket_status_thread(void *arg)
{
    int port = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    SOCKET_INFO *s = &socket_status;
    socket_info_init(s, port);
    char *buf = static_cast<char *>(calloc(STATE_RECV_BUF_SIZE, 1));
    char *bytes = static_cast<char *>(malloc(STATE_FRAME_BUF_SIZE));
    if (buf == nullptr || bytes == nullptr) {
        free(buf);
        free(bytes);
        return nullptr;
    }
    struct timespec second = {1, 0};
    for (;;) {
        pthread_mutex_lock(&ctrl_state_lock);
        memset(&ctrl_state, 0, sizeof ctrl_state);
        pthread_mutex_unlock(&ctrl_state_lock);
        static const CTRL_STATE kNoState = {};
        SharedStoreBytes(&pre_ctrl_state, &kNoState, sizeof pre_ctrl_state);
        int fd = socket_connect_to(s->server_ip, s->server_port);
        if (fd == -2) {
            printf("socket create fail\n");
            nanosleep(&second, nullptr);
            continue;
        }
        if (fd < 0) {
            printf("socket status socket connect fail\n");
            nanosleep(&second, nullptr);
            continue;
        }
        socket_mark_connected(s, fd);
        int fill = 0;
        for (;;) {
            ssize_t n = recv(fd, bytes, STATE_FRAME_BUF_SIZE, 0);
            if (n <= 0) {
                printf("sock status recv: len %zd errno %d\n", n, errno);
                CLog(&kxpvl_logger, "sock status strerror:%s\n", strerror(errno));
                break;
            }
            state_recv_bytes(buf, &fill, bytes, static_cast<int>(n));
        }
        close(fd);
        socket_set_connect_status(s, 0);
        nanosleep(&second, nullptr);
    }
    return nullptr;
}

}  // namespace plcbridge
