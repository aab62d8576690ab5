// A record that one thread rewrites whole every cycle and other threads copy
// whole (the state records, the drive set-points): every copy holds all of
// one publication, and the writer never waits for a reader.
//
// Two buffers and a sequence word: a publication fills the buffer the
// readers do not take, then advances the word, whose low bit names the
// buffer to take. A reader copies the named buffer and takes the copy if the
// word has not moved meanwhile; else it copies again. Every word of the
// buffers is stored with release and loaded with acquire, so that a reader
// that meets any word of a later publication also meets its advanced
// sequence word; no access is a data race. A reader of higher priority than
// the writer on the same CPU therefore never retries: the writer cannot move
// the word while it runs.
#ifndef BASETOOLS_SHAREDRECORD_H
#define BASETOOLS_SHAREDRECORD_H

#include <stdint.h>
#include <string.h>

#include "basetools/sharedword.h"

template <typename T>
struct SharedRecord {
    static constexpr unsigned long kWords = (sizeof(T) + 7) / 8;
    unsigned seq;  // publications so far (wraps)
    uint64_t buffer[2][kWords];
};

// One writer at a time.
template <typename T>
inline void SharedRecordPublish(SharedRecord<T> &record, const T &from)
{
    const unsigned seq = SharedLoad(record.seq);
    uint64_t *to = record.buffer[(seq + 1) & 1u];
    const unsigned char *bytes = (const unsigned char *)&from;
    for (unsigned long i = 0; i < SharedRecord<T>::kWords; ++i) {
        uint64_t word = 0;
        const unsigned long at = i * 8;
        memcpy(&word, bytes + at, sizeof(T) - at < 8 ? sizeof(T) - at : 8);
        SharedStore(to[i], word);
    }
    SharedStore(record.seq, seq + 1);
}

// Any number of readers, from any thread.
template <typename T>
inline void SharedRecordRead(const SharedRecord<T> &record, T *to)
{
    unsigned char *bytes = (unsigned char *)to;
    for (;;) {
        const unsigned seq = SharedLoad(record.seq);
        const uint64_t *from = record.buffer[seq & 1u];
        for (unsigned long i = 0; i < SharedRecord<T>::kWords; ++i) {
            const uint64_t word = SharedLoad(from[i]);
            const unsigned long at = i * 8;
            memcpy(bytes + at, &word, sizeof(T) - at < 8 ? sizeof(T) - at : 8);
        }
        if (SharedLoad(record.seq) == seq) return;
    }
}

#endif
