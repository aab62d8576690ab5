/*
 * Computes an MD5 digest from data handed over in pieces of any size. MD5Init sets the context,
 * MD5Update counts the bits and runs MD5Transform on each full 64-byte block while the context's
 * buffer keeps the rest, and MD5Final pads the message through MD5Update and writes the digest.
 * All progress lives in the context, so separate contexts do not affect each other.
 */
#include "basetools/md5.h"

#include <string.h>

namespace {

// Shift amounts of the four rounds.
constexpr unsigned S11 = 7, S12 = 12, S13 = 17, S14 = 22;
constexpr unsigned S21 = 5, S22 = 9, S23 = 14, S24 = 20;
constexpr unsigned S31 = 4, S32 = 11, S33 = 16, S34 = 23;
constexpr unsigned S41 = 6, S42 = 10, S43 = 15, S44 = 21;

const uint8_t PADDING[64] = {0x80};

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
// n must be 1 to 31, since a shift by 32 is undefined; the amounts in use run from 4 to 23.
inline uint32_t ROTATE_LEFT(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// One step: only a changes, and its sums must wrap modulo 2^32. GG, HH and II differ only in the
// mixing function.
inline void FF(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, unsigned s, uint32_t ac)
{
    a = ROTATE_LEFT(a + F(b, c, d) + x + ac, s) + b;
}
inline void GG(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, unsigned s, uint32_t ac)
{
    a = ROTATE_LEFT(a + G(b, c, d) + x + ac, s) + b;
}
inline void HH(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, unsigned s, uint32_t ac)
{
    a = ROTATE_LEFT(a + H(b, c, d) + x + ac, s) + b;
}
inline void II(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, unsigned s, uint32_t ac)
{
    a = ROTATE_LEFT(a + I(b, c, d) + x + ac, s) + b;
}

// Words to little-endian bytes; len is a multiple of 4.
void MD5Encode(uint8_t *output, const uint32_t *input, unsigned len)
{
    for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
        output[j] = (uint8_t)(input[i] & 0xff);
        output[j + 1] = (uint8_t)((input[i] >> 8) & 0xff);
        output[j + 2] = (uint8_t)((input[i] >> 16) & 0xff);
        output[j + 3] = (uint8_t)((input[i] >> 24) & 0xff);
    }
}

// Little-endian bytes to words; len is a multiple of 4.
void MD5Decode(uint32_t *output, const uint8_t *input, unsigned len)
{
    for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
        // Each byte is widened before the shift; as an int, a byte of 0x80 or more shifted by 24
        // would reach the sign bit.
        output[i] = (uint32_t)input[j] | ((uint32_t)input[j + 1] << 8) |
                    ((uint32_t)input[j + 2] << 16) | ((uint32_t)input[j + 3] << 24);
    }
}

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    MD5Decode(x, block, 64);

    // The arguments rotate at each step, so the register just updated is the next step's b.
    FF(a, b, c, d, x[0], S11, 0xd76aa478);
    FF(d, a, b, c, x[1], S12, 0xe8c7b756);
    FF(c, d, a, b, x[2], S13, 0x242070db);
    FF(b, c, d, a, x[3], S14, 0xc1bdceee);
    FF(a, b, c, d, x[4], S11, 0xf57c0faf);
    FF(d, a, b, c, x[5], S12, 0x4787c62a);
    FF(c, d, a, b, x[6], S13, 0xa8304613);
    FF(b, c, d, a, x[7], S14, 0xfd469501);
    FF(a, b, c, d, x[8], S11, 0x698098d8);
    FF(d, a, b, c, x[9], S12, 0x8b44f7af);
    FF(c, d, a, b, x[10], S13, 0xffff5bb1);
    FF(b, c, d, a, x[11], S14, 0x895cd7be);
    FF(a, b, c, d, x[12], S11, 0x6b901122);
    FF(d, a, b, c, x[13], S12, 0xfd987193);
    FF(c, d, a, b, x[14], S13, 0xa679438e);
    FF(b, c, d, a, x[15], S14, 0x49b40821);

    // The word index now moves by 5 from 1, modulo 16: 1, 6, 11, 0 and so on. The third round
    // moves by 3 from 5, the fourth by 7 from 0, so each round uses every word once.
    GG(a, b, c, d, x[1], S21, 0xf61e2562);
    GG(d, a, b, c, x[6], S22, 0xc040b340);
    GG(c, d, a, b, x[11], S23, 0x265e5a51);
    GG(b, c, d, a, x[0], S24, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], S21, 0xd62f105d);
    GG(d, a, b, c, x[10], S22, 0x02441453);
    GG(c, d, a, b, x[15], S23, 0xd8a1e681);
    GG(b, c, d, a, x[4], S24, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], S21, 0x21e1cde6);
    GG(d, a, b, c, x[14], S22, 0xc33707d6);
    GG(c, d, a, b, x[3], S23, 0xf4d50d87);
    GG(b, c, d, a, x[8], S24, 0x455a14ed);
    GG(a, b, c, d, x[13], S21, 0xa9e3e905);
    GG(d, a, b, c, x[2], S22, 0xfcefa3f8);
    GG(c, d, a, b, x[7], S23, 0x676f02d9);
    GG(b, c, d, a, x[12], S24, 0x8d2a4c8a);

    HH(a, b, c, d, x[5], S31, 0xfffa3942);
    HH(d, a, b, c, x[8], S32, 0x8771f681);
    HH(c, d, a, b, x[11], S33, 0x6d9d6122);
    HH(b, c, d, a, x[14], S34, 0xfde5380c);
    HH(a, b, c, d, x[1], S31, 0xa4beea44);
    HH(d, a, b, c, x[4], S32, 0x4bdecfa9);
    HH(c, d, a, b, x[7], S33, 0xf6bb4b60);
    HH(b, c, d, a, x[10], S34, 0xbebfbc70);
    HH(a, b, c, d, x[13], S31, 0x289b7ec6);
    HH(d, a, b, c, x[0], S32, 0xeaa127fa);
    HH(c, d, a, b, x[3], S33, 0xd4ef3085);
    HH(b, c, d, a, x[6], S34, 0x04881d05);
    HH(a, b, c, d, x[9], S31, 0xd9d4d039);
    HH(d, a, b, c, x[12], S32, 0xe6db99e5);
    HH(c, d, a, b, x[15], S33, 0x1fa27cf8);
    HH(b, c, d, a, x[2], S34, 0xc4ac5665);

    II(a, b, c, d, x[0], S41, 0xf4292244);
    II(d, a, b, c, x[7], S42, 0x432aff97);
    II(c, d, a, b, x[14], S43, 0xab9423a7);
    II(b, c, d, a, x[5], S44, 0xfc93a039);
    II(a, b, c, d, x[12], S41, 0x655b59c3);
    II(d, a, b, c, x[3], S42, 0x8f0ccc92);
    II(c, d, a, b, x[10], S43, 0xffeff47d);
    II(b, c, d, a, x[1], S44, 0x85845dd1);
    II(a, b, c, d, x[8], S41, 0x6fa87e4f);
    II(d, a, b, c, x[15], S42, 0xfe2ce6e0);
    II(c, d, a, b, x[6], S43, 0xa3014314);
    II(b, c, d, a, x[13], S44, 0x4e0811a1);
    II(a, b, c, d, x[4], S41, 0xf7537e82);
    II(d, a, b, c, x[11], S42, 0xbd3af235);
    II(c, d, a, b, x[2], S43, 0x2ad7d2bb);
    II(b, c, d, a, x[9], S44, 0xeb86d391);

    // The old state is added to the result, so the rounds must work on copies.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5_CTX *context)
{
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX *context, const uint8_t *input, uint32_t inputlen)
{
    unsigned index = (context->count[0] >> 3) & 0x3F;
    uint32_t bits = inputlen << 3;
    context->count[0] += bits;
    // A sum smaller than what was added has wrapped: carry one into the high word.
    if (context->count[0] < bits) {
        context->count[1]++;
    }
    // Adds the three bits that the shift by 3 dropped: for 0x20000000 bytes, bits is 0 and the
    // high word grows by 1.
    context->count[1] += inputlen >> 29;

    unsigned partlen = 64 - index;
    uint32_t i = 0;
    // With 10 bytes held and 150 coming, partlen is 54: those complete the buffered block, bytes
    // 54 to 117 are transformed straight from input, and the last 32 are stored at the start of
    // the buffer.
    if (inputlen >= partlen) {
        memcpy(&context->buffer[index], input, partlen);
        MD5Transform(context->state, context->buffer);
        for (i = partlen; i + 63 < inputlen; i += 64) {
            MD5Transform(context->state, &input[i]);
        }
        index = 0;
    }
    if (inputlen > i) {
        memcpy(&context->buffer[index], &input[i], inputlen - i);
    }
}

void MD5Final(MD5_CTX *context, uint8_t digest[16])
{
    uint8_t bits[8];
    // Saved before padding, because MD5Update counts the padding too.
    MD5Encode(bits, context->count, 8);
    // Pad to 56 bytes modulo 64, then append the bit count.
    unsigned index = (context->count[0] >> 3) & 0x3f;
    // Gives 1 to 64 bytes: an index of 55 needs 1, while 56 leaves no room for the eight count
    // bytes and takes 64, running into one more block.
    unsigned padlen = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, PADDING, padlen);
    // These eight bytes fill the block exactly, so the last transform runs inside this call and
    // the state is final.
    MD5Update(context, bits, 8);
    MD5Encode(digest, context->state, 16);
}
