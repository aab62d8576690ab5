// The library interface the bridge uses to set the library up and drive it:
// record copies, the callback switch and registration, the initial
// parameters, the per-cycle entry, whole-record copies and the log drain.

#include <string.h>

#include <mutex>
#include <string>

#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv_interface.h"

static const char version_date[256] = "MOX_V1.1_20240612";

// Set once when the library is loaded.
static RobotSimData *const ins = RobotSimData::instance();

// One whole record copied under the data lock; nothing when the caller
// passed a null record.
static void copyWhole(void *to, const void *from, size_t length)
{
    if (to == nullptr || from == nullptr)
        return;
    RL_DataLockScope lock;
    memcpy(to, from, length);
}

extern "C" {

void pvl_serialize(void *src_variable, unsigned char *dest_array, KELM_INT32 _length)
{
    Serialize(src_variable, dest_array, _length);
}

void pvl_deserialize(unsigned char *src_array, void *dest_variable, KELM_INT32 _length)
{
    Deserialize(src_array, dest_variable, _length);
}

void pvl_set_open_callback_funs(bool op)
{
    {
        RL_DataLockScope lock;
        ins->set_open_callback_funs(op);
    }
    RL_Log(version_date, "APPLOG", RL_LOG_INFO);
}

void pvl_set_init_parameter(LRob_typePersistentData *t1, LRob_typeServerAxesGroupParameter *t2)
{
    if (t1 == nullptr || t2 == nullptr)
        return;
    RL_DataLockScope lock;
    // Only PLC, RC and ConfigOptionalCyclic come from the caller: the
    // catalogue stays the library's own.
    LRob_typeServerAxesGroupParameterCmdDefinition catalogue;
    memcpy(&catalogue, &ins->statParameter->CMD, sizeof catalogue);
    memcpy(&ins->statPersistentData, t1, sizeof ins->statPersistentData);
    memcpy(ins->statParameter, t2, sizeof *ins->statParameter);
    memcpy(&ins->statParameter->CMD, &catalogue, sizeof catalogue);
    ins->RobotSimData_init_Group_parameters();
}

void pvl_get_init_parameter(LRob_typePersistentData *t1, LRob_typeServerAxesGroupParameter *t2)
{
    if (t1 == nullptr || t2 == nullptr)
        return;
    RL_DataLockScope lock;
    memcpy(t1, &ins->statPersistentData, sizeof *t1);
    memcpy(t2, ins->statParameter, sizeof *t2);
}

void pvl_interpreter(unsigned char *input, unsigned char *output)
{
    // Private to the cycle and unused by it.
    static LRob_typeSimInterfaceInput simInterfaceInput;
    static LRob_typeSimInterfaceOutput simInterfaceOutput;
    RL_DataLockScope lock;
    ins->RL_Interpreter(&simInterfaceInput, &simInterfaceOutput, output, input);
}

void pvl_get_log(char *msg)
{
    // The queue has its own lock; the data lock is not needed here.
    const std::string line = RL_LogPop();
    if (msg != nullptr && !line.empty())
        memcpy(msg, line.data(), line.size());
}

void pvl_get_cyclic_parameter(LRob_typeServerTelegramHeaderCyclicState *p)
{
    copyWhole(p, &ins->statCyclic.ServerToClient.state, sizeof *p);
}

void pvl_set_cyclic_parameter(LRob_typeServerTelegramHeaderCyclicState *p)
{
    copyWhole(&ins->statCyclic.ServerToClient.state, p, sizeof *p);
}

void pvl_get_optional_cyclic_parameter(LRob_typeServerAxesGroupOptionalCyclic *p)
{
    copyWhole(p, &ins->statOptionalCyclic, sizeof *p);
}

void pvl_set_optional_cyclic_parameter(LRob_typeServerAxesGroupOptionalCyclic *p)
{
    copyWhole(&ins->statOptionalCyclic, p, sizeof *p);
}

void pvl_get_robot_config(LRobt_TEMPCONFIG *p)
{
    copyWhole(p, &ins->statConfig, sizeof *p);
}

void pvl_set_robot_config(LRobt_TEMPCONFIG *p)
{
    copyWhole(&ins->statConfig, p, sizeof *p);
}

void pvl_get_system_state(LRob_typeSystemState *p)
{
    copyWhole(p, &ins->statSystemState, sizeof *p);
}

void pvl_set_system_state(LRob_typeSystemState *p)
{
    copyWhole(&ins->statSystemState, p, sizeof *p);
}

void pvl_get_acr_info(LRob_typeServerACR *p)
{
    copyWhole(p, &ins->statAcr, sizeof *p);
}

// Registration: no check and no log; null disables the slot.
#define RL_SLOT_REGISTER(pvlName, setter, slot) \
    void pvlName(interface_callbackfun f)       \
    {                                           \
        RL_DataLockScope lock;                  \
        ins->setter(f);                         \
    }
RL_PLAIN_CALLBACK_SLOTS_A(RL_SLOT_REGISTER)
RL_PLAIN_CALLBACK_SLOTS_B(RL_SLOT_REGISTER)
#undef RL_SLOT_REGISTER

void pvl_set_enable_robot_param_funs(interface_callbackfun_enable_robot_param f)
{
    RL_DataLockScope lock;
    ins->set_enable_robot_with_param_funs(f);
}

void pvl_set_set_sequence_funs(interface_callbackfun f)
{
    RL_DataLockScope lock;
    ins->m_set_sequence = f;
}

}  // extern "C"
