// Real-time data exchange on UDP: the datagram checks and the commands, the
// configuration tables, the input frames, the output frames and the two
// threads (receiver and output).

#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "ecathal/jhalintf.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

// ---- Catalogues ---------------------------------------------------------------

struct CatalogueEntry {
    // Compared as a prefix by checkConfig, so that a count can follow a register name.
    const char *name;
    // Element type, with _N for an array, in the form CNDEGetVarSize reads: DOUBLE_6 takes 48
    // bytes in a frame.
    const char *type;
};

// Register entries take a count; their values come from the first register.
enum RegisterKind { kNoRegister, kBitRegs, kIntRegs, kDoubleRegs };

// The order matters twice. The position must match InputVar, since the index found here is what
// applyInput switches on. And a name that begins with another one must come first, because the
// search stops at the first prefix match: with speed ahead of speed_mask, the latter would match
// speed, leave _mask as its count and be refused as NOT_FOUND.
const CatalogueEntry kInputCatalogue[] = {
    {"std_DO_mask", "UINT8"},       {"std_DO_box", "UINT8"},      {"cfg_DO_mask", "UINT8"},
    {"cfg_DO_box", "UINT8"},        {"cfg_DO_tool_mask", "UINT8"}, {"cfg_DO_tool", "UINT8"},
    {"std_AO_mask", "UINT8"},       {"std_AO0_box", "DOUBLE"},    {"std_AO1_box", "DOUBLE"},
    {"std_AO0_tool", "DOUBLE"},     {"input_BIT_reg_8x", "UINT8"}, {"input_INT_reg_", "INT32"},
    {"input_DOUBLE_reg_", "DOUBLE"}, {"speed_mask", "UINT8"},      {"speed", "UINT8"},
};
enum InputVar {
    kStdDoMask, kStdDoBox, kCfgDoMask, kCfgDoBox, kToolDoMask, kToolDo, kAoMask, kAo0, kAo1, kAoTool,
    kInBits, kInInts, kInDoubles, kSpeedMask, kSpeed, kInputCount
};

// Rows run parallel to OutputVar. The type text goes back to the client and also gives the byte
// count, so it must agree with what writeOutput puts for the row: a UINT8_6 row has to write
// exactly six bytes.
const CatalogueEntry kOutputCatalogue[] = {
    {"std_DI_box", "UINT8"},
    {"cfg_DI_box", "UINT8"},
    {"cfg_DI_tool", "UINT8"},
    {"std_AI0_box", "DOUBLE"},
    {"std_AI1_box", "DOUBLE"},
    {"std_AI_tool", "DOUBLE"},
    {"run_up_time", "DOUBLE"},
    {"target_joint_pos", "DOUBLE_6"},
    {"target_joint_vel", "DOUBLE_6"},
    {"target_joint_acc", "DOUBLE_6"},
    {"target_joint_current", "DOUBLE_6"},
    {"target_joint_torque", "DOUBLE_6"},
    {"actual_joint_torque", "DOUBLE_6"},
    {"actual_joint_pos", "DOUBLE_6"},
    {"actual_joint_vel", "DOUBLE_6"},
    {"actual_joint_current", "DOUBLE_6"},
    {"actual_TCP_pos", "DOUBLE_6"},
    {"actual_TCP_vel", "DOUBLE_6"},
    {"actual_TCP_force", "DOUBLE_6"},
    {"target_TCP_pos", "DOUBLE_6"},
    {"target_TCP_vel", "DOUBLE_6"},
    {"std_DO_box", "UINT8"},
    {"cfg_DO_box", "UINT8"},
    {"cfg_DO_tool", "UINT8"},
    {"std_AO0_box", "DOUBLE"},
    {"std_AO1_box", "DOUBLE"},
    {"std_AO_tool", "DOUBLE"},
    {"robot_mode", "UINT8"},
    {"collision_level", "UINT8_6"},
    {"speed_scaling_man", "DOUBLE"},
    {"speed_scaling_auto", "DOUBLE"},
    {"program_state", "UINT8"},
    {"line_number", "INT32"},
    {"payload", "DOUBLE"},
    {"pay_cog", "DOUBLE_3"},
    {"output_BIT_reg_8x", "UINT8"},
    {"output_INT_reg_", "INT32"},
    {"output_DOUBLE_reg_", "DOUBLE"},
    {"motion_queue_len", "INT32"},
    {"ft_sensor_data", "DOUBLE_6"},
    {"servoj_time", "UINT64_5"},
    {"main_code", "INT32"},
    {"sub_code", "INT32"},
    {"emergency_stop", "UINT8"},
    {"motion_done", "INT32"},
    {"timestamp_us", "UINT64"},
    {"actual_joint_temp", "DOUBLE_6"},
};
enum OutputVar {
    kDiBox, kCfgDiBox, kDiTool, kAi0, kAi1, kAiTool, kRunUpTime, kTargetJointPos, kTargetJointVel,
    kTargetJointAcc, kTargetJointCurrent, kTargetJointTorque, kActualJointTorque, kActualJointPos,
    kActualJointVel, kActualJointCurrent, kActualTcpPos, kActualTcpVel, kActualTcpForce, kTargetTcpPos,
    kTargetTcpVel, kDoBox, kCfgDoBoxOut, kDoTool, kAo0Out, kAo1Out, kAoToolOut, kRobotMode,
    kCollisionLevel, kSpeedScalingMan, kSpeedScalingAuto, kProgramState, kLineNumber, kPayload, kPayCog,
    kOutBits, kOutInts, kOutDoubles, kMotionQueueLen, kFtSensorData, kServojTime, kMainCode, kSubCode,
    kEmergencyStop, kMotionDone, kTimestampUs, kActualJointTemp, kOutputCount
};
constexpr int kInputEntries = sizeof kInputCatalogue / sizeof kInputCatalogue[0];
constexpr int kOutputEntries = sizeof kOutputCatalogue / sizeof kOutputCatalogue[0];
// These two catch a row or enumerator added on one side only. Two swapped rows keep the counts
// equal and still compile, so the order has to be kept by hand.
static_assert(kInputEntries == kInputCount, "input catalogue");
static_assert(kOutputEntries == kOutputCount, "output catalogue");

