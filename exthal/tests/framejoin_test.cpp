// The cutting of a command connection's byte stream into the texts that go
// to the task side: frames cut anywhere are joined, padding goes nowhere,
// a text that begins no frame goes on at once, a held frame start only for
// so long and so far.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "basetools/publicfunc.h"
#include "exthal/kxexhaltcpcmdthread.h"

namespace {

std::string Frame(const std::string &content, int head = 1, int id = 377)
{
    return "/f/bIII" + std::to_string(head) + "III" + std::to_string(id) + "III" + std::to_string(content.size()) +
           "III" + content + "III/b/f";
}

void Collect(const char *text, void *context) { static_cast<std::vector<std::string> *>(context)->push_back(text); }

struct Joiner {
    FRAME_JOINER j;
    std::vector<std::string> out;
    Joiner() { exhalJoinerReset(&j); }
    void Read(const std::string &bytes, uint64_t nowMs = 0)
    {
        exhalJoinerTake(&j, bytes.data(), bytes.size(), nowMs, Collect, &out);
    }
    int Expire(uint64_t nowMs) { return exhalJoinerExpire(&j, nowMs, Collect, &out); }
};

std::string Zeros(size_t n) { return std::string(n, '\0'); }

TEST(FrameJoiner, EdgesOfTheStream)
{
    const std::string f1 = Frame("WaitMs(10)", 11), f2 = Frame("GetVersion()", 12, 202);
    const std::string big = Frame(std::string(1900, 'x'), 13);
    const std::string tooLong = "/f/bIII14III201III3000III" + std::string(2100, 'y');
    struct Case {
        const char *name;
        std::vector<std::string> reads;
        std::vector<std::string> texts;
        size_t held;
    } cases[] = {
        {"whole frame", {f1}, {f1}, 0},
        {"joined frames go on as one text", {f1 + f2}, {f1 + f2}, 0},
        {"cut inside the frame", {f1.substr(0, 10), f1.substr(10)}, {f1}, 0},
        {"cut inside the head", {f1.substr(0, 2), f1.substr(2)}, {f1}, 0},
        {"cut inside the end marker", {f1.substr(0, f1.size() - 2), f1.substr(f1.size() - 2)}, {f1}, 0},
        {"cut inside the join", {f1 + "/f", f2.substr(2)}, {f1, f2}, 0},
        {"held tail then a short read that begins the next frame",
         {f1.substr(0, 20), f1.substr(20) + f2.substr(0, 5), f2.substr(5)}, {f1, f2}, 0},
        {"tail longer than the read that ends it", {big.substr(0, 1920), big.substr(1920)}, {big}, 0},
        {"frame then the start of the next", {f1 + f2.substr(0, 9)}, {f1}, 9},
        {"zero padding behind a frame and before the next", {f1 + Zeros(40) + f2.substr(0, 10), f2.substr(10)},
         {f1, f2}, 0},
        {"zero-padded records read across", {f1 + Zeros(2048 - f1.size() - 7), Zeros(7) + f2 + Zeros(100)}, {f1, f2},
         0},
        {"padding cut inside the next head", {f1 + Zeros(5) + "/f", "/b" + f2.substr(4)}, {f1, f2}, 0},
        {"padding at the start of a read", {Zeros(3) + f1}, {f1}, 0},
        {"NUL inside a frame ends its text", {f1.substr(0, 15) + Zeros(1) + f1.substr(15), f2},
         {f1.substr(0, 15), f2}, 0},
        {"held frame start ended by NUL", {f1.substr(0, 15), Zeros(1) + f2}, {f1.substr(0, 15), f2}, 0},
        {"no frame goes on at once", {"hello"}, {"hello"}, 0},
        {"frame with garbage behind, as one text", {f1 + "xy"}, {f1 + "xy"}, 0},
        {"garbage after a read that ended a frame", {f1, "junk"}, {f1, "junk"}, 0},
        {"longer than a frame can be", {tooLong.substr(0, 2000), tooLong.substr(2000)}, {tooLong}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Joiner joiner;
        for (const std::string &r : c.reads) joiner.Read(r);
        EXPECT_EQ(c.texts, joiner.out);
        EXPECT_EQ(c.held, exhalJoinerHeld(&joiner.j));
    }
}

TEST(FrameJoiner, ByteAtATime)
{
    const std::string stream = Frame("WaitMs(1)", 21) + Frame("WaitMs(2)", 22) + Zeros(9) + Frame("WaitMs(3)", 23);
    Joiner joiner;
    for (char c : stream) joiner.Read(std::string(1, c));
    EXPECT_EQ((std::vector<std::string>{Frame("WaitMs(1)", 21), Frame("WaitMs(2)", 22), Frame("WaitMs(3)", 23)}),
              joiner.out);
}

TEST(FrameJoiner, HeldFrameStartGoesOnWhenItsTimeIsUp)
{
    const std::string f1 = Frame("WaitMs(10)");
    Joiner joiner;
    EXPECT_EQ(-1, joiner.Expire(0));
    joiner.Read(f1.substr(0, 8), 100);
    // A later piece does not restart the time of the frame it belongs to.
    joiner.Read(f1.substr(8, 4), 900);
    EXPECT_EQ(EXHAL_FRAME_HOLD_MS - 900, joiner.Expire(1000));
    EXPECT_TRUE(joiner.out.empty());
    EXPECT_EQ(0, joiner.Expire(100 + EXHAL_FRAME_HOLD_MS));
    EXPECT_EQ(std::vector<std::string>{f1.substr(0, 12)}, joiner.out);
    EXPECT_EQ(-1, joiner.Expire(5000));
    // The next frame's time begins with its own first bytes.
    joiner.Read(f1 + f1.substr(0, 5), 6000);
    EXPECT_EQ(EXHAL_FRAME_HOLD_MS, joiner.Expire(6000));
    // Padding holds nothing that could time out.
    Joiner padded;
    padded.Read(f1 + Zeros(3) + "/f", 0);
    EXPECT_EQ(-1, padded.Expire(EXHAL_FRAME_HOLD_MS * 5));
    EXPECT_EQ(std::vector<std::string>{f1}, padded.out);
}

// A stream of frames, some in zero-padded 2048-byte records, cut at random
// places into reads of random sizes: every frame reaches the task side
// whole, once, in order, and nothing else does.
const char *kSeedEnv = "ROBOT_PROPERTY_SEED";

void CheckStreamOfSeed(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coin(0, 3), count(1, 60), shortLen(1, 40), longLen(100, 1990);
    std::vector<std::string> frames;
    std::string stream;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const int len = coin(rng) == 0 ? longLen(rng) : shortLen(rng);
        std::string content;
        for (int k = 0; k < len; ++k) content += (char)('a' + rng() % 26);
        frames.push_back(Frame(content, i + 1));
        stream += frames.back();
        if (coin(rng) == 0) stream += Zeros(EXHAL_FRAME_LIMIT - frames.back().size());
    }
    std::uniform_int_distribution<size_t> readLen(1, EXHAL_FRAME_LIMIT);
    std::uniform_int_distribution<int> smallRead(1, 8);
    Joiner joiner;
    for (size_t at = 0; at < stream.size();) {
        size_t len = coin(rng) == 0 ? (size_t)smallRead(rng) : readLen(rng);
        len = std::min(len, stream.size() - at);
        joiner.Read(stream.substr(at, len));
        at += len;
    }
    std::vector<std::string> pieces;
    for (const std::string &text : joiner.out) {
        char **split = nullptr;
        int parts = 0;
        ParseStickData(text.c_str(), (int)text.size(), &split, &parts);
        for (int i = 0; i < parts; ++i) {
            pieces.push_back(split[i]);
            free(split[i]);
        }
        free(split);
    }
    size_t same = 0;
    while (same < frames.size() && same < pieces.size() && frames[same] == pieces[same]) ++same;
    EXPECT_TRUE(same == frames.size() && pieces.size() == frames.size())
        << "of " << frames.size() << " frames, " << pieces.size() << " pieces came out, the first "
        << same << " right, then " << (same < pieces.size() ? pieces[same].substr(0, 60) : "nothing")
        << "\nreplay: " << kSeedEnv << "=" << seed
        << " exthal_tests --gtest_filter=FrameJoiner.EveryFrameOfACutStreamGoesOnOnce";
    EXPECT_EQ(0u, exhalJoinerHeld(&joiner.j)) << "replay: " << kSeedEnv << "=" << seed;
}

TEST(FrameJoiner, EveryFrameOfACutStreamGoesOnOnce)
{
    // Fixed seeds by default; "random" draws a longer run of seeds, a number
    // replays one.
    const char *drawn = getenv(kSeedEnv);
    if (drawn != nullptr && strcmp(drawn, "random") == 0) {
        std::random_device source;
        for (int i = 0; i < 2000 && !HasFailure(); ++i) CheckStreamOfSeed(source());
    } else if (drawn != nullptr && drawn[0] != '\0') {
        CheckStreamOfSeed((unsigned)strtoul(drawn, nullptr, 10));
    } else {
        for (unsigned seed = 1; seed <= 40; ++seed) CheckStreamOfSeed(seed);
    }
}

}  // namespace
