// The data exchange on its own port 20006, spoken to by a Python client that
// builds the frames with struct (no other client speaks this protocol).

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "basetools/tests/test_paths.h"

namespace {

std::string RunClient()
{
    FILE *p = popen((std::string("python3 ") + SourcePath("/cmdiface/clientlink/porttests/cndeclient.py 2>&1")).c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    return out;
}

TEST(CndePortTest, APythonClientConfiguresStartsReceivesAndStops)
{
    setenv("ROBOT_BIND_LOOPBACK", "1", 1);
    cndeReset();
    ASSERT_EQ(0, RcvCNDECmdThreadCreate());
    const std::string out = RunClient();
    RcvCNDECmdThreadRelease();
    const std::string expected =
        "3 frame len is invalid|\n"
        "3 frame content size is error|\n"
        "0 DOUBLE_6,INT32_4\n"
        "3 please start pkg send fist\n"
        "0 UINT8,DOUBLE\n"
        "3 ERROR_INPUT_BYTES : CONFIGED 9 RECVED 8\n";
    ASSERT_EQ(0u, out.find(expected)) << out;
    EXPECT_NE(std::string::npos, out.find("\n0 software Version : ")) << out;
    EXPECT_NE(std::string::npos, out.find("\n3 rtde cmd is valid\n0 pkg start success\nframes 64\n"
                                          "3 please pause first\n0 pkg pause success\n"))
        << out;
    cndeReset();
}

}  // namespace
