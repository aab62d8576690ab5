// Error fields of the controller state record, and the assembly of the
// end-axle sensor records from the 8-byte frames of the tool-end board.

#include <string.h>

#include <atomic>

#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbkstate_testhooks.h"
#include "motionctl/iofault/jmcerror.h"

// ---- error fields ----

namespace {

// Defined codes of one error class as ranges [from, to].
struct CodeRange {
    // Offsets from the base word of the class, both ends included; {97, 97} is a single code.
    int from, to;
};

bool CodeDefined(uint32_t word, uint32_t base, const CodeRange *ranges, int count, int *code)
{
    // Checked before the subtraction, which would otherwise wrap in unsigned arithmetic. With base
    // 0x10000000 and kCmdPoint, word 0x10000012 gives offset 18, inside {17, 31}; 0x10000010 gives
    // 16, which lies in a gap, so the result is false and *code is not written.
    if (word < base) return false;
    uint32_t offset = word - base;
    for (int i = 0; i < count; i++) {
        if ((int64_t)offset >= ranges[i].from && (int64_t)offset <= ranges[i].to) {
            *code = (int)offset;
            return true;
        }
    }
    return false;
}

// The field's new value: the code of a defined word, else the field as it
// was. Fields of the packed record are assigned by name, never through a
// pointer, since most of them are not aligned.
template <typename Field, int N>
Field Converted(Field field, uint32_t word, uint32_t base, const CodeRange (&ranges)[N])
{
    int code = 0;
    // Code 0 counts as defined, as every table below starts at 0: the bare base word therefore
    // resets the field to 0, while an undefined word leaves the earlier code showing.
    return CodeDefined(word, base, ranges, N, &code) ? (Field)code : field;
}

const CodeRange kJoint[] = {{0, 6}};
const CodeRange kCollision[] = {{0, 7}};
const CodeRange kZeroOne[] = {{0, 1}};
const CodeRange kIo[] = {{0, 13}};
// Offsets in the gaps, such as 16, 32 and 39 to 48, are undefined and leave cmdPointError as it
// was.
const CodeRange kCmdPoint[] = {{0, 15},    {17, 31},   {33, 38},   {49, 56},   {65, 66},
                               {81, 84},   {97, 97},   {113, 123}, {129, 143}, {145, 145},
                               {147, 149}};
const CodeRange kExAxis[] = {{0, 4}};
const CodeRange kAlarm[] = {{0, 13}};
const CodeRange kFile[] = {{0, 14}};
const CodeRange kPara[] = {{0, 17}};
const CodeRange kMotionAlarm[] = {{0, 17}};

// The fault that holds motion blocked after it cleared by itself shows in
// its own field of the record (not in the words the task manager acts on),
// so that the record explains the refused moves until the reset.
void ShowLatchedError(STATUS_FBK &s)
{
    int mainCode = 0, subCode = 0, slave = 0;
    // A zero result means that nothing is latched, and the words stay as they were reported.
    if (jmcGetLatchedError(&mainCode, &subCode, &slave) == 0) return;
    const uint32_t sub = (uint32_t)subCode;
    // The main code picks the field and the sub code is added to that field's OK value, replacing
    // the live word. Main codes without a case, 10 and 11 among them, change nothing.
    switch (mainCode) {
    case 1: s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)(kxCtlCmdPointOK + sub); break;
    case 2: s.servoError = (KX_CTL_SERVO_ERROR)(kxCtlServoOK + sub); break;
    case 3: s.softLimitError = (KX_CTL_SOFTLIMIT_ERROR)(kxCtlSoftLimitOK + sub); break;
    case 4: s.collisionError = (KX_CTL_COLLISION_ERROR)(kxCtlCollisionOK + sub); break;
    case 5: s.slaveNumError = (KX_CTL_SLAVE_NUM_ERROR)(kxCtlSlaveNumOK + sub); break;
    // The mask holds the index within the eight entries that HandleError converts.
    case 6: s.slaveError[slave & 7] = (KX_CTL_SLAVE_ERROR)(kxCtlSlaveOK + sub); break;
    case 7: s.ioError = (KX_CTL_IO_ERROR)(kxCtlIOOK + sub); break;
    case 8: s.gripperError = (KX_CTL_GRIPPER_ERROR)(kxCtlGripperOK + sub); break;
    case 9: s.fileError = (KX_CTL_FILE_ERROR)(kxCtlFileOK + sub); break;
    case 12: s.exAxisSoftLimitError = (KX_CTL_EXAXIS_SOFTLIMIT_ERROR)(kxCtlExAxisSoftLimitOK + sub); break;
    case 13: s.paraError = (KX_CTL_PARA_ERROR)(kxCtlParaOK + sub); break;
    default: break;
    }
}

}  // namespace

