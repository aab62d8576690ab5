#ifndef PLCSRV_SERVER_TESTS_DATA_FIXTURE_H
#define PLCSRV_SERVER_TESTS_DATA_FIXTURE_H

// Fake bridge slots of the stored-data reads and writes (by registration
// order), a scripted bridge answer, and a fixture whose tool, frame and load
// tables are all available.

#include <string.h>

#include "server_fixture.h"

enum {
    SLOT_READ_TOOL = 2,
    SLOT_WRITE_TOOL = 3,
    SLOT_READ_FRAME = 4,
    SLOT_WRITE_FRAME = 5,
    SLOT_WRITE_LOAD = 6,
    SLOT_READ_LOAD = 7,
    SLOT_WRITE_RF_DY = 8,
    SLOT_READ_RF_DY = 9,
    SLOT_WRITE_DF_DY = 10,
    SLOT_READ_DF_DY = 11,
    SLOT_WRITE_SW_LI = 12,
    SLOT_READ_SW_LI = 13,
    SLOT_READ_ACTUAL_POS = 14,
    SLOT_ROBOT_READ_DATA = 17,
};

template <typename T>
void scriptReply(int slot, const T &record)
{
    memcpy(fakeBridgeSlots[slot].output, &record, sizeof record);
}

class DataTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        for (int i = 0; i < 20; i++)
            pd().frames[i].isAvailable = pd().tools[i].isAvailable = pd().loads[i].isAvailable = 1;
    }
    LRob_typePersistentData &pd() { return sheet->statPersistentData; }
};

#endif
