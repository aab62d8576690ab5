/*
 * Resets the library around each test and hands out its three shared objects: the sheet, the
 * planner and the simulated robot. The reset comes before the pointers are taken, and TearDown
 * repeats it so that a test's registrations and state do not reach the next one. Tests call the
 * interface functions, then look at these objects or at the drained log.
 */
#ifndef PLCSRV_DATASHEET_TESTS_LIBRARY_FIXTURE_H
#define PLCSRV_DATASHEET_TESTS_LIBRARY_FIXTURE_H

// A freshly initialised library for each test, with the fake bridge cleared,
// and the queued log lines on request.

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_bridge.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlcLibraryResetForTest();
        FakeBridgeReset();
        sheet = RobotSimData::instance();
        planner = RL_PathPlanner::instance();
        robot = Sim_Robot::instance();
    }
    void TearDown() override { PlcLibraryResetForTest(); }

    // Every queued log line, oldest first.
    static std::vector<std::string> drainLog()
    {
        std::vector<std::string> lines;
        for (;;) {
            char line[256];
            // An empty queue is recognised by the first byte still being 0.
            memset(line, 0, sizeof line);
            pvl_get_log(line);
            if (line[0] == 0)
                return lines;
            // strnlen also copes with a line that fills the buffer without a terminator.
            lines.emplace_back(line, strnlen(line, sizeof line));
        }
    }
    static int countContaining(const std::vector<std::string> &lines, const std::string &text)
    {
        // Counts lines, not occurrences.
        int n = 0;
        for (const std::string &l : lines)
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool isMoving() const { return sheet->statCyclic.ServerToClient.state.StatusDWord.isMoving != 0; }

    RobotSimData *sheet = nullptr;
    RL_PathPlanner *planner = nullptr;
    Sim_Robot *robot = nullptr;
};

#endif