// Tells which entries may carry a count in their name. The same index means different variables in
// the two catalogues, so which is needed as well: 0 for the input catalogue, otherwise the output
// one.
RegisterKind registerKind(int which, int entry)
{
    if (which == 0) return entry == kInBits ? kBitRegs : entry == kInInts ? kIntRegs : entry == kInDoubles ? kDoubleRegs : kNoRegister;
    return entry == kOutBits ? kBitRegs : entry == kOutInts ? kIntRegs : entry == kOutDoubles ? kDoubleRegs : kNoRegister;
}

// One configured list: names as received, resolved types, catalogue entries
// and register counts.
template <int N>
struct VarTable {
    char name[N][CNDE_NAME_SIZE];
    char type[N][16];
    int entry[N];
    // Number of registers for a register entry, 1 for other entries; writeOutput and applyInput
    // loop over it.
    int count[N];
    // Sum of the bytes of the accepted entries. The values in an input frame must match it
    // exactly, not counting the recipe byte.
    int byteCount;
    int num;
};

struct Catalogue {
    const CatalogueEntry *entries;
    int size;
    // Marks the entries already named in the list being checked. It is sized for the output
    // catalogue, the longer one with 47 rows against 15, so that one struct serves both.
    bool used[kOutputEntries];
};

Catalogue s_inputCatalogue;
Catalogue s_outputCatalogue;
VarTable<CNDE_OUTPUT_NAMES> s_output;
VarTable<CNDE_INPUT_NAMES> s_recipes[CNDE_RECIPES];

// ---- Link state -------------------------------------------------------------------

std::atomic<bool> s_running{false};
std::atomic<unsigned> s_periodMs{10000};
// The recipe that an input configuration fills. Input frames do not use it, they name their recipe
// in their own first byte.
std::atomic<uint8_t> s_recipe{0};
std::atomic<uint8_t> s_speedMask{0};
std::atomic<int> s_socket{-1};
std::atomic<uint16_t> s_boundPort{0};
std::atomic<bool> s_receiverStop{false};

// The peer and the send counter change together with each send.
std::mutex s_sendLock;
sockaddr_in s_peer;
bool s_havePeer = false;
uint8_t sendPkgCount = 0;

std::atomic<CndeSendHook> s_sendHook{nullptr};

int defaultThreadCreate(pthread_t *tid, void *(*body)(void *))
{
    return SysThreadCreate(tid, "CNDEFrameProc", 1, 0, 0, body, nullptr);
}
std::atomic<CndeThreadCreateHook> s_threadCreate{defaultThreadCreate};

// The output thread's stop flag and the wait it cuts short.
std::mutex s_frameLock;
// Usable only after initFrameWake, which both creating and closing the output thread call first.
pthread_cond_t s_frameWake;
bool s_frameStop = false;
// Set once a thread was created and cleared after exhalJoinSlot, so that a release without a
// thread does nothing.
bool s_frameStarted = false;
std::once_flag s_condOnce;

void initFrameWake()
{
    std::call_once(s_condOnce, [] {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // CNDEFrameProc builds its deadlines from CLOCK_MONOTONIC, and the wait has to use the
        // same clock. Against the default real-time clock they would normally lie far in the past,
        // and the thread would send without a pause.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&s_frameWake, &attr);
        pthread_condattr_destroy(&attr);
    });
}

// Writes the low byte first whatever the machine's own order: 0x0102 goes out as 02 01.
void putU16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)(v >> 8);
}

uint16_t getU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Sends one frame to the peer; the counter moves on after a good send.
int sendFrame(uint8_t type, const uint8_t *data, int n)
{
    uint8_t frame[CNDE_MAX_DATA + 8];
    // Held over building and sending, because the receive and output threads both send; without it
    // two frames could carry the same counter. A hook is called under this lock, so it must not
    // send frames itself.
    std::lock_guard<std::mutex> guard(s_sendLock);
    const int len = MakeData_CNDE(sendPkgCount, type, data, n, frame);
    if (len < 0) return -1;
    int sent = -1;
    const CndeSendHook hook = s_sendHook.load();
    if (hook != nullptr) {
        sent = hook(frame, len);
    } else if (s_havePeer && s_socket.load() >= 0) {
        sent = (int)sendto(s_socket.load(), frame, (size_t)len, 0, (const sockaddr *)&s_peer, sizeof s_peer);
    }
    // A partly sent frame counts as a failure too. The counter then stays as it is, and the next
    // frame reuses the number.
    if (sent != len) {
        printf("send rtde state error!\n");
        Write_Log(LOG_ERR, "cnde UDP send robot state failed");
        return -1;
    }
    // Runs from 0 to 255 and wraps to 0, as it has one byte in the frame.
    sendPkgCount = (uint8_t)(sendPkgCount + 1);
    return 0;
}

// A type-6 frame: code or kind, then the text, cut to the reply frame.
int sendText(uint8_t code, const char *text)
{
    // The 8 bytes of framing come off, so that the whole reply fits in CNDE_REPLY_FRAME. One more
    // byte goes to the code, and the text travels without its terminator.
    uint8_t data[CNDE_REPLY_FRAME - 8];
    data[0] = code;
    size_t n = strlen(text);
    if (n > sizeof data - 1) n = sizeof data - 1;
    memcpy(data + 1, text, n);
    return sendFrame(CNDE_MESSAGE, data, (int)n + 1);
}

void reply(uint8_t code, const char *text) { sendText(code, text); }

// Appends to a bounded text.
void appendText(char *text, size_t size, const char *format, const char *a, const char *b = "", const char *c = "")
{
    const size_t used = strlen(text);
    // A full text stays as it is, and snprintf cuts a piece that does not fit. The text must
    // already be terminated on entry, since its length decides where the piece goes.
    if (used + 1 >= size) return;
    snprintf(text + used, size - used, format, a, b, c);
}

