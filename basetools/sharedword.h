// Words that threads hand to each other without a lock (the motion, command
// and state blocks, the socket records): every access on both sides of such
// an exchange goes through these, so that each word is read and written
// whole. The stores release and the loads acquire, which costs nothing more
// than a plain move on x86 and orders what was written before the word.
// Arrays are exchanged word by word, as the blocks always were.
#ifndef BASETOOLS_SHAREDWORD_H
#define BASETOOLS_SHAREDWORD_H

template <typename T>
inline T SharedLoad(const T &word)
{
    T value;
    __atomic_load(&word, &value, __ATOMIC_ACQUIRE);
    return value;
}

template <typename T, typename V>
inline void SharedStore(T &word, V value)
{
    T v = (T)value;
    __atomic_store(&word, &v, __ATOMIC_RELEASE);
}

// One atomic read-modify-write each, for a word that two threads change
// (a count one thread raises and another clears): a load and a store of its
// own on either side could lose the other's change made in between.
template <typename T, typename V>
inline T SharedAddFetch(T &word, V delta)
{
    return __atomic_add_fetch(&word, (T)delta, __ATOMIC_ACQ_REL);
}

template <typename T, typename V>
inline T SharedExchange(T &word, V value)
{
    T v = (T)value, old;
    __atomic_exchange(&word, &v, &old, __ATOMIC_ACQ_REL);
    return old;
}

// Sets or clears bits of a word that several threads change, each in one
// atomic read-modify-write.
template <typename T, typename V>
inline void SharedSetBits(T &word, V bits)
{
    __atomic_fetch_or(&word, (T)bits, __ATOMIC_ACQ_REL);
}

template <typename T, typename V>
inline void SharedClearBits(T &word, V bits)
{
    __atomic_fetch_and(&word, (T)~(T)bits, __ATOMIC_ACQ_REL);
}

// Stores desired only while the word still holds expected; true if it did.
template <typename T, typename V, typename W>
inline bool SharedCompareExchange(T &word, V expected, W desired)
{
    T seen = (T)expected;
    return __atomic_compare_exchange_n(&word, &seen, (T)desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Copies n words out of a shared array into the caller's own.
template <typename T>
inline void SharedLoadArray(T *to, const T *from, int n)
{
    for (int i = 0; i < n; ++i) to[i] = SharedLoad(from[i]);
}

// Copies n of the caller's words into a shared array.
template <typename T>
inline void SharedStoreArray(T *to, const T *from, int n)
{
    for (int i = 0; i < n; ++i) SharedStore(to[i], from[i]);
}

// Copies a whole record whose words other threads store one by one, byte by
// byte: for the client threads that take such a record whole, not for the
// real-time path.
inline void SharedLoadBytes(void *to, const void *from, unsigned long n)
{
    unsigned char *t = (unsigned char *)to;
    const unsigned char *f = (const unsigned char *)from;
    for (unsigned long i = 0; i < n; ++i) t[i] = __atomic_load_n(f + i, __ATOMIC_ACQUIRE);
}

// Stores n bytes into a shared record byte by byte, for records whose
// fields are packed off their word boundaries (the line frames): the reader
// takes them with SharedLoadBytes and may see a field of two cycles mixed.
inline void SharedStoreBytes(void *to, const void *from, unsigned long n)
{
    unsigned char *t = (unsigned char *)to;
    const unsigned char *f = (const unsigned char *)from;
    for (unsigned long i = 0; i < n; ++i) __atomic_store_n(t + i, f[i], __ATOMIC_RELEASE);
}

// A joint record: its values word by word, its type and count as they are
// (no other thread reads those).
template <typename J>
inline void SharedStoreJoints(J &to, const J &from)
{
    SharedStoreArray(to.v, from.v, (int)(sizeof to.v / sizeof to.v[0]));
    for (unsigned long i = 0; i < sizeof to.type; ++i) to.type[i] = from.type[i];
    to.num = from.num;
}

// A vector made of the three words x, y, z, word by word.
template <typename V>
inline V SharedLoadXyz(const V &from)
{
    V to;
    to.x = SharedLoad(from.x);
    to.y = SharedLoad(from.y);
    to.z = SharedLoad(from.z);
    return to;
}

template <typename V>
inline void SharedStoreXyz(V &to, const V &from)
{
    SharedStore(to.x, from.x);
    SharedStore(to.y, from.y);
    SharedStore(to.z, from.z);
}

// A frame of the axes n, o, a and the position p, each word by word.
template <typename F>
inline F SharedLoadFrame(const F &from)
{
    return F{SharedLoadXyz(from.n), SharedLoadXyz(from.o), SharedLoadXyz(from.a), SharedLoadXyz(from.p)};
}

template <typename F>
inline void SharedStoreFrame(F &to, const F &from)
{
    SharedStoreXyz(to.n, from.n);
    SharedStoreXyz(to.o, from.o);
    SharedStoreXyz(to.a, from.a);
    SharedStoreXyz(to.p, from.p);
}

#endif
