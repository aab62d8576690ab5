#ifndef PLCSRV_SERVER_TESTS_NETWORK_FIXTURE_H
#define PLCSRV_SERVER_TESTS_NETWORK_FIXTURE_H

// The server fixture with a simulated PLC on the exported cycle entry.

#include "plc_sim.h"
#include "plcsrv/datasheet/library_lock.h"
#include "server_fixture.h"

enum { SLOT_READ_POSITION_CYCLIC = 35, SLOT_CLEAR_RC_BUFFER = 39 };

class NetworkTest : public ServerTest {
protected:
    // The alarm codes entered so far.
    std::vector<Word> alarmCodes() const
    {
        std::vector<Word> codes;
        for (const auto &e : sheet->statSystemState.alarmMessageLog.messageEntries)
            if (e.message.MsgType != 0)
                codes.push_back(e.message.ErrorCode);
        return codes;
    }
    USInt riState() const { return sheet->statSystemState.state.riState; }

    PlcSim plc;
};

#endif