// Splits the list on commas, dropping empty names; false when the list or
// the number of names is beyond the tables.
bool splitNames(const uint8_t *bytes, int len, int capacity, char (*slots)[CNDE_NAME_LIST_SIZE],
                const char **names, int *count)
{
    // One byte is kept for the terminator, as the list arrives without one.
    if (len < 0 || len > CNDE_NAME_LIST_SIZE - 1) return false;
    char *list = *slots;
    // The names will point into this copy, and strtok_r writes terminators into it, so the
    // caller's slot has to live as long as the names are used.
    memcpy(list, bytes, (size_t)len);
    list[len] = '\0';
    *count = 0;
    char *save = nullptr;
    for (char *t = strtok_r(list, ",", &save); t != nullptr; t = strtok_r(nullptr, ",", &save)) {
        if (*count >= capacity) return false;
        names[(*count)++] = t;
    }
    return true;
}

// Wall-clock time, unlike the output thread's deadlines, so it can jump when the clock is set. 5 s
// and 1999 ns give 5000001; 0 means that the clock could not be read.
uint64_t realtimeUs(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
    return (uint64_t)ts.tv_sec * 1000000ull + (uint64_t)ts.tv_nsec / 1000;
}

// ---- Output values --------------------------------------------------------------

struct Writer {
    uint8_t *p;
    uint8_t *end;
    template <typename T>
    void put(T v)
    {
        // A value that would run past the end is left out whole. The byte limit in checkConfig
        // keeps the accepted entries within CNDE_MAX_DATA, which is the size of the buffer in
        // CNDE_Frame_Proc.
        if (p + sizeof v > end) return;
        // Values lie packed without padding, so a double can start at an unaligned address and is
        // copied bytewise.
        memcpy(p, &v, sizeof v);
        p += sizeof v;
    }
    void doubles(const double *v, int n)
    {
        for (int i = 0; i < n; i++) put<double>(v[i]);
    }
    void zeros(int n)
    {
        for (int i = 0; i < n; i++) put<double>(0.0);
    }
};

void axisValues(const AXISPOS &a, double *v)
{
    v[0] = a.a1, v[1] = a.a2, v[2] = a.a3, v[3] = a.a4, v[4] = a.a5, v[5] = a.a6;
}

void cartValues(const CARTPOS &c, double *v)
{
    v[0] = c.x, v[1] = c.y, v[2] = c.z, v[3] = c.a, v[4] = c.b, v[5] = c.c;
}

