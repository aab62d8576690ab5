#ifndef PLCSRV_SERVER_TESTS_SERVER_FIXTURE_H
#define PLCSRV_SERVER_TESTS_SERVER_FIXTURE_H

// A fresh library with the fake bridge registered and switched on, command
// payloads in telegram order, and one dispatcher call as the cycle makes it
// (under the data lock, on the data sheet's own records).

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../datasheet/tests/library_fixture.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/server/server_task.h"

// A host-order record in telegram order, padded to a payload buffer.
template <typename T>
std::vector<Byte> wirePayload(const T &record)
{
    const T wire = ex_big_little_endian(&record);
    std::vector<Byte> bytes(221, 0);
    memcpy(bytes.data(), &wire, sizeof wire);
    return bytes;
}

// A response read back from telegram order.
template <typename T>
T hostResponse(const Byte *rspData)
{
    T wire;
    memcpy(static_cast<void *>(&wire), rspData, sizeof wire);
    return ex_big_little_endian(&wire);
}

template <typename T>
T zeroRecord()
{
    T r;
    memset(static_cast<void *>(&r), 0, sizeof r);
    return r;
}

// The request flags of one dispatcher call.
struct Flags {
    bool validate = false, abort = false, interrupt = false, changed = false, boot = false, resume = false;
};
inline Flags validation()
{
    return Flags{true, false, false, false, false, false};
}
// The first execution call: new data, add to the planner.
inline Flags first()
{
    return Flags{false, false, false, true, true, false};
}
inline Flags later()
{
    return Flags{};
}

// The outputs of one call; each starts as the given fill.
struct Outcome {
    Bool active, done, error, aborted, interrupted;
    Word errorCode, warningCode, infoCode;
    UInt rspLength;
    Byte rsp[220];
};

class ServerTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        FakeBridgeRegisterAll();
        pvl_set_open_callback_funs(true);
        drainLog();
    }

    // One call for the ACR entry index with the payload; the entry gets the
    // payload's type and state ACTIVE so that motion feedback reaches it.
    Outcome run(UInt type, const std::vector<Byte> &payload, Flags f, USInt index = 7, Byte fill = 0)
    {
        LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[index];
        entry.cmd.Type = type;
        if (entry.state == 0)
            entry.state = 4;
        memcpy(entry.cmds.cmdPayloadBuffer.data, payload.data(), sizeof entry.cmds.cmdPayloadBuffer.data);
        Outcome o;
        memset(&o, fill, sizeof o);
        LRob_typeSystemState &ss = sheet->statSystemState;
        RL_DataLockScope lock;
        RL_Server_Task(index, entry.cmds.cmdPayloadBuffer.data, type, f.validate, f.abort, f.interrupt, f.changed,
                       f.boot, f.resume, index, 0, o.rsp, &o.rspLength, &o.active, &o.done, &o.error, &o.aborted,
                       &o.interrupted, &o.errorCode, &o.warningCode, &o.infoCode, robot, &ss, planner,
                       &sheet->statPersistentData, &sheet->statLoggingDB, &ss.taskManager.sequencing,
                       &ss.alarmMessageLog, &entry.cmdMemory, &sheet->statAcr, &sheet->statOptionalCyclic);
        return o;
    }
    template <typename T>
    Outcome run(UInt type, const T &record, Flags f, USInt index = 7, Byte fill = 0)
    {
        return run(type, wirePayload(record), f, index, fill);
    }

    template <typename T>
    T slotInput(int slot) const
    {
        T r;
        memcpy(static_cast<void *>(&r), fakeBridgeSlots[slot].input, sizeof r);
        return r;
    }
};

// Fake bridge slots by registration order.
enum {
    SLOT_ENABLE_ROBOT = 1,
    SLOT_MOVE_AXES_ABS = 15,
    SLOT_GROUP_RESET = 16,
    SLOT_MOVE_LINEAR_ABS = 18,
    SLOT_MOVE_DIR_ABS = 19,
    SLOT_SET_OP_MODE = 20,
    SLOT_READ_DIGITAL_INPUT = 25,
    SLOT_READ_DIGITAL_OUTPUT = 26,
    SLOT_WRITE_DIGITAL_OUTPUT = 27,
    SLOT_CHANGE_SP_OV = 21,
    SLOT_GROUP_STOP = 22,
    SLOT_GROUP_CONTINUE = 23,
    SLOT_GROUP_PAUSE = 24,
    SLOT_EXCHANGE_CONFIGURE = 28,
    SLOT_DISABLE_ROBOT = 32,
    SLOT_ENABLE_PARAM = 38,
    SLOT_SET_SEQUENCE = 40,
};

#endif