void HandleError(CTRL_STATE *state, const STATUS_FBK *fbk)
{
    // The latched fault is laid over a private copy, so the record behind fbk, which is const
    // here, keeps its live words.
    STATUS_FBK shown = *fbk;
    ShowLatchedError(shown);
    const STATUS_FBK *s = &shown;
    // The current field goes in as the fallback and the result is stored back. A servoError of
    // 0x11000003 sets dr_err to 3; 0x11000007 is past kJoint and keeps the old value. A new error
    // class needs its own base word and range table here.
    state->dr_err = Converted(state->dr_err, (uint32_t)s->servoError, 0x11000000u, kJoint);
    state->dr_alarm = Converted(state->dr_alarm, (uint32_t)s->servoAlarm, 0x24000000u, kJoint);
    state->out_sflimit_err = Converted(state->out_sflimit_err, (uint32_t)s->softLimitError, 0x12000000u, kJoint);
    state->collision_err = Converted(state->collision_err, (uint32_t)s->collisionError, 0x13000000u, kCollision);
    state->aliveSlaveNumError = Converted(state->aliveSlaveNumError,
                                          (uint32_t)s->slaveNumError, 0x14000000u, kZeroOne);
    for (int k = 0; k < 8; k++)
        state->slaveComError[k] = Converted(state->slaveComError[k],
                                            (uint32_t)s->slaveError[k], 0x15000000u, kJoint);
    state->ioError = Converted(state->ioError, (uint32_t)s->ioError, 0x16000000u, kIo);
    state->gripperError = Converted(state->gripperError, (uint32_t)s->gripperError, 0x17000000u, kZeroOne);
    state->cmdPointError = Converted(state->cmdPointError, (uint32_t)s->cmdPointError, 0x10000000u, kCmdPoint);
    state->exaxis_out_slimit_error = Converted(state->exaxis_out_slimit_error,
                                               (uint32_t)s->exAxisSoftLimitError, 0x1A000000u, kExAxis);
    state->alarm = Converted(state->alarm, (uint32_t)s->alarm, 0x20000000u, kAlarm);
    state->safetydoor_alarm = Converted(state->safetydoor_alarm, (uint32_t)s->safetyDoorAlarm, 0x21000000u, kZeroOne);
    state->fileError = Converted(state->fileError, (uint32_t)s->fileError, 0x18000000u, kFile);
    state->paraError = Converted(state->paraError, (uint32_t)s->paraError, 0x19000000u, kPara);
    state->motionAlarm = Converted(state->motionAlarm, (uint32_t)s->motionAlarm, 0x22000000u, kMotionAlarm);
    state->interfereAlarm = Converted(state->interfereAlarm, (uint32_t)s->interfereAlarm, 0x23000000u, kZeroOne);
    state->safetyPlaneAlarm = Converted(state->safetyPlaneAlarm,
                                        (uint32_t)s->safetyPlaneAlarm, 0x25000000u, kZeroOne);
}

// ---- end-axle sensor assembly ----