// Adds the value of one configured entry at the writer's position. Each case must write as many
// bytes as checkConfig counted for the entry, since a frame has no separators and a reader finds
// the later values by adding up the sizes.
void writeOutput(Writer *w, int entry, int count, const STATUS_FBK &s, const CYCLE_STATE &cycle)
{
    double v[6] = {};
    switch (entry) {
    // One status word feeds two entries: the low byte goes to std_DI_box and the next byte to
    // cfg_DI_box, so 0x0301 gives 0x01 here and 0x03 there. The outputs are split the same way.
    case kDiBox: w->put<uint8_t>((uint8_t)(s.pioInput[0] & 0xFF)); break;
    case kCfgDiBox: w->put<uint8_t>((uint8_t)(s.pioInput[0] >> 8)); break;
    case kDiTool: w->put<uint8_t>((uint8_t)(s.axlePioInput[0] & 0xFF)); break;
    case kAi0: w->put<double>(s.adcInput[0]); break;
    case kAi1: w->put<double>(s.adcInput[1]); break;
    case kAiTool: w->put<double>(s.axle_adcInput[0]); break;
    case kRunUpTime: w->put<double>(0.0); break;
    case kTargetJointPos: axisValues(s.axisPosCMD, v), w->doubles(v, 6); break;
    case kActualJointPos: axisValues(s.axisPos, v), w->doubles(v, 6); break;
    case kActualJointVel: w->doubles(s.jointVelFeedback, 6); break;
    case kActualTcpPos: cartValues(s.cartPos, v), w->doubles(v, 6); break;
    case kTargetTcpPos: cartValues(s.cartPosCMD, v), w->doubles(v, 6); break;
    case kTargetJointTorque:
    case kActualJointTorque: {
        double model[6] = {}, real[6] = {};
        kxmcOutTorqueMeoAndReal(&cycle, model, real);
        w->doubles(entry == kTargetJointTorque ? model : real, 6);
        break;
    }
    case kTargetJointVel:
    case kTargetJointAcc:
    case kTargetJointCurrent:
    case kActualJointCurrent:
    case kActualTcpVel:
    case kActualTcpForce:
    case kTargetTcpVel: w->zeros(6); break;
    case kDoBox: w->put<uint8_t>((uint8_t)(s.pioOutput[0] & 0xFF)); break;
    case kCfgDoBoxOut: w->put<uint8_t>((uint8_t)(s.pioOutput[0] >> 8)); break;
    case kDoTool: w->put<uint8_t>((uint8_t)(s.axlePioOutput[0] & 0xFF)); break;
    case kAo0Out: w->put<double>(s.dacOutput[0]); break;
    case kAo1Out: w->put<double>(s.dacOutput[1]); break;
    case kAoToolOut: w->put<double>(s.axle_dacOutput[0]); break;
    case kRobotMode: w->put<uint8_t>(s.mode); break;
    case kCollisionLevel:
        for (int i = 0; i < 6; i++) w->put<uint8_t>(0);
        break;
    case kSpeedScalingMan: w->put<double>(s.speedScaleManual); break;
    case kSpeedScalingAuto: w->put<double>(s.speedScaleAuto); break;
    case kProgramState: w->put<uint8_t>(s.runMode); break;
    case kLineNumber: w->put<int32_t>(s.currentLine); break;
    case kPayload:
    case kPayCog: {
        uint8_t identified = 0;
        double weight = 0;
        VECT cog = {};
        jmcGetLoadWeightCoord(&identified, &weight, &cog);
        if (entry == kPayload) w->put<double>(weight);
        else w->put<double>(cog.x), w->put<double>(cog.y), w->put<double>(cog.z);
        break;
    }
    case kOutBits:
        // Registers go out from index 0 upwards, since a configured name carries a count but no
        // start index.
        for (int i = 0; i < count; i++) w->put<uint8_t>(cnde_output_data.output_BIT_reg[i]);
        break;
    case kOutInts:
        for (int i = 0; i < count; i++) w->put<int32_t>(cnde_output_data.output_INT_reg[i]);
        break;
    case kOutDoubles:
        for (int i = 0; i < count; i++) w->put<double>(cnde_output_data.output_DOUBLE_reg[i]);
        break;
    case kMotionQueueLen: {
        int length = 0;
        jmcGetMqLength(&length);
        w->put<int32_t>(length);
        break;
    }
    case kFtSensorData: {
        const FORCESENSOR_DATA &f = s.forceFeedback;
        const double ft[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
        w->doubles(ft, 6);
        break;
    }
    case kServojTime: {
        uint64_t t[5];
        cndeServoJTimeTake(t);
        for (int i = 0; i < 5; i++) w->put<uint64_t>(t[i]);
        break;
    }
    case kMainCode:
    case kSubCode: {
        int mainCode = 0, subCode = 0;
        jmcGetMCErrorCode(&mainCode, &subCode);
        w->put<int32_t>(entry == kMainCode ? mainCode : subCode);
        break;
    }
    case kEmergencyStop: {
        uint8_t state = 0;
        jmcGetEmergencyStopStatus(&state);
        w->put<uint8_t>(state);
        break;
    }
    case kMotionDone: {
        uint8_t done = 0;
        uint32_t n = 0;
        jmcMotionDoneState(&done, &n);
        // The flag is a byte, but the catalogue announces INT32, so it is widened to four bytes
        // here.
        w->put<int32_t>(done);
        break;
    }
    case kTimestampUs: w->put<uint64_t>(realtimeUs()); break;
    case kActualJointTemp:
        jmcGetActualJointTemperature(v);
        w->doubles(v, 6);
        break;
    default: break;
    }
}

// ---- Input values -----------------------------------------------------------------

template <typename T>
T take(const uint8_t **p)
{
    T v;
    // memcpy is used because values in the frame are not aligned. The caller must have checked the
    // length first, as jcmCNDEFrameRcvProc does before it applies an entry.
    memcpy(&v, *p, sizeof v);
    *p += sizeof v;
    return v;
}

// Sets the outputs whose mask bit is 1 and leaves the others as they are. Mask 0x05 with box 0x01
// and first 8 sets output 8 to 1 and output 10 to 0, and touches nothing else.
void setMaskedDo(uint8_t mask, uint8_t box, int first, int bits, bool tool)
{
    for (int k = 0; k < bits; k++) {
        if ((mask >> k & 1) == 0) continue;
        const uint8_t level = (uint8_t)(box >> k & 1);
        if (tool) jmcAxleDout(0, first + k, level, 0, 0);
        else jmcDout(0, first + k, level, 0, 0);
    }
}

// Takes the bytes of one entry from *p and acts on them. Entries are applied in recipe order and
// the masks stay stored between frames, so a mask placed before its value governs the value in the
// same frame, while one placed after it takes effect with the next frame.
void applyInput(int entry, int count, const uint8_t **p)
{
    CNDE_INPUT_DATA &in = cnde_input_data;
    switch (entry) {
    case kStdDoMask: in.std_DO_mask = take<uint8_t>(p); break;
    case kStdDoBox:
        in.std_DO_box = take<uint8_t>(p);
        setMaskedDo(in.std_DO_mask, in.std_DO_box, 0, 8, false);
        break;
    case kCfgDoMask: in.cfg_DO_mask = take<uint8_t>(p); break;
    case kCfgDoBox:
        in.cfg_DO_box = take<uint8_t>(p);
        setMaskedDo(in.cfg_DO_mask, in.cfg_DO_box, 8, 8, false);
        break;
    case kToolDoMask: in.cfg_DO_tool_mask = take<uint8_t>(p); break;
    case kToolDo:
        in.cfg_DO_tool = take<uint8_t>(p);
        setMaskedDo(in.cfg_DO_tool_mask, in.cfg_DO_tool, 0, 2, true);
        break;
    case kAoMask: in.std_AO_mask = take<uint8_t>(p); break;
    case kAo0:
        in.std_AO0_box = take<double>(p);
        // Bits 0 and 1 of the mask release the two box outputs, bit 4 the tool output. Without its
        // bit a value is stored but not put out.
        if (in.std_AO_mask & 0x01) jmcAout(0, 0, (float)in.std_AO0_box, 0, 0);
        break;
    case kAo1:
        in.std_AO1_box = take<double>(p);
        if (in.std_AO_mask & 0x02) jmcAout(0, 1, (float)in.std_AO1_box, 0, 0);
        break;
    case kAoTool:
        in.std_AO0_tool = take<double>(p);
        if (in.std_AO_mask & 0x10) jmcAxleAout(0, 0, (float)in.std_AO0_tool, 0, 0);
        break;
    case kInBits:
        // Registers at or above count keep their earlier values.
        for (int i = 0; i < count; i++) in.input_BIT_reg[i] = take<uint8_t>(p);
        break;
    case kInInts:
        for (int i = 0; i < count; i++) in.input_INT_reg[i] = take<int32_t>(p);
        break;
    case kInDoubles:
        for (int i = 0; i < count; i++) in.input_DOUBLE_reg[i] = take<double>(p);
        break;
    case kSpeedMask: s_speedMask = take<uint8_t>(p); break;
    case kSpeed: {
        // The byte is taken even when the mask does not release it, otherwise the next entry would
        // be read from the wrong place. The mask is compared as a whole and not by bit, so a mask
        // of 3 does not set the speed.
        const uint8_t speed = take<uint8_t>(p);
        if (s_speedMask == 1) jmcSetOvl(speed, 0);
        break;
    }
    default: break;
    }
}

}  // namespace

