/*
 * Checks the number texts, the byte copies and the block operations of dsexchange.h. Expected
 * values come from small tables where the result is fixed, and from snprintf and memmove where the
 * C library sets the rule. Buffers are filled with marker bytes beforehand, so that a write
 * outside the range or a missing write shows. For the copy calls the tests also fix the order of
 * the null checks and what happens to the offset. Each test has its own data and can run alone.
 */
#include "plcsrv/framework/dsexchange.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>

TEST(PlcNumberText, Table)
{
    struct Case {
        std::string got;
        const char *want;
    } cases[] = {
        {str_int_to_char(1, -2, 3), "1,-2,3"},
        {str_int_to_char(1, 2, 3, 4, 5, 6, 7, 8), "1,2,3,4,5,6,7,8"},
        {str_int_to_char(4294967295u), "-1"},
        {str_int_to_char_0x(-1), "ffffffff"},
        {str_int_to_char_0x(255), "ff"},
        {str_double_to_char(1.5, 2.25), "1.500,2.250"},
        {str_double_to_char(-0.0004), "-0.000"},
        {gen_function_line_info("", 0), "function: , line:0 ,"},
        {gen_function_line_info("Init", 12), "function: Init, line:12 ,"},
        {int_to_char(7, -7), "7,-7"},
        {double_to_char(0.5), "0.500"},
    };
    // got is a std::string, so texts are compared by content even where the function returns a
    // character pointer.
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PlcNumberText, LongTextIsCutAt511)
{
    // Two values of 305 characters each would make 611.
    std::string t = str_double_to_char(1e300, 1e300);
    // 1e300 has 301 digits before the point and ".000" after it, so 305 + 1 + 305 = 611 characters
    // are cut to 511.
    ASSERT_EQ(t.size(), 511u);
    EXPECT_EQ(t.substr(0, 5), "10000");
    EXPECT_EQ(strlen(double_to_char(1e300, 1e300)), 511u);
}

// The number texts are written without the C formatter; they must still be
// its "%d" and "%.3f" digit for digit, ties and signs included.
TEST(PlcNumberText, SameDigitsAsTheCFormatter)
{
    // The parameter is generic so that one helper serves both int with "%d" and double with
    // "%.3f".
    auto printed = [](const char *format, auto v) {
        char buf[512];
        snprintf(buf, sizeof buf, format, v);
        return std::string(buf);
    };
    // Signed zeros, values at or near a rounding tie, carries into a new digit, infinities, NaN
    // and 2^52 + 1, a size at which a double has no fraction bits left.
    const double fixed[] = {0.0, -0.0, 0.0005, 0.0015, 0.0025, -0.0005, 1.0005, 2.675, 0.1 + 0.2, 999999999.9995,
                            -999999999.9996, 1e9, -1e9, 1e12, 123.4565, 1e-300, -1e-300, 0.49999999, 179.9999,
                            HUGE_VAL, -HUGE_VAL, NAN, 4503599627370497.0};
    for (double v : fixed) EXPECT_EQ(str_double_to_char(v), printed("%.3f", v)) << v;
    const int ints[] = {0, -1, 9, 10, -10, 2147483647, -2147483647 - 1, 1000000};
    for (int v : ints) EXPECT_EQ(str_int_to_char(v), printed("%d", v)) << v;
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937_64 random(119);
    for (int i = 0; i < 200000; ++i) {
        // Whole thousandths and their halves, then values over many scales.
        const long long k = static_cast<long long>(random() % 4000000001ULL) - 2000000000LL;
        // Halfway between two thousandths, as near as a double can come: k = 1 gives 0.0015.
        const double tie = (static_cast<double>(k) + 0.5) / 1000.0;
        // Powers of ten from -12 to 11.
        const double scale = std::pow(10.0, static_cast<int>(random() % 24) - 12);
        const double any = (static_cast<double>(random()) / 18446744073709551616.0 - 0.5) * scale;
        // The neighbouring double above or below the tie, where one last bit can decide the
        // rounding.
        const double near = std::nextafter(tie, random() % 2 ? 1e300 : -1e300);
        // ASSERT ends the test at the first difference instead of reporting thousands of them.
        for (double v : {tie, any, near}) ASSERT_EQ(str_double_to_char(v), printed("%.3f", v)) << v;
        const int n = static_cast<int>(random());
        ASSERT_EQ(str_int_to_char(n), printed("%d", n));
    }
    // The smallest int has no positive counterpart, so a formatter that only negates would fail on
    // it.
    EXPECT_EQ(gen_function_line_info("Run", -2147483647 - 1), "function: Run, line:-2147483648 ,");
    const std::string longName(600, 'n');
    const std::string cut = gen_function_line_info(longName.c_str(), 5);
    // "function: " has 10 characters, which leaves 501 of the name within the limit of 511.
    EXPECT_EQ(cut, "function: " + longName.substr(0, 501));
}