namespace {

// Slots 0 to 254, so that writeIndex and count fit in a uint8_t.
constexpr int kFrameQueueSize = 255;

struct Frame {
    uint8_t b[8];
};

// Touched only by the timed thread, except the three values below.
struct Assembler {
    bool started;
    Frame queue[kFrameQueueSize];
    uint8_t writeIndex;
    uint8_t count;
    // building collects the frames of the current record; last is the record published before it
    // and supplies the packets that did not arrive.
    AXLE_SENSOR_DATA_JK_PKG building;
    AXLE_SENSOR_DATA_JK_PKG last;
    // Set by packet 1 and packet 9; a record is complete when both are set, whatever is missing
    // between them.
    bool head, tail;
    bool packet[10];  // by packet number 1 to 9
};
Assembler g_asm;

// Published record, guarded by a sequence counter: odd while it is written.
AXLE_SENSOR_DATA_JK_PKG g_published;
std::atomic<uint32_t> g_publishedSeq{0};

// 0 takes no samples, any other value does, but a finished record is published at exactly 1.
std::atomic<uint8_t> g_actFlag{0};
// Bit 0x01: the sample source returned -1. Bit 0x02: the write index wrapped. The bits accumulate
// until AxleSensorAct(0) or the test reset clears them.
std::atomic<uint8_t> g_errorCode{0};

int (*g_sampleSource)(AXLESENSOR_DATA *) = nullptr;

// A replacement source has to keep the same results: 0 for a frame delivered, -1 for an error, any
// other value for no more frames.
int TakeSample(AXLESENSOR_DATA *frame)
{
    return g_sampleSource != nullptr ? g_sampleSource(frame) : jmcGetAxleSensorData(frame);
}

void Publish(const AXLE_SENSOR_DATA_JK_PKG &record)
{
    // A relaxed load is enough because this function is the counter's sole writer; two threads
    // must not publish at the same time.
    uint32_t seq = g_publishedSeq.load(std::memory_order_relaxed);
    // The counter turns odd before the first byte is copied, and the fence keeps that order for
    // readers. From 4 it goes to 5, the record is copied, and it ends at 6.
    g_publishedSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    memcpy(&g_published, &record, sizeof record);
    std::atomic_thread_fence(std::memory_order_release);
    g_publishedSeq.store(seq + 2, std::memory_order_release);
}

// Stores the values of one frame by its packet number; 0 and 10 to 15
// carry nothing.
void StoreFrame(const Frame &f, AXLE_SENSOR_DATA_JK_PKG *r, Assembler *a)
{
    // The packet number is the low half of byte 3; the upper half is ignored, so 0x13 is packet 3.
    const int packet = f.b[3] & 0x0F;
    const uint8_t b2 = f.b[2];
    // Words come low byte first: bytes 0x34, 0x12 give 0x1234. The signed fields are cast later,
    // where 0xFFF6 becomes -10.
    const uint16_t w01 = (uint16_t)(f.b[0] | f.b[1] << 8);
    const uint16_t w45 = (uint16_t)(f.b[4] | f.b[5] << 8);
    const uint16_t w67 = (uint16_t)(f.b[6] | f.b[7] << 8);
    // Joined as unsigned, since shifting a high word of 0x8000 or more in a signed int would
    // overflow.
    const int32_t w4567 = (int32_t)((uint32_t)w45 | (uint32_t)w67 << 16);
    switch (packet) {
    case 1:
    case 2:
    case 3: {
        // Packets 1 to 3 each bring one temperature and two distances: packet 2 fills temperature
        // 1 and distances 1 and 4.
        const int k = packet - 1;
        if (packet == 1) r->eMBErrorCode = b2;
        if (packet == 2) r->m_ucTBStatus = b2;
        if (packet == 3) r->m_bLaserSwitch = b2;
        r->m_TBTemperature[k] = (int16_t)w01;
        r->m_iDistance[k] = (int16_t)w45;
        r->m_iDistance[k + 3] = (int16_t)w67;
        break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
        const int k = packet - 4;
        r->m_sSensorstatus[k] = (int8_t)b2;
        r->m_iSignalRate[k] = w4567;
        if (packet == 4) r->m_ucTBFaultCode = w01;
        if (packet == 5) r->m_iTB_VOLAT = w01;
        // Packet 6 belongs to element 1 and packet 7 to element 0. CopyPacketFields repeats this
        // crossing, and the two must stay alike.
        if (packet == 6) r->m_iPresor[1] = (int16_t)w01;
        if (packet == 7) r->m_iPresor[0] = (int16_t)w01;
        if (packet == 8) r->m_usReserve = w01;
        break;
    }
    default:
        // Leaving here skips the marks below, which also keeps numbers 10 to 15 from indexing past
        // packet[9].
        return;
    }
    a->packet[packet] = true;
    if (packet == 1) a->head = true;
    if (packet == 9) a->tail = true;
}

// Copies the fields of one of the packets 4 to 8 from another record.
void CopyPacketFields(int packet, const AXLE_SENSOR_DATA_JK_PKG &from, AXLE_SENSOR_DATA_JK_PKG *to)
{
    // The field list mirrors StoreFrame: a field added to a packet there has to be added here too,
    // or it reads 0 when that packet is missing.
    const int k = packet - 4;
    to->m_sSensorstatus[k] = from.m_sSensorstatus[k];
    to->m_iSignalRate[k] = from.m_iSignalRate[k];
    if (packet == 4) to->m_ucTBFaultCode = from.m_ucTBFaultCode;
    if (packet == 5) to->m_iTB_VOLAT = from.m_iTB_VOLAT;
    if (packet == 6) to->m_iPresor[1] = from.m_iPresor[1];
    if (packet == 7) to->m_iPresor[0] = from.m_iPresor[0];
    if (packet == 8) to->m_usReserve = from.m_usReserve;
}

void CopyPacket(int packet, const AXLE_SENSOR_DATA_JK_PKG &from, AXLE_SENSOR_DATA_JK_PKG *to)
{
    if (packet >= 4) {
        CopyPacketFields(packet, from, to);
        return;
    }
    // Packet 1 is not handled, because a record without it is not finished and so needs no
    // filling.
    const int k = packet - 1;  // packets 2 and 3
    if (packet == 2) to->m_ucTBStatus = from.m_ucTBStatus;
    if (packet == 3) to->m_bLaserSwitch = from.m_bLaserSwitch;
    to->m_TBTemperature[k] = from.m_TBTemperature[k];
    to->m_iDistance[k] = from.m_iDistance[k];
    to->m_iDistance[k + 3] = from.m_iDistance[k + 3];
}

}  // namespace

