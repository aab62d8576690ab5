#ifndef CMDIFACE_TASKMODULES_TESTS_DETECTORS_FIXTURE_H
#define CMDIFACE_TASKMODULES_TESTS_DETECTORS_FIXTURE_H

// The stepped arm of the task-cycle tests with a Modbus coil table in place
// of the slave's, the detector state at load, and readers of the queues the
// detectors fill.

#include <modbus/modbus.h>

#include <string>
#include <vector>

#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtcbtnbox_testhooks.h"
#include "cmdiface/taskmodules/jtccontroller.h"
#include "cmdiface/taskmodules/jtccontroller_testhooks.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "cmdiface/taskmodules/jtcdevice_testhooks.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "robotctl/tests/taskcycle_fixture.h"

class DetectorTest : public TaskCycleTest {
protected:
    void SetUp() override
    {
        // The input image and its debounce memory as at start-up, so that no
        // earlier case's buttons or safety-stop levels stand.
        memset(&howInputBuf, 0, sizeof howInputBuf);
        jmcInputStateReset();
        TaskCycleTest::SetUp();
        mapping = modbus_mapping_new(MODBUS_SLAVE_COILS, MODBUS_SLAVE_DISCRETE_INPUTS, MODBUS_SLAVE_HOLDING_REGISTERS,
                                     MODBUS_SLAVE_INPUT_REGISTERS);
        modbusSlave.mb_mapping = mapping;
        modbusSlave.connect_error = 0;
        jtcFuncDIResetForTest();
        jtcControllerResetForTest();
        jtcDeviceResetForTest();
        jtcBtnBoxResetForTest();
        Replies();
        Drain(&g_Qsendcmd);
        Drain(&g_Qinstcmd);
        Drain(&g_Qseqcmd);
    }
    void TearDown() override
    {
        modbusSlave.mb_mapping = nullptr;
        modbus_mapping_free(mapping);
        TaskCycleTest::TearDown();
    }

    // One task cycle of the function-input pass only, so the queues keep what
    // the detectors put there.
    void Cycle(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Millisecond(10);
            jtcFuncDIDetect();
        }
    }
    void Coil(int address, int level) { mapping->tab_bits[address] = (uint8_t)level; }

    // "type:text" of every record, oldest first; the queue is left empty.
    static std::vector<std::string> Drain(LiQueue_Command *queue)
    {
        std::vector<std::string> out;
        COMMAND_INTERACTION c;
        while (outQueue_Command(queue, &c) == 1) out.push_back(std::to_string(c.nType) + ":" + c.msgcontent);
        return out;
    }
    static std::vector<std::string> WebRequests()
    {
        std::vector<std::string> out;
        for (const Sent &s : Replies()) out.push_back(std::to_string(s.type) + ":" + s.text);
        return out;
    }
    static uint8_t ModeSwitchRequested()
    {
        uint8_t v = 0;
        jciGetRobotModeSwitch(&v);
        jciSetRobotModeSwitch(0);
        return v;
    }
    static int ControlBoxDO(int n)
    {
        STATUS_FBK s;
        jmcReadStatus(&s);
        return (s.pioOutput[0] >> n) & 1;
    }
    static int ToolDO(int n)
    {
        STATUS_FBK s;
        jmcReadStatus(&s);
        return (s.axlePioOutput[0] >> n) & 1;
    }
    // Bits of the tool-box input word (button box buttons, box type).
    static void ToolBoxBit(int bit, int level)
    {
        uint16_t w = howInputBuf.toolBoxInput[0];
        howInputBuf.toolBoxInput[0] = (uint16_t)(level ? (w | (1u << bit)) : (w & ~(1u << bit)));
    }

    modbus_mapping_t *mapping = nullptr;
};

#endif
