// Reply dispatch of the command link: completes the pending queries, moves
// and jogs from the controller's replies and reports progress and failures.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "basetools/sharedword.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "plcsrv_interface.h"

namespace plcbridge {

namespace {

// Comma-separated values of a reply; count is -1 when the split failed.
struct Values {
    int count = -1;
    char **list = nullptr;
    explicit Values(const char *content)
    {
        int n = 0;
        if (string_to_string_list(content, ",", &n, &list) == 1) {
            count = n;
            for (int i = 0; i < n; ++i)
                if (list[i] == nullptr) count = -1;  // an uncounted piece: not a value list
        }
        if (count < 0 && list == nullptr) printf("string to string list\n");
        listSize = n;
    }
    ~Values() { string_list_free(&list, listSize); }
    double at(int i) const { return atof(list[i]); }
    int listSize = 0;
};

bool IsOne(const char *content) { return strcmp(content, "1") == 0; }
bool IsZero(const char *content) { return strlen(content) == 1 && atoi(content) == 0; }

QNode *FindByHead(LinkQuene *q, int head)
{
    for (QNode *node = q->front->next; node != nullptr; node = node->next)
        if (node->data.msghead == head) return node;
    return nullptr;
}

void RemoveByHead(LinkQuene *q, int head)
{
    COMMAND_INTERACTION key;
    memset(&key, 0, sizeof key);
    key.msghead = head;
    dequene(q, &key);
}

std::vector<int> TakeAll(LinkQuene *q, pthread_mutex_t *m)
{
    // Pending moves and jogs are few; a queue holds at most a handful.
    int ids[64];
    int n = pending_take_all(q, m, ids, 64);
    return std::vector<int>(ids, ids + n);
}

int Reply377(SOCKET_INFO *s, int head, const char *content)
{
    pthread_mutex_lock(&s->mute_377);
    QNode *node = FindByHead(&s->quene_377, head);
    int kind = node != nullptr ? node->data.flag_377 : 0;
    if (node != nullptr) RemoveByHead(&s->quene_377, head);
    pthread_mutex_unlock(&s->mute_377);
    if (kind == 0) {
        printf("error: megHead not found quene_377\n");
        __atomic_store_n(&get_kinematics_param.errorFlag, 1, __ATOMIC_SEQ_CST);
        return -1;
    }
    Values v(content);
    if (v.count < 0) {
        __atomic_store_n(&get_kinematics_param.errorFlag, 1, __ATOMIC_SEQ_CST);
        return -1;
    }
    if (kind == 1) {
        if (v.count != 12) {
            printf("size_package count= %d\n", v.count);
            return -1;
        }
        for (int i = 0; i < 6; ++i) {
            m_robot_swlimit.jointLowerLimit[i] = static_cast<float>(v.at(2 * i));
            m_robot_swlimit.jointUpperLimit[i] = static_cast<float>(v.at(2 * i + 1));
        }
        return 0;
    }
    if (v.count != 6) {
        printf("size_package count= %d\n", v.count);
        __atomic_store_n(&get_kinematics_param.errorFlag, 1, __ATOMIC_SEQ_CST);
        return -1;
    }
    pthread_mutex_lock(&reply_data_lock);
    for (int i = 0; i < 6; ++i) get_kinematics_param.cartesianPosition[i] = static_cast<float>(v.at(i));
    pthread_mutex_unlock(&reply_data_lock);
    __atomic_store_n(&get_kinematics_param.errorFlag, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&get_kinematics_param.getFlag, 0, __ATOMIC_SEQ_CST);
    return 0;
}

void ReplyStop(SOCKET_INFO *s, const char *content)
{
    if (IsZero(content)) {
        mox_set_robot_motion_state_2(LRob_typeServerMotionStateError, RECV_STOP_CMD_ERR, 0);
        return;
    }
    bool interrupt = __atomic_load_n(&m_robot_ctrl_param.interruptCMDFlag, __ATOMIC_SEQ_CST) == 1;
    printf(interrupt ? "----interruptCMDFlag\n" : "----stopCMDFlag\n");
    pthread_mutex_lock(&s->move_mute);
    QNode *first = s->move_quene.front->next;
    if (first != nullptr) first->data.stopType = interrupt ? 2 : 1;
    pthread_mutex_unlock(&s->move_mute);
    if (first == nullptr) {
        if (interrupt)
            mox_set_interrupt_completed();
        else
            mox_set_stop_completed();
    }
    __atomic_store_n(interrupt ? &m_robot_ctrl_param.interruptCMDFlag : &m_robot_ctrl_param.stopCMDFlag, 0,
                     __ATOMIC_SEQ_CST);
}

int ReplyMoveStart(SOCKET_INFO *s, int id, int head, const char *content)
{
    pthread_mutex_lock(&s->move_mute);
    QNode *node = FindByHead(&s->move_quene, head);
    int cmdid = node != nullptr ? node->data.cmdid : -1;
    bool accepted = IsOne(content);
    if (node != nullptr) {
        if (accepted)
            node->data.motion_state = 1;
        else
            RemoveByHead(&s->move_quene, head);
    }
    pthread_mutex_unlock(&s->move_mute);
    if (node == nullptr) {
        printf("error: not found move quene \n");
        return -1;
    }
    if (id == 201 || id == 203) {
        LRob_typeServerMotionStateEnum state = accepted ? LRob_typeServerMotionStateMove : LRob_typeServerMotionStateError;
        int code = accepted ? 0 : -1;
        if (id == 201)
            mox_set_robot_motion_state_1(cmdid, state, code, 0);
        else
            pvl_set_robot_motion_state_1(static_cast<USInt>(cmdid), state, code, 0);
        return 0;
    }
    if (!accepted) {
        int code = id == 856 ? RECV_MOVE_LINEAR_ERR : id == 857 ? RECV_MOVE_DIRECT_ERR : RECV_MOVE_AXES_ERR;
        CLog(&kxpvl_logger, "func:%s, line:%d,err_code:0x%x", __func__, __LINE__, code);
        mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateError, code, 0);
    }
    return 0;
}

int ReplyJogStart(SOCKET_INFO *s, int head, const char *content)
{
    pthread_mutex_lock(&s->jog_mute);
    QNode *node = FindByHead(&s->jog_quene, head);
    int cmdid = node != nullptr ? node->data.cmdid : -1;
    bool first = false;
    if (node != nullptr && IsOne(content) && node->data.jog_state != 1) {
        node->data.jog_state = 1;
        first = true;
    }
    pthread_mutex_unlock(&s->jog_mute);
    if (node == nullptr) {
        printf("error: not found jog quene \n");
        return -1;
    }
    if (IsOne(content)) {
        if (first) {
            mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateMove, 0, 0);
            mox_set_jog_distance_togo(false);
        }
        return 0;
    }
    std::vector<int> ids = TakeAll(&s->jog_quene, &s->jog_mute);
    for (int id : ids) mox_set_robot_motion_state_1(id, LRob_typeServerMotionStateError, RECV_JOG_CMD_ERR, 0);
    return 0;
}

