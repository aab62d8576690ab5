// Number texts, byte copies, PLC block operations, record texts, field
// splitting and the checksum suffix.

#include "plcsrv/framework/dsexchange.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plcsrv/framework/rovar_text.h"

namespace {

// Turns numbers and records into comma-separated log texts, copies records to and from byte
// arrays, carries out PLC-style block, shift and select operations, and splits and checksums
// messages. Number texts run through join_ints and join_doubles, which write digits directly and
// leave the awkward doubles to snprintf. The str_ functions return strings of their own, while
// int_to_char and double_to_char return a pointer to the shared char_source. Record texts go
// through doubles_line instead and are not cut at this size. The checksum functions form a pair:
// one side appends a comma and the sum, the other splits at the last comma.
const size_t kTextSize = 512;  // every text keeps at most 511 characters

// Shared by the int_to_char and double_to_char overloads, so it holds just the latest text,
// whichever of them wrote it.
char char_source[kTextSize];

// Writes v as "%d" does into out (room for 12 characters); returns the length.
size_t decimalText(int v, char *out)
{
    char digits[12];
    size_t n = 0;
    // Widening to long long before negating makes the smallest int work: -2147483648 has no
    // positive counterpart in int, but its size, 2147483648, fits here.
    unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(v))
                                 : static_cast<unsigned long long>(v);
    // Runs at least once so that 0 prints as one digit. Digits come out lowest first, 305 as 5, 0,
    // 3, and are reversed below. No zero byte is written, so callers must use the returned length.
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    size_t len = 0;
    if (v < 0) out[len++] = '-';
    while (n > 0) out[len++] = digits[--n];
    return len;
}

// Writes v as "%.3f" does into out (room for 24 characters) and returns the
// length, or 0 where the short way cannot be sure of the same digits: not
// finite, beyond 1e9, or so near a half of the last digit that the rounding
// of v * 1000 could decide it. The log lines print many numbers a cycle, and
// the general formatter costs about ten times this.
size_t fixedThreeText(double v, char *out)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is turned
    // away along with infinities and large values.
    if (!(fabs(v) < 1e9)) return 0;
    const double scaled = v * 1000.0;  // off the exact product by under 1.3e-4
    const double whole = nearbyint(scaled);
    // 0.0625 scales to 62.5, exactly half way, and is left to the general formatter. 1.23456
    // scales to 1234.56, which is 0.44 from 1235, and continues as 1.235.
    if (fabs(scaled - whole) > 0.499) return 0;
    unsigned long long m = static_cast<unsigned long long>(fabs(whole));
    char digits[24];
    size_t n = 0;
    for (int i = 0; i < 3; ++i) {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    digits[n++] = '.';
    // Always writes a digit before the point: 0.004 gives m = 4, so the digits 4, 0, 0, the point
    // and a 0, reversed to 0.004.
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    size_t len = 0;
    // Tests the sign bit rather than v < 0, so negative zero keeps its minus as printf would print
    // it; -0.0004 becomes -0.000.
    if (signbit(v)) out[len++] = '-';
    while (n > 0) out[len++] = digits[--n];
    return len;
}

// Appends piece to buf at *used, cut where a text of kTextSize - 1
// characters ends, as snprintf cuts it.
void appendCut(char *buf, size_t *used, const char *piece, size_t len)
{
    // *used stays at or below kTextSize - 1, so this cannot wrap, and the last byte remains free
    // for the terminator. Once the text is full, room is 0 and further pieces add nothing.
    const size_t room = kTextSize - 1 - *used;
    if (len > room) len = room;
    memcpy(buf + *used, piece, len);
    *used += len;
    buf[*used] = '\0';
}

// Joins the values into buf, each printed as "%d" or "%.3f" would print
// it, separated by ","; the text is cut at the buffer's end. Returns its
// length.
size_t join_ints(char *buf, const int *values, int n)
{
    buf[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < n && used < kTextSize - 1; i++) {
        // Large enough for a comma and the eleven characters of the longest int.
        char piece[16];
        size_t len = 0;
        if (i != 0) piece[len++] = ',';
        len += decimalText(values[i], piece + len);
        appendCut(buf, &used, piece, len);
    }
    return used;
}

// Works like join_ints, but a value that fixedThreeText declines is printed straight into buf by
// snprintf.
size_t join_doubles(char *buf, const double *values, int n)
{
    buf[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < n && used < kTextSize - 1; i++) {
        char piece[32];
        size_t len = 0;
        if (i != 0) piece[len++] = ',';
        const size_t digits = fixedThreeText(values[i], piece + len);
        if (digits == 0) {
            snprintf(buf + used, kTextSize - used, i == 0 ? "%.3f" : ",%.3f", values[i]);
            // snprintf returns the length the text would have had uncut, so the real length is
            // measured instead; otherwise used could run past the buffer.
            used = strlen(buf);
            continue;
        }
        appendCut(buf, &used, piece, len + digits);
    }
    return used;
}