// Must run before an input list is checked: until then the catalogue has size 0, and each name
// would be NOT_FOUND.
void CNDEInputInit(void)
{
    s_inputCatalogue.entries = kInputCatalogue;
    s_inputCatalogue.size = kInputEntries;
    memset(s_inputCatalogue.used, 0, sizeof s_inputCatalogue.used);
}

void CNDEOutputInit(void)
{
    s_outputCatalogue.entries = kOutputCatalogue;
    s_outputCatalogue.size = kOutputEntries;
    memset(s_outputCatalogue.used, 0, sizeof s_outputCatalogue.used);
}

// Builds head, counter, type, length, data and end mark, the 16-bit fields low byte first. Three
// data bytes give an 11-byte frame with the data at 6 to 8 and the end mark at 9 and 10. frame
// needs room for n + 8 bytes, which is also the returned length.
int MakeData_CNDE(uint8_t count, uint8_t type, const uint8_t *data, int n, uint8_t *frame)
{
    if (n < 0 || n > CNDE_MAX_DATA) return -1;
    putU16(frame, CNDE_FRAME_HEAD);
    frame[2] = count;
    frame[3] = type;
    putU16(frame + 4, (uint16_t)n);
    if (n > 0) memcpy(frame + 6, data, (size_t)n);
    putU16(frame + 6 + n, CNDE_FRAME_END);
    return n + 8;
}

// Gives the bytes of a type text: UINT8_6 is 6, DOUBLE_3 is 24, UINT64_5 is 40. The answer is 0
// for an unknown type as well, with the size left at 0, so a caller has to look at the size.
int CNDEGetVarSize(const char *type, int *size)
{
    static const struct {
        const char *kind;
        int bytes;
    } kKinds[] = {{"UINT8", 1}, {"INT32", 4}, {"UINT32", 4}, {"UINT64", 8}, {"DOUBLE", 8}};
    *size = 0;
    if (strcmp(type, "BOOL") == 0) {
        *size = 1;
        return 0;
    }
    for (const auto &k : kKinds) {
        const size_t len = strlen(k.kind);
        if (strncmp(type, k.kind, len) != 0) continue;
        if (type[len] == '\0') {
            *size = k.bytes;
            return 0;
        }
        // Another character after the kind makes it a different type, so the search goes on; when
        // nothing else matches, the size stays 0.
        if (type[len] != '_') continue;
        const char *digits = type + len + 1;
        if (*digits < '0' || *digits > '9') continue;
        const long n = strtol(digits, nullptr, 10);
        if (n > 0 && n <= CNDE_MAX_DATA) *size = (int)n * k.bytes;  // beyond any frame counts 0
        return 0;
    }
    return 0;
}

namespace {

// Reads a decimal count that makes up the whole rest of a name; -1 otherwise.
int registerCount(const char *rest)
{
    // At most four digits keep atoi well within range; the real limits, 16 or 64, are applied by
    // checkConfig.
    if (*rest == '\0' || strlen(rest) > 4) return -1;
    for (const char *c = rest; *c != '\0'; c++)
        if (*c < '0' || *c > '9') return -1;
    return atoi(rest);
}

template <int N>
int checkConfig(int which, VarTable<N> *table, Catalogue *cat, const char *const *names, int count, char *text,
                size_t size)
{
    memset(table, 0, sizeof *table);
    // The marks cover one list only, so a name used in the previous configuration is free again
    // here.
    memset(cat->used, 0, sizeof cat->used);
    text[0] = '\0';
    table->num = count < N ? count : N;
    for (int i = 0; i < table->num; i++) {
        snprintf(table->name[i], CNDE_NAME_SIZE, "%s", names[i]);
        const char *name = names[i];
        const char *error = nullptr;
        int code = 0;
        int entry = -1;
        // A name too long for the table is treated as unknown, since its stored copy has been cut.
        if (strlen(name) < CNDE_NAME_SIZE) {
            for (int e = 0; e < cat->size; e++) {
                if (strncmp(name, cat->entries[e].name, strlen(cat->entries[e].name)) == 0) {
                    entry = e;
                    break;
                }
            }
        }
        int n = 1;
        char type[16] = "";
        bool reg = false;
        if (entry < 0) {
            error = "NOT_FOUND", code = -1;
        } else if (cat->used[entry]) {
            error = "may be used again", code = -3;
        } else if (strcmp(name, cat->entries[entry].name) == 0) {
            // A name that matches in full takes the catalogue type and a count of 1, so a register
            // name without a number means one register.
            snprintf(type, sizeof type, "%s", cat->entries[entry].type);
        } else {
            const RegisterKind kind = registerKind(which, entry);
            // What follows the matched prefix must be digits only. input_INT_reg_12 gives 12 and
            // then the type INT32_12 with 48 bytes, input_INT_reg_0 is refused with -2, and
            // std_DO_boxes with -1.
            n = registerCount(name + strlen(cat->entries[entry].name));
            if (kind == kNoRegister || n < 0) {
                error = "NOT_FOUND", code = -1;
            } else if (n < 1 || n > (kind == kBitRegs ? 16 : 64)) {
                error = "config num is invalid", code = -2;
            } else {
                snprintf(type, sizeof type, kind == kBitRegs ? "UINT8_%d" : kind == kIntRegs ? "INT32_%d" : "DOUBLE_%d", n);
                reg = true;
            }
        }
        if (error == nullptr) {
            int bytes = 0;
            CNDEGetVarSize(type, &bytes);
            // The list has to fit the data part of one frame. The test comes before the addition,
            // so byteCount covers accepted entries only.
            if (table->byteCount + bytes > CNDE_MAX_DATA) error = "TOO MUCH BYTES", code = -4;
            else table->byteCount += bytes;
        }
        if (error != nullptr) {
            appendText(text, size, ",%s : %s", name, error);
            return code;
        }
        cat->used[entry] = true;
        snprintf(table->type[i], sizeof table->type[i], "%s", type);
        table->entry[i] = entry;
        table->count[i] = n;
        appendText(text, size, reg || i > 0 ? ",%s" : "%s", type);
    }
    return 0;
}

}  // namespace

