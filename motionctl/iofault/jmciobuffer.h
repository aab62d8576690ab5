#ifndef MOTIONCTL_IOFAULT_JMCIOBUFFER_H
#define MOTIONCTL_IOFAULT_JMCIOBUFFER_H

// The logical IO image of the cycle: every IO operation reads and writes
// these buffers; only the IO cycle touches the raw image `how`. The BG copies
// hold the live buffers while a background program runs.
//
// Programs, the task cycle and the motion cycle all change the output words,
// each its own bits: every access goes through the shared-word helpers, and a
// single output is switched by one atomic step on its word.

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

// One input buffer into another, word by word: a background program's
// copy is taken from and given back to the live buffer while the motion
// cycle goes on writing the live words.
inline void copyInputBuffer(HOW_INPUT_BUF &to, const HOW_INPUT_BUF &from)
{
    auto words = [](uint16_t *t, const uint16_t *f, int n) {
        for (int i = 0; i < n; i++) SharedStore(t[i], SharedLoad(f[i]));
    };
    words(to.pioInput, from.pioInput, 1);
    words(to.adcInput, from.adcInput, 2);
    words(to.axlePioInput, from.axlePioInput, 1);
    words(to.axleAdcInput, from.axleAdcInput, 1);
    words(to.toolBoxInput, from.toolBoxInput, 1);
    words(to.extPioInput, from.extPioInput, 8);
    words(to.extAdcInput, from.extAdcInput, 4);
    SharedStore(to.axleExtInput, SharedLoad(from.axleExtInput));
}

// One output buffer into another, word by word.
inline void copyOutputBuffer(HOW_OUTPUT_BUF &to, const HOW_OUTPUT_BUF &from)
{
    auto words = [](uint16_t *t, const uint16_t *f, int n) {
        for (int i = 0; i < n; i++) SharedStore(t[i], SharedLoad(f[i]));
    };
    words(to.pioOutput, from.pioOutput, 1);
    words(to.dacOutput, from.dacOutput, 2);
    words(to.axlePioOutput, from.axlePioOutput, 1);
    words(to.axleDacOutput, from.axleDacOutput, 1);
    words(to.extPioOutput, from.extPioOutput, 8);
    words(to.extDacOutput, from.extDacOutput, 4);
    SharedStore(to.axleExtOutput, SharedLoad(from.axleExtOutput));
}

#endif
