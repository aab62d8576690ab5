// The fake bridge's recording callbacks.

#include "fake_bridge.h"

#include <string.h>

#include <utility>

#include "plcsrv/datasheet/robot_sim_data.h"

FakeBridgeSlot fakeBridgeSlots[FAKE_BRIDGE_SLOTS + 1];

namespace {

// The order matters to hooks: the count and input are stored before the hook runs, and output and
// result are read after it, so a hook can still script the answer of its own call. A null input
// leaves the previous one recorded.
void record(int slot, const unsigned char *input, unsigned char *output, int *result)
{
    FakeBridgeSlot &s = fakeBridgeSlots[slot];
    ++s.calls;
    if (input != nullptr)
        memcpy(s.input, input, sizeof s.input);
    if (s.hook)
        s.hook();
    if (output != nullptr)
        memcpy(output, s.output, sizeof s.output);
    if (result != nullptr)
        *result = s.result;
}

// The callback type carries no context argument, so each slot needs a function of its own with the
// number compiled in.
template <int Slot>
void recordingCallback(unsigned char *input, unsigned char *output, int *result)
{
    record(Slot, input, output, result);
}

void enableParamCallback(Bool, LRob_typeServerCmdEnableRobot *cmd, LRob_typeSystemState *, UInt, UInt *errorOut)
{
    // Zeroed first, so the recorded bytes behind the command are 0.
    unsigned char input[256] = {};
    if (cmd != nullptr)
        memcpy(input, cmd, sizeof *cmd);
    int result = 0;
    record(FAKE_BRIDGE_ENABLE_PARAM_SLOT, input, nullptr, &result);
    if (errorOut != nullptr)
        *errorOut = static_cast<UInt>(result);
}

// Turns a run-time slot into a template argument. Slot 0 is instantiated too, which keeps index
// and slot number equal.
template <int... Slots>
constexpr std::pair<int, interface_callbackfun> table(std::integer_sequence<int, Slots...>, int slot)
{
    const interface_callbackfun all[] = {recordingCallback<Slots>...};
    return {slot, all[slot]};
}

}  // namespace

void FakeBridgeReset(void)
{
    // Cleared member by member, since a memset over the whole struct would destroy the
    // std::function.
    for (FakeBridgeSlot &s : fakeBridgeSlots) {
        s.calls = 0;
        memset(s.input, 0, sizeof s.input);
        s.result = 0;
        memset(s.output, 0, sizeof s.output);
        s.hook = nullptr;
    }
}

interface_callbackfun FakeBridgeCallback(int slot)
{
    if (slot < 1 || slot > FAKE_BRIDGE_SLOTS || slot == FAKE_BRIDGE_ENABLE_PARAM_SLOT)
        return nullptr;
    return table(std::make_integer_sequence<int, FAKE_BRIDGE_SLOTS + 1>(), slot).second;
}

interface_callbackfun_enable_robot_param FakeBridgeEnableParamCallback(void)
{
    return enableParamCallback;
}

void FakeBridgeRegisterAll(void)
{
    int slot = 1;
#define FAKE_REGISTER(pvlName, setter, member) pvlName(FakeBridgeCallback(slot++));
    RL_PLAIN_CALLBACK_SLOTS_A(FAKE_REGISTER)
    pvl_set_enable_robot_param_funs(FakeBridgeEnableParamCallback());
    // Passes over 38, so list B goes on at 39.
    ++slot;
    RL_PLAIN_CALLBACK_SLOTS_B(FAKE_REGISTER)
#undef FAKE_REGISTER
    pvl_set_set_sequence_funs(FakeBridgeCallback(slot));
}
