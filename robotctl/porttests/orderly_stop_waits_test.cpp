// An orderly stop ends a program or command line whatever it waits on: for
// each wait of the table, orderly_stop_waits.py starts robotctl on a
// temporary root, has a line on 8080 wait there with one more queued behind
// it (or a program of that line), and stops robotctl by SIGTERM (and by
// ShutDownRobotOS for a Modbus master wait; a line in a socket wait with its
// peer on 127.0.0.1): the waiting line answers 14 and its line, the queued
// one 14 and line 0, and robotctl ends with exit 0 within its stop time.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunWait(const std::string &args)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("orderly_stop_waits.py", root.dir(), args), &text)) << text;
    printf("%s", text.c_str());
}

// The waits a line on the default cell can reach: the Modbus master waits
// and the stand-alone Modbus slave's listen sleep on the task cycle's clock
// or test its stop state, the CNC, conveyor, wire-search and controller
// Modbus slave waits its published stop flag and count; WaitMs and WaitDI
// and the other input waits (the analog one, the tool board's) learn of the
// stop from the motion thread.
const char *const kWaits[] = {"ModbusMasterWaitDI", "ModbusMasterWaitAI", "CNCWaitRunningState",
                              "ConveyorComDetect",  "WireSearchWait",     "ModbusSlaveCreate",
                              "ModbusSlaveWaitDI",  "WaitMs",             "WaitDI",
                              "WaitAI",             "WaitToolDI",         "WaitToolAI"};

TEST(OrderlyStopWaits, SigtermEndsEachWaitingLineWithItsStopAnswer)
{
    for (const char *wait : kWaits) {
        SCOPED_TRACE(wait);
        RunWait(std::string(" --wait ") + wait);
    }
}

// The socket built-ins that block: the stop's close of the programs' sockets
// wakes each, and the line it cut answers as stopped, not with what the
// woken call returned.
const char *const kSocketWaits[] = {"SocketServerAccept", "SocketServerReadString", "SocketServerSendString",
                                    "SocketReadString",   "SocketReadAsciiFloat",   "SocketSendString"};

TEST(OrderlyStopWaits, SigtermEndsALineInEachSocketWait)
{
    for (const char *wait : kSocketWaits) {
        SCOPED_TRACE(wait);
        RunWait(std::string(" --wait ") + wait);
    }
}

TEST(OrderlyStopWaits, SigtermEndsAProgramInEachWait)
{
    for (const char *wait : kWaits) {
        SCOPED_TRACE(wait);
        RunWait(std::string(" --wait ") + wait + " --in-program");
    }
}

TEST(OrderlyStopWaits, ShutDownRobotOSEndsALineWaitingOnAModbusMaster)
{
    RunWait(" --wait ModbusMasterWaitDI --shutdown");
}

}  // namespace
