// The cutting of a command connection's byte stream into the texts that go
// to the task side: frames cut anywhere are joined, padding goes nowhere,
// a text that begins no frame goes on at once, a held frame start only for
// so long and so far, and never while its rest waits on the socket.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "basetools/publicfunc.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/tests/framejoin_model.h"

namespace {

using framejoin_model::kLimit;

std::string Frame(const std::string &content, int head = 1, int id = 377)
{
    return "/f/bIII" + std::to_string(head) + "III" + std::to_string(id) + "III" + std::to_string(content.size()) +
           "III" + content + "III/b/f";
}

// A frame of exactly total bytes, its content filled with c.
std::string FrameOfLength(size_t total, char c, int head = 1, int id = 377)
{
    for (size_t content = total > 60 ? total - 60 : 1; content < total; ++content) {
        const std::string f = Frame(std::string(content, c), head, id);
        if (f.size() == total) return f;
    }
    return "";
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
    const std::string marked = Frame("a/f/bIIIb/bf"), slashed = Frame("a/b/fb");
    const std::string f2048 = FrameOfLength(2048, 'a'), f2049 = FrameOfLength(2049, 'b'),
                      f2050 = FrameOfLength(2050, 'c');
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
        {"NUL inside a frame ends its text, what follows is a text of its own",
         {f1.substr(0, 15) + Zeros(1) + f1.substr(15), f2}, {f1.substr(0, 15), f1.substr(15), f2}, 0},
        {"held frame start ended by NUL", {f1.substr(0, 15), Zeros(1) + f2}, {f1.substr(0, 15), f2}, 0},
        {"padding ends where the zeros end", {f1 + Zeros(1), "hello"}, {f1, "hello"}, 0},
        {"text behind padding in the same read", {f1 + Zeros(3) + "hello" + Zeros(2) + f2}, {f1, "hello", f2}, 0},
        {"padding over two reads, then text", {f1 + Zeros(2), Zeros(2) + "hello"}, {f1, "hello"}, 0},
        {"padding, then a frame start that is held", {f1 + Zeros(1), f2.substr(0, 9)}, {f1}, 9},
        {"no frame goes on at once", {"hello"}, {"hello"}, 0},
        {"frame with garbage behind, as one text", {f1 + "xy"}, {f1 + "xy"}, 0},
        {"garbage after a read that ended a frame", {f1, "junk"}, {f1, "junk"}, 0},
        {"longer than a frame can be", {tooLong.substr(0, 2000), tooLong.substr(2000)}, {tooLong}, 0},
        // A frame end inside a content ends the text where a read ends on it.
        {"head and separator inside a content", {marked.substr(0, 26), marked.substr(26)}, {marked}, 0},
        {"a read that ends on a frame end inside a content", {slashed.substr(0, 26), slashed.substr(26)},
         {slashed.substr(0, 26), slashed.substr(26)}, 0},
        // One queue message holds 2048 bytes: a frame start is held up to that.
        {"2048 bytes joined", {f2048.substr(0, 2047), f2048.substr(2047)}, {f2048}, 0},
        {"a held start of 2048 bytes still joins", {f2049.substr(0, 2048), f2049.substr(2048)}, {f2049}, 0},
        {"a start of 2049 bytes goes on as it is",
         {f2050.substr(0, 2048), f2050.substr(2048, 1), f2050.substr(2049)}, {f2050.substr(0, 2049), "f"}, 0},
        {"a read of 2049 bytes is cut at 2048", {f2050.substr(0, 2049), f2050.substr(2049)},
         {f2050.substr(0, 2049), "f"}, 0},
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
    // The hold counts the client's silence: each piece that continues the
    // start begins it again, so a byte every 400 ms keeps the frame whole.
    uint64_t now = 100;
    for (size_t k = 8; k < f1.size(); ++k) {
        now += 400;
        EXPECT_EQ(EXHAL_FRAME_HOLD_MS - 400, joiner.Expire(now)) << "byte " << k;
        joiner.Read(f1.substr(k, 1), now);
    }
    EXPECT_EQ(std::vector<std::string>{f1}, joiner.out);
    joiner.out.clear();
    joiner.Read(f1.substr(0, 8), 1000);
    joiner.Read(f1.substr(8, 4), 1900);
    EXPECT_EQ(1, joiner.Expire(1900 + EXHAL_FRAME_HOLD_MS - 1));
    EXPECT_TRUE(joiner.out.empty());
    EXPECT_EQ(0, joiner.Expire(1900 + EXHAL_FRAME_HOLD_MS));
    EXPECT_EQ(std::vector<std::string>{f1.substr(0, 12)}, joiner.out);
    EXPECT_EQ(-1, joiner.Expire(5000));
    // The next frame's time begins with its own first bytes.
    joiner.Read(f1 + f1.substr(0, 5), 6000);
    EXPECT_EQ(EXHAL_FRAME_HOLD_MS, joiner.Expire(6000));
    // Padding holds nothing that could time out.
    Joiner padded;
    padded.Read(f1 + Zeros(3), 0);
    EXPECT_EQ(-1, padded.Expire(EXHAL_FRAME_HOLD_MS * 5));
    EXPECT_EQ(std::vector<std::string>{f1}, padded.out);
}

// A command connection one wait at a time: the client's end of a socket
// pair, and the server's joiner reading the other.
struct Connection {
    int server = -1, client = -1;
    Joiner joiner;
    Connection()
    {
        int fds[2];
        EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        server = fds[0];
        client = fds[1];
    }
    ~Connection()
    {
        close(server);
        CloseClient();
    }
    void Send(const std::string &bytes) { EXPECT_EQ((ssize_t)bytes.size(), write(client, bytes.data(), bytes.size())); }
    void CloseClient()
    {
        if (client >= 0) close(client);
        client = -1;
    }
    int Await(uint64_t nowMs) { return exhalJoinerAwait(&joiner.j, server, nowMs, Collect, &joiner.out); }
    // The server's read after a wait that answered 1.
    ssize_t Read(uint64_t nowMs)
    {
        char buffer[4096];
        const ssize_t got = recv(server, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) joiner.Read(std::string(buffer, (size_t)got), nowMs);
        return got;
    }
};

TEST(FrameJoiner, AHeldStartExpiresOnlyOnTheClientsSilence)
{
    const std::string f1 = Frame("WaitMs(10)");
    const std::string start = f1.substr(0, 12), rest = f1.substr(12);
    enum Client { kRestWaits, kSilent, kGone };
    struct Case {
        const char *name;
        Client client;
        uint64_t looksAtMs;  // when the server next looks, the start read at 0
        int awaited;
        std::vector<std::string> expired;
        std::vector<std::string> afterRead;
    } cases[] = {
        {"rest waiting as the hold ends", kRestWaits, EXHAL_FRAME_HOLD_MS, 1, {}, {f1}},
        {"rest waiting, the server held for ten holds", kRestWaits, 10 * EXHAL_FRAME_HOLD_MS, 1, {}, {f1}},
        {"client silent for the hold", kSilent, EXHAL_FRAME_HOLD_MS, 1, {start}, {start}},
        {"client silent, the hold not over", kSilent, EXHAL_FRAME_HOLD_MS - 1, 0, {}, {}},
        // Its end is read first: the start is dropped there, its answer having nobody to reach.
        {"client gone with a start held", kGone, 10 * EXHAL_FRAME_HOLD_MS, 1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn;
        conn.joiner.Read(start, 0);
        if (c.client == kRestWaits) conn.Send(rest);
        if (c.client == kGone) conn.CloseClient();
        EXPECT_EQ(c.awaited, conn.Await(c.looksAtMs));
        EXPECT_EQ(c.expired, conn.joiner.out);
        const ssize_t got = conn.Read(c.looksAtMs);
        EXPECT_EQ(c.client == kRestWaits ? (ssize_t)rest.size() : c.client == kGone ? 0 : -1, got);
        EXPECT_EQ(c.afterRead, conn.joiner.out);
    }
}

// ---- random streams ----

const char *kSeedEnv = "ROBOT_PROPERTY_SEED";

std::string Replay(unsigned seed, const char *test)
{
    return std::string("replay: ") + kSeedEnv + "=" + std::to_string(seed) +
           " build/exthal_tests --gtest_filter=FrameJoiner." + test;
}

// Runs check over the seeds of this run: a fixed set by default, 2000
// drawn ones with ROBOT_PROPERTY_SEED=random, one with a number.
template <typename Check>
void RunSeeds(Check check, unsigned fixedSeeds)
{
    const char *drawn = getenv(kSeedEnv);
    if (drawn != nullptr && strcmp(drawn, "random") == 0) {
        std::random_device source;
        for (int i = 0; i < 2000 && !::testing::Test::HasFailure(); ++i) check(source());
    } else if (drawn != nullptr && drawn[0] != '\0') {
        check((unsigned)strtoul(drawn, nullptr, 10));
    } else {
        for (unsigned seed = 1; seed <= fixedSeeds && !::testing::Test::HasFailure(); ++seed) check(seed);
    }
}

// count bytes of any value but zero (unless zeros is set), with the
// framing's own bytes and markers among them at a density the stream draws
// (none, now and then, or often), so that long frames stay whole as often as
// they are cut by what they hold.
std::string AnyBytes(std::mt19937 &rng, size_t count, bool zeros)
{
    static const std::string kMarks[] = {"/f/b", "/b/f", "III", "/b/f/f/b", "III/b/f",
                                         "/f/bIII", "/", "I", std::string(1, '\0')};
    static const unsigned kOneIn[] = {0, 1000, 50, 6};
    const unsigned oneIn = kOneIn[rng() % 4];
    std::string out;
    while (out.size() < count) {
        if (oneIn != 0 && rng() % oneIn == 0) {
            out += kMarks[rng() % 9];
        } else {
            out += rng() % 4 == 0 ? (char)(1 + rng() % 255) : (char)('a' + rng() % 26);
        }
    }
    out.resize(count);
    if (!zeros)
        for (char &c : out)
            if (c == '\0') c = '0';
    return out;
}

// The length of content that makes a frame of total bytes.
size_t ContentForTotal(size_t total, int head)
{
    size_t content = total > 60 ? total - 60 : 0;
    while (Frame(std::string(content, 'x'), head).size() < total) ++content;
    return content;
}

// Read sizes from one byte to beyond two reads of the server, mostly short.
size_t ReadSize(std::mt19937 &rng)
{
    switch (rng() % 4) {
    case 0: return 1 + rng() % 8;
    case 1: return 1 + rng() % 64;
    case 2: return 1 + rng() % kLimit;
    default: return 1 + rng() % (2 * kLimit + 100);
    }
}

// A stream and the offsets at which a read that ends there meets the
// joiner's edges: 2047 to 2049 bytes into a frame (the most it holds) and
// the last bytes of a frame.
struct CutStream {
    std::string bytes;
    std::vector<size_t> edges;

    void AddFrame(const std::string &f)
    {
        for (size_t into : {2047, 2048, 2049, 4096}) edges.push_back(bytes.size() + into);
        for (size_t before : {1, 2, 4}) edges.push_back(bytes.size() + f.size() - before);
        bytes += f;
    }
    // The next read from at: mostly up to the nearest edge, else of a random
    // size.
    size_t NextRead(std::mt19937 &rng, size_t at) const
    {
        size_t len = ReadSize(rng);
        if (rng() % 4 != 0) {
            size_t nearest = SIZE_MAX;
            for (size_t e : edges)
                if (e > at && e < nearest) nearest = e;
            if (nearest != SIZE_MAX) len = nearest - at;
        }
        return std::min(len, bytes.size() - at);
    }
};

// Printable form of a text for a failure message.
std::string Shown(const std::string &t)
{
    std::string out = "(" + std::to_string(t.size()) + " bytes) \"";
    for (size_t i = 0; i < t.size() && i < 100; ++i) {
        const unsigned char c = (unsigned char)t[i];
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        out += c >= 32 && c < 127 ? std::string(1, (char)c) : hex;
    }
    return out + (t.size() > 100 ? "...\"" : "\"");
}

// A stream of any bytes: frames whose contents hold any byte (zeros, the
// markers and "III" among them) and whose lengths reach the limit and pass
// it (2046 to 2050 bytes, often), zero runs and records,
// frames cut off, text that begins no frame; cut at random offsets into
// reads at random times, some a hold time apart. The joiner hands on what
// the plain statement of the rules does, read by read.
void CheckAnyStreamOfSeed(unsigned seed)
{
    std::mt19937 rng(seed);
    CutStream cut;
    std::string &stream = cut.bytes;
    const int items = 1 + (int)(rng() % 40);
    for (int i = 0; i < items; ++i) {
        const int head = 1 + (int)(rng() % 300);
        switch (rng() % 10) {
        case 0:
        case 1: cut.AddFrame(Frame(AnyBytes(rng, rng() % 40, true), head)); break;
        case 2: cut.AddFrame(Frame(AnyBytes(rng, 100 + rng() % 2000, rng() % 2 == 0), head)); break;
        case 3:
        case 4:
        case 5: {
            const size_t near = ContentForTotal(2046 + rng() % 5, head);
            cut.AddFrame(Frame(AnyBytes(rng, near, rng() % 4 == 0), head));
            break;
        }
        case 6: stream += Zeros(rng() % 2 ? 1 + rng() % 40 : kLimit - stream.size() % kLimit); break;
        case 7: stream += AnyBytes(rng, 1 + rng() % 60, true); break;
        case 8: {
            const std::string f = Frame(AnyBytes(rng, rng() % 2100, false), head);
            cut.AddFrame(f.substr(0, 1 + rng() % (f.size() - 1)));
            break;
        }
        default: cut.AddFrame(Frame(std::string(1 + rng() % 30, 'a' + (char)(rng() % 26)), head)); break;
        }
    }
    framejoin_model::Joiner model;
    Joiner joiner;
    uint64_t now = 0;
    size_t reads = 0, at = 0;
    // After a read (and the expiry before it): the same texts, the same
    // bytes held and the same time left.
    auto agree = [&](int left, int modelLeft) {
        size_t same = 0;
        while (same < joiner.out.size() && same < model.texts.size() && joiner.out[same] == model.texts[same]) ++same;
        if (same == joiner.out.size() && same == model.texts.size() && left == modelLeft &&
            exhalJoinerHeld(&joiner.j) == model.held.size())
            return true;
        ADD_FAILURE() << "after read " << reads << " (stream byte " << at << " of " << stream.size() << ", " << now
                      << " ms): text " << same << " is "
                      << (same < joiner.out.size() ? Shown(joiner.out[same]) : "missing") << ", the rules give "
                      << (same < model.texts.size() ? Shown(model.texts[same]) : "none") << "; held "
                      << exhalJoinerHeld(&joiner.j) << " bytes (rules: " << model.held.size() << "), time left "
                      << left << " ms (rules: " << modelLeft << ")\n"
                      << Replay(seed, "AnyCutStreamGoesOnAsTheRulesSay");
        return false;
    };
    while (at < stream.size()) {
        switch (rng() % 10) {
        case 6: case 7: now += 1 + rng() % 50; break;
        case 8: now += 990 + rng() % 21; break;
        case 9: now += 1000 + rng() % 2000; break;
        default: break;
        }
        const int left = joiner.Expire(now), modelLeft = model.Expire(now);
        const size_t len = cut.NextRead(rng, at);
        joiner.Read(stream.substr(at, len), now);
        model.Read(stream.substr(at, len), now);
        at += len;
        ++reads;
        if (!agree(left, modelLeft)) return;
    }
    now += 10 * framejoin_model::kHoldMs;
    const int left = joiner.Expire(now), modelLeft = model.Expire(now);
    if (agree(left, modelLeft)) {
        EXPECT_EQ(0u, exhalJoinerHeld(&joiner.j)) << Replay(seed, "AnyCutStreamGoesOnAsTheRulesSay");
    }
}

TEST(FrameJoiner, AnyCutStreamGoesOnAsTheRulesSay) { RunSeeds(CheckAnyStreamOfSeed, 300); }

// A stream of frames up to the longest a queue message holds, their
// contents any bytes but zero (markers and "III" among them) save a "/b/f"
// (a read that ends right behind one ends its text there), some in
// zero-padded 2048-byte records, cut at random offsets: every frame reaches
// the task side whole, once, in order, and nothing else does.
void CheckStreamOfSeed(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> frames;
    CutStream cut;
    std::string &stream = cut.bytes;
    const int n = 1 + (int)(rng() % 60);
    for (int i = 0; i < n; ++i) {
        size_t len;
        switch (rng() % 4) {
        case 0: len = 100 + rng() % (ContentForTotal(kLimit, i + 1) - 99); break;
        case 1: len = ContentForTotal(2047 + rng() % 2, i + 1); break;
        default: len = rng() % 41; break;
        }
        std::string content = AnyBytes(rng, len, false);
        for (size_t at = content.find("/b/f"); at != std::string::npos; at = content.find("/b/f"))
            content[at + 3] = 'F';
        frames.push_back(Frame(content, i + 1));
        cut.AddFrame(frames.back());
        if (rng() % 4 == 0) stream += Zeros(kLimit - frames.back().size());
    }
    Joiner joiner;
    for (size_t at = 0; at < stream.size();) {
        const size_t len = cut.NextRead(rng, at);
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
        << "of " << frames.size() << " frames, " << pieces.size() << " pieces came out, the first " << same
        << " right, then " << (same < pieces.size() ? Shown(pieces[same]) : "nothing") << " for "
        << (same < frames.size() ? Shown(frames[same]) : "no frame") << "\n"
        << Replay(seed, "EveryFrameOfACutStreamGoesOnOnce");
    EXPECT_EQ(0u, exhalJoinerHeld(&joiner.j)) << Replay(seed, "EveryFrameOfACutStreamGoesOnOnce");
}

TEST(FrameJoiner, EveryFrameOfACutStreamGoesOnOnce) { RunSeeds(CheckStreamOfSeed, 100); }

}  // namespace