void AxleSensorDataProcess(void)
{
    Assembler &a = g_asm;
    if (!a.started) {
        memset(a.queue, 0, sizeof a.queue);
        a.started = true;
    }
    if (g_actFlag.load() != 0) {
        AXLESENSOR_DATA sample;
        for (;;) {
            // Takes all waiting frames in one step. On -1 the step ends at once, and the frames
            // queued so far stay for the next one.
            int result = TakeSample(&sample);
            if (result == -1) {
                g_errorCode.fetch_or(0x01);
                return;
            }
            if (result != 0) break;
            memcpy(a.queue[a.writeIndex].b, sample.data, sizeof sample.data);
            // After slot 254 the index returns to 0, and the wrap is recorded as an error bit.
            if (a.writeIndex + 1 > kFrameQueueSize - 1) {
                a.writeIndex = 0;
                g_errorCode.fetch_or(0x02);
            } else {
                a.writeIndex++;
            }
            a.count = (uint8_t)((a.count + 1) % kFrameQueueSize);
        }
    }

    // Until a record is complete its frames stay queued and are walked again in the next step;
    // storing them twice gives the same values. The walk also runs while sampling is off.
    for (int i = 0; i < a.count; i++) {
        StoreFrame(a.queue[i], &a.building, &a);
        if (a.head && a.tail) {
            // Frames after this tail wait for the next step.
            const int walked = i + 1;
            // With 12 frames and the tail at i = 8, walked is 9 and rest is 3: frames 9 to 11 move
            // to slots 0 to 2 and new samples go in from slot 3. The ranges can overlap, hence
            // memmove.
            const int rest = a.count - walked;
            memmove(&a.queue[0], &a.queue[walked], (size_t)rest * sizeof(Frame));
            // A zeroed slot reads as packet number 0, which StoreFrame ignores.
            memset(&a.queue[rest], 0, (size_t)walked * sizeof(Frame));
            a.count = (uint8_t)rest;
            a.writeIndex = (uint8_t)rest;
            break;
        }
    }

    if (!(a.head && a.tail)) return;
    // Packets 1 and 9 are certain to be present at this point. A gap takes the value of the last
    // published record, or 0 before the first one.
    for (int packet = 2; packet <= 8; packet++) {
        if (!a.packet[packet]) CopyPacket(packet, a.last, &a.building);
    }
    // The flag is read again, as it may have changed since sampling. At any other value the record
    // and its head and tail marks are kept.
    if (g_actFlag.load() == 1) {
        Publish(a.building);
        a.head = a.tail = false;
        memset(a.packet, 0, sizeof a.packet);
        // Saved after the gaps were filled and before building is cleared, so a packet missing
        // from several records in a row keeps its last known value.
        a.last = a.building;
        memset(&a.building, 0, sizeof a.building);
    }
}

void AxleSensorAct(uint8_t act)
{
    g_actFlag = act;
    jmcAxleSensorEnable(act);
    // Errors are dropped on switching off; switching on leaves earlier bits standing.
    if (act == 0) g_errorCode = 0;
}

uint8_t AxleSensorGetActFlag(void) { return g_actFlag.load(); }

uint8_t AxleSensorGetErrorCode(void) { return g_errorCode.load(); }

void AxleSensorGetRecord(AXLE_SENSOR_DATA_JK_PKG *record)
{
    for (;;) {
        uint32_t before = g_publishedSeq.load(std::memory_order_acquire);
        // An odd counter means that a copy is in progress, so the loop spins until the writer has
        // finished.
        if (before & 1u) continue;
        memcpy(record, &g_published, sizeof *record);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged counter proves that no write overlapped the copy. If it was 4 before and is
        // 5 or 6 now, the copy may mix two records and is taken again. The fence above keeps the
        // copy ahead of this check.
        if (g_publishedSeq.load(std::memory_order_relaxed) == before) return;
    }
}

void AxleSensorSetSampleSource(int (*source)(AXLESENSOR_DATA *frame)) { g_sampleSource = source; }

void AxleSensorResetForTest(void)
{
    // g_asm has no lock, so the timed thread must not be in AxleSensorDataProcess during this
    // call. A sample source that was set stays in place.
    memset(&g_asm, 0, sizeof g_asm);
    AXLE_SENSOR_DATA_JK_PKG zero;
    memset(&zero, 0, sizeof zero);
    // Goes through Publish, not a plain memset of g_published, so the counter rule also holds for
    // a reader running at that moment.
    Publish(zero);
    g_actFlag = 0;
    g_errorCode = 0;
}
