/*
 * Drives the bit, matrix, CRC, singular-value, mutex and motion-time helpers directly and compares
 * their results with values worked out by hand or with mathematical identities. The numeric tests
 * work on local data, with small owners that free the heap matrices when a test ends. The last
 * test is different: it changes the shared wait counters in mcb and the global start stamp, then
 * reads its result back from log files under a temporary root. It therefore saves the counters
 * first and puts them back at the end.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

// Bits are numbered from 1, so bit n has the mask 1 << (n - 1): bit 16 gives 0x8000 and bit 3
// gives 0x0004. Number 0, a number above the width and a level other than 0 or 1 return -1 and
// leave the word as it was.
TEST(ToolBlockBits, SetAndGetStayInsideTheWord)
{
    unsigned short word = 0;
    EXPECT_EQ(0, bitSet(&word, 16, 1));
    EXPECT_EQ(0x8000, word);
    EXPECT_EQ(-1, bitSet(&word, 17, 1));
    EXPECT_EQ(-1, bitSet(&word, 0, 1));
    EXPECT_EQ(-1, bitSet(&word, 3, 2));
    EXPECT_EQ(0x8000, word);
    EXPECT_EQ(0, bitSet(&word, 16, 0));
    EXPECT_EQ(0, word);

    // The preset 7 shows that a refused read leaves the caller's status alone.
    unsigned char status = 7;
    EXPECT_EQ(-1, bitGet(0xFFFF, 0, &status));
    EXPECT_EQ(7, status);
    EXPECT_EQ(0, bitGet(0x0004, 3, &status));
    EXPECT_EQ(1, status);

    uint32_t wide = 0;
    EXPECT_EQ(0, bitSet_uint32(&wide, 32, 1));
    EXPECT_EQ(0x80000000u, wide);
    EXPECT_EQ(0, bitGet_uint32(wide, 32, &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(-1, bitGet_uint32(wide, 33, &status));

    uint8_t narrow = 0;
    EXPECT_EQ(0, bitSet_uint8(&narrow, 8, 1));
    EXPECT_EQ(-1, bitSet_uint8(&narrow, 9, 1));
    EXPECT_EQ(0x80, narrow);
    uint16_t mid = 0;
    EXPECT_EQ(0, bitSet_uint16(&mid, 1, 1));
    EXPECT_EQ(0, bitGet_uint16(mid, 2, &status));
    EXPECT_EQ(0, status);
}

TEST(ToolBlockMatrix, DeterminantOfRotationAndOuterProduct)
{
    const double c = cos(0.7), s = sin(0.7);
    // The product of a turn of 0.7 rad about z and one of 0.3 rad about x, so its determinant is
    // 1.
    ROTRSF rot = {{c, s, 0.0}, {-s * cos(0.3), c * cos(0.3), sin(0.3)}, {s * sin(0.3), -c * sin(0.3), cos(0.3)}};
    double det = 0.0;
    detRotrsf(&rot, &det);
    EXPECT_NEAR(1.0, det, 1e-12);

    VECT col = {1.0, 2.0, 3.0}, row = {4.0, 5.0, 6.0};
    ROTRSF outer;
    multColVectRowVect(&outer, &col, &row);
    EXPECT_DOUBLE_EQ(2.0 * 6.0, outer.a.y);  // row 2 (y) of column a
    EXPECT_DOUBLE_EQ(3.0 * 4.0, outer.n.z);
    // The columns of an outer product are all multiples of one vector, so the matrix has rank 1
    // and its determinant vanishes up to rounding.
    detRotrsf(&outer, &det);
    EXPECT_NEAR(0.0, det, 1e-12);

    // The hypotenuse of huge legs does not overflow on the way.
    EXPECT_NEAR(sqrt(2.0), PYTHAG(1e200, -1e200) / 1e200, 1e-12);
    EXPECT_DOUBLE_EQ(5.0, PYTHAG(3.0, 4.0));
    EXPECT_EQ(0.0, PYTHAG(0.0, 0.0));

    ROTRSF diff;
    subtractRotrsf_mc(&diff, &outer, &outer);
    ROTRSF zero;
    zeroRotrsf(&zero);
    // A byte comparison is stricter than a numeric one: an element of -0.0 would equal 0.0 but
    // fail here.
    EXPECT_EQ(0, memcmp(&diff, &zero, sizeof zero));
}

TEST(ToolBlockCrc, ModbusCheckValues)
{
    // With no bytes to process the result is the CRC's start value.
    EXPECT_EQ(0xFFFF, jmcGetQuickCRC16(NULL, 0));
    unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(0x4957, jmcGetQuickCRC16(abc, 3));
    // The standard check string: CRC-16/MODBUS 0x4B37, bytes exchanged.
    unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(0x374B, jmcGetQuickCRC16(digits, 9));
    // First entries of the standard's tables.
    EXPECT_EQ(0xC1, aucCRCHi[1]);
    EXPECT_EQ(0xC0, aucCRCLo[1]);
    EXPECT_EQ(0x40, aucCRCHi[255]);
    EXPECT_EQ(0x40, aucCRCLo[255]);
}

namespace {

// Keeps the row count because Free2DArray needs it, and frees the array even when a failed ASSERT
// leaves the test early.
struct FloatArray {
    FloatArray(int rows, int cols) : rows(rows), data(Make2DArray(rows, cols)) {}
    ~FloatArray() { Free2DArray(data, rows); }
    int rows;
    float **data;
};

}  // namespace

TEST(ToolBlockSvd, IdentityAndTooFewRows)
{
    TestRoot root;  // the refusal is logged
    FloatArray a(3, 3), v(3, 3);
    SetZero(a.data, 3);
    for (int i = 0; i < 3; ++i)
        a.data[i][i] = 1.0f;
    float w[3];
    ASSERT_EQ(0, dsvd(a.data, 3, 3, w, v.data));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(1.0f, w[i]);
        // The sign of a singular vector is free, so only magnitudes are compared.
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(i == j ? 1.0f : 0.0f, fabsf(v.data[i][j]));
    }
    FloatArray wide(2, 3), wv(3, 3);
    EXPECT_EQ(-1, dsvd(wide.data, 2, 3, w, wv.data));
}

TEST(ToolBlockSvd, ReconstructsRandomMatrices)
{
    // The fixed seed repeats the same matrices on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    const int shapes[][2] = {{3, 3}, {6, 4}, {10, 3}, {5, 5}};
    for (const auto &shape : shapes) {
        const int m = shape[0], n = shape[1];
        // dsvd overwrites its input with U, so u is the working copy and a keeps the original for
        // the comparison.
        FloatArray a(m, n), u(m, n), v(n, n);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j)
                u.data[i][j] = a.data[i][j] = value(rng);
        // Needs one entry per column; the widest shape has 5.
        float w[8];
        ASSERT_EQ(0, dsvd(u.data, m, n, w, v.data));
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                // Rebuilds A = U * diag(w) * V^T. The index v[j][k] relies on dsvd returning V
                // itself, not its transpose.
                for (int k = 0; k < n; ++k)
                    sum += (double)u.data[i][k] * w[k] * v.data[j][k];
                EXPECT_NEAR(a.data[i][j], sum, 1e-4) << m << "x" << n;
            }
        for (int k = 0; k < n; ++k)
            EXPECT_GE(w[k], 0.0f);
        // V is orthonormal.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double dot = 0.0;
                for (int k = 0; k < n; ++k)
                    dot += (double)v.data[k][i] * v.data[k][j];
                EXPECT_NEAR(i == j ? 1.0 : 0.0, dot, 1e-5);
            }
    }
}

TEST(ToolBlockSvd, RankDeficientMatrixHasAZeroSingularValue)
{
    // The second column is twice the first, for example rows (1, 2, 0) and (2, 4, 1), so the rank
    // is 2 and one of the three singular values must be zero.
    FloatArray a(4, 3), v(3, 3);
    for (int i = 0; i < 4; ++i) {
        a.data[i][0] = (float)(i + 1);
        a.data[i][1] = 2.0f * (i + 1);
        a.data[i][2] = (float)(i * i);
    }
    float w[3];
    ASSERT_EQ(0, dsvd(a.data, 4, 3, w, v.data));
    // Takes the minimum rather than a fixed index, so the test does not depend on the order of the
    // singular values.
    const float smallest = fminf(w[0], fminf(w[1], w[2]));
    EXPECT_NEAR(0.0f, smallest, 1e-4f);
}

TEST(ToolBlockMutex, InitAndDestroyTheFive)
{
    ASSERT_EQ(0, jmcInitMutex());
    EXPECT_EQ(0, pthread_mutex_lock(&g_mutex_motionController.mutex_background));
    EXPECT_EQ(0, pthread_mutex_unlock(&g_mutex_motionController.mutex_background));
    // The mutex is unlocked by now, as destroying a locked pthread mutex is undefined.
    EXPECT_EQ(0, jmcUninstMutex());
}

namespace {

// Runs a writer cycle first so that pending lines reach the files before they are read. The error
// code keeps a missing directory from throwing when the iterator is built; the loop then has
// nothing to visit.
std::string LogText()
{
    LogWriterCycle();
    std::ostringstream all;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(SysPath("/usr/local/etc/controller/rblog"), ec)) {
        std::ifstream f(e.path());
        all << f.rdbuf();
    }
    return all.str();
}

}  // namespace

TEST(ToolBlockMotionTime, StopLogsWallClockAndCyclesOfTheMeasurement)
{
    TestRoot root;
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog"));
    LogModuleResetForTest(0);
    const WAIT_IO_COUNTER saved = mcb.waitIOCounter;
    // A stale count, so that the zero expected after the start proves that the start clears it.
    mcb.waitIOCounter.motionTimeCount = 77;

    EXPECT_EQ(0, jmcStartMotionTimeCount());
    EXPECT_EQ(1, mcb.waitIOCounter.motionTimeFlag);
    EXPECT_EQ(0, mcb.waitIOCounter.motionTimeCount);
    // A second of cycles, the start stamp put a second back rather than
    // waiting for it.
    for (int cycle = 0; cycle < 1000; cycle++) waitIOCount();
    startTime.tv_sec -= 1;
    EXPECT_EQ(0, jmcStopMotionTimeCount());
    EXPECT_EQ(0, mcb.waitIOCounter.motionTimeFlag);
    EXPECT_EQ(0, mcb.waitIOCounter.motionTimeCount);
    waitIOCount();
    EXPECT_EQ(0, mcb.waitIOCounter.motionTimeCount);  // disarmed: no longer counts

    // Each stamp is cut to whole milliseconds before the subtraction, and the log must show
    // exactly this number. From 10.0009 s to 11.0010 s this gives 11001 - 10000 = 1001, although
    // only 1000.1 ms passed; subtracting first would give 1000 and miss the logged text.
    const long elapsed = (stopTime.tv_sec * 1000L + stopTime.tv_usec / 1000) -
                         (startTime.tv_sec * 1000L + startTime.tv_usec / 1000);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1000 + 60000);  // only a bound: a loaded machine may stall
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("qnxTime " + std::to_string(elapsed))) << log;
    EXPECT_NE(std::string::npos, log.find("count 1000")) << log;

    mcb.waitIOCounter = saved;
    LogModuleResetForTest(1);
}
