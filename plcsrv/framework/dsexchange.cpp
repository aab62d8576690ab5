// Number texts, byte copies and PLC block operations.

#include "plcsrv/framework/dsexchange.h"

#include <stdio.h>
#include <string.h>

namespace {

const size_t kTextSize = 512;  // every text keeps at most 511 characters

char char_source[kTextSize];

// Joins the values into buf, each printed with fmt, separated by ",";
// snprintf cuts the text at the buffer's end.
void join_ints(char *buf, const int *values, int n)
{
    memset(buf, 0, kTextSize);
    size_t used = 0;
    for (int i = 0; i < n && used < kTextSize - 1; i++) {
        snprintf(buf + used, kTextSize - used, i == 0 ? "%d" : ",%d", values[i]);
        used = strlen(buf);
    }
}

void join_doubles(char *buf, const double *values, int n)
{
    memset(buf, 0, kTextSize);
    size_t used = 0;
    for (int i = 0; i < n && used < kTextSize - 1; i++) {
        snprintf(buf + used, kTextSize - used, i == 0 ? "%.3f" : ",%.3f", values[i]);
        used = strlen(buf);
    }
}

std::string ints_text(const int *values, int n)
{
    char buf[kTextSize];
    join_ints(buf, values, n);
    return buf;
}

std::string doubles_text(const double *values, int n)
{
    char buf[kTextSize];
    join_doubles(buf, values, n);
    return buf;
}

char *ints_shared(const int *values, int n)
{
    join_ints(char_source, values, n);
    return char_source;
}

char *doubles_shared(const double *values, int n)
{
    join_doubles(char_source, values, n);
    return char_source;
}

int copy_checked(const void *record, const void *array, int count, void *to, const void *from)
{
    if (record == nullptr) return DSX_NULL_SOURCE;
    if (array == nullptr) return DSX_NULL_DEST;
    if (count > 0) memcpy(to, from, (size_t)count);
    return 0;
}

int block_checked(const void *src, const void *dst)
{
    if (src == nullptr) return DSX_NULL_SOURCE;
    if (dst == nullptr) return DSX_NULL_DEST;
    return 0;
}

}  // namespace

std::string str_int_to_char(int a) { int v[] = {a}; return ints_text(v, 1); }
std::string str_int_to_char(int a, int b) { int v[] = {a, b}; return ints_text(v, 2); }
std::string str_int_to_char(int a, int b, int c) { int v[] = {a, b, c}; return ints_text(v, 3); }
std::string str_int_to_char(int a, int b, int c, int d)
{
    int v[] = {a, b, c, d};
    return ints_text(v, 4);
}
std::string str_int_to_char(int a, int b, int c, int d, int e)
{
    int v[] = {a, b, c, d, e};
    return ints_text(v, 5);
}
std::string str_int_to_char(int a, int b, int c, int d, int e, int f)
{
    int v[] = {a, b, c, d, e, f};
    return ints_text(v, 6);
}
std::string str_int_to_char(int a, int b, int c, int d, int e, int f, int g)
{
    int v[] = {a, b, c, d, e, f, g};
    return ints_text(v, 7);
}
std::string str_int_to_char(int a, int b, int c, int d, int e, int f, int g, int h)
{
    int v[] = {a, b, c, d, e, f, g, h};
    return ints_text(v, 8);
}
std::string str_int_to_char(unsigned int a)
{
    int v[] = {(int)a};
    return ints_text(v, 1);
}

std::string str_int_to_char_0x(int a)
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%x", (unsigned int)a);
    return buf;
}

std::string str_double_to_char(double a) { double v[] = {a}; return doubles_text(v, 1); }
std::string str_double_to_char(double a, double b)
{
    double v[] = {a, b};
    return doubles_text(v, 2);
}
std::string str_double_to_char(double a, double b, double c)
{
    double v[] = {a, b, c};
    return doubles_text(v, 3);
}
std::string str_double_to_char(double a, double b, double c, double d)
{
    double v[] = {a, b, c, d};
    return doubles_text(v, 4);
}
std::string str_double_to_char(double a, double b, double c, double d, double e)
{
    double v[] = {a, b, c, d, e};
    return doubles_text(v, 5);
}
std::string str_double_to_char(double a, double b, double c, double d, double e, double f)
{
    double v[] = {a, b, c, d, e, f};
    return doubles_text(v, 6);
}
std::string str_double_to_char(double a, double b, double c, double d, double e, double f,
                               double g)
{
    double v[] = {a, b, c, d, e, f, g};
    return doubles_text(v, 7);
}

void clear_char_source(void) { memset(char_source, 0, sizeof char_source); }