void ReplyJogStop(SOCKET_INFO *s, const char *content)
{
    pthread_mutex_lock(&s->jog_mute);
    QNode *node = s->jog_quene.front->next;
    int cmdid = node != nullptr ? node->data.cmdid : -1;
    int override = node != nullptr ? node->data.JogOverride : 0;
    pthread_mutex_unlock(&s->jog_mute);
    if (IsOne(content)) {
        if (node == nullptr) return;
        bool couldNotMove = m_robot_ctrl_param.VelocityReference <= 0 ||
                            m_robot_ctrl_param.AccelerationReference <= 0 || override == 0;
        if (!couldNotMove) {
            CTRL_STATE st;
            ctrl_state_copy(&st);
            couldNotMove = st.vel_ratio == 0;
        }
        if (!couldNotMove) return;
        printf("stop jog and vel acc overrideis zero\n");
        TakeAll(&s->jog_quene, &s->jog_mute);
        mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateDone, 0, 0);
        return;
    }
    printf("stop jog fail\n");
    if (node == nullptr) return;
    CLog(&logger, "stop jog fail, p_jog->data.cmdid:%d\n", cmdid);
    TakeAll(&s->jog_quene, &s->jog_mute);
    mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateDone, RECV_STOP_JOG_ERR, 0);
}

