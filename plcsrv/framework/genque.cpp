// Bounded text queues: a full queue overwrites its oldest entry.

#include "plcsrv/framework/genque.h"

#include <string.h>

namespace {

// Steps 2 to 5 of queuing one entry, shared by both kinds: the entry is
// already in slot tail.
void advance_after_put(int &len, int cap, int &head, int &tail, int &circle, int &counts)
{
    if (len >= cap) head = (head + 1) % cap;
    tail = (tail + 1) % cap;
    if (len < cap) len++;
    counts = (int)((unsigned int)counts + 1u);
    if (counts / cap >= 1 && counts % cap != 0) circle = counts / cap;
}

// The held spans are a few hundred bytes of copying: a waiter spins briefly
// before it sleeps, so that the PLC cycle seldom waits in the kernel while
// the log drain takes a line.
void init_lock(pthread_mutex_t *m)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

class Locked {
public:
    explicit Locked(pthread_mutex_t *m) : m_(m) { pthread_mutex_lock(m_); }
    ~Locked() { pthread_mutex_unlock(m_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pthread_mutex_t *m_;
};

}  // namespace

CharGenQue::CharGenQue()
{
    init_lock(&m_lock);
    m_iQueueCapacity = GENQUE_CAPACITY;
    clear_queue();
}

CharGenQue::~CharGenQue() { pthread_mutex_destroy(&m_lock); }

void CharGenQue::put_locked(const char *text, int length)
{
    // Only the rest of the slot behind the text is cleared.
    const size_t used = length > 0 ? (size_t)length : 0;
    if (used > 0) memcpy(m_data[m_iTail], text, used);
    memset(m_data[m_iTail] + used, 0, GENQUE_SLOT_SIZE - used);
    m_charlength[m_iTail] = length;
    advance_after_put(m_iQueueLen, m_iQueueCapacity, m_iHead, m_iTail, m_iCircle, m_iCounts);
}

void CharGenQue::en_queue(const char *text, int length)
{
    if (length < 0 || length > GENQUE_SLOT_SIZE || (text == nullptr && length > 0)) return;
    Locked hold(&m_lock);
    put_locked(text, length);
}

void CharGenQue::en_queue(const char *text, int length, int split)
{
    (void)split;
    const int first = GENQUE_SLOT_SIZE - 1;
    if (length < 0 || length > 2 * first + 1 || (text == nullptr && length > 0)) return;
    Locked hold(&m_lock);
    if (length <= first) {
        put_locked(text, length);
        return;
    }
    // The first part reads as a terminated text of 255 characters.
    char head[GENQUE_SLOT_SIZE];
    memcpy(head, text, (size_t)first);
    head[first] = '\0';
    put_locked(head, GENQUE_SLOT_SIZE);
    put_locked(text + first, length - first);
}

void CharGenQue::de_queue(char *out, int &length)
{
    Locked hold(&m_lock);
    if (m_iQueueLen == 0) {
        length = 0;
        return;
    }
    length = m_charlength[m_iHead];
    if (length > 0) memcpy(out, m_data[m_iHead], (size_t)length);
    m_iHead = (m_iHead + 1) % m_iQueueCapacity;
    m_iQueueLen--;
}

bool CharGenQue::is_empty()
{
    Locked hold(&m_lock);
    return m_iQueueLen == 0;
}

bool CharGenQue::is_full()
{
    Locked hold(&m_lock);
    return m_iQueueLen >= m_iQueueCapacity;
}

void CharGenQue::clear_queue()
{
    Locked hold(&m_lock);
    m_iQueueLen = m_iHead = m_iTail = m_iCircle = m_iCounts = 0;
    memset(m_data, 0, sizeof m_data);
    memset(m_charlength, 0, sizeof m_charlength);
}

strGenQue::strGenQue() { init(GENQUE_CAPACITY); }

strGenQue::strGenQue(int capacity) { init(capacity > 0 ? capacity : GENQUE_CAPACITY); }

void strGenQue::init(int capacity)
{
    init_lock(&m_lock);
    m_iQueueCapacity = capacity;
    m_data = new std::string[(size_t)capacity];
    clear_queue();
}

strGenQue::~strGenQue()
{
    delete[] m_data;
    pthread_mutex_destroy(&m_lock);
}

void strGenQue::en_queue(const std::string &text)
{
    Locked hold(&m_lock);
    m_data[m_iTail] = text;
    advance_after_put(m_iQueueLen, m_iQueueCapacity, m_iHead, m_iTail, m_iCircle, m_iCounts);
}

std::string strGenQue::de_queue()
{
    Locked hold(&m_lock);
    if (m_iQueueLen == 0) return std::string();
    std::string out = m_data[m_iHead];
    m_iHead = (m_iHead + 1) % m_iQueueCapacity;
    m_iQueueLen--;
    return out;
}

bool strGenQue::is_empty()
{
    Locked hold(&m_lock);
    return m_iQueueLen == 0;
}

bool strGenQue::is_full()
{
    Locked hold(&m_lock);
    return m_iQueueLen >= m_iQueueCapacity;
}

void strGenQue::clear_queue()
{
    Locked hold(&m_lock);
    m_iQueueLen = m_iHead = m_iTail = m_iCircle = m_iCounts = 0;
    for (int i = 0; i < m_iQueueCapacity; i++) m_data[i].clear();
}