std::string ints_text(const int *values, int n)
{
    char buf[kTextSize];
    // The join fills buf while the constructor's arguments are being evaluated, so the string
    // copies a finished text of the returned length.
    return std::string(buf, join_ints(buf, values, n));
}

std::string doubles_text(const double *values, int n)
{
    char buf[kTextSize];
    return std::string(buf, join_doubles(buf, values, n));
}

char *ints_shared(const int *values, int n)
{
    // Clears the whole buffer and not just its first byte, so nothing of a longer earlier text
    // remains behind the new terminator.
    memset(char_source, 0, sizeof char_source);
    join_ints(char_source, values, n);
    return char_source;
}

char *doubles_shared(const double *values, int n)
{
    memset(char_source, 0, sizeof char_source);
    join_doubles(char_source, values, n);
    return char_source;
}

// Takes the pair to check apart from the pair to copy, so both directions report the same codes: a
// null record gives DSX_NULL_SOURCE and a null array DSX_NULL_DEST, even when the record is the
// target. A count of zero or less copies nothing and still returns 0.
int copy_checked(const void *record, const void *array, int count, void *to, const void *from)
{
    if (record == nullptr) return DSX_NULL_SOURCE;
    if (array == nullptr) return DSX_NULL_DEST;
    if (count > 0) memcpy(to, from, (size_t)count);
    return 0;
}

int block_checked(const void *src, const void *dst)
{
    // The source is tested first, so two null pointers report DSX_NULL_SOURCE.
    if (src == nullptr) return DSX_NULL_SOURCE;
    if (dst == nullptr) return DSX_NULL_DEST;
    return 0;
}

}  // namespace

// The one-value forms are the log lines' most frequent texts: no joining.
std::string str_int_to_char(int a)
{
    char text[16];
    return std::string(text, decimalText(a, text));
}
// The overloads with several ints put their arguments in order into an array for ints_text. Even
// eight ints need at most 8 * 11 + 7 = 95 characters, so the cut never affects them.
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
// Prints the value as a signed int: 4294967295 becomes -1. The record texts show unsigned codes in
// the same way.
std::string str_int_to_char(unsigned int a)
{
    int v[] = {(int)a};
    return ints_text(v, 1);
}

// Writes lower-case hex digits without a 0x prefix: 255 gives ff, and -1 gives ffffffff.
std::string str_int_to_char_0x(int a)
{
    char buf[kTextSize];
    snprintf(buf, sizeof buf, "%x", (unsigned int)a);
    return buf;
}

std::string str_double_to_char(double a)
{
    char text[32];
    const size_t len = fixedThreeText(a, text);
    // Length 0 can serve as the sign for the slow route because the shortest text written, 0.000,
    // has five characters.
    if (len != 0) return std::string(text, len);
    double v[] = {a};
    return doubles_text(v, 1);
}

// Writes no terminator, so the caller works with the returned length.
size_t str_int_digits(int a, char *out)
{
    return decimalText(a, out);
}

// Adds the digits straight to the caller's text, without a temporary string.
void str_int_append(std::string &text, int a)
{
    char digits[16];
    text.append(digits, decimalText(a, digits));
}

void str_double_append(std::string &text, double a)
{
    char digits[32];
    const size_t len = fixedThreeText(a, digits);
    if (len != 0) {
        text.append(digits, len);
        return;
    }
    double v[] = {a};
    char buf[kTextSize];
    // The join tries the short way once more, is declined again and so ends in snprintf.
    text.append(buf, join_doubles(buf, v, 1));
}

// Doubles can reach the cut: 1e300 prints as 305 characters, so two of them with a comma would
// need 611, and the second loses its end after character 511.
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

// Also empties any text that a caller still reads through a pointer from int_to_char or
// double_to_char.
void clear_char_source(void) { memset(char_source, 0, sizeof char_source); }

// The returned pointer is the same on each call. If int_to_char(1) and int_to_char(2) are
// arguments of one call, both show the text written last, so copy a text before asking for the
// next.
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

// Writes to the same buffer as int_to_char, so it replaces an int text as well.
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

