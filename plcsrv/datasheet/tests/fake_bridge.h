#ifndef PLCSRV_DATASHEET_TESTS_FAKE_BRIDGE_H
#define PLCSRV_DATASHEET_TESTS_FAKE_BRIDGE_H

// A fake PLC bridge for the library's tests: one recording callback per slot
// (slot numbers 1 to 40 in registration order; 38 is the enable-with-
// parameters callback), a scripted result and output per slot, and a hook
// that runs from inside a callback (a feedback call, say).

#include <functional>

#include "plcsrv_interface.h"

enum { FAKE_BRIDGE_SLOTS = 40, FAKE_BRIDGE_ENABLE_PARAM_SLOT = 38 };

struct FakeBridgeSlot {
    int calls;
    unsigned char input[256];    // the last call's input
    int result;                  // returned by every call
    unsigned char output[256];   // written to the output buffer by every call
    std::function<void()> hook;  // run inside the call, before it returns
};

// Slots 1 to 40; element 0 is unused.
extern FakeBridgeSlot fakeBridgeSlots[FAKE_BRIDGE_SLOTS + 1];

// Clears every record and hook.
void FakeBridgeReset(void);
// The recording callback of a plain slot (not 38).
interface_callbackfun FakeBridgeCallback(int slot);
interface_callbackfun_enable_robot_param FakeBridgeEnableParamCallback(void);
// Registers all 40 through the interface's registration functions.
void FakeBridgeRegisterAll(void);

#endif
