/*
 * Covers the text helpers around client frames: building a frame from a command record, cutting a
 * read with several joined frames apart, splitting strings, and converting bytes and numbers to
 * text. The library hands back arrays of C strings from the heap, so small wrappers copy them into
 * vectors and free them, leaving the tests to compare plain lists. Many cases pin edge behaviour
 * such as cut output, refused arguments and untouched outputs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "basetools/publicfunc.h"

namespace {

// nMsglen stays 0 here; the frames still carry the right length, so it is measured from the
// content rather than read from the record.
COMMAND_INTERACTION record(const char *head, int type, const char *content, int state)
{
    COMMAND_INTERACTION r;
    memset(&r, 0, sizeof r);
    snprintf(r.msghead, sizeof r.msghead, "%s", head);
    r.nType = type;
    snprintf(r.msgcontent, sizeof r.msgcontent, "%s", content);
    r.nState = state;
    return r;
}

std::string frameOf(const COMMAND_INTERACTION &r)
{
    std::vector<char> out(FRAME_TEXT_SIZE, '\0');
    MakeData_Command(&r, out.data());
    return out.data();
}

// Both the array and each string in it belong to the caller, hence a free for each frame and one
// for the array.
std::vector<std::string> parse(const std::string &joined)
{
    char **frames = nullptr;
    int count = 0;
    ParseStickData(joined.c_str(), (int)joined.size(), &frames, &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(frames[i]);
        free(frames[i]);
    }
    free(frames);
    return out;
}

std::vector<std::string> splitText(const char *text, std::vector<const char *> seps, int compress,
                                   int keep, int *rc)
{
    char **parts = nullptr;
    // With -1 the loop below runs zero times when a refused call leaves the count alone, and free
    // accepts the null array.
    int count = -1;
    *rc = strsplit(&parts, &count, text, seps.data(), (int)seps.size(), compress, keep);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(parts[i]);
        free(parts[i]);
    }
    free(parts);
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(ClientFrame, BuildsFramesFromRecords)
{
    // Content takes precedence: "hello" is sent with length 5 and state 7 does not appear. With
    // empty content the state is sent as decimal text, so -99 gives length 3.
    EXPECT_EQ("/f/bIII12III101III5IIIhelloIII/b/f", frameOf(record("12", 101, "hello", 7)));
    EXPECT_EQ("/f/bIII12III-3III1III0III/b/f", frameOf(record("12", -3, "", 0)));
    EXPECT_EQ("/f/bIIIhIII201III3III-99III/b/f", frameOf(record("h", 201, "", -99)));

    // Full-size fields without terminators stay within the frame buffer.
    COMMAND_INTERACTION full = record("", INT32_MIN, "", 0);
    memset(full.msghead, 'H', sizeof full.msghead);
    memset(full.msgcontent, 'c', sizeof full.msgcontent);
    std::string frame = frameOf(full);
    EXPECT_EQ(0u, frame.find("/f/bIIIHHHHHHHHIII-2147483648III6143III"));
    // INT32_MIN has the longest type text, 11 characters. With 8 head characters and 6143 of
    // content the frame comes to 6189 characters, which with the terminator fills the buffer
    // exactly.
    EXPECT_EQ(FRAME_TEXT_SIZE - 1, (int)frame.size());
    EXPECT_EQ("III/b/f", frame.substr(frame.size() - 7));

    char untouched[4] = "abc";
    // A null record must leave the output alone.
    MakeData_Command(nullptr, untouched);
    EXPECT_STREQ("abc", untouched);
}

TEST(ClientFrame, SplitsJoinedFramesAndRestoresTheirMarkers)
{
    const std::string a = "/f/bIII1III101III1IIIaIII/b/f";
    const std::string b = "/f/bIII1III102III1IIIbIII/b/f";
    const std::string c = "/f/bIII1III103III1IIIcIII/b/f";
    // Joined frames meet as "/b/f/f/b", and cutting there removes the end marker of one frame and
    // the start marker of the next. The first piece therefore gets its end back, the last its
    // start, and a middle one both.
    struct Case {
        const char *name;
        std::string read;
        Strings expect;
    };
    const Case cases[] = {
        {"one frame", a, {a}},
        {"two joined", a + b, {a, b}},
        {"three joined: middle gets both markers", a + b + c, {a, b, c}},
        // The lone piece is kept as it came; the caller's frame check rejects it.
        {"read starting with the separator gives no empty frame", "/b/f" + b, {b.substr(4)}},
        {"second frame cut by the end of the read", a + b.substr(0, 12), {a, b.substr(0, 12)}},
        {"empty read", "", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.expect, parse(k.read));
    }

    // A frame too long for its buffer is cut, never written past it.
    std::string huge = a + "/f/b" + std::string(7000, 'x');
    Strings parts = parse(huge);
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(MAXDATASIZE - 1, (int)parts[1].size());

    // Below 1 the outputs stay as the caller set them.
    char **frames = reinterpret_cast<char **>(0x1);
    // These are marker values; the pointer is compared but not followed or freed.
    int count = 5;
    ParseStickData(a.c_str(), 0, &frames, &count);
    EXPECT_EQ(5, count);
    EXPECT_EQ(reinterpret_cast<char **>(0x1), frames);
}

TEST(StringSplit, SeparatorRulesAndBadArguments)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<const char *> seps;
        // compress drops empty pieces. keep stores the separator found after each piece, and an
        // empty string after the last piece, where no separator follows; "a,,b" with both set thus
        // gives five entries.
        int compress, keep;
        Strings expect;
    };
    const Case cases[] = {
        {"compressed", "a,,b", {","}, 1, 0, {"a", "b"}},
        {"empty piece kept", "a,,b", {","}, 0, 0, {"a", "", "b"}},
        {"separators kept", "a,,b", {","}, 1, 1, {"a", ",", ",", "b", ""}},
        {"leading separator", ",a", {","}, 0, 0, {"", "a"}},
        {"trailing separator gives no empty piece", "a,", {","}, 0, 0, {"a"}},
        {"earliest of several separators", "a;b,c", {",", ";"}, 1, 0, {"a", "b", "c"}},
        {"first listed wins at one place", "a--b", {"-", "--"}, 0, 1, {"a", "-", "", "-", "b", ""}},
        {"no separator in the text", "abc", {","}, 1, 0, {"abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 1 proves that the 0 below was written by the call.
        int rc = 1;
        EXPECT_EQ(c.expect, splitText(c.text, c.seps, c.compress, c.keep, &rc));
        EXPECT_EQ(0, rc);
    }

    // Empty text, an empty separator, a negative flag and an empty separator list are each refused
    // with -1 and no pieces.
    int rc = 0;
    EXPECT_TRUE(splitText("", {","}, 1, 0, &rc).empty());
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(splitText("a,b", {""}, 1, 0, &rc).empty());
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(splitText("a,b", {","}, -1, 0, &rc).empty());
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(splitText("a,b", {}, 1, 0, &rc).empty());
    EXPECT_EQ(-1, rc);
}

TEST(StringHelpers, HexDecimalAndSubstringRenderings)
{
    const uint8_t bytes[] = {0x0A, 0xFF};
    char hex[16];
    // The return value counts hex digits, not the 6 characters written with their blanks.
    // StringToBytes likewise takes and returns a digit count, 4 for two bytes.
    EXPECT_EQ(4, BytesToString(bytes, hex, 2));
    EXPECT_STREQ("0A FF ", hex);
    uint8_t back[2] = {0, 0};
    EXPECT_EQ(4, StringToBytes(hex, back, 4));
    EXPECT_EQ(0x0A, back[0]);
    EXPECT_EQ(0xFF, back[1]);
    StringToBytes("0a ", back, 2);  // lower-case digits read too
    EXPECT_EQ(0x0A, back[0]);

    const uint8_t values[] = {1, 22, 255};
    char text[16];
    // The filler makes a missing terminator show up in the comparison.
    memset(text, 'x', sizeof text);
    EXPECT_EQ(0, Arrayu8ToString(values, 3, text, sizeof text));
    EXPECT_STREQ("1,22,255", text);
    // No values at all still give the text "0", not an empty string.
    EXPECT_EQ(0, Arrayu8ToString(values, 0, text, sizeof text));
    EXPECT_STREQ("0", text);
    // Four characters and the terminator fit, so "1,22,255" ends after "1,22".
    char small[5];
    Arrayu8ToString(values, 3, small, sizeof small);  // cut, never past the buffer
    EXPECT_STREQ("1,22", small);

    struct Count {
        const char *text, *sub;
        int expect;
    };
    // Matches do not overlap: "aa" is counted twice in "aaaa", not three times. An empty substring
    // counts once per character of the text.
    const Count counts[] = {
        {"aaaa", "aa", 2}, {"aaab", "aab", 0}, {"abc", "", 3}, {"xabxab", "ab", 2}, {"ab", "abc", 0},
    };
    for (const Count &c : counts) {
        EXPECT_EQ(c.expect, findsubstring(c.text, c.sub)) << c.text << " / " << c.sub;
    }

    char rows[4][500];
    char line[] = "  one two,,three ";
    // Each character of " ," separates, and runs of them or blanks at the ends produce no empty
    // rows.
    EXPECT_EQ(3, split(rows, line, " ,"));
    EXPECT_STREQ("three", rows[2]);
}