// With which 0 this fills the recipe last chosen through s_recipe, otherwise the output list. text
// receives the types in list order; on a refusal it holds the types accepted so far, followed by
// the refused name and its error.
int CNDECheckConfig(int which, const char *const *names, int count, char *text, size_t textSize)
{
    if (which == 0)
        return checkConfig(0, &s_recipes[s_recipe.load()], &s_inputCatalogue, names, count, text, textSize);
    return checkConfig(1, &s_output, &s_outputCatalogue, names, count, text, textSize);
}

// Applies one input frame: a recipe number, then the packed values. The length is compared with
// that recipe before the first value is used, so a frame of the wrong size changes no output or
// register. With the recipe speed_mask,speed the body has 3 bytes, and the 2 after the recipe
// number are compared.
int jcmCNDEFrameRcvProc(const uint8_t *data, int len, char *text, size_t textSize)
{
    if (len > CNDE_MAX_DATA) {
        snprintf(text, textSize, "TOO MUCH INPUIT DATAS");
        return -1;
    }
    // Without a first byte there is no recipe to look up, hence the fixed 0 in the text.
    if (len < 1) {
        snprintf(text, textSize, "ERROR_INPUT_BYTES : CONFIGED %d RECVED %d", 0, len);
        return -1;
    }
    const VarTable<CNDE_INPUT_NAMES> &recipe = s_recipes[data[0]];
    if (len - 1 != recipe.byteCount) {
        snprintf(text, textSize, "ERROR_INPUT_BYTES : CONFIGED %d RECVED %d", recipe.byteCount, len - 1);
        return -1;
    }
    const uint8_t *p = data + 1;
    for (int i = 0; i < recipe.num; i++) applyInput(recipe.entry[i], recipe.count[i], &p);
    return 0;
}

namespace {

void versionReply(void)
{
    char model[64] = "", web[64] = "", controller[64] = "";
    jtcGetSoftwareVersion(model, web, controller);
    static char firm[8][100];
    static char hard[8][22];
    static std::mutex versionLock;  // the two lists are large for a stack
    std::lock_guard<std::mutex> guard(versionLock);
    kxHalGetFirmVersion(firm);
    kxHalGetHardVersion(hard);
    // Eight texts of up to 99 characters with seven commas and the terminator need 800 bytes, and
    // 808 are there; for the second list it is 176 of 184.
    char firmList[8 * 101] = "", hardList[8 * 23] = "";
    for (int i = 0; i < 8; i++) {
        // The last byte is forced to a terminator, because appendText treats these buffers as
        // strings.
        firm[i][sizeof firm[i] - 1] = '\0';
        hard[i][sizeof hard[i] - 1] = '\0';
        appendText(firmList, sizeof firmList, i ? ",%s" : "%s", firm[i]);
        appendText(hardList, sizeof hardList, i ? ",%s" : "%s", hard[i]);
    }
    char text[CNDE_REPLY_FRAME];
    snprintf(text, sizeof text, "software Version : %s  %s  %s\n firmware Version : %s\n hardware Version : %s\n",
             model, web, controller, firmList, hardList);
    reply(0, text);
}

void configCommand(uint8_t type, const uint8_t *data, int n)
{
    // Bytes ahead of the name list: one for the recipe number, or two for the output period in ms.
    // A body shorter than that changes neither setting and counts as an empty list.
    int skip = type == CNDE_INPUT_CONFIG ? 1 : 2;
    if (n >= skip) {
        if (type == CNDE_INPUT_CONFIG) s_recipe = data[0];
        else s_periodMs = getU16(data);
    } else {
        skip = n;
    }
    // Refused while output runs, because the output thread reads s_output without a lock; a list
    // rebuilt under it could give a frame mixed from two lists.
    if (s_running) {
        reply(3, "rtde data is sendinig,please pause");
        return;
    }
    static char list[CNDE_NAME_LIST_SIZE];  // the receive thread only
    const char *names[CNDE_OUTPUT_NAMES];
    int count = 0;
    const int capacity = type == CNDE_INPUT_CONFIG ? CNDE_INPUT_NAMES : CNDE_OUTPUT_NAMES;
    if (!splitNames(data + skip, n - skip, capacity, reinterpret_cast<char(*)[CNDE_NAME_LIST_SIZE]>(list), names,
                    &count)) {
        reply(3, "strsplit error");
        return;
    }
    char text[CNDE_REPLY_FRAME];
    // The 8 bytes held back make the text limit equal to what sendText can carry, so the result is
    // not cut a second time.
    const int r = CNDECheckConfig(type == CNDE_INPUT_CONFIG ? 0 : 1, names, count, text, sizeof text - 8);
    reply(r == 0 ? 0 : 3, text);
}

void startCommand(void)
{
    if (s_running) {
        reply(3, "please pause first");
        return;
    }
    // Switched on before the thread exists, so that its first frame already finds the flag set.
    // The failure path below has to switch it off again.
    jmcSetReadStatusFlag_1MS(1);
    if (CNDEFrameProcThreadCreate() != 0) {
        // Without its output thread the exchange stays stopped.
        printf("CNDE Frame create failure!\n");
        jmcSetReadStatusFlag_1MS(0);
        reply(3, "CNDE Frame create failure!");
        return;
    }
    // Set only once the thread was created, so after a failed start the client can still configure
    // or try again.
    s_running = true;
    reply(0, "pkg start success");
}

void stopCommand(void)
{
    if (!s_running) {
        reply(3, "please start pkg send fist");
        return;
    }
    // The reverse of the start: the output thread is stopped first, then the flag it works with
    // goes off.
    CloseCNDEFrameThread();
    jmcSetReadStatusFlag_1MS(0);
    s_running = false;
    reply(0, "pkg pause success");
}

}  // namespace

