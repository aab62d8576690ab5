#ifndef MOTIONCTL_CONTROLLER_JMCTOOLBLOCK_H
#define MOTIONCTL_CONTROLLER_JMCTOOLBLOCK_H

// Small routines of the motion controller: 1-based bit access, 3x3 matrix
// helpers, row-pointer float arrays with a singular value decomposition, the
// Modbus CRC-16 of the hardware frames, the motion controller's mutexes and a
// wall-clock against cycle-count measurement of a motion.

#include <pthread.h>
#include <stdint.h>
#include <sys/time.h>

// The Modbus RTU tables aucCRCHi and aucCRCLo and the CRC routine.
#include "basetools/crc16.h"
#include "jubomath.h"

// Bits count from 1 (the least significant). A bit number outside the word or
// a value other than 0 and 1 changes nothing and returns -1; else 0.
int bitSet(unsigned short *word, int bit, unsigned char value);
int bitGet(unsigned short word, int bit, unsigned char *status);
int bitSet_uint8(uint8_t *word, int bit, unsigned char value);
int bitGet_uint8(uint8_t word, int bit, unsigned char *status);
int bitSet_uint16(uint16_t *word, int bit, unsigned char value);
int bitGet_uint16(uint16_t word, int bit, unsigned char *status);
int bitSet_uint32(uint32_t *word, int bit, unsigned char value);
int bitGet_uint32(uint32_t word, int bit, unsigned char *status);

// 3x3 matrices as three columns n, o, a; element (r, c) is component r of
// column c. All return 0.
int multColVectRowVect(ROTRSF *result, VECT *col, VECT *row);  // outer product col * row^T
int detRotrsf(ROTRSF *m, double *det);
int subtractRotrsf_mc(ROTRSF *result, ROTRSF *a, ROTRSF *b);
int zeroRotrsf(ROTRSF *m);

// Row-pointer float arrays. Make2DArray returns NULL when memory runs out.
float **Make2DArray(int rows, int cols);
void SetZero(float **array, int m);  // the m x m leading square
void Free2DArray(float **array, int rows);
void p(float **array, int m, int n);  // prints the m x n array

// sqrt(a^2 + b^2) without overflow on the way.
double PYTHAG(double a, double b);

// Singular value decomposition a = U diag(w) V^T of the m x n matrix a
// (m >= n): a becomes U, w the n singular values (unsorted), v the n x n V.
// Returns 0, -1 for fewer rows than columns, -2 when it does not converge.
int dsvd(float **a, int m, int n, float *w, float **v);

// CRC-16/MODBUS of the buffer with its two bytes exchanged (abc gives 0x4957);
// its high byte goes first on the wire.
uint16_t jmcGetQuickCRC16(unsigned char *pBuffer, int Length);

typedef struct {
    pthread_mutex_t mutex_mcb;
    pthread_mutex_t mutex_mpb;
    pthread_mutex_t mutex_hal_jlc;
    pthread_mutex_t mutex_hal_how;
    pthread_mutex_t mutex_background;
} THREAD_MUTEX_MOTIONCONTROLLER;

extern THREAD_MUTEX_MOTIONCONTROLLER g_mutex_motionController;

// Create and destroy the five mutexes, in the order of the record; 0 on
// success, else the first error code.
int jmcInitMutex(void);
int jmcUninstMutex(void);

// Time stamps of the motion time measurement.
extern struct timeval startTime;
extern struct timeval stopTime;

// Start: arms mcb.waitIOCounter.motionTimeFlag with the count at 0 and takes
// startTime; the cycle's wait counter then counts the milliseconds. Stop:
// disarms the flag, takes stopTime, logs the wall-clock milliseconds
// ("qnxTime") and the cycles counted ("count"), and clears the count.
// Both return 0.
int jmcStartMotionTimeCount(void);
int jmcStopMotionTimeCount(void);

#endif