int ReplyNegativeLimits(SOCKET_INFO *s)
{
    COMMAND_INTERACTION entry;
    if (createnode(&entry, 377, "GetJointSoftLimitDeg()") != 0) return -1;
    entry.flag_377 = 1;
    return socket_enquene_pending(s, 377, "GetJointSoftLimitDeg()", 1, &entry, &s->quene_377, &s->mute_377) < 0 ? -1
                                                                                                               : 0;
}

void ReplyRefused(SOCKET_INFO *s, int head)
{
    // Only a refusal of a pending move or jog ends them; a refused mode
    // switch or query leaves both queues alone.
    pthread_mutex_lock(&s->move_mute);
    bool ownMove = FindByHead(&s->move_quene, head) != nullptr;
    bool moves = s->move_quene.front->next != nullptr;
    pthread_mutex_unlock(&s->move_mute);
    pthread_mutex_lock(&s->jog_mute);
    bool ownJog = FindByHead(&s->jog_quene, head) != nullptr;
    bool jogs = s->jog_quene.front->next != nullptr;
    pthread_mutex_unlock(&s->jog_mute);
    if (!ownMove && !ownJog) return;
    std::vector<int> ids;
    if (moves)
        ids = TakeAll(&s->move_quene, &s->move_mute);
    else if (jogs)
        ids = TakeAll(&s->jog_quene, &s->jog_mute);
    for (int id : ids) mox_set_robot_motion_state_1(id, LRob_typeServerMotionStateError, RECV_CTRL_REFUSED, 0);
}

void ReplyEnable(const char *content)
{
    if (IsZero(content)) {
        enable_request_clear();
        pvl_set_ra_state(RA_POWER_ERROR);
        return;
    }
    CTRL_STATE st;
    ctrl_state_copy(&st);
    if (st.rbtEnableState == 1 && pre_state_enable() == 1) {
        enable_request_clear();
        pvl_set_ra_state(RA_POWER_ENABLE_COMPLETE);
    }
}

int ReplyTable(int id, const char *content)
{
    if (IsZero(content)) return -1;
    Values v(content);
    int want = id == 819 ? 4 : 6;
    if (v.count != want) {
        printf("size_package count= %d\n", v.count);
        printf("string to string list\n");
        return -1;
    }
    ROBOT_COORDINATE_SYSTEM &cs = m_robot_ctrl_param.robot_coordinate_system;
    if (id == 817 && m_robot_ctrl_param.toolNo >= 0 && m_robot_ctrl_param.toolNo < ROBOT_TABLE_ENTRIES) {
        TOOL_COORDINATE_SYSTEM &t = cs.tool_coordinate_system[m_robot_ctrl_param.toolNo];
        float *dst[6] = {&t.x, &t.y, &t.z, &t.rx, &t.ry, &t.rz};
        for (int i = 0; i < 6; ++i) *dst[i] = static_cast<float>(v.at(i));
    } else if (id == 818 && m_robot_ctrl_param.frameNo >= 0 && m_robot_ctrl_param.frameNo < ROBOT_TABLE_ENTRIES) {
        FRAME_COORDINATE_SYSTEM &f = cs.frame_coordinate_system[m_robot_ctrl_param.frameNo];
        float *dst[6] = {&f.x, &f.y, &f.z, &f.rx, &f.ry, &f.rz};
        for (int i = 0; i < 6; ++i) *dst[i] = static_cast<float>(v.at(i));
    } else if (id == 819 && m_robot_ctrl_param.loadNo >= 0 && m_robot_ctrl_param.loadNo < ROBOT_TABLE_ENTRIES) {
        LOAD_CONFIG &l = cs.load_config[m_robot_ctrl_param.loadNo];
        l.weight = static_cast<float>(v.at(0));
        l.x = static_cast<float>(v.at(1));
        l.y = static_cast<float>(v.at(2));
        l.z = static_cast<float>(v.at(3));
    }
    return 0;
}

