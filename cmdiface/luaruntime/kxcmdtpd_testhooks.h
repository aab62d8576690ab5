#ifndef CMDIFACE_LUARUNTIME_KXCMDTPD_TESTHOOKS_H
#define CMDIFACE_LUARUNTIME_KXCMDTPD_TESTHOOKS_H

// Hooks of kxcmdtpd for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "kxcmdtpd.h"

// Writes the save makes go through this function (tests inject short writes);
// nullptr restores fwrite.
typedef size_t (*TpdWriteFn)(const void *data, size_t size, size_t count, FILE *out);
void jciTPDSetWriterForTest(TpdWriteFn fn);

#endif