TEST(PlcSerialise, OffsetFormsAndNullOrder)
{
    unsigned char array[16];
    // The markers at 3 and 12 border the eight bytes written at 4 to 11 and must survive.
    memset(array, 0xEE, sizeof array);
    const unsigned char record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    KELM_INT32 offset = 4;
    EXPECT_EQ(Serialize(record, array, offset, 8), 0);
    // A successful call moves the offset on by the size, 4 + 8, so that calls can follow each
    // other; the refused calls below leave it at 4.
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(memcmp(array + 4, record, 8), 0);
    EXPECT_EQ(array[3], 0xEE);
    EXPECT_EQ(array[12], 0xEE);

    offset = 4;
    EXPECT_EQ(Serialize(nullptr, array, offset, 8), DSX_NULL_SOURCE);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(Serialize(record, (char *)nullptr, offset, 8), DSX_NULL_DEST);
    EXPECT_EQ(offset, 4);

    unsigned char back[8] = {0};
    offset = 4;
    EXPECT_EQ(Deserialize(array, back, offset, 8), 0);
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(memcmp(back, record, 8), 0);
    // With both pointers null the source is reported, so it is tested first.
    EXPECT_EQ(Deserialize((const char *)nullptr, nullptr, 8), DSX_NULL_SOURCE);
    EXPECT_EQ(Deserialize((const char *)nullptr, back, 8), DSX_NULL_DEST);
    // The form without an offset writes from the start of the array.
    EXPECT_EQ(Serialize(record, (char *)array, 2), 0);
    EXPECT_EQ(array[1], 2);
}

TEST(PlcBlockOps, Table)
{
    unsigned char buf[4] = {0, 0, 0, 0};
    // Only the low byte of 0x1FF is used, and buf[3] shows that the count of 3 is kept.
    EXPECT_EQ(FILL_BLK(0x1FF, 3, buf), 0);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[2], 0xFF);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(FILL_BLK(1, 3, nullptr), DSX_NULL_DEST);

    struct Shift {
        int got, want;
    } shifts[] = {{SHL(1, 33), 2}, {SHR(-8, 1), -4}, {SHR(-1, 31), -1}, {SHL(1, 31), INT32_MIN}};
    for (const Shift &s : shifts) EXPECT_EQ(s.got, s.want);

    Bool bits[8];
    // Filled with 9 so that the zero bits must really be written. 0x05 sets entries 0 and 2,
    // lowest bit first.
    memset(bits, 9, sizeof bits);
    EXPECT_EQ(SCATTER(0x05, bits), 0);
    const Bool want[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(bits, want, 8), 0);

    int a = 0, b = 0;
    // Zero selects the second pointer, any other value the first. Both ints are 0, so the
    // addresses are compared.
    EXPECT_EQ(SEL(0, &a, &b), &b);
    EXPECT_EQ(SEL(7, &a, &b), &a);

    EXPECT_EQ(MOVE_BLK(nullptr, 1, buf), DSX_NULL_SOURCE);
    EXPECT_EQ(MOVE_BLK(buf, 1, nullptr), DSX_NULL_DEST);
    EXPECT_EQ(MOVE_BLK_VARIANT(nullptr, 1, 0, 0, nullptr), DSX_NULL_SOURCE);
    EXPECT_EQ(MOVE_BLK_VARIANT(buf, 1, 0, 0, nullptr), DSX_NULL_DEST);
}

TEST(PlcBlockOps, OverlappingVariantMatchesMemmove)
{
    unsigned char a[16], b[16];
    for (int i = 0; i < 16; i++) a[i] = b[i] = (unsigned char)i;
    // The ranges overlap by nine bytes with the destination above the source; a plain forward copy
    // would spread a[0] over them.
    EXPECT_EQ(MOVE_BLK_VARIANT(a, a + 1, 10), 0);
    memmove(b + 1, b, 10);
    EXPECT_EQ(memcmp(a, b, 16), 0);
    // The opposite direction, starting from the arrays as the first move left them. Comparing all
    // 16 bytes also covers those outside the move.
    EXPECT_EQ(MOVE_BLK_VARIANT(a + 1, a, 10), 0);
    memmove(b, b + 1, 10);
    EXPECT_EQ(memcmp(a, b, 16), 0);
}
