#ifndef PLCSRV_FRAMEWORK_GENQUE_H
#define PLCSRV_FRAMEWORK_GENQUE_H

// Bounded first-in-first-out text queues that never block and never refuse
// for lack of room: a full queue loses its oldest entry. Each has its own
// lock, so one thread may queue while another takes.

#include <pthread.h>

#include <string>

#define GENQUE_CAPACITY 256
#define GENQUE_SLOT_SIZE 256

// Byte texts in fixed slots, with nothing allocated while queuing: the PLC
// library's log lines, from the PLC cycle to the bridge's log drain.
class CharGenQue {
public:
    int m_iQueueLen;       // entries held
    int m_iQueueCapacity;  // GENQUE_CAPACITY
    int m_iHead;           // slot of the oldest entry
    int m_iTail;           // slot the next entry goes to
    int m_iCircle;         // times the entry count passed a multiple of the capacity
    int m_iCounts;         // entries ever queued (wraps)
    char m_data[GENQUE_CAPACITY][GENQUE_SLOT_SIZE];
    int m_charlength[GENQUE_CAPACITY];

    CharGenQue();
    ~CharGenQue();
    CharGenQue(const CharGenQue &) = delete;
    CharGenQue &operator=(const CharGenQue &) = delete;

    // One entry of 0 to 256 bytes; a longer (or negative) length queues nothing.
    void en_queue(const char *text, int length);
    // Up to 255 bytes as one entry; 256 to 511 as two: the first 255 bytes
    // and a zero byte, then the rest. Longer texts queue nothing. The flag
    // has no effect.
    void en_queue(const char *text, int length, int split);
    // The oldest entry's bytes into out (256 bytes) and its length; length 0
    // and out untouched when the queue is empty.
    void de_queue(char *out, int &length);
    bool is_empty();
    bool is_full();
    void clear_queue();

private:
    void put_locked(const char *text, int length);
    pthread_mutex_t m_lock;
};

// String objects; the capacity is chosen at construction.
class strGenQue {
public:
    int m_iQueueLen;
    int m_iQueueCapacity;
    int m_iHead;
    int m_iTail;
    int m_iCircle;
    int m_iCounts;
    std::string *m_data;

    strGenQue();
    // A capacity of 0 or below takes GENQUE_CAPACITY.
    explicit strGenQue(int capacity);
    ~strGenQue();
    strGenQue(const strGenQue &) = delete;
    strGenQue &operator=(const strGenQue &) = delete;

    void en_queue(const std::string &text);
    // The oldest entry, or an empty string when there is none.
    std::string de_queue();
    bool is_empty();
    bool is_full();
    void clear_queue();

private:
    void init(int capacity);
    pthread_mutex_t m_lock;
};

#endif