char *int_to_char(int a) { int v[] = {a}; return ints_shared(v, 1); }
char *int_to_char(int a, int b) { int v[] = {a, b}; return ints_shared(v, 2); }
char *int_to_char(int a, int b, int c) { int v[] = {a, b, c}; return ints_shared(v, 3); }
char *int_to_char(int a, int b, int c, int d)
{
    int v[] = {a, b, c, d};
    return ints_shared(v, 4);
}
char *int_to_char(int a, int b, int c, int d, int e)
{
    int v[] = {a, b, c, d, e};
    return ints_shared(v, 5);
}
char *int_to_char(int a, int b, int c, int d, int e, int f)
{
    int v[] = {a, b, c, d, e, f};
    return ints_shared(v, 6);
}

char *double_to_char(double a) { double v[] = {a}; return doubles_shared(v, 1); }
char *double_to_char(double a, double b) { double v[] = {a, b}; return doubles_shared(v, 2); }
char *double_to_char(double a, double b, double c)
{
    double v[] = {a, b, c};
    return doubles_shared(v, 3);
}
char *double_to_char(double a, double b, double c, double d)
{
    double v[] = {a, b, c, d};
    return doubles_shared(v, 4);
}
char *double_to_char(double a, double b, double c, double d, double e)
{
    double v[] = {a, b, c, d, e};
    return doubles_shared(v, 5);
}
char *double_to_char(double a, double b, double c, double d, double e, double f)
{
    double v[] = {a, b, c, d, e, f};
    return doubles_shared(v, 6);
}
char *double_to_char(double a, double b, double c, double d, double e, double f, double g)
{
    double v[] = {a, b, c, d, e, f, g};
    return doubles_shared(v, 7);
}

std::string gen_function_line_info(const char *name, int line)
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "function: %s, line:%d ,", name != nullptr ? name : "", line);
    return buf;
}

int Serialize(const void *record, char *array, KELM_INT32 count)
{
    return copy_checked(record, array, count, array, record);
}

int Serialize(const void *record, unsigned char *array, KELM_INT32 count)
{
    return copy_checked(record, array, count, array, record);
}

int Serialize(const void *record, char *array, KELM_INT32 &offset, KELM_INT32 count)
{
    int rc = copy_checked(record, array, count, array != nullptr ? array + offset : nullptr, record);
    if (rc == 0 && count > 0) offset += count;
    return rc;
}

int Serialize(const void *record, unsigned char *array, KELM_INT32 &offset, KELM_INT32 count)
{
    return Serialize(record, (char *)array, offset, count);
}

int Deserialize(const char *array, void *record, KELM_INT32 count)
{
    return copy_checked(record, array, count, record, array);
}

int Deserialize(const unsigned char *array, void *record, KELM_INT32 count)
{
    return copy_checked(record, array, count, record, array);
}

int Deserialize(const char *array, void *record, KELM_INT32 &offset, KELM_INT32 count)
{
    int rc = copy_checked(record, array, count, record, array != nullptr ? array + offset : nullptr);
    if (rc == 0 && count > 0) offset += count;
    return rc;
}

int Deserialize(const unsigned char *array, void *record, KELM_INT32 &offset, KELM_INT32 count)
{
    return Deserialize((const char *)array, record, offset, count);
}

int MOVE_BLK(const void *src, int count, void *dst)
{
    int rc = block_checked(src, dst);
    if (rc == 0 && count > 0) memcpy(dst, src, (size_t)count);
    return rc;
}

int UMOVE_BLK(const void *src, int count, void *dst) { return MOVE_BLK(src, count, dst); }

int SCATTER(const void *src, void *dst, int count) { return MOVE_BLK(src, count, dst); }

int MOVE_BLK_VARIANT(const void *src, void *dst, int count)
{
    int rc = block_checked(src, dst);
    if (rc == 0 && count > 0) memmove(dst, src, (size_t)count);
    return rc;
}

int MOVE_BLK_VARIANT(const void *src, int count, int srcIndex, int dstIndex, void *dst)
{
    (void)count;
    (void)srcIndex;
    (void)dstIndex;
    return block_checked(src, dst);
}

int FILL_BLK(int value, int count, void *dst)
{
    if (dst == nullptr) return DSX_NULL_DEST;
    if (count > 0) memset(dst, value & 0xFF, (size_t)count);
    return 0;
}

int SCATTER(Byte value, Bool bits[8])
{
    if (bits == nullptr) return 0;
    for (int k = 0; k < 8; k++) bits[k] = (Bool)((value >> k) & 1);
    return 0;
}

int SHL(int value, int count) { return (int)((unsigned int)value << (count & 31)); }

int SHR(int value, int count) { return value >> (count & 31); }

void *SEL(int selector, void *first, void *second) { return selector != 0 ? first : second; }