// Builds a prefix such as "function: move, line:42 ,". A null name leaves its place empty, and a
// name too long for the buffer pushes the line number out of the text.
std::string gen_function_line_info(const char *name, int line)
{
    char buf[kTextSize];
    size_t used = 0;
    buf[0] = '\0';
    static const char kHead[] = "function: ";
    static const char kLine[] = ", line:";
    // sizeof counts the terminator of the literal, hence the - 1.
    appendCut(buf, &used, kHead, sizeof kHead - 1);
    if (name != nullptr) appendCut(buf, &used, name, strlen(name));
    appendCut(buf, &used, kLine, sizeof kLine - 1);
    char number[12];
    appendCut(buf, &used, number, decimalText(line, number));
    appendCut(buf, &used, " ,", 2);
    // The callers append their message to the prefix: room for it saves
    // growing the text once or twice.
    std::string text;
    text.reserve(used + 160);
    text.append(buf, used);
    return text;
}

int Serialize(const void *record, char *array, KELM_INT32 count)
{
    return copy_checked(record, array, count, array, record);
}

int Serialize(const void *record, unsigned char *array, KELM_INT32 count)
{
    return copy_checked(record, array, count, array, record);
}

// Writes at array + offset and then moves offset on, so successive calls pack records back to
// back: offset 10 with count 4 fills bytes 10 to 13 and leaves 14. The array's length is not known
// here, so the caller has to make sure that offset + count fits.
int Serialize(const void *record, char *array, KELM_INT32 &offset, KELM_INT32 count)
{
    // No offset is added to a null pointer; copy_checked sees the null array itself and reports
    // it.
    int rc = copy_checked(record, array, count, array != nullptr ? array + offset : nullptr, record);
    // A refused or empty copy leaves offset where it was, so the caller can go on from the same
    // position.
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

// Reads from array + offset under the same rules as the matching Serialize. Calls must follow the
// order and counts used for writing, or the records shift against each other.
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

// count is in bytes, not elements. The copy uses memcpy, so the two blocks must not overlap.
int MOVE_BLK(const void *src, int count, void *dst)
{
    int rc = block_checked(src, dst);
    if (rc == 0 && count > 0) memcpy(dst, src, (size_t)count);
    return rc;
}

int UMOVE_BLK(const void *src, int count, void *dst) { return MOVE_BLK(src, count, dst); }

// Takes dst before count, the reverse of MOVE_BLK, and hands them on in the other order. The
// overload below with a Byte does something else: it spreads bits.
int SCATTER(const void *src, void *dst, int count) { return MOVE_BLK(src, count, dst); }

int MOVE_BLK_VARIANT(const void *src, void *dst, int count)
{
    int rc = block_checked(src, dst);
    // memmove allows the two blocks to overlap, unlike MOVE_BLK.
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
    // Only the low byte of value is used, so 0x1FF fills with 0xFF; count is in bytes.
    if (count > 0) memset(dst, value & 0xFF, (size_t)count);
    return 0;
}

// Puts the least significant bit in bits[0]: 0x05 sets bits[0] and bits[2] and clears the other
// six. A null array is accepted and nothing is written.
int SCATTER(Byte value, Bool bits[8])
{
    if (bits == nullptr) return 0;
    for (int k = 0; k < 8; k++) bits[k] = (Bool)((value >> k) & 1);
    return 0;
}

// The mask keeps the count within 0 to 31, as C++ leaves larger shifts of an int undefined; a
// count of 33 shifts by 1. Shifting as unsigned also gives negative values a defined result.
int SHL(int value, int count) { return (int)((unsigned int)value << (count & 31)); }

// Works on the signed value, so the sign is kept: -8 shifted by 1 gives -4.
int SHR(int value, int count) { return value >> (count & 31); }

// Any non-zero selector, negative ones included, picks first.
void *SEL(int selector, void *first, void *second) { return selector != 0 ? first : second; }

namespace {

std::string doubles_line(const double *values, int n)
{
    std::string s;
    // Reserves room for all n values up front, so appending them seldom has to grow the string.
    s.reserve((size_t)n * ROVAR_VALUE_WIDTH);
    for (int i = 0; i < n; i++) {
        if (i > 0) s += ',';
        rovar_put_double(s, values[i]);
    }
    return s;
}

std::string matrix_text(const double *rowwise, int n)
{
    std::string s;
    for (int row = 0; row < n; row++) {
        if (row > 0) s += '\n';
        // Row r starts at index r * n, so row 2 of a 3 by 3 matrix starts at 6. Breaks stand
        // between rows and not after the last.
        s += doubles_line(rowwise + row * n, n);
    }
    return s;
}

// Shared by the two functions that take a message apart, so both split at the same comma; npos
// means there is none.
size_t last_comma(const std::string &text) { return text.rfind(','); }

}  // namespace

std::string str_axis_to_string(ROVAR_AXIS_POS_STRUCT p)
{
    // Readers tell the values apart only by position: seven axes, then three auxiliary ones.
    const double v[] = {p.axis1, p.axis2, p.axis3, p.axis4, p.axis5,
                        p.axis6, p.axis7, p.aux1,  p.aux2,  p.aux3};
    return doubles_line(v, 10);
}

std::string str_axis_pvaj_to_string(AXIS_PVAJ_STRUCT p)
{
    double v[10];
    // Takes just the position of each joint; the rest of the joint's data does not reach the text.
    for (int k = 0; k < 10; k++) v[k] = p.Joint[k].Pos;
    return doubles_line(v, 10);
}

std::string str_cartpos_to_string(ROVAR_CART_POS_STRUCT p)
{
    const double v[] = {p.x, p.y, p.z, p.a, p.b, p.c, p.u, p.v, p.w};
    return doubles_line(v, 9);
}

std::string str_point_info_to_string(ROVAR_ROBOT_POINT_INFO_STRUCT p)
{
    const double v[] = {p.pos.x, p.pos.y, p.pos.z, p.pos.a, p.pos.b, p.pos.c};
    return doubles_line(v, 6);
}

std::string vector6_to_string(vector6 v)
{
    const double d[] = {v.v1, v.v2, v.v3, v.v4, v.v5, v.v6};
    return doubles_line(d, 6);
}

std::string vector4_to_string(vector4 v)
{
    const double d[] = {v.v1, v.v2, v.v3, v.v4};
    return doubles_line(d, 4);
}

std::string vector3_to_string(vector3 v)
{
    const double d[] = {v.v1, v.v2, v.v3};
    return doubles_line(d, 3);
}

std::string matrix4_to_string(matrix4 m)
{
    // Listed row by row, the order matrix_text relies on to break after each fourth value.
    const double d[] = {m.a11, m.a12, m.a13, m.a14, m.a21, m.a22, m.a23, m.a24,
                        m.a31, m.a32, m.a33, m.a34, m.a41, m.a42, m.a43, m.a44};
    return matrix_text(d, 4);
}

std::string matrix3_to_string(matrix3 m)
{
    const double d[] = {m.a11, m.a12, m.a13, m.a21, m.a22, m.a23, m.a31, m.a32, m.a33};
    return matrix_text(d, 3);
}

ROVAR_ROBOT_POINT_INFO_STRUCT cart_to_point_info(ROVAR_CART_POS_STRUCT p)
{
    ROVAR_ROBOT_POINT_INFO_STRUCT info;
    // Everything that is not assigned below stays zero. The source's u, v and w are not carried
    // over.
    memset(&info, 0, sizeof info);
    info.pos.x = p.x;
    info.pos.y = p.y;
    info.pos.z = p.z;
    info.pos.a = p.a;
    info.pos.b = p.b;
    info.pos.c = p.c;
    return info;
}

// Appends to list without clearing it first. Empty fields between separators are kept but an empty
// last one is dropped: "a,,b," split at "," gives a, an empty text and b.
void strint_split(std::string text, std::vector<std::string> &list, std::string separator)
{
    // An empty separator would be found at start again and again, and the loop below would never
    // end, so the text is passed on whole.
    if (separator.empty()) {
        if (!text.empty()) list.push_back(text);
        return;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) break;
        list.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size()) list.push_back(text.substr(start));
}