// Checks the framing of one datagram, then hands its body to the command of its type. -1 means
// that the frame itself was malformed; a command that is refused still returns 0 and reports
// through its reply.
int ParseData_CNDE(const uint8_t *data, int len)
{
    // 8 bytes make the shortest frame, one without data. The checks below rely on it when they
    // read the length at 4 and the end mark at len - 2.
    if (len <= 7) {
        reply(3, "frame len is invalid\n");
        return -1;
    }
    if (getU16(data) != CNDE_FRAME_HEAD) {
        reply(3, "frame head is parsed error\n");
        return -1;
    }
    const uint16_t end = getU16(data + len - 2);
    if (end != CNDE_FRAME_END) {
        printf("the frame end is %x \n", end);
        reply(3, "frame end is parsed error\n");
        return -1;
    }
    const int n = getU16(data + 4);
    // The length field must account for the datagram exactly: 5 data bytes need a len of 13. This
    // also bounds what the commands read from body.
    if (len != n + 8 || n > CNDE_MAX_DATA) {
        reply(3, "frame content size is error\n");
        return -1;
    }
    const uint8_t type = data[3];
    const uint8_t *body = data + 6;
    switch (type) {
    case CNDE_INPUT_CONFIG:
    case CNDE_OUTPUT_CONFIG: configCommand(type, body, n); break;
    case CNDE_START: startCommand(); break;
    case CNDE_STOP: stopCommand(); break;
    case CNDE_INPUT_FRAME: {
        char text[CNDE_REPLY_FRAME];
        // A good input frame gets no reply, a refused one gets the reason.
        if (jcmCNDEFrameRcvProc(body, n, text, sizeof text - 8) != 0) reply(3, text);
        break;
    }
    case CNDE_MESSAGE: {
        char text[CNDE_MAX_DATA + 1];
        // The first byte is the kind and the rest is text without a terminator, so it is copied to
        // add one. An empty body reads as kind 0 with no text.
        const int t = n > 1 ? n - 1 : 0;
        memcpy(text, body + (n > 0 ? 1 : 0), (size_t)t);
        text[t] = '\0';
        const int kind = n > 0 ? body[0] : 0;
        printf("rcv CNDE Msg type %d, msg is %s\n", kind, text);
        Write_Log(LOG_INFO, "rcv CNDE Msg type %d, msg is %s", kind, text);
        versionReply();
        break;
    }
    case CNDE_VERSION: versionReply(); break;
    case CNDE_PROTOCOL: reply(0, "CNDE protocol set success"); break;
    default: reply(3, "rtde cmd is valid"); break;
    }
    return 0;
}

// Builds and sends one output frame from the configured list. An empty list sends nothing and
// still counts as success, so a start without an output configuration just lets the thread pass
// its periods idle.
int CNDE_Frame_Proc(void)
{
    if (s_output.num == 0) return 0;
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    // One copy of the motion cycle's record for the whole frame, so that
    // its torques are of one cycle.
    CYCLE_STATE cycle;
    jmcReadCycleState(&cycle);
    uint8_t data[CNDE_MAX_DATA];
    Writer w = {data, data + sizeof data};
    for (int i = 0; i < s_output.num; i++) writeOutput(&w, s_output.entry[i], s_output.count[i], status, cycle);
    return sendFrame(CNDE_OUTPUT_FRAME, data, (int)(w.p - data));
}

int jcmSendCNDEMsg(uint8_t kind, const char *text) { return sendText(kind, text); }

int jcmRecvCNDEMsg(void) { return 0; }

// ---- Output thread ----------------------------------------------------------------

void *CNDEFrameProc(void *)
{
    Write_Log(LOG_INFO, "CNDEFrameProc is %d", (int)gettid());
    struct timespec next;
    // next is an absolute deadline that moves on by one period per pass, so the time spent on a
    // frame does not add to the interval. When a frame took longer than the period, the deadline
    // has already passed and the next frame follows at once.
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::unique_lock<std::mutex> lock(s_frameLock);
    while (!s_frameStop) {
        // The lock is released during the frame, so that a stop request need not wait for the
        // sending; the flag is tested again once the lock is taken back.
        lock.unlock();
        CNDE_Frame_Proc();
        lock.lock();
        // Read on each pass, so a changed period takes effect from the next deadline.
        const unsigned period = s_periodMs.load();
        const long ns = (long)(period == 0 ? 1 : period) * 1000000L;  // period 0 runs at 1 ms
        // Nanoseconds come first, then the carry into the seconds. With 2500 ms and tv_nsec at
        // 700000000 the sum is 1200000000, so the seconds grow by 2 + 1 and 200000000 remains.
        next.tv_nsec += ns % 1000000000L;
        next.tv_sec += ns / 1000000000L + next.tv_nsec / 1000000000L;
        next.tv_nsec %= 1000000000L;
        while (!s_frameStop) {
            // The wait can also return without a timeout or a stop; looping on the same deadline
            // keeps the period.
            const int r = pthread_cond_timedwait(&s_frameWake, lock.mutex()->native_handle(), &next);
            if (r == ETIMEDOUT) break;
        }
    }
    return nullptr;
}

int CNDEFrameProcThreadCreate(void)
{
    initFrameWake();
    {
        std::lock_guard<std::mutex> guard(s_frameLock);
        // Cleared before the thread is created, otherwise the new thread would find the stop left
        // by the last close and end at once.
        s_frameStop = false;
    }
    if (s_threadCreate.load()(&state_thread_id.tid_rtde_frame, CNDEFrameProc) != 0) {
        state_thread_id.tid_rtde_frame = EXHAL_THREAD_NOT_STARTED;
        Write_Log(LOG_ERR, "failed to create CNDEFrameProc");
        return -1;
    }
    s_frameStarted = true;
    return 0;
}

