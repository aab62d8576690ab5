// The IO cycle: the logical IO buffers between the raw image and the IO
// operations.

#include "motionctl/iofault/jmciobuffer.h"

HOW_INPUT_BUF howInputBuf;
HOW_OUTPUT_BUF howOutputBuf;
HOW_INPUT_BUF howInputBufBG;
HOW_OUTPUT_BUF howOutputBufBG;
