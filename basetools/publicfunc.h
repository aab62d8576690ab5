#ifndef BASETOOLS_PUBLICFUNC_H
#define BASETOOLS_PUBLICFUNC_H

// Client text frames "/f/bIII<head>III<type>III<length>III<content>III/b/f",
// the splitting of joined frames, and small string helpers.

#include <stdint.h>

#include "basetools_types.h"

// Size a caller provides for one built frame, terminator included.
#define FRAME_TEXT_SIZE 6190

// Writes the frame of cmdst into data (at least FRAME_TEXT_SIZE characters);
// an empty content is sent as the decimal nState. Does nothing when either
// argument is missing.
void MakeData_Command(const COMMAND_INTERACTION *cmdst, char *data);

// Splits frames that arrived joined ("/b/f/f/b") into one MAXDATASIZE buffer
// per frame, each with both markers restored. The caller frees every buffer
// and the array. With nSrcLen below 1 the outputs are left untouched.
void ParseStickData(const char *pSrc, int nSrcLen, char ***pDst, int *nDstNum);

// Splits s_str at any of the separators (the earliest occurrence wins; at one
// place the first listed). compress_separator drops empty pieces;
// keep_separator adds each separator as an element of its own. The caller
// frees each element and the array. 0, -1 bad arguments, -2 out of memory.
int strsplit(char ***dest, int *count, const char *s_str, const char **separator,
             int number_separators, int compress_separator, int keep_separator);

// Two upper-case hex digits and a blank per byte; returns 2 x count.
int BytesToString(const uint8_t *pSrc, char *pDst, int nSrcLength);

// Decimal values separated by "," ("0" for an empty array); returns 0.
int Arrayu8ToString(const uint8_t *array, int arrSize, char *string, int stringSize);

// Occurrences of str2 in str1 by a left-to-right scan that never backs up.
int findsubstring(const char *str1, const char *str2);

// Ignore SIGPIPE for the whole process; exits with 255 when refused.
void SetupSignal(void);

// Cuts str in place at runs of characters from spl into rows of dst; returns
// the number of rows.
int split(char dst[][500], char *str, const char *spl);

// Reads the form BytesToString writes: one byte per digit pair, each pair
// followed by a separator. Returns nSrcLength.
int StringToBytes(const char *pSrc, uint8_t *pDst, int nSrcLength);

// num random decimal digits (no terminator), reseeded once per second.
void randomstring(char *random, int num);

// Waits ms milliseconds (below 1000).
void SLEEP(int ms);

int GetStateInfo(const void *data);
void printinfo(const char *strinfo);

#endif
