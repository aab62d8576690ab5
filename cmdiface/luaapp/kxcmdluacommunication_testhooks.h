#ifndef CMDIFACE_LUAAPP_KXCMDLUACOMMUNICATION_TESTHOOKS_H
#define CMDIFACE_LUAAPP_KXCMDLUACOMMUNICATION_TESTHOOKS_H

// Hooks of kxcmdluacommunication for tests: production code does not call
// them.

#include "kxcmdluacommunication.h"

// fn runs in SocketServerAccept after the accept has returned and before the
// call looks for a stop (nullptr, the default, runs nothing).
typedef void (*SocketAcceptSeamFn)(void);
void SocketSetAcceptSeamForTest(SocketAcceptSeamFn fn);

#endif
