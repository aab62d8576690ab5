#ifndef BASETOOLS_MD5_H
#define BASETOOLS_MD5_H

// MD5 message digest (RFC 1321), fed incrementally: MD5Init, MD5Update any
// number of times, MD5Final. A context must be initialised again after
// MD5Final before it is reused.

#include <stdint.h>

typedef struct {
    uint32_t count[2];   // bits processed so far, low word first
    uint32_t state[4];   // chaining words A, B, C, D
    uint8_t buffer[64];  // bytes of the incomplete block
} MD5_CTX;

void MD5Init(MD5_CTX *context);
void MD5Update(MD5_CTX *context, const uint8_t *input, uint32_t inputlen);
void MD5Final(MD5_CTX *context, uint8_t digest[16]);

#endif
