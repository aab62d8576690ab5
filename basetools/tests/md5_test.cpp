/*
 * Checks that the MD5 functions give the published digests and that the way a message is cut into
 * updates does not change the result. Each check goes through one helper that runs init, any
 * number of updates and final on a fresh context, then renders the 16 bytes as lower-case hex for
 * comparison.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "basetools/md5.h"

namespace {

std::string hex(const uint8_t digest[16])
{
    char text[33];
    for (int i = 0; i < 16; ++i) {
        // Each call writes two digits and a terminator, which the next call overwrites; the last
        // terminator lands in text[32].
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    }
    return text;
}

// Digest of message fed in pieces whose sizes cycle through pieceSizes.
std::string digestInPieces(const std::string &message, const std::vector<uint32_t> &pieceSizes)
{
    MD5_CTX ctx;
    MD5Init(&ctx);
    size_t pos = 0;
    // A piece of size 0 advances i but not pos, so pieceSizes needs at least one non-zero entry or
    // the loop would not end.
    for (size_t i = 0; pos < message.size(); ++i) {
        uint32_t n = pieceSizes[i % pieceSizes.size()];
        n = (uint32_t)std::min<size_t>(n, message.size() - pos);
        MD5Update(&ctx, reinterpret_cast<const uint8_t *>(message.data()) + pos, n);
        pos += n;
    }
    uint8_t digest[16];
    MD5Final(&ctx, digest);
    return hex(digest);
}

struct Rfc1321Case {
    const char *message;
    const char *digest;
};

const Rfc1321Case kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(Md5, TestSuiteDigestsFedAtOnceAndInPieces)
{
    for (const Rfc1321Case &c : kSuite) {
        SCOPED_TRACE(c.message);
        std::string message = c.message;
        // One update carries the whole message; the empty message gets no update at all, only init
        // and final.
        EXPECT_EQ(c.digest, digestInPieces(message, {(uint32_t)std::max<size_t>(message.size(), 1)}));
        EXPECT_EQ(c.digest, digestInPieces(message, {1}));
        EXPECT_EQ(c.digest, digestInPieces(message, {3, 7, 50}));
    }
}

TEST(Md5, PiecesAcrossBlockBoundariesGiveTheDigestOfTheWhole)
{
    // Lengths around the padding limit (55, 56) and the block size (63, 64, 65),
    // and a long message fed in sizes that straddle block edges.
    for (size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string message;
        for (size_t i = 0; i < len; ++i) {
            message.push_back((char)('a' + i % 26));
        }
        SCOPED_TRACE(len);
        std::string whole = digestInPieces(message, {(uint32_t)len});
        EXPECT_EQ(whole, digestInPieces(message, {1}));
        // The pieces end at offsets 63, 64, 128 and 193, so the 128-byte piece after the empty
        // update starts one byte into a block.
        EXPECT_EQ(whole, digestInPieces(message, {63, 1, 64, 65, 0, 128}));
    }
    // One million 'a' (a well-known reference value), fed in uneven pieces.
    std::string million(1000000, 'a');
    EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", digestInPieces(million, {4096, 333, 64}));
}
