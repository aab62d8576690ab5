#ifndef MOTIONCTL_IOFAULT_JMCIOBUFFER_H
#define MOTIONCTL_IOFAULT_JMCIOBUFFER_H

// The logical IO image of the cycle: every IO operation reads and writes
// these buffers; only the IO cycle touches the raw image `how`. The BG copies
// hold the live buffers while a background program runs.

#include "motioncontroller_types.h"

extern HOW_INPUT_BUF howInputBuf;
extern HOW_OUTPUT_BUF howOutputBuf;
extern HOW_INPUT_BUF howInputBufBG;
extern HOW_OUTPUT_BUF howOutputBufBG;

#endif
