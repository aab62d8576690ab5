#ifndef BENCH_BENCH_ALLOC_H
#define BENCH_BENCH_ALLOC_H

// Heap allocations counted while a benchmark times a call: this header takes
// over malloc, calloc and realloc of its program, so a benchmark program
// includes it in one source only.

#include <stdlib.h>

#include <atomic>

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t n, size_t size);
extern "C" void *__libc_realloc(void *p, size_t size);

inline std::atomic<bool> g_counting{false};
inline std::atomic<long> g_allocations{0};

extern "C" void *malloc(size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

#endif