int ReplyPosition(const char *content)
{
    if (IsZero(content)) {
        __atomic_store_n(&read_robot_pos.errorFlag, 1, __ATOMIC_SEQ_CST);
        return -1;
    }
    Values v(content);
    if (v.count != 19) {
        printf("size_package count= %d\n", v.count);
        printf("string to string list\n");
        __atomic_store_n(&read_robot_pos.errorFlag, 1, __ATOMIC_SEQ_CST);
        return -1;
    }
    pthread_mutex_lock(&reply_data_lock);
    ACTUAL_POSITION &a = read_robot_pos.actual_position;
    a.toolNo = atoi(v.list[0]);
    a.frameNo = atoi(v.list[1]);
    for (int i = 0; i < 6; ++i) {
        a.cartesianPosition[i] = static_cast<float>(v.at(2 + i));
        read_robot_pos.cartesianPosition[i] = a.cartesianPosition[i];
        a.jointPosition[i] = static_cast<float>(v.at(8 + i));
    }
    for (int k = 0; k < 4; ++k) a.turnNumber[k] = static_cast<uint8_t>(atoi(v.list[14 + k]));
    a.robotConfig = static_cast<uint8_t>(atoi(v.list[18]));
    pthread_mutex_unlock(&reply_data_lock);
    __atomic_store_n(&read_robot_pos.errorFlag, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&read_robot_pos.readFlag, 0, __ATOMIC_SEQ_CST);
    return 0;
}

}  // namespace

int handle_recv_data(SOCKET_INFO *s, int head, char *idText, int, char *content)
{
    int id = atoi(idText);
    switch (id) {
    case 377:
        return Reply377(s, head, content);
    case 102:
        ReplyStop(s, content);
        return 0;
    case 103:
        if (IsZero(content)) {
            mox_set_robot_motion_state_2(LRob_typeServerMotionStateError, RECV_PAUSE_CMD_ERR, 0);
            return 0;
        }
        link_sleep_ms(100);
        {
            CTRL_STATE st;
            ctrl_state_copy(&st);
            if (st.program_state == 1) mox_set_robot_motion_state_2(LRob_typeServerMotionStateStop, 0, 0);
            if (st.program_state == 3) mox_set_robot_motion_state_2(LRob_typeServerMotionStatePause, 0, 0);
        }
        mox_set_interrupt_completed();
        return 0;
    case 104:
        if (IsZero(content)) mox_set_robot_motion_state(LRob_typeServerMotionStateError, -1, 0);
        return 0;
    case 201:
    case 203:
    case 856:
    case 857:
    case 858:
        return ReplyMoveStart(s, id, head, content);
    case 232:
        return ReplyJogStart(s, head, content);
    case 233:
    case 234:
    case 235:
    case 241:
        ReplyJogStop(s, content);
        return 0;
    case 309:
        return ReplyNegativeLimits(s);
    case 500:
        ReplyRefused(s, head);
        return 0;
    case 632:
        ReplyEnable(content);
        return 0;
    case 817:
    case 818:
    case 819:
        return ReplyTable(id, content);
    case 855:
        return ReplyPosition(content);
    default:
        return 0;
    }
}

}  // namespace plcbridge