void CloseCNDEFrameThread(void)
{
    // A close can come before the first start, and the broadcast below needs an initialised
    // condition.
    initFrameWake();
    {
        std::lock_guard<std::mutex> guard(s_frameLock);
        // Set under the lock, so that it cannot fall between the thread's test of the flag and its
        // wait. There the broadcast would be missed and the stop delayed by up to a whole period.
        s_frameStop = true;
    }
    pthread_cond_broadcast(&s_frameWake);
    CNDEFrameProcThreadRelease();
}

int CNDEFrameProcThreadRelease(void)
{
    if (!s_frameStarted) return 0;
    exhalJoinSlot(&state_thread_id.tid_rtde_frame);
    s_frameStarted = false;
    return 0;
}

// ---- Receiver ---------------------------------------------------------------------

namespace {

void *RcvCNDECmdProc(void *)
{
    Write_Log(LOG_INFO, "RcvCNDECmdProc thread id is %d", (int)gettid());
    static uint8_t buffer[CNDE_RECV_SIZE];  // the receive thread only
    // Read once: cndeReceiverStart stores the socket before it creates this thread, and the
    // release closes it only after exhalJoinSlot.
    const int fd = s_socket.load();
    while (!s_receiverStop) {
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);  // the stop flag is seen within 100 ms
        if (ready == 0) continue;
        if (ready < 0 && errno == EINTR) continue;
        sockaddr_in from = {};
        socklen_t fromLen = sizeof from;
        // A failed poll gives -1 here and so shares the error path of a failed recvfrom.
        const ssize_t n = ready > 0 ? recvfrom(fd, buffer, sizeof buffer, 0, (sockaddr *)&from, &fromLen) : -1;
        if (n < 0) {
            printf("recvfrom failed\n");
            if (errno == EINTR) {
                Write_Log(LOG_DEBUG, "udp cnde recvfrom:%s", strerror(errno));
                continue;
            }
            Write_Log(LOG_WARN, "udp cnde  receive failed: %s.", strerror(errno));
            break;
        }
        {
            std::lock_guard<std::mutex> guard(s_sendLock);
            // Stored before parsing, since the reply already goes to this address. Each datagram
            // renews it, so output frames follow the latest sender.
            s_peer = from;
            s_havePeer = true;
        }
        ParseData_CNDE(buffer, (int)n);
    }
    return nullptr;
}

}  // namespace

int cndeReceiverStart(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        Write_Log(LOG_ERR, "cnde socket error");
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = exhalBindAddress(htonl(INADDR_ANY));
    if (bind(fd, (const sockaddr *)&addr, sizeof addr) != 0) {
        Write_Log(LOG_WARN, "cnde couldn't bind UDP port %d: %s.", port, strerror(errno));
        close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    // Asks for the port really bound, which matters when port is 0 and the system picks one.
    getsockname(fd, (sockaddr *)&addr, &len);
    s_boundPort = ntohs(addr.sin_port);
    // The socket and the stop flag must be set before the thread is created, because it reads both
    // as soon as it runs.
    s_socket = fd;
    s_receiverStop = false;
    if (SysThreadCreate(&state_thread_id.tid_tp_rtde, "RcvCNDECmdProc", 1, 0, 0, RcvCNDECmdProc, nullptr) != 0) {
        state_thread_id.tid_tp_rtde = EXHAL_THREAD_NOT_STARTED;
        s_socket = -1;
        close(fd);
        return -1;
    }
    return 0;
}

uint16_t cndeReceiverPort(void) { return s_boundPort; }

// The catalogues and the timestamp queue are prepared first, since the receiver can take a command
// as soon as it is started.
int RcvCNDECmdThreadCreate(void)
{
    CNDEInputInit();
    CNDEOutputInit();
    initServoJTimestampQueue();
    return cndeReceiverStart(CNDE_UDP_PORT);
}

int RcvCNDECmdThreadRelease(void)
{
    // The receiver goes first: while it runs, a start command could create the output thread anew.
    // The socket is closed last, as both threads use it.
    s_receiverStop = true;
    exhalJoinSlot(&state_thread_id.tid_tp_rtde);
    if (s_running) {
        CloseCNDEFrameThread();
        jmcSetReadStatusFlag_1MS(0);
        s_running = false;
    }
    // The exchange leaves -1 behind, so a second release finds nothing to close.
    const int fd = s_socket.exchange(-1);
    if (fd >= 0) close(fd);
    return 0;
}

int cndeIsRunning(void) { return s_running ? 1 : 0; }

unsigned cndeOutputPeriodMs(void) { return s_periodMs; }

int cndeOutputByteCount(void) { return s_output.byteCount; }

// Goes back to the state before configuration. The output thread is stopped first, as it reads the
// tables cleared below. The socket, the last peer and the hooks stay as they are.
void cndeReset(void)
{
    if (s_running) {
        CloseCNDEFrameThread();
        jmcSetReadStatusFlag_1MS(0);
        s_running = false;
    }
    CNDEInputInit();
    CNDEOutputInit();
    memset(&s_output, 0, sizeof s_output);
    memset(s_recipes, 0, sizeof s_recipes);
    s_periodMs = 10000;
    s_recipe = 0;
    s_speedMask = 0;
    std::lock_guard<std::mutex> guard(s_sendLock);
    sendPkgCount = 0;
}

// With a hook set, frames go to it instead of the socket, even without a peer. It must return the
// frame length, or the send counts as failed.
void cndeSetSendHook(CndeSendHook hook) { s_sendHook = hook; }

void cndeSetThreadCreateHook(CndeThreadCreateHook hook)
{
    // The creator is called without a null test, so null puts the default back.
    s_threadCreate = hook != nullptr ? hook : defaultThreadCreate;
}
