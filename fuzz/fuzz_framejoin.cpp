// The byte stream of a command connection (8080) cut into texts by the
// port's joiner, in reads whose sizes the input's first two bytes draw: the
// raw bytes through the joiner and the task side, and the input's lines as
// frames, some in zero-padded 2048-byte records, each of which must come out
// whole and once, in order, however the reads cut them.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "exthal/kxexhaltcpcmdthread.h"
#include "fuzz_support.h"

namespace {

struct Cutter {
    uint32_t state;
    size_t next()
    {
        state = state * 1103515245u + 12345u;
        const uint32_t r = state >> 16;
        // Mostly short reads, now and then one as long as the server's.
        return (r & 3) == 0 ? 1 + (r >> 2) % EXHAL_FRAME_LIMIT : 1 + (r >> 2) % 16;
    }
};

struct Sink {
    std::vector<std::string> texts;
};

void Keep(const char *text, void *context)
{
    const size_t len = strlen(text);
    FUZZ_CHECK(len > 0 && len <= 2 * EXHAL_FRAME_LIMIT);
    static_cast<Sink *>(context)->texts.emplace_back(text, len);
}

void Feed(FRAME_JOINER *joiner, const char *data, size_t size, uint32_t seed, Sink *sink)
{
    Cutter cut = {seed};
    for (size_t at = 0; at < size;) {
        size_t len = cut.next();
        if (len > size - at) len = size - at;
        exhalJoinerTake(joiner, data + at, len, at, Keep, sink);
        FUZZ_CHECK(exhalJoinerHeld(joiner) <= EXHAL_FRAME_LIMIT);
        at += len;
    }
}

// The input's lines as frame contents, without what the frame format keeps
// for itself.
std::vector<std::string> FramesOfLines(const uint8_t *data, size_t size, std::string *stream)
{
    std::vector<std::string> frames;
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            const char c = (char)data[i];
            if (c >= '0' && c <= 'z' && c != 'I') line += c;
            continue;
        }
        if (line.empty()) continue;
        if (line.size() > 1900) line.resize(1900);
        const std::string f = "/f/bIII" + std::to_string(frames.size() + 1) + "III377III" +
                              std::to_string(line.size()) + "III" + line + "III/b/f";
        frames.push_back(f);
        *stream += f;
        if (line[0] & 1) stream->append(EXHAL_FRAME_LIMIT - f.size(), '\0');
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
    exhalJoinerReset(&joiner);
    Feed(&joiner, (const char *)data, size, seed, &raw);
    FUZZ_CHECK(exhalJoinerExpire(&joiner, size + EXHAL_FRAME_HOLD_MS, Keep, &raw) <= 0);
    FUZZ_CHECK(exhalJoinerHeld(&joiner) == 0);
    for (const std::string &text : raw.texts) FuzzDeliverReceived(text.c_str(), TASK_MSG_TYPE_8080);
    for (const COMMAND_INTERACTION &cmd : FuzzTakeCommands()) FUZZ_CHECK(cmd.CmdSrc == TASK_MSG_TYPE_8080);

    std::string stream;
    const std::vector<std::string> frames = FramesOfLines(data, size, &stream);
    Sink cut;
    exhalJoinerReset(&joiner);
    Feed(&joiner, stream.data(), stream.size(), seed, &cut);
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
