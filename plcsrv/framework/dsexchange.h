#ifndef PLCSRV_FRAMEWORK_DSEXCHANGE_H
#define PLCSRV_FRAMEWORK_DSEXCHANGE_H

// Number texts, the log-line prefix, telegram byte copies, PLC block
// operations, record and matrix texts, field splitting and the checksum
// suffix of the PLC library's framework.

#include <string>
#include <vector>

#include "plcsrv/framework/kelm_math.h"
#include "plcsrv/framework/kelm_type.h"
#include "plcsrv/framework/rovar_tc.h"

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

// str_int_to_char(a) written into out (room for 12 characters); returns
// its length.
size_t str_int_digits(int a, char *out);
// str_int_to_char(a) and str_double_to_char(a) appended to text.
void str_int_append(std::string &text, int a);
void str_double_append(std::string &text, double a);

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

// Record and vector texts: every value "%.3f", joined by "," without blanks;
// a matrix writes its rows so, separated by one line feed and none after the
// last row.
std::string str_axis_to_string(ROVAR_AXIS_POS_STRUCT p);            // 10 values
std::string str_axis_pvaj_to_string(AXIS_PVAJ_STRUCT p);            // Pos of the 10 joints
std::string str_cartpos_to_string(ROVAR_CART_POS_STRUCT p);         // 9 values
std::string str_point_info_to_string(ROVAR_ROBOT_POINT_INFO_STRUCT p);  // x to c of pos
std::string vector6_to_string(vector6 v);
std::string vector4_to_string(vector4 v);
std::string vector3_to_string(vector3 v);
std::string matrix4_to_string(matrix4 m);
std::string matrix3_to_string(matrix3 m);

// A point with x to c of the position; every other field zero.
ROVAR_ROBOT_POINT_INFO_STRUCT cart_to_point_info(ROVAR_CART_POS_STRUCT p);

// Appends to list every piece of text that ends before a separator, empty
// ones included, then the rest after the last separator unless it is empty.
void strint_split(std::string text, std::vector<std::string> &list, std::string separator);

// One-byte additive sum of a text's bytes (0 to 255), as a last field
// ",<sum>" or as "<sum>"; the text before and the field after the last ","
// (the whole text when there is none), and that field read with atoi.
int gen_sum_check_code(std::string text);
std::string gen_sum_check_code_str(std::string text);
std::string gen_sum_check_code_str_1(std::string text);
std::string str_delete_check_code(std::string text);
std::string extra_check_code_str(std::string text);
int extra_check_code(std::string text);

#endif
