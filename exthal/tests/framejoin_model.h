// The rules by which a command connection's byte stream is cut into the
// texts that go on to the task side, written plainly over whole strings, for
// the joiner's tests and fuzz program to hold the joiner against. The limit
// and the hold time are written as numbers here, not taken from the joiner's
// header, so that a change of either shows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace framejoin_model {

// One queue message: the longest frame start that is held back.
const size_t kLimit = 2048;
const uint64_t kHoldMs = 1000;

// Whether t is a frame's head or as much of it as there is.
inline bool BeginsFrame(const std::string &t)
{
    const std::string head = "/f/b";
    if (t.empty()) return false;
    return t.size() < head.size() ? head.compare(0, t.size(), t) == 0 : t.compare(0, head.size(), head) == 0;
}

// Where the frame that a read leaves open starts in s (a text without zero
// bytes), or s.size() when all of s goes on now. A frame starts at the
// text's start or right after a "/b/f"; the open one is the last start that
// begins a frame, so long as no frame end "III/b/f" lies behind it (that is
// a frame with something behind it, which goes on at once as it is) and s
// does not end on a "/b/f".
inline size_t OpenFrameStart(const std::string &s)
{
    const std::string tail = "/b/f";
    if (s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0) return s.size();
    for (size_t at = s.size(); at-- > 0;) {
        const bool start = at == 0 || (at >= tail.size() && s.compare(at - tail.size(), tail.size(), tail) == 0);
        if (!start || !BeginsFrame(s.substr(at))) continue;
        return s.find("III/b/f", at) == std::string::npos ? at : s.size();
    }
    return s.size();
}

struct Joiner {
    std::string held;        // the open frame start
    uint64_t heldSince = 0;  // when its last bytes came
    std::vector<std::string> texts;

    // One read at now; a read longer than kLimit is taken kLimit bytes at a time.
    void Read(const std::string &bytes, uint64_t now)
    {
        for (size_t at = 0; at < bytes.size(); at += kLimit) Piece(bytes.substr(at, kLimit), now);
    }

    // As the joiner's expiry: -1 when nothing is held, the milliseconds
    // left, or 0 when the held start has gone on now.
    int Expire(uint64_t now)
    {
        if (held.empty()) return -1;
        if (now - heldSince < kHoldMs) return (int)(kHoldMs - (now - heldSince));
        Emit(held);
        held.clear();
        return 0;
    }

private:
    void Emit(const std::string &t)
    {
        if (!t.empty()) texts.push_back(t);
    }

    void Piece(const std::string &piece, uint64_t now)
    {
        const std::string s = held + piece;
        held.clear();
        // Each zero byte ends the text before it; the zeros go nowhere.
        size_t begin = 0;
        for (size_t zero = s.find('\0'); zero != std::string::npos; zero = s.find('\0', begin)) {
            Emit(s.substr(begin, zero - begin));
            begin = s.find_first_not_of('\0', zero);
            if (begin == std::string::npos) begin = s.size();
        }
        const std::string last = s.substr(begin);
        const size_t open = OpenFrameStart(last);
        Emit(last.substr(0, open));
        std::string start = last.substr(open);
        if (start.size() > kLimit) {
            Emit(start);
            start.clear();
        }
        // The hold counts the client's silence from its last byte on.
        if (!start.empty()) heldSince = now;
        held = start;
    }
};

}  // namespace framejoin_model
