// The payload, friction and joint-model identification built-ins over the
// stepped arm.

#include <stdio.h>

#include <string>
#include <vector>

#include "cmdiface/luaapp/tests/builtin_cases.h"

namespace {

using LuaIdentifyTest = LuaAppCaseTest;

// Each row gives a chunk, optional hooks that start and end a motion, the expected error text, the
// line and the elapsed time it is due at, and a check of the values in r. In the rows that wait,
// the time equals the tick given to idleAt or errorAt, so an arm idle at 25 must give a call that
// returns at 25.
TEST_F(LuaIdentifyTest, EdgeCasesOfTheIdentificationBuiltins)
{
    // g holds twelve gains and six holds six zeros. The eleven-gain row writes its own table, so
    // reading the twelfth entry meets nil and raises the error.
    const char *gains = "g = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}\nsix = {0, 0, 0, 0, 0, 0}\n";
    const BuiltinCase cases[] = {
        {"window 1001 refused", "r = {LoadIdentifySetParam(1001)}", nullptr, nullptr, "robot errcode:4", 0, 0,
         nullptr},
        {"window 1000 taken", "r = {LoadIdentifySetParam(1000)}", nullptr, nullptr, "", 0, 0, gives({1})},
        {"switch 2 refused", "r = {LoadIdentifyDynOnOff(2)}", nullptr, nullptr, "robot errcode:4", 0, 0, nullptr},
        {"switch 1 taken", "r = {LoadIdentifyDynOnOff(1)}", nullptr, nullptr, "", 0, 0, gives({1})},
        {"switch without its argument", "r = {LoadIdentifyDynOnOff()}", nullptr, nullptr, "robot errcode:3", 0, 0,
         nullptr},
        {"switch read strictly", "r = {LoadIdentifyDynOnOff('on')}", nullptr, nullptr,
         "number expected, got string)", 0, 0, nullptr},
        // The sampled identification answers nothing to Lua; its line is set first.
        {"sample and resets push nothing",
         "\nr = {select('#', LoadIdentifyDynFilterInit()), select('#', LoadIdentifyDynVarInit()),"
         " select('#', LoadIdentifyMain(six, six, 1))}",
         nullptr, nullptr, "", 2, 0, gives({0, 0, 0})},
        {"sample without its duration", "\n\nLoadIdentifyMain(six, six)", nullptr, nullptr,
         "number expected, got no value)", 3, 0, nullptr},
        {"eleven gains", "r = {LoadIdentifyGetResult({1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0})}", nullptr, nullptr,
         "number expected, got nil)", 1, 0, nullptr},
        {"result of an unarmed identification", "r = {LoadIdentifyGetResult(g)}", nullptr, nullptr, "", 1, 0,
         [](const std::vector<double> &r) { EXPECT_EQ(4u, r.size()); }},
        // The pose identification waits for the idle arm and does not look at the service's answer.
        {"pose number out of range", "r = {SetCurrentLoadIdentifyPoint(10)}", busy, idleAt(25), "", 0, 25,
         gives({1})},
        {"nothing recorded: zeros", "r = {ComputCurrentLoadIdentify()}", nullptr, nullptr, "", 0, 0,
         [](const std::vector<double> &r) {
             // The comparison is exact because a computation with nothing recorded must give true
             // zeros, not small remainders of a fit.
             EXPECT_EQ(std::vector<double>(4, 0), r);
             EXPECT_STREQ("0.000000,0.000000,0.000000,0.000000", resultRecord().msgcontent);
         }},
        {"computation takes no argument", "r = {ComputCurrentLoadIdentify(1)}", nullptr, nullptr,
         "robot errcode:3", 0, 0, nullptr},
        {"error while waiting", "r = {SetCurrentLoadIdentifyFlag(1)}", busy, errorAt(15), "robot errcode:14", 0, 15,
         nullptr},
        {"friction of joint 7 refused", "r = {JointFrictionIdentifyStart(7)}", busy, idleAt(10), "robot errcode:4",
         0, 10, nullptr},
        {"joint model of joint 0 refused", "r = {JointModelIdentifyEnd(0)}", nullptr, nullptr, "robot errcode:4", 0,
         0, nullptr},
        {"joint model result: ten values", "r = {GetJointModelIdentifyResult()}", nullptr, nullptr, "", 0, 0,
         [](const std::vector<double> &r) { EXPECT_EQ(10u, r.size()); }},
    };
    // The row count is taken from the array itself, so a row can be added without changing a
    // number here.
    runCases(cases, sizeof cases / sizeof cases[0], gains);
}

// Parses "{a,...},{b,...},{c,...},s" into its numbers, group by group.
std::vector<double> textNumbers(const char *text)
{
    // strtod leaves end at p when no number starts there, and the loop then steps over one
    // character. For "{1.5,-2}" it skips the brace, reads 1.5, skips the comma, reads -2 and skips
    // the closing brace. Without that step the loop would stay on the brace for ever.
    std::vector<double> values;
    for (const char *p = text; *p != '\0';) {
        char *end = nullptr;
        const double v = strtod(p, &end);
        if (end == p) {
            p++;
            continue;
        }
        values.push_back(v);
        p = end;
    }
    return values;
}

// The identification is started and ended with no motion between, so the fit has no samples and
// the tables still come back full.
TEST_F(LuaIdentifyTest, FrictionResultOrdersItsTextAndItsTablesDifferently)
{
    ASSERT_EQ("", run("JointFrictionIdentifyStart(2) JointFrictionIdentifyEnd(2)\n"
                      "real, model, err, status = GetJointFrictionIdentifyResult()"));
    const std::string text = resultRecord().msgcontent;
    ASSERT_EQ('{', text[0]);
    const std::vector<double> numbers = textNumbers(text.c_str());
    // Three groups of ten and the status make 31 numbers.
    ASSERT_EQ(31u, numbers.size());
    // Reads entries 1 to 10 of a global table and leaves the Lua stack as it was: one pop for each
    // entry and one for the table. A missing entry would read as 0.
    auto table = [this](const char *name) {
        std::vector<double> values;
        lua_getglobal(L, name);
        for (int k = 1; k <= 10; k++) {
            lua_rawgeti(L, -1, k);
            values.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return values;
    };
    const std::vector<double> real = table("real"), model = table("model"), err = table("err");
    ASSERT_NE(real, model);  // the reference curve of joint 2 against a fit of no samples
    for (int k = 0; k < 10; k++) {
        // The text puts the model group first and the real group second, while the Lua call
        // returns real before model. Swapping the two offsets would go unnoticed if both curves
        // were equal, which is why they are required to differ above.
        EXPECT_NEAR(model[k], numbers[k], 1e-6) << k;
        EXPECT_NEAR(real[k], numbers[10 + k], 1e-6) << k;
        EXPECT_NEAR(err[k], numbers[20 + k], 1e-6) << k;
        // The error is model minus real, in that sign. The looser tolerance leaves room for
        // rounding in the separate values.
        EXPECT_NEAR(model[k] - real[k], err[k], 1e-3) << k;
    }
    // Index 30 is the value after the three groups.
    EXPECT_EQ(global("status"), numbers[30]);
}

}  // namespace
