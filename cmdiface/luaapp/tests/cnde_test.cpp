// The data-exchange register and message built-ins over the register banks.

#include <string.h>

#include <string>

#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"

namespace {

// Checks the Lua register calls directly against the global input and output banks, and the
// message call against the bytes it would send. SetUp zeroes both banks, so a register that a test
// has not set reads 0. Reads return one Lua value per register, which values() gathers through the
// table r. For messages, a send hook stores the frames in sentFrames(), and the test takes them
// apart byte by byte.
class LuaCndeRegsTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        memset(&cnde_input_data, 0, sizeof cnde_input_data);
        memset(&cnde_output_data, 0, sizeof cnde_output_data);
    }
    // The values a chunk returns, collected into the table r.
    std::vector<double> values(const std::string &call)
    {
        EXPECT_EQ("", run("r = {" + call + "}")) << call;
        return results();
    }
};

TEST_F(LuaCndeRegsTest, ReadsOfBothBanks)
{
    // Bit registers are packed eight to a byte, lowest bit first: byte 15 starts at register 15 *
    // 8 = 120, so 0x81 sets 120 (bit 0) and 127 (bit 7).
    cnde_input_data.input_BIT_reg[15] = 0x81;  // registers 120 and 127
    cnde_input_data.input_INT_reg[63] = -7;
    cnde_input_data.input_DOUBLE_reg[0] = 2.5;
    cnde_output_data.output_BIT_reg[0] = 0x02;
    cnde_output_data.output_INT_reg[1] = 9;
    cnde_output_data.output_DOUBLE_reg[63] = -1.25;
    EXPECT_EQ((std::vector<double>{1, 0, 0, 0, 0, 0, 0, 1}), values("ReadInputBITRegs(120, 8)"));
    EXPECT_EQ((std::vector<double>{0, -7}), values("ReadInputINTRegs(62, 2)"));
    EXPECT_EQ((std::vector<double>{2.5}), values("ReadInputDBLRegs(0, 1)"));
    EXPECT_EQ((std::vector<double>{0, 1}), values("ReadOutputBITRegs(0, 2)"));
    EXPECT_EQ((std::vector<double>{0, 9}), values("ReadOutputINTRegs(0, 2)"));
    EXPECT_EQ((std::vector<double>{-1.25}), values("ReadOutputDBLRegs(63, 1)"));
    EXPECT_EQ(std::vector<double>{}, values("ReadInputINTRegs(5, 0)"));
}

TEST_F(LuaCndeRegsTest, WritesOfTheOutputBanks)
{
    // Register 1 starts set and register 0 clear. Writing {2, 0} must turn both round, giving
    // 0x01: a nonzero element sets its bit, and a zero clears it.
    cnde_output_data.output_BIT_reg[0] = 0x02;
    ASSERT_EQ("", run("r = WriteOutputBITRegs(0, 2, {2, 0})"));
    EXPECT_EQ(1, global("r"));
    EXPECT_EQ(0x01, cnde_output_data.output_BIT_reg[0]);
    ASSERT_EQ("", run("WriteOutputINTRegs(60, 4, {1, -2, 3.9, 4})"));
    EXPECT_EQ(1, cnde_output_data.output_INT_reg[60]);
    EXPECT_EQ(-2, cnde_output_data.output_INT_reg[61]);
    // The fraction is cut off, not rounded: 3.9 is stored as 3.
    EXPECT_EQ(3, cnde_output_data.output_INT_reg[62]);
    EXPECT_EQ(4, cnde_output_data.output_INT_reg[63]);
    ASSERT_EQ("", run("WriteOutputDBLRegs(63, 1, {0.125})"));
    EXPECT_EQ(0.125, cnde_output_data.output_DOUBLE_reg[63]);
}

TEST_F(LuaCndeRegsTest, RangesCountsAndMessages)
{
    // Taken before the refused calls. The comparison after the loop shows that none of them wrote
    // part of its values, not even the write whose table runs out at its second element.
    const CNDE_OUTPUT_DATA before = cnde_output_data;
    const struct {
        const char *chunk;
        const char *error;
    } cases[] = {
        {"ReadInputBITRegs(121, 8)", "robot errcode:4"},
        {"ReadInputBITRegs(0, 9)", "robot errcode:4"},
        {"ReadOutputDBLRegs(64, 1)", "robot errcode:4"},
        {"ReadInputINTRegs(0)", "robot errcode:3"},
        {"WriteOutputINTRegs(62, 4, {1, 2, 3, 4})", "robot errcode:4"},
        {"WriteOutputBITRegs(0, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1})", "robot errcode:4"},
        {"WriteOutputDBLRegs(0, 2, {1})", "number expected, got nil)"},
        {"WriteOutputDBLRegs(0, 1)", "robot errcode:3"},
        {"SendCNDEMsg(1, string.rep('m', 1016))", "robot errcode:4"},
        {"SendCNDEMsg(1)", "robot errcode:3"},
        {"SendCNDEMsg(1, 'no peer yet')", "robot errcode:14"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string error = run(c.chunk);
        EXPECT_TRUE(endsWith(error, c.error)) << error;
    }
    EXPECT_EQ(0, memcmp(&before, &cnde_output_data, sizeof before));
    ASSERT_EQ("", run("r = RecvCNDEMsg()"));
    EXPECT_EQ(1, global("r"));
}

// The hook is a plain function with no test object to store into, so the frames live in a static
// list; the test empties it before use.
std::vector<std::string> &sentFrames()
{
    static std::vector<std::string> frames;
    return frames;
}

int captureFrame(const uint8_t *frame, int len)
{
    sentFrames().push_back(std::string((const char *)frame, (size_t)len));
    return len;
}

TEST_F(LuaCndeRegsTest, MessageIsOneTextFrameWithItsKind)
{
    sentFrames().clear();
    cndeSetSendHook(captureFrame);
    const std::string longest(1015, 'm');
    const std::string error = run("SendCNDEMsg(7, 'hello') r = SendCNDEMsg(2, '" + longest + "')");
    // The hook is removed before the first assertion, because a failing ASSERT leaves the test at
    // once and would keep it installed.
    cndeSetSendHook(nullptr);
    ASSERT_EQ("", error);
    EXPECT_EQ(1, global("r"));
    ASSERT_EQ(2u, sentFrames().size());
    const struct {
        std::string text;
        char kind;
    } expected[] = {{"hello", 7}, {longest, 2}};
    for (int i = 0; i < 2; i++) {
        const std::string &f = sentFrames()[i];
        // Nine bytes surround the text: seven before it, the last of them the kind, and two after
        // it. The longest text, 1015, thus makes a frame of 1024.
        ASSERT_EQ(expected[i].text.size() + 9, f.size());
        EXPECT_EQ(6, f[3]);  // text message
        // The length counts the kind byte and the text, low byte first. For 1015 characters it is
        // 1016, bytes 0xF8 and 0x03; without the uint8_t casts a signed char would turn 0xF8
        // negative.
        EXPECT_EQ(expected[i].text.size() + 1, (size_t)((uint8_t)f[4] | (uint8_t)f[5] << 8));
        EXPECT_EQ(expected[i].kind, f[6]);
        EXPECT_EQ(expected[i].text, f.substr(7, f.size() - 9));
    }
}

}  // namespace
