// The byte stream of a command connection (8080) cut into texts by the
// port's joiner, in reads whose sizes (and times) the input's first two
// bytes draw: the raw bytes through the joiner, which must hand on what the
// plain statement of the framing rules does, and through the task side; and
// the input's lines as frames of up to 2048 bytes, some in zero-padded
// 2048-byte records, each of which must come out whole and once, in order,
// however the reads cut them.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/tests/framejoin_model.h"
#include "fuzz_support.h"

namespace {

using framejoin_model::kLimit;

struct Cutter {
    uint32_t state;
    uint32_t draw()
    {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
    size_t next()
    {
        const uint32_t r = draw();
        // Mostly short reads, now and then one as long as the server's or
        // longer than two of them.
        switch (r & 7) {
        case 0: return 1 + (r >> 3) % kLimit;
        case 1: return 1 + (r >> 3) % (2 * kLimit + 100);
        default: return 1 + (r >> 3) % 16;
        }
    }
    // The time from one read to the next: mostly none, now and then about
    // the hold time.
    uint64_t gap()
    {
        const uint32_t r = draw();
        if ((r & 15) == 0) return 975 + (r >> 4) % 50;
        return (r & 15) < 4 ? (r >> 4) % 50 : 0;
    }
};

struct Sink {
    std::vector<std::string> texts;
};

void Keep(const char *text, void *context)
{
    const size_t len = strlen(text);
    FUZZ_CHECK(len > 0 && len <= 2 * kLimit);
    static_cast<Sink *>(context)->texts.emplace_back(text, len);
}

// Feeds the reads the seed draws. With a model, the reads come at times the
// seed draws as well, each after the expiry the server runs before it, and
// the model takes the same reads and must agree after each.
void Feed(FRAME_JOINER *joiner, const char *data, size_t size, uint32_t seed, Sink *sink,
          framejoin_model::Joiner *model)
{
    Cutter cut = {seed};
    uint64_t now = 0;
    for (size_t at = 0; at < size;) {
        size_t len = cut.next();
        if (len > size - at) len = size - at;
        int left = 0;
        if (model != nullptr) {
            now += cut.gap();
            left = exhalJoinerExpire(joiner, now, Keep, sink);
        }
        exhalJoinerTake(joiner, data + at, len, now, Keep, sink);
        FUZZ_CHECK(exhalJoinerHeld(joiner) <= kLimit);
        if (model != nullptr) {
            FUZZ_CHECK(model->Expire(now) == left);
            model->Read(std::string(data + at, len), now);
            FUZZ_CHECK(model->texts == sink->texts);
            FUZZ_CHECK(model->held.size() == exhalJoinerHeld(joiner));
        }
        at += len;
    }
}

std::string Frame(size_t number, const std::string &content)
{
    return "/f/bIII" + std::to_string(number) + "III377III" + std::to_string(content.size()) + "III" + content +
           "III/b/f";
}

// The input's lines as frame contents: any bytes but a zero, with a frame
// end "/b/f" inside broken up (a read that ends right behind one ends its
// text there), each cut so that its frame fits one queue message.
std::vector<std::string> FramesOfLines(const uint8_t *data, size_t size, std::string *stream)
{
    std::vector<std::string> frames;
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            line += data[i] == 0 ? '0' : (char)data[i];
            continue;
        }
        if (line.empty()) continue;
        for (size_t at = line.find("/b/f"); at != std::string::npos; at = line.find("/b/f")) line[at + 3] = 'F';
        std::string f = Frame(frames.size() + 1, line);
        while (f.size() > kLimit) {
            line.resize(line.size() - (f.size() - kLimit));
            f = Frame(frames.size() + 1, line);
        }
        frames.push_back(f);
        *stream += f;
        if (line[0] & 1) stream->append(kLimit - f.size(), '\0');
        line.clear();
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld();
    if (size < 2) return 0;
    const uint32_t seed = (uint32_t)data[0] << 8 | data[1];
    data += 2;
    size -= 2;

    static FRAME_JOINER joiner;
    Sink raw;
    framejoin_model::Joiner model;
    exhalJoinerReset(&joiner);
    Feed(&joiner, (const char *)data, size, seed, &raw, &model);
    // Far beyond any time the reads took: what is held goes on.
    const uint64_t end = 1000 * (size + framejoin_model::kHoldMs);
    FUZZ_CHECK(exhalJoinerExpire(&joiner, end, Keep, &raw) <= 0);
    FUZZ_CHECK(model.Expire(end) <= 0);
    FUZZ_CHECK(model.texts == raw.texts);
    FUZZ_CHECK(exhalJoinerHeld(&joiner) == 0);
    for (const std::string &text : raw.texts) FuzzDeliverReceived(text.c_str(), TASK_MSG_TYPE_8080);
    for (const COMMAND_INTERACTION &cmd : FuzzTakeCommands()) FUZZ_CHECK(cmd.CmdSrc == TASK_MSG_TYPE_8080);

    std::string stream;
    const std::vector<std::string> frames = FramesOfLines(data, size, &stream);
    Sink cut;
    exhalJoinerReset(&joiner);
    Feed(&joiner, stream.data(), stream.size(), seed, &cut, nullptr);
    FUZZ_CHECK(exhalJoinerHeld(&joiner) == 0);
    std::vector<std::string> pieces;
    for (const std::string &text : cut.texts) {
        char **split = nullptr;
        int count = 0;
        ParseStickData(text.c_str(), (int)text.size(), &split, &count);
        for (int i = 0; i < count; ++i) {
            pieces.push_back(split[i]);
            free(split[i]);
        }
        free(split);
    }
    FUZZ_CHECK(pieces == frames);
    return 0;
}