int gen_sum_check_code(std::string text)
{
    unsigned int sum = 0;
    // Reading the bytes as unsigned char makes those above 127 add to the sum instead of
    // subtracting. "AB" gives 65 + 66 = 131; larger sums keep their low eight bits, so 366 becomes
    // 110.
    for (unsigned char c : text) sum += c;
    return (int)(sum & 0xFF);
}

// Returns just the suffix, ",131" for "AB"; the caller appends it to the text it was computed
// from.
std::string gen_sum_check_code_str(std::string text)
{
    return "," + gen_sum_check_code_str_1(text);
}

std::string gen_sum_check_code_str_1(std::string text)
{
    return std::to_string(gen_sum_check_code(text));
}

// Undoes the suffix: "AB,131" becomes "AB". Only the last comma counts, so commas within the
// message survive, but a text without a suffix loses its last field.
std::string str_delete_check_code(std::string text)
{
    size_t at = last_comma(text);
    return at == std::string::npos ? text : text.substr(0, at);
}

std::string extra_check_code_str(std::string text)
{
    size_t at = last_comma(text);
    // Without a comma the whole text is returned, the same as str_delete_check_code does, so the
    // two halves are then equal.
    return at == std::string::npos ? text : text.substr(at + 1);
}

// For an intact message this equals gen_sum_check_code of what str_delete_check_code leaves, 131
// for "AB,131". atoi gives 0 when the last field does not start with a number, which is also a
// possible sum.
int extra_check_code(std::string text) { return atoi(extra_check_code_str(text).c_str()); }
