#ifndef PLCSRV_FRAMEWORK_DSEXCHANGE_H
#define PLCSRV_FRAMEWORK_DSEXCHANGE_H

// Number texts, the log-line prefix, telegram byte copies and PLC block
// operations of the PLC library's framework.

#include <string>

#include "plcsrv/framework/kelm_type.h"

// Results of the byte copies and block operations.
#define DSX_NULL_SOURCE 0x8151  // record pointer (or source) is null
#define DSX_NULL_DEST 0x8254    // array pointer (or destination) is null

// The values as decimal texts joined by "," (at most 511 characters). The
// unsigned form prints with "%d" too, so 4294967295 reads -1.
std::string str_int_to_char(int a);
std::string str_int_to_char(int a, int b);
std::string str_int_to_char(int a, int b, int c);
std::string str_int_to_char(int a, int b, int c, int d);
std::string str_int_to_char(int a, int b, int c, int d, int e);
std::string str_int_to_char(int a, int b, int c, int d, int e, int f);
std::string str_int_to_char(int a, int b, int c, int d, int e, int f, int g);
std::string str_int_to_char(int a, int b, int c, int d, int e, int f, int g, int h);
std::string str_int_to_char(unsigned int a);

// Lower-case hexadecimal without prefix or leading zeros.
std::string str_int_to_char_0x(int a);

// The values with three decimals joined by "," (at most 511 characters).
std::string str_double_to_char(double a);
std::string str_double_to_char(double a, double b);
std::string str_double_to_char(double a, double b, double c);
std::string str_double_to_char(double a, double b, double c, double d);
std::string str_double_to_char(double a, double b, double c, double d, double e);
std::string str_double_to_char(double a, double b, double c, double d, double e, double f);
std::string str_double_to_char(double a, double b, double c, double d, double e, double f,
                               double g);

// The same texts in one process-wide 512-byte buffer, without a lock: a
// returned text lasts until the next call of any of them from any thread.
void clear_char_source(void);
char *int_to_char(int a);
char *int_to_char(int a, int b);
char *int_to_char(int a, int b, int c);
char *int_to_char(int a, int b, int c, int d);
char *int_to_char(int a, int b, int c, int d, int e);
char *int_to_char(int a, int b, int c, int d, int e, int f);
char *double_to_char(double a);
char *double_to_char(double a, double b);
char *double_to_char(double a, double b, double c);
char *double_to_char(double a, double b, double c, double d);
char *double_to_char(double a, double b, double c, double d, double e);
char *double_to_char(double a, double b, double c, double d, double e, double f);
char *double_to_char(double a, double b, double c, double d, double e, double f, double g);

// "function: <name>, line:<line> ," in front of the library's log texts.
std::string gen_function_line_info(const char *name, int line);

// Byte copies in memory order between a record and a telegram array: 0,
// DSX_NULL_SOURCE for a null record (tested first), DSX_NULL_DEST for a null
// array. The offset forms start at *offset on the array side and advance it
// by the count on success. Sizes are the caller's; a negative count copies
// nothing.
int Serialize(const void *record, char *array, KELM_INT32 count);
int Serialize(const void *record, unsigned char *array, KELM_INT32 count);
int Serialize(const void *record, char *array, KELM_INT32 &offset, KELM_INT32 count);
int Serialize(const void *record, unsigned char *array, KELM_INT32 &offset, KELM_INT32 count);
int Deserialize(const char *array, void *record, KELM_INT32 count);
int Deserialize(const unsigned char *array, void *record, KELM_INT32 count);
int Deserialize(const char *array, void *record, KELM_INT32 &offset, KELM_INT32 count);
int Deserialize(const unsigned char *array, void *record, KELM_INT32 &offset, KELM_INT32 count);

// PLC block operations: 0, DSX_NULL_SOURCE or DSX_NULL_DEST (source tested
// first). MOVE_BLK, UMOVE_BLK and the block SCATTER take areas that do not
// overlap; the three-operand MOVE_BLK_VARIANT allows overlap; the
// five-operand one only tests its pointers.
int MOVE_BLK(const void *src, int count, void *dst);
int UMOVE_BLK(const void *src, int count, void *dst);
int SCATTER(const void *src, void *dst, int count);
int MOVE_BLK_VARIANT(const void *src, void *dst, int count);
int MOVE_BLK_VARIANT(const void *src, int count, int srcIndex, int dstIndex, void *dst);
// Fills count bytes with the low byte of value.
int FILL_BLK(int value, int count, void *dst);
// Bit k of the byte into bits[k], for k 0 to 7; always 0.
int SCATTER(Byte value, Bool bits[8]);
// Shifts by count mod 32: SHL shifts zeros in, SHR the sign bit.
int SHL(int value, int count);
int SHR(int value, int count);
// The first pointer for a non-zero selector, else the second.
void *SEL(int selector, void *first, void *second);

#endif
