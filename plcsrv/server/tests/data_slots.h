#ifndef PLCSRV_SERVER_TESTS_DATA_SLOTS_H
#define PLCSRV_SERVER_TESTS_DATA_SLOTS_H

// Fake bridge slots of the stored-data reads and writes, by registration
// order.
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

#endif
