#ifndef PLCBRIDGE_TESTS_GLUE_WORLD_H
#define PLCBRIDGE_TESTS_GLUE_WORLD_H

// The controller links of rci_world.h, a fresh PLC library, an empty
// command table and data store, and the callbacks' log in the temporary
// root, for the bridge's callbacks and executors.

#include <string.h>

#include <string>

#include "plcbridge/glue/mox_callbacks.h"
#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_executors.h"
#include "plcbridge/main/bridge_main.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plc_side.h"
#include "plcsrv_interface.h"
#include "rci_world.h"

class GlueWorld : public LinkWorld {
protected:
    void SetUp() override
    {
        LinkWorld::SetUp();
        using namespace plcbridge;
        PlcLibraryResetForTest();
        cmdQueue::instance()->reset();
        data_reserve::instance()->reset();
        memset(&preJogControl, 0, sizeof preJogControl);
        ASSERT_EQ(CLogInitLogger(&kxpvl_logger, "/tmp/kxpvltest.log"), 0);
    }
    void TearDown() override
    {
        plcbridge::CLogUninitLogger(&plcbridge::kxpvl_logger);
        PlcLibraryResetForTest();
        LinkWorld::TearDown();
    }
    std::string callbackLog() const { return readFile("/tmp/kxpvltest.log"); }

    // The texts that left on the command link, in order.
    std::vector<std::string> sentTexts()
    {
        std::vector<std::string> texts;
        for (const SentFrame &f : sent()) texts.push_back(f.text);
        return texts;
    }
    static plcbridge::data_reserve *store() { return plcbridge::data_reserve::instance(); }
    static plcbridge::cmdQueue *table() { return plcbridge::cmdQueue::instance(); }
};

#endif
