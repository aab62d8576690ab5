// Storage of the motion command table and the bridge data store; the sender
// and the send routines are in mox_cmdsender.cpp.

#include "plcbridge/glue/mox_cmdqueue.h"

#include <stdio.h>
#include <string.h>

namespace plcbridge {

cmdQueue *motion_ins = nullptr;

bool mox_is_motion_type(int cmdtyp) { return cmdtyp >= 2100 && cmdtyp <= 2298; }

const char *cmdState_tostr(int state, char *buf, int size)
{
    const char *text = nullptr;
    switch (state) {
    case 0: text = "EMPTY"; break;
    case 1: text = "CREATED"; break;
    case 2: text = "BUFFERED"; break;
    case 3: text = "IN_PLANNER"; break;
    case 4: text = "ACTIVE"; break;
    case 5: text = "INTERRUPTED"; break;
    case 6: text = "ABORT_REQUEST"; break;
    case 10: text = "DONE"; break;
    case 14: text = "ABORTED"; break;
    case 15: text = "ERROR"; break;
    default: break;
    }
    if (text != nullptr)
        snprintf(buf, size, "%s", text);
    else
        snprintf(buf, size, "unknown state id: %d", state);
    return buf;
}

cmdQueue::cmdQueue()
{
    pthread_mutex_init(&m_lock, nullptr);
    reset();
}

cmdQueue *cmdQueue::instance()
{
    // Built on first use; the fieldbus, sender and state threads share it.
    // The pointer is published once, inside the guarded first-use step, so
    // threads that meet here later never write it again.
    static cmdQueue *const table = [] {
        static cmdQueue built;
        motion_ins = &built;
        return &built;
    }();
    return table;
}

void cmdQueue::reset()
{
    pthread_mutex_lock(&m_lock);
    memset(m_cmdQue, 0, sizeof(m_cmdQue));
    memset(&m_acrCpy, 0, sizeof(m_acrCpy));
    m_current_motionid = 0;
    m_current_toolNO = 0;
    m_current_frameNO = 0;
    m_interrupt_id[0] = 255;
    m_interrupt_id[1] = 255;
    pthread_mutex_unlock(&m_lock);
}

void cmdQueue::en_queue(int cmdid, const MOXVAR_CMD_INFO_STRUCT &entry)
{
    if (cmdid < 0 || cmdid >= GENQUE_QUEUE_MAX_DEPTH) return;
    printf("en_queue\n");
    pthread_mutex_lock(&m_lock);
    m_cmdQue[cmdid] = entry;
    pthread_mutex_unlock(&m_lock);
}

MOXVAR_CMD_INFO_STRUCT cmdQueue::get_data(int cmdid)
{
    MOXVAR_CMD_INFO_STRUCT entry;
    memset(&entry, 0, sizeof(entry));
    if (cmdid < 0 || cmdid >= GENQUE_QUEUE_MAX_DEPTH) return entry;
    pthread_mutex_lock(&m_lock);
    entry = m_cmdQue[cmdid];
    pthread_mutex_unlock(&m_lock);
    return entry;
}

void cmdQueue::clear_cmdinfo(int cmdid)
{
    if (cmdid < 0 || cmdid >= GENQUE_QUEUE_MAX_DEPTH) return;
    pthread_mutex_lock(&m_lock);
    memset(&m_cmdQue[cmdid], 0, sizeof(m_cmdQue[cmdid]));
    pthread_mutex_unlock(&m_lock);
}

void cmdQueue::clear_allcmd()
{
    pthread_mutex_lock(&m_lock);
    memset(m_cmdQue, 0, sizeof(m_cmdQue));
    pthread_mutex_unlock(&m_lock);
}

void cmdQueue::clear_allcmd_except_currentid(int cmdid)
{
    pthread_mutex_lock(&m_lock);
    for (int i = 1; i <= MOX_CMD_ID_MAX; i++)
        if (i != cmdid) memset(&m_cmdQue[i], 0, sizeof(m_cmdQue[i]));
    pthread_mutex_unlock(&m_lock);
}

uint8_t cmdQueue::current_motion_id()
{
    pthread_mutex_lock(&m_lock);
    uint8_t id = m_current_motionid;
    pthread_mutex_unlock(&m_lock);
    return id;
}

data_reserve::data_reserve()
{
    pthread_mutex_init(&m_lock, nullptr);
    reset();
}

data_reserve *data_reserve::instance()
{
    static data_reserve store;
    return &store;
}

void data_reserve::reset()
{
    pthread_mutex_lock(&m_lock);
    p1 = LRob_typePersistentData();
    memset(static_cast<void *>(&p2), 0, sizeof(p2));
    m_enable = false;
    m_stopType = MOX_CMD_STOP_INTERRUPT_INVAILID;
    memset(m_moveAxes, 0, sizeof(m_moveAxes));
    memset(m_moveLine, 0, sizeof(m_moveLine));
    memset(m_moveDirect, 0, sizeof(m_moveDirect));
    memset(m_jog, 0, sizeof(m_jog));
    pthread_mutex_unlock(&m_lock);
}

}  // namespace plcbridge
