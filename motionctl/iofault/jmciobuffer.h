#ifndef MOTIONCTL_IOFAULT_JMCIOBUFFER_H
#define MOTIONCTL_IOFAULT_JMCIOBUFFER_H

// The logical IO image of the cycle: every IO operation reads and writes
// these buffers; only the IO cycle touches the raw image `how`. The BG copies
// hold the live buffers while a background program runs.
//
// Programs, the task cycle and the motion cycle all change the output words,
// each its own bits: every access goes through the shared-word helpers, and a
// single output is switched by one atomic step on its word.

#include <stddef.h>
#include <stdint.h>

#include "basetools/sharedword.h"
#include "motioncontroller_types.h"

extern HOW_INPUT_BUF howInputBuf;
extern HOW_OUTPUT_BUF howOutputBuf;
extern HOW_INPUT_BUF howInputBufBG;
extern HOW_OUTPUT_BUF howOutputBufBG;

inline void setOutputBit(uint16_t &word, int bit, bool on)
{
    const uint16_t mask = (uint16_t)(1u << bit);
    if (on)
        __atomic_fetch_or(&word, mask, __ATOMIC_RELEASE);
    else
        __atomic_fetch_and(&word, (uint16_t)~mask, __ATOMIC_RELEASE);
}

// Both IO buffers are 16-bit words followed by one 32-bit word (the output
// buffer with a padding word before it, copied along). One buffer
// into another, word by word: a background program's copy is taken from and
// given back to the live buffer while the motion cycle goes on writing the
// live words.
template <typename Buffer>
inline void copyIoWords(Buffer &to, const Buffer &from, uint32_t Buffer::*tail)
{
    uint16_t *t = reinterpret_cast<uint16_t *>(&to);
    const uint16_t *f = reinterpret_cast<const uint16_t *>(&from);
    const size_t words = (size_t)(reinterpret_cast<const char *>(&(from.*tail)) -
                                  reinterpret_cast<const char *>(&from)) / sizeof(uint16_t);
    for (size_t i = 0; i < words; i++) SharedStore(t[i], SharedLoad(f[i]));
    SharedStore(to.*tail, SharedLoad(from.*tail));
}

inline void copyInputBuffer(HOW_INPUT_BUF &to, const HOW_INPUT_BUF &from)
{
    copyIoWords(to, from, &HOW_INPUT_BUF::axleExtInput);
}

inline void copyOutputBuffer(HOW_OUTPUT_BUF &to, const HOW_OUTPUT_BUF &from)
{
    copyIoWords(to, from, &HOW_OUTPUT_BUF::axleExtOutput);
}

#endif
