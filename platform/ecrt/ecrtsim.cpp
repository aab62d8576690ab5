// The EtherCAT master of this machine: the ecrt.h interface over a simulated
// bus with the arm's eight slaves. One received frame is one 1 ms bus cycle
// of every slave; the models use that fixed step and never read a clock.

#include "ecrt.h"
#include "ecrtsim.h"

#include <errno.h>
#include <string.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSlaves = ECRTSIM_SLAVES;
// Creation numbers run from 1 to 8 between two master requests. A creation that is made to fail
// uses up its number as well.
constexpr int kMaxDomains = 8;
// Size in bytes of the register image of one slave, so valid addresses are 0x0000 to 0x0FFF.
// Register accesses by the application and by tests are checked against it.
constexpr size_t kRegisterSpace = 0x1000;
// The boards' digital inputs are active low and rest high while nothing
// drives them, so that under the shipped input levels every cabinet DI and
// tool DI 1 and 2 read inactive. Tool inputs 0 and 4 are the end-of-arm drag
// and record-point buttons, also active low: released.
constexpr int64_t kCabinetInputsAtRest = 0xFFFF;
constexpr int64_t kToolInputsAtRest = 0x0017;

// Packs index and sub-index into one ordered map key: 0x6041 sub-index 2 gives 0x604102. Shifting
// a key right by 8 gives the index back, which the table commands rely on.
uint32_t Key(uint16_t index, uint8_t subindex) { return (uint32_t)index << 8 | subindex; }

// The process-data words of a slave by object key, 0 for a word never set.
// A bus cycle looks up some fifty of them, each in its map, in every slave
// model and for every registered entry: a small table of where the last ones
// stood spares most of those searches (a node of the map stays in place
// until the slave is reset, which drops the table).
class WordMap {
public:
    WordMap() = default;
    // Copies the words but starts with an empty slot table: the slots of the source point into
    // nodes of the source's own map and would dangle or alias it here.
    WordMap(const WordMap &o) : words_(o.words_) {}
    // The nodes move along with the map, so the slots of the source would then point at words
    // owned by this object. The source has to forget them.
    WordMap(WordMap &&o) : words_(std::move(o.words_)) { o.Forget(); }
    WordMap &operator=(const WordMap &o)
    {
        words_ = o.words_;
        Forget();
        return *this;
    }
    // Both sides forget: the old nodes of this object are gone, and the source's slots point at
    // nodes that now belong here. ResetSlave comes through this operator.
    WordMap &operator=(WordMap &&o)
    {
        words_ = std::move(o.words_);
        Forget();
        o.Forget();
        return *this;
    }

    // Creates the word as 0 if it is missing. The returned reference stays valid while other words
    // are added, since a map does not move its nodes.
    int64_t &operator[](uint32_t key)
    {
        Slot &s = slots_[SlotOf(key)];
        // The null test is needed besides the key test: an empty slot has key 0, which would
        // otherwise match a lookup of key 0. A colliding key simply takes the slot over.
        if (s.word == nullptr || s.key != key) s = {key, &words_[key]};
        return *s.word;
    }

    // Reads without creating the word. A missing word is not remembered in a slot, so a later
    // operator[] that creates it cannot be hidden by a stale zero.
    int64_t Get(uint32_t key)
    {
        Slot &s = slots_[SlotOf(key)];
        if (s.word != nullptr && s.key == key) return *s.word;
        auto it = words_.find(key);
        if (it == words_.end()) return 0;
        s = {key, &it->second};
        return it->second;
    }

private:
    struct Slot {
        uint32_t key = 0;
        int64_t *word = nullptr;
    };
    static constexpr int kSlotBits = 6;
    // The product wraps at 32 bits and its top six bits choose one of the 64 slots. Two keys may
    // share a slot, so callers compare the stored key before they use the pointer.
    static unsigned SlotOf(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }
    void Forget()
    {
        for (Slot &s : slots_) s = Slot();
    }

    std::map<uint32_t, int64_t> words_;
    Slot slots_[1 << kSlotBits];
};

// CiA 402 drive states and their status-word patterns.
enum DriveState { kSwitchOnDisabled, kReadyToSwitchOn, kSwitchedOn, kOperationEnabled, kFault };

// Status word without the encoder bit. Under the usual CiA 402 mask 0x006F the five states read
// 0x40, 0x21, 0x23, 0x27 and 0x08.
uint16_t StatusPattern(DriveState s)
{
    switch (s) {
    case kSwitchOnDisabled: return 0x0240;
    case kReadyToSwitchOn: return 0x0231;
    case kSwitchedOn: return 0x0233;
    case kOperationEnabled: return 0x0237;
    case kFault: return 0x0208;
    }
    return 0;
}

// One CiA 402 axis: a joint drive or an auxiliary channel of the cabinet board.
struct Axis {
    DriveState state = kSwitchOnDisabled;
    uint16_t lastControl = 0;
    uint16_t encoderType = 0;
    // Kept as a fraction so that the lag filter can go on approaching its target in steps smaller
    // than one count. Position() gives the rounded count that is reported.
    double position = 0;
    int32_t lastPosition = 0;
    int32_t velocity = 0;
    double torque = 0;
    uint16_t errorCode = 0;
    // Fault waiting for the next Step, 0 for none. Going through this field makes an injected
    // fault appear at a cycle boundary instead of between two frames.
    uint16_t pendingFault = 0;

    // Rounds to the nearest count, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The cast
    // alone would cut towards zero.
    int32_t Position() const { return (int32_t)(position >= 0 ? position + 0.5 : position - 0.5); }

    // One cycle: take over a pending fault, advance the state machine by at most one command, then
    // move. Because the move comes last, the cycle that enables operation already moves the axis.
    void Step(uint16_t control, int32_t target, int16_t targetTorque)
    {
        if (pendingFault != 0) {
            state = kFault;
            errorCode = pendingFault;
            pendingFault = 0;
        }
        // A fault is cleared by the rising edge of bit 7, not by its level. A control word that
        // holds the bit set through a later fault does not clear that one; the bit has to drop
        // first.
        bool resetEdge = (control & 0x0080) && !(lastControl & 0x0080);
        lastControl = control;
        encoderType = control & 0x4000;
        if (state == kFault) {
            if (resetEdge) {
                state = kSwitchOnDisabled;
                errorCode = 0;
            }
        } else {
            bool switchOn = control & 0x1, voltage = control & 0x2, quickStopOff = control & 0x4,
                 enableOp = control & 0x8;
            // Losing voltage or quick stop wins over the other bits. From disabled, the words
            // 0x06, 0x0F, 0x0F lead to ready, switched on and operation enabled in three cycles;
            // 0x0F without 0x06 before it leaves the drive disabled.
            if (!voltage || !quickStopOff) {
                state = kSwitchOnDisabled;
            } else if (!switchOn) {
                state = kReadyToSwitchOn;  // shutdown
            } else if (!enableOp) {
                // From disabled this command has no effect, since a shutdown command must come
                // first. From operation enabled it steps back to switched on.
                if (state != kSwitchOnDisabled) state = kSwitchedOn;  // switch on, disable operation
            } else if (state == kSwitchedOn) {
                state = kOperationEnabled;
            } else if (state == kReadyToSwitchOn) {
                state = kSwitchedOn;
            }
        }
        // Taken before the move, so that the velocity below covers exactly this cycle.
        lastPosition = Position();
        if (state == kOperationEnabled) {
            // First-order lag: each cycle covers a fixed share of the distance that is left, so
            // the axis slows down as it nears the target.
            position += (target - position) / ECRTSIM_POSITION_LAG_CYCLES;
            // Half of the remaining difference per cycle: a target of 100 from rest gives 50, 75,
            // 87.5. Leaving operation enabled drops the torque to 0 at once.
            torque += (targetTorque - torque) * 0.5;
        } else {
            torque = 0;
        }
        // Uses the rounded positions, so it agrees with the differences the application sees: a
        // move of 3 counts in one cycle gives 3000.
        velocity = (Position() - lastPosition) * 1000;  // counts per second at 1 ms
    }

    // The encoder bit 0x4000 of the control word is echoed on top of the state pattern, so a
    // reader must mask it off before comparing states.
    uint16_t Status() const { return StatusPattern(state) | encoderType; }
};

// An external-axis drive on an auxiliary channel of the cabinet board. Its
// control word: 0x0001 enables, 0x0002 clears an alarm; with 0x1000 set the
// low bits select a homing method instead. Status bits: 0x01 ready, 0x02 in
// position, 0x04..0x80 the injectable faults; while homing 0x1000 with the
// home status (0x01 homing, 0x02 homed) in the low byte.
struct AuxDrive {
    double position = 0;
    bool enabled = false;
    bool homing = false;
    uint8_t homeStatus = 0;
    int homeCountdown = 0;
    uint16_t faults = 0;

    static constexpr uint16_t kAlarm = 0x0004, kFollowing = 0x0008, kOffline = 0x0080;

    int32_t Position() const { return (int32_t)(position >= 0 ? position + 0.5 : position - 0.5); }

    // One cycle of the channel. Homing mode takes over completely: enable, alarm clear and target
    // are ignored until bit 0x1000 drops, and a finished homing starts anew only after that.
    void Step(uint16_t control, int32_t target, int homingCycles)
    {
        control &= (uint16_t)~0x2000u;  // marks a channel not in use
        if (control & 0x1000) {
            if (!homing) {
                homing = true;
                homeStatus = 0x01;
                // The starting cycle does not count down. With 50 homing cycles, status 0x1001 is
                // reported for 50 cycles and 0x1002 from the 51st on.
                homeCountdown = homingCycles;
            } else if (homeStatus == 0x01 && --homeCountdown <= 0) {
                homeStatus = 0x02;
                // Homing does not travel: the axis gets its new zero where it stands, so the
                // reported position jumps to 0 in this cycle.
                position = 0;
            }
            return;
        }
        homing = false;
        // Clears before the enable test below, so the word 0x0003 clears an alarm and enables the
        // drive in the same cycle. The offline bit is not cleared by this command.
        if (control & 0x0002) faults &= (uint16_t)~(kAlarm | kFollowing);
        // An alarm or an offline drive blocks enabling. A following fault on its own is reported
        // but lets the drive run.
        enabled = (control & 0x0001) && !(faults & (kAlarm | kOffline));
        lastTarget = target;
        if (enabled) position += (target - position) / ECRTSIM_POSITION_LAG_CYCLES;
    }

    // While homing, faults and the ready bit are left out: the word then holds the homing mark and
    // the home status alone.
    uint16_t Status() const
    {
        if (homing) return (uint16_t)(0x1000 | homeStatus);
        uint16_t word = faults;
        if (enabled) word |= 0x0001;
        // In position means less than one count from the last target, and is reported for an
        // enabled drive only. The lag filter comes that close a number of cycles after the target
        // stops changing.
        if (enabled && fabs(lastTarget - position) < 1.0) word |= 0x0002;
        return word;
    }

    int32_t lastTarget = 0;
};

// The control card behind the cabinet board answers drive configuration
// requests (card address in bits 28-31 of the high word, counter in 24-27,
// function 1 store or 2 read in 16-23) a few cycles later.
struct ControlCard {
    uint32_t lastRequest = 0;
    int countdown = 0;
    uint32_t replyH = 0, replyL = 0;
    bool replying = false;
    uint8_t maker[3] = {}, model[3] = {}, encType[3] = {};
};

// The cycle that brings the request counts as the first: the counter goes 3 to 2 at once, then 1,
// then 0, so the answer appears two cycles after the request.
constexpr int kCardAnswerCycles = 3;

// Start positions of the joints: all non-zero, as real absolute encoders report.
const int32_t kStartPositions[6] = {524288, -1310720, 2621440, -655360, 327680, 131072};

// The values serve as column numbers in the product table of ProductOf, so the order here and
// there must agree.
enum Role { kCabinet, kDrive, kTool };
Role RoleOf(int position) { return position == 0 ? kCabinet : position == 7 ? kTool : kDrive; }

// The chip type in register 0 selects the row and the role of the position the column: type 0xC8
// at position 3 gives 0x7. A chip type other than 0xC0 and 0xC8 falls in the third row.
uint32_t ProductOf(int position, uint8_t chipType)
{
    int family = chipType == 0xC0 ? 0 : chipType == 0xC8 ? 1 : 2;
    static const uint32_t products[3][3] = {{0x3, 0x2, 0x4}, {0x6, 0x7, 0x5}, {0x9, 0x8, 0xA}};
    return products[family][RoleOf(position)];
}

// Everything one slave remembers. Of this, a master request resets just the application-layer
// fields; drive positions, objects, files and injected faults live on until ecrtSimReset.
struct SimSlave {
    bool online = true;
    bool errorFlag = false;
    uint8_t al = EC_AL_STATE_PREOP;
    // Set when a state was requested or forced. It keeps the start-up countdown from moving the
    // slave on, and is cleared by the next successful master request.
    bool alForced = false;
    // Received frames left until OP; zero or less means that no start-up is running.
    int opCountdown = -1;
    uint8_t requestedState = 0;
    bool failRegisterRead = false;
    bool failPdoConfig = false;
    uint8_t regs[kRegisterSpace] = {};
    // Named from the master's side: in holds what the slave sends to the master, out holds what it
    // last took from a frame.
    WordMap in, out;
    std::map<uint32_t, std::vector<uint8_t>> objects;
    std::map<uint32_t, std::vector<uint8_t>> stored;   // parameter memory behind the tables
    std::map<uint32_t, std::vector<uint8_t>> pinned;   // objects that read a fixed answer
    // Presence of the key is what counts, not the stored value. Sub-index 0xFF stands for all
    // sub-indices of the object.
    std::map<uint32_t, bool> failingSdo;               // objects whose transfers abort
    std::map<std::string, std::vector<uint8_t>> foe;
    size_t siiSize = 0;
    EcrtSimCycleHook hook = nullptr;
    void *hookContext = nullptr;
    Axis axis;      // joint drives
    AuxDrive aux[4];  // cabinet board
    uint16_t faultTolerantCounter = 0;
};

struct PdoEntry {
    uint16_t index;
    uint8_t subindex;
    uint8_t bits;
    ec_direction_t dir;
};

}  // namespace

struct ec_slave_config {
    bool used = false;
    uint16_t position = 0;
    uint32_t vendor = 0, product = 0;
    // Entries of all sync managers in one flat list. Domain registration looks here for the width
    // and direction of an entry.
    std::vector<PdoEntry> entries;
    uint16_t assignActivate = 0;
    uint32_t sync0Cycle = 0;
    int32_t sync0Shift = 0;
};

struct ec_domain {
    struct Reg {
        int position;
        uint32_t key;
        uint8_t bits;
        ec_direction_t dir;
        unsigned offset;
    };
    bool used = false;
    std::vector<Reg> regs;
    size_t size = 0;
    // The application works on data, while a frame fills received. Keeping them apart means new
    // inputs become visible at ecrt_domain_process and not in the middle of a cycle.
    std::vector<uint8_t> data, received;
};

struct ec_master {
    bool held = false;
    bool activated = false;
    bool lastFrameLost = false;
    uint64_t appTime = 0;
    ec_slave_config configs[kSlaves];
    ec_domain domains[kMaxDomains];
    int domainCount = 0;
};

namespace {

// Guards all state below. It is recursive because a cycle hook runs while the lock is held and may
// call the control functions on the same thread.
std::recursive_mutex g_lock;
ec_master g_master;
SimSlave g_slaves[kSlaves];
int g_present = kSlaves;
// Master requests left until all slaves are present again; 0 means that the number of slaves does
// not change by itself.
int g_appearAfterRequests = 0;
int g_failRequests = 0;
// Number of the domain creation that fails, counted from 1 since the master was requested; 0
// matches none.
int g_failDomain = 0;
bool g_failActivate = false;
int g_lostFrames = 0;
bool g_zeroFeedback = false;
int16_t g_externalTorque[kSlaves];  // per mille added to a drive's reported torque
int32_t g_secondEncoderOffset[kSlaves];  // counts added to a drive's high-speed encoder word
bool g_emergencyStop = false;
int32_t g_beltStep[2] = {0, 0};  // encoder counts per cycle of the conveyor belt
int g_auxHomingCycles = 50;
int g_cardMode = 0;  // 0 answers, 1 failure answers, 2 silent
ControlCard g_card;

uint64_t g_cycles = 0;
std::vector<EcrtSimSdo> g_sdoTrace;
constexpr size_t kSdoTraceLimit = 100000;

using Guard = std::lock_guard<std::recursive_mutex>;

// Present means within the current slave count. Reachable also asks for online, so an unplugged
// slave still has an identity but does not answer services.
bool Present(int position) { return position >= 0 && position < g_present; }
bool Reachable(int position) { return Present(position) && g_slaves[position].online; }

void SetObject(SimSlave &s, uint16_t index, uint8_t sub, const void *data, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    s.objects[Key(index, sub)] = std::vector<uint8_t>(p, p + size);
}

void SetText(SimSlave &s, uint16_t index, const char *text) { SetObject(s, index, 0, text, strlen(text)); }

// Puts one slave back to its power-on content. Hooks, pins, injected failures and stored tables of
// the slave go as well, since the whole object is replaced.
void ResetSlave(int position)
{
    SimSlave &s = g_slaves[position];
    s = SimSlave();
    // Register 0 holds the chip type from which ProductOf derives the product code.
    s.regs[0x0000] = 0xC0;
    // Registers 0x0300 to 0x0313 read 1 to 20, so each address can be told from its neighbours.
    for (int k = 0; k < 0x14; ++k) s.regs[0x0300 + k] = (uint8_t)(k + 1);
    SetText(s, 0x1009, "HV1.02");
    SetText(s, 0x100A, position == 0 ? "SV3.1.07-CTL" : position == 7 ? "SV2.4.11-AXLE" : "SV5.2.03-SERVO");
    switch (RoleOf(position)) {
    case kCabinet:
        s.in[Key(0x5012, 0)] = 0x0003;  // both safety-stop inputs closed, e-stop released
        s.in[Key(0x5F00, 0)] = kCabinetInputsAtRest;
        // These are the read-back objects that a write to 0x2001, 0x2004 or 0x2006 fills. They
        // start as an explicit 0 of two bytes.
        for (uint16_t idx : {0x2002, 0x2005, 0x2007}) {
            uint16_t zero = 0;
            SetObject(s, idx, 0, &zero, 2);
        }
        break;
    case kDrive: {
        s.axis.position = kStartPositions[position - 1];
        s.axis.lastPosition = kStartPositions[position - 1];
        // The simulated arm is the arm of the default configuration.
        uint16_t robotType = 102;
        SetObject(s, 0x2003, 0, &robotType, 2);
        SetText(s, 0x2005, "Fv1.203.05");
        uint8_t zero = 0;
        SetObject(s, 0x2006, 0, &zero, 1);
        break;
    }
    case kTool:
        s.in[Key(0x5F00, 0)] = kToolInputsAtRest;
        break;
    }
}

// Clears the configuration but not the slaves, and keeps the application time. Handles given out
// before still point into the static master, but at emptied entries.
void ResetMaster()
{
    g_master.held = false;
    g_master.activated = false;
    g_master.lastFrameLost = false;
    for (auto &c : g_master.configs) c = ec_slave_config();
    for (auto &d : g_master.domains) d = ec_domain();
    g_master.domainCount = 0;
}

int64_t Out(SimSlave &s, uint16_t index, uint8_t sub) { return s.out.Get(Key(index, sub)); }

// One cycle of the control card: a new configuration request is answered
// after kCardAnswerCycles; other request words are echoed at once.
void StepControlCard(SimSlave &s)
{
    const uint32_t h = (uint32_t)Out(s, 0x7000, 0), l = (uint32_t)Out(s, 0x7010, 0);
    const uint32_t address = h >> 28, fun = (h >> 16) & 0xFF;
    // Only addresses 1 and 2 with function 1 or 2 count as a request. This test also keeps the
    // address within the three-element arrays.
    const bool request = (address == 1 || address == 2) && (fun == 1 || fun == 2);
    ControlCard &c = g_card;
    if (!request) {
        // An echoed word becomes the last request, so the same request sent again after an idle
        // word counts as new.
        c.replying = false;
        c.lastRequest = h;
        s.in[Key(0x7020, 0)] = h;
        s.in[Key(0x7030, 0)] = l;
        return;
    }
    // A request is new when its high word differs. The counter in bits 24 to 27 therefore has to
    // change for the same command to be carried out twice in a row; a change in the low word alone
    // is not noticed.
    if (h != c.lastRequest) {
        c.lastRequest = h;
        c.countdown = kCardAnswerCycles;
        // A store takes effect when it arrives, even in the modes that answer with failure or not
        // at all. The answer comes later and reports the stored values.
        if (fun == 1) {
            c.maker[address] = (uint8_t)(h >> 8);
            c.model[address] = (uint8_t)h;
            c.encType[address] = (uint8_t)(l >> 24);
        }
    }
    if (c.countdown > 0 && --c.countdown == 0 && g_cardMode != 2) {
        const uint32_t answerFun = g_cardMode == 1 ? 0 : fun;
        // The address and counter are returned unchanged so that the sender can match the answer.
        // Request 0x12010503 (card 1, counter 2, store 5 and 3) is answered with 0x12010503, or
        // with 0x12000503 in failure mode.
        c.replyH = (h & 0xFF000000u) | (answerFun << 16) | ((uint32_t)c.maker[address] << 8) | c.model[address];
        c.replyL = (uint32_t)c.encType[address] << 24;
        c.replying = true;
    }
    // Until a new answer is ready the previous one stays visible, and its old counter tells it
    // apart. The low 24 bits of the low word follow the request directly.
    if (c.replying) {
        s.in[Key(0x7020, 0)] = c.replyH;
        s.in[Key(0x7030, 0)] = (l & 0x00FFFFFFu) | c.replyL;
    }
}

// One bus cycle of one slave: advance the start-up, run the model on the output words, then
// publish the input words. The models move in OP only, but their words are refreshed in other
// states too.
void StepSlave(int position)
{
    SimSlave &s = g_slaves[position];
    // With a countdown of 3 the slave reports SAFEOP for two frames and OP from the third. That
    // third frame already runs the model, on the output words the slave held before, because the
    // send ahead of it still saw SAFEOP.
    if (s.opCountdown > 0 && --s.opCountdown == 0 && !s.alForced) s.al = EC_AL_STATE_OP;
    else if (s.opCountdown > 0 && !s.alForced) s.al = EC_AL_STATE_SAFEOP;
    bool exchanging = s.al == EC_AL_STATE_OP;
    switch (RoleOf(position)) {
    case kCabinet:
        for (uint8_t ch = 1; ch <= 4; ++ch) {
            AuxDrive &a = s.aux[ch - 1];
            if (exchanging) a.Step((uint16_t)Out(s, 0x6040, ch), (int32_t)Out(s, 0x607A, ch), g_auxHomingCycles);
            s.in[Key(0x6041, ch)] = a.Status();
            s.in[Key(0x6064, ch)] = a.Position();
            s.in[Key(0x603F, ch)] = 0;
        }
        if (exchanging) StepControlCard(s);
        // Replaces bit 2 alone, so safety-stop bits set by a test stay as they are.
        s.in[Key(0x5012, 0)] = (s.in[Key(0x5012, 0)] & ~0x4) | (g_emergencyStop ? 0x4 : 0);
        for (int ch = 0; ch < 2; ++ch) {
            int64_t &counter = s.in[Key((uint16_t)(0x5040 + ch), 0)];
            // Adds as unsigned and narrows to 32 bits so that the counter wraps like the real
            // width: 2147483647 plus 1 becomes -2147483648. The belt runs in any application-layer
            // state.
            counter = (int32_t)((uint32_t)counter + (uint32_t)g_beltStep[ch]);
        }
        break;
    case kDrive: {
        Axis &a = s.axis;
        if (exchanging)
            a.Step((uint16_t)Out(s, 0x6040, 0), (int32_t)Out(s, 0x607A, 0), (int16_t)Out(s, 0x6071, 0));
        // Zero feedback blanks the status and both positions. Velocity, torque, error code and the
        // frame counter keep their values, and the axis itself goes on moving underneath.
        s.in[Key(0x6041, 0)] = g_zeroFeedback ? 0 : a.Status();
        s.in[Key(0x6064, 0)] = g_zeroFeedback ? 0 : a.Position();
        s.in[Key(0x3011, 0)] = g_zeroFeedback ? 0 : a.Position() + g_secondEncoderOffset[position];
        s.in[Key(0x603F, 0)] = a.errorCode;
        {
            const double reported = a.torque + g_externalTorque[position];
            const double rounded = reported >= 0 ? reported + 0.5 : reported - 0.5;
            // Limited before the cast, because converting a double outside the 16-bit range is
            // undefined: a sum of 40000 is reported as 32767.
            s.in[Key(0x6077, 0)] = (int16_t)(rounded > 32767 ? 32767 : rounded < -32768 ? -32768 : rounded);
        }
        s.in[Key(0x606C, 0)] = a.velocity;
        s.in[Key(0x3013, 0)] = 35;
        // The fault-tolerance word counts frames so that a stalled drive shows.
        s.in[Key(0x2000, 0)] = ++s.faultTolerantCounter;
        break;
    }
    case kTool:
        break;
    }
    // Runs last, so a hook can overwrite the words the model has just set, and the same frame
    // still carries them. It is called with the lock held.
    if (s.hook != nullptr) s.hook(position, s.hookContext);
}

// Writes the low bits / 8 bytes, lowest first; higher bits of the value are dropped. Registration
// accepts whole bytes only, so no remainder is left out.
void WriteField(uint8_t *p, uint8_t bits, int64_t v)
{
    for (int b = 0; b < bits / 8; ++b) p[b] = (uint8_t)(v >> (8 * b));
}

// Does not extend the sign: a 16-bit -1 comes back as 65535. The models therefore cast each word
// to its own signed type before they use it.
int64_t ReadField(const uint8_t *p, uint8_t bits)
{
    uint64_t v = 0;
    for (int b = 0; b < bits / 8; ++b) v |= (uint64_t)p[b] << (8 * b);
    return (int64_t)v;
}

// Brings the bus to its start state before main. It must stay below the globals it resets, since
// objects of one source file are constructed in the order of their definition.
struct Init {
    Init() { ecrtSimReset(); }
} g_init;

}  // namespace

// ---------------------------------------------------------------- master

extern "C" ec_master_t *ecrt_request_master(unsigned int master_index)
{
    Guard g(g_lock);
    if (master_index != 0 || g_master.held) return nullptr;
    // Counted before the injected failure below, so failed requests bring the slaves closer too.
    // With a count of 2 the second request already finds all of them.
    if (g_appearAfterRequests > 0 && --g_appearAfterRequests == 0) g_present = kSlaves;
    if (g_failRequests > 0) {
        --g_failRequests;
        return nullptr;
    }
    ResetMaster();
    g_master.held = true;
    for (int p = 0; p < kSlaves; ++p) {
        g_slaves[p].al = EC_AL_STATE_PREOP;
        g_slaves[p].alForced = false;
        g_slaves[p].opCountdown = -1;
    }
    return &g_master;
}

extern "C" void ecrt_release_master(ec_master_t *master)
{
    Guard g(g_lock);
    if (master != &g_master) return;
    ResetMaster();
}

extern "C" int ecrt_master(ec_master_t *master, ec_master_info_t *info)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || info == nullptr) return -EINVAL;
    memset(info, 0, sizeof *info);
    // Counts slaves that are offline as well; ecrt_master_state is the call that tells how many
    // answer.
    info->slave_count = (unsigned)g_present;
    info->link_up = 1;
    info->app_time = g_master.appTime;
    return 0;
}

extern "C" int ecrt_master_get_slave(ec_master_t *master, uint16_t position, ec_slave_info_t *info)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || info == nullptr || !Present(position)) return -EINVAL;
    memset(info, 0, sizeof *info);
    const SimSlave &s = g_slaves[position];
    info->position = position;
    info->vendor_id = ECRTSIM_VENDOR;
    // Derived from the chip type register on each call, so changing the chip type changes the
    // identity the application finds here.
    info->product_code = ProductOf(position, s.regs[0]);
    info->revision_number = 0x00010000;
    info->serial_number = 1000 + position;
    info->al_state = s.al;
    info->error_flag = s.errorFlag;
    strcpy(info->name, RoleOf(position) == kCabinet ? "CTL" : RoleOf(position) == kTool ? "AXLE" : "SERVO");
    return 0;
}

extern "C" ec_domain_t *ecrt_master_create_domain(ec_master_t *master)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || g_master.activated) return nullptr;
    if (g_master.domainCount >= kMaxDomains) return nullptr;
    // The number is used up even when this creation fails: with g_failDomain at 2 the second call
    // gives null and the third gets the third domain.
    if (++g_master.domainCount == g_failDomain) return nullptr;
    ec_domain &d = g_master.domains[g_master.domainCount - 1];
    d = ec_domain();
    d.used = true;
    return &d;
}

// A slave need not be present to be configured. Asking again with the same identity gives the same
// handle; asking with another identity gives null.
extern "C" ec_slave_config_t *ecrt_master_slave_config(ec_master_t *master, uint16_t alias,
                                                       uint16_t position, uint32_t vendor_id,
                                                       uint32_t product_code)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || alias != 0 || position >= kSlaves) return nullptr;
    ec_slave_config &c = g_master.configs[position];
    if (c.used) return (c.vendor == vendor_id && c.product == product_code) ? &c : nullptr;
    c.used = true;
    c.position = position;
    c.vendor = vendor_id;
    c.product = product_code;
    return &c;
}

// Ends the configuration phase: from here on, creating domains, mapping PDOs and registering
// entries are refused. The buffers get their final size, so the pointer from ecrt_domain_data
// stays valid until the master is reset.
extern "C" int ecrt_master_activate(ec_master_t *master)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || g_master.activated) return -EINVAL;
    if (g_failActivate) return -EIO;
    for (auto &d : g_master.domains) {
        if (!d.used) continue;
        d.data.assign(d.size, 0);
        d.received.assign(d.size, 0);
    }
    for (int p = 0; p < kSlaves; ++p) {
        const ec_slave_config &c = g_master.configs[p];
        // Only a slave whose identity matches its configuration is taken to OP.
        if (Present(p) && c.used && c.vendor == ECRTSIM_VENDOR && c.product == ProductOf(p, g_slaves[p].regs[0]))
            g_slaves[p].opCountdown = 3;
    }
    g_master.activated = true;
    return 0;
}

// Takes the outputs of all domains from the application's buffers into the slaves in OP. The
// slaves act on them in the next ecrt_master_receive.
extern "C" void ecrt_master_send(ec_master_t *master)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.activated) return;
    // The counter is lowered in ecrt_master_receive, so a lost frame covers a whole send and
    // receive pair.
    if (g_lostFrames > 0) return;  // the frame is lost on its way out
    bool taking[kSlaves];
    for (int p = 0; p < kSlaves; ++p) taking[p] = Reachable(p) && g_slaves[p].al == EC_AL_STATE_OP;
    for (auto &d : g_master.domains) {
        if (!d.used) continue;
        const uint8_t *data = d.data.data();
        for (const auto &r : d.regs)
            if (r.dir == EC_DIR_OUTPUT && taking[r.position])
                g_slaves[r.position].out[r.key] = ReadField(data + r.offset, r.bits);
    }
}

// Runs the simulation by one cycle and collects the inputs. A lost frame stops simulated time too:
// no model steps, no cycle is counted and the received data stays as it was.
extern "C" void ecrt_master_receive(ec_master_t *master)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.activated) return;
    if (g_lostFrames > 0) {
        --g_lostFrames;
        g_master.lastFrameLost = true;
        return;
    }
    g_master.lastFrameLost = false;
    ++g_cycles;
    for (int p = 0; p < g_present; ++p)
        if (g_slaves[p].online) StepSlave(p);
    // Which slaves answer is known once the models have stepped.
    bool answering[kSlaves];
    // SAFEOP is enough to deliver inputs, while outputs need OP. Fields of a slave that does not
    // answer keep their last received value.
    for (int p = 0; p < kSlaves; ++p)
        answering[p] = Reachable(p) && (g_slaves[p].al == EC_AL_STATE_OP || g_slaves[p].al == EC_AL_STATE_SAFEOP);
    for (auto &d : g_master.domains) {
        if (!d.used) continue;
        uint8_t *received = d.received.data();
        for (const auto &r : d.regs)
            if (r.dir == EC_DIR_INPUT && answering[r.position])
                WriteField(received + r.offset, r.bits, g_slaves[r.position].in.Get(r.key));
    }
}

extern "C" void ecrt_master_state(const ec_master_t *master, ec_master_state_t *state)
{
    Guard g(g_lock);
    memset(state, 0, sizeof *state);
    if (master != &g_master || !g_master.held) return;
    state->link_up = 1;
    // After a lost frame the link still shows as up, but no slave responds and no state bit is
    // set.
    if (g_master.lastFrameLost) return;
    for (int p = 0; p < g_present; ++p) {
        if (!g_slaves[p].online) continue;
        ++state->slaves_responding;
        // States are combined bit by bit: one slave in PREOP (2) and the rest in OP (8) give 10,
        // so the value 8 means that all responding slaves are in OP.
        state->al_states |= g_slaves[p].al & 0xF;
    }
}

extern "C" void ecrt_master_application_time(ec_master_t *master, uint64_t app_time)
{
    Guard g(g_lock);
    // Kept just to be returned by ecrt_master; the slave models do not use it.
    if (master == &g_master) g_master.appTime = app_time;
}

// The simulation has no slave clocks that could drift, so neither clock call has work to do.
extern "C" void ecrt_master_sync_reference_clock(ec_master_t *) {}
extern "C" void ecrt_master_sync_slave_clocks(ec_master_t *) {}

extern "C" int ecrt_master_slave_link_state_request(ec_master_t *master, uint16_t position, uint8_t state)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held) return -EINVAL;
    if (!Reachable(position)) return -ENXIO;
    if (state != EC_AL_STATE_INIT && state != EC_AL_STATE_PREOP && state != EC_AL_STATE_BOOT &&
        state != EC_AL_STATE_SAFEOP && state != EC_AL_STATE_OP)
        return -EINVAL;
    SimSlave &s = g_slaves[position];
    s.requestedState = state;
    // The state is reached at once, without intermediate states, and then held: the start-up
    // countdown does not move a forced slave on.
    s.al = state;
    s.alForced = true;
    return 0;
}

// ---------------------------------------------------------------- mailbox

namespace {

// Little-endian value of up to 8 bytes, sign-extended from its width.
int64_t LittleEndian(const uint8_t *data, size_t size)
{
    uint64_t v = 0;
    if (size > 8) size = 8;
    for (size_t b = 0; b < size; ++b) v |= (uint64_t)data[b] << (8 * b);
    // A lone byte 0xFF gives -1, while 0xFF 0x7F gives 32767. A full 8-byte value is left out
    // because it has its sign already and a shift by 64 is undefined.
    if (size > 0 && size < 8 && (data[size - 1] & 0x80)) v |= ~0ull << (8 * size);
    return (int64_t)v;
}

void Trace(bool write, uint16_t position, uint16_t index, uint8_t subindex, const uint8_t *data, size_t size)
{
    // Bounded, so that a long simulated run does not grow without end.
    if (g_sdoTrace.size() >= kSdoTraceLimit) return;
    g_sdoTrace.push_back({(uint8_t)(write ? 1 : 0), position, index, subindex, LittleEndian(data, size)});
}

bool SdoFails(const SimSlave &s, uint16_t index, uint8_t subindex)
{
    // Looks for the exact entry first and then for the one that covers the whole object.
    return s.failingSdo.count(Key(index, subindex)) != 0 || s.failingSdo.count(Key(index, 0xFF)) != 0;
}

// Width of a parameter object that was never written: 16-bit entry counts and
// words of the boards, 32-bit table entries and values.
size_t DefaultWidth(int position, uint16_t index, uint8_t subindex)
{
    switch (RoleOf(position)) {
    case kCabinet:
        if (index == 0x2008) return 4;
        return 2;
    case kTool:
        if (index == 0x200A) return 4;
        return 2;
    case kDrive:
        if (index >= 0x2032 && index <= 0x2034) return 4;  // identification results
        return subindex == 0 ? 2 : 4;
    }
    return 4;
}

// A command word written to sub-index 1 of a parameter table: 2 and 3 load
// the table from parameter memory, any other non-zero value stores it. The
// command is carried out at once and the word reads 0 afterwards.
void RunTableCommand(SimSlave &s, uint16_t index, int64_t command, size_t size)
{
    if (command == 2 || command == 3) {
        // Loading overlays the live table: entries without a stored counterpart keep their value.
        // Sub-index 1 is left out in both directions, since it is the command word and not part of
        // the table.
        for (const auto &e : s.stored)
            if ((e.first >> 8) == index && (e.first & 0xFF) != 1) s.objects[e.first] = e.second;
    } else if (command != 0) {
        for (const auto &e : s.objects)
            if ((e.first >> 8) == index && (e.first & 0xFF) != 1) s.stored[e.first] = e.second;
    }
    // The zero has the width of the written command, so a read-back returns the same number of
    // bytes.
    std::vector<uint8_t> done(size, 0);
    SetObject(s, index, 1, done.data(), size);
}

}  // namespace

// Stores an object or carries out the command it stands for. The cases are tried in order:
// injected failure, error clear, table command, then plain storage with its echo.
extern "C" int ecrt_master_sdo_download(ec_master_t *master, uint16_t position, uint16_t index,
                                        uint8_t subindex, const uint8_t *data, size_t size,
                                        uint32_t *abort_code)
{
    Guard g(g_lock);
    if (abort_code) *abort_code = 0;
    if (master != &g_master || !g_master.held || data == nullptr) return -EINVAL;
    if (!Reachable(position) || g_slaves[position].al == EC_AL_STATE_INIT) return -EIO;
    SimSlave &s = g_slaves[position];
    // Recorded before the failure test, so the trace shows refused writes too. Calls that do not
    // reach the slave are not recorded.
    Trace(true, position, index, subindex, data, size);
    if (SdoFails(s, index, subindex)) {
        if (abort_code) *abort_code = 0x08000020;  // data cannot be stored
        return -EIO;
    }
    // The tool-end board's device command word 0x2004:1 (1 stores maker and
    // type, 2 loads them) and its error clear 0x2009:0 are done at once.
    const bool toolBoard = RoleOf(position) == kTool;
    if (toolBoard && index == 0x2009 && subindex == 0) {
        std::vector<uint8_t> done(size, 0);
        SetObject(s, index, 0, done.data(), size);
        return 0;
    }
    // Sub-index 1 from 0x2005 up to 0x2FFF is a command word on all slaves; 0x2004 is one on the
    // tool board alone. The command value itself is not kept.
    if (((index >= 0x2005 && index < 0x3000) || (toolBoard && index == 0x2004)) && subindex == 1) {
        RunTableCommand(s, index, LittleEndian(data, size), size);
        return 0;
    }
    SetObject(s, index, subindex, data, size);
    // Objects the slave echoes into a read-back object.
    uint16_t echo = 0;
    // The drive's read-back lies one index higher, as on the cabinet board, where 0x2004 is echoed
    // into 0x2005. Writes to other sub-indices are not echoed.
    if (RoleOf(position) == kDrive && index == 0x2002) echo = 0x2003;
    if (RoleOf(position) == kCabinet && (index == 0x2001 || index == 0x2004 || index == 0x2006)) echo = index + 1;
    if (echo != 0 && subindex == 0) SetObject(s, echo, 0, data, size);
    return 0;
}

// Reads a pinned answer first, then the object, then a zero default. The result size stays 0 on
// all failures, including a buffer that is too small.
extern "C" int ecrt_master_sdo_upload(ec_master_t *master, uint16_t position, uint16_t index,
                                      uint8_t subindex, uint8_t *target, size_t target_size,
                                      size_t *result_size, uint32_t *abort_code)
{
    Guard g(g_lock);
    if (abort_code) *abort_code = 0;
    if (result_size) *result_size = 0;
    if (master != &g_master || !g_master.held || target == nullptr) return -EINVAL;
    if (!Reachable(position) || g_slaves[position].al == EC_AL_STATE_INIT) return -EIO;
    const SimSlave &s = g_slaves[position];
    if (SdoFails(s, index, subindex)) {
        Trace(false, position, index, subindex, nullptr, 0);
        if (abort_code) *abort_code = 0x08000020;
        return -EIO;
    }
    const std::vector<uint8_t> *value = nullptr;
    auto pin = s.pinned.find(Key(index, subindex));
    auto obj = s.objects.find(Key(index, subindex));
    // A pin hides the object but does not replace it: writes still reach the object and show again
    // once the pin is removed.
    if (pin != s.pinned.end()) value = &pin->second;
    else if (obj != s.objects.end()) value = &obj->second;
    if (value == nullptr) {
        Trace(false, position, index, subindex, nullptr, 0);
        // Only the range 0x2000 to 0x2FFF has defaults. Elsewhere an object that was never set
        // aborts as missing.
        if (index < 0x2000 || index >= 0x3000) {
            if (abort_code) *abort_code = 0x06020000;  // object does not exist
            return -EIO;
        }
        // Parameter objects never written read as zero.
        size_t width = DefaultWidth(position, index, subindex);
        if (width > target_size) return -EOVERFLOW;
        memset(target, 0, width);
        if (result_size) *result_size = width;
        return 0;
    }
    // Recorded before the size check, so a read into a buffer that is too small appears in the
    // trace with its value.
    Trace(false, position, index, subindex, value->data(), value->size());
    if (value->size() > target_size) return -EOVERFLOW;
    memcpy(target, value->data(), value->size());
    if (result_size) *result_size = value->size();
    return 0;
}

extern "C" int ecrt_master_write_foe(ec_master_t *master, uint16_t position, const char *name,
                                     const uint8_t *data, size_t size)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || name == nullptr || data == nullptr) return -EINVAL;
    if (!Reachable(position)) return -EIO;
    // Replaces a file of the same name as a whole. File transfers work in any application-layer
    // state and do not appear in the SDO trace.
    g_slaves[position].foe[name] = std::vector<uint8_t>(data, data + size);
    return 0;
}

extern "C" int ecrt_master_read_foe(ec_master_t *master, uint16_t position, const char *name,
                                    uint8_t *buffer, size_t *size)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || name == nullptr || buffer == nullptr || size == nullptr)
        return -EINVAL;
    if (!Reachable(position)) return -EIO;
    auto it = g_slaves[position].foe.find(name);
    if (it == g_slaves[position].foe.end()) return -ENOENT;
    // On entry the size is the capacity of the buffer, on success the length of the file. When the
    // file does not fit, nothing is copied and the size is left alone.
    if (it->second.size() > *size) return -EOVERFLOW;
    memcpy(buffer, it->second.data(), it->second.size());
    *size = it->second.size();
    return 0;
}

extern "C" int ecrt_master_write_sii(ec_master_t *master, uint16_t position, const uint8_t *data, size_t size)
{
    Guard g(g_lock);
    // The data must be a whole number of 16-bit words. The content is not kept; ecrtSimSiiSize
    // gives the length of the last write.
    if (master != &g_master || !g_master.held || data == nullptr || size == 0 || size % 2 != 0) return -EINVAL;
    if (!Reachable(position)) return -EIO;
    g_slaves[position].siiSize = size;
    return 0;
}

extern "C" int ecrt_master_ioctl(ec_master_t *master, unsigned long request, void *arg)
{
    Guard g(g_lock);
    if (master != &g_master || !g_master.held || arg == nullptr) return -EINVAL;
    auto *reg = static_cast<ec_ioctl_slave_reg_t *>(arg);
    if (!Reachable(reg->slave_position) || reg->data == nullptr) return -EIO;
    // An access may end exactly at the end of the register space: address 0x0FFF with size 1
    // passes, with size 2 it fails.
    if ((size_t)reg->address + reg->size > kRegisterSpace) return -EINVAL;
    SimSlave &s = g_slaves[reg->slave_position];
    if (request == EC_IOCTL_SLAVE_REG_READ) {
        if (s.failRegisterRead) return -EIO;
        memcpy(reg->data, &s.regs[reg->address], reg->size);
        return 0;
    }
    if (request == EC_IOCTL_SLAVE_REG_WRITE) {
        if (reg->address < 0x0300) return -EPERM;  // identity registers are read-only
        memcpy(&s.regs[reg->address], reg->data, reg->size);
        return 0;
    }
    return -ENOTTY;
}

// ---------------------------------------------------------------- slave configuration

extern "C" int ecrt_slave_config_pdos(ec_slave_config_t *sc, unsigned int n_syncs, const ec_sync_info_t syncs[])
{
    Guard g(g_lock);
    if (sc == nullptr || syncs == nullptr || g_master.activated) return -EINVAL;
    if (g_slaves[sc->position].failPdoConfig) return -EIO;
    // A new call replaces the earlier mapping instead of adding to it.
    sc->entries.clear();
    // With EC_END as the count, the closing entry with index 0xff is what stops the loop, so the
    // table must have one.
    for (unsigned i = 0; i < n_syncs && syncs[i].index != 0xff; ++i) {
        if (syncs[i].index >= EC_MAX_SYNC_MANAGERS) return -ENOENT;
        for (unsigned p = 0; p < syncs[i].n_pdos; ++p) {
            const ec_pdo_info_t &pdo = syncs[i].pdos[p];
            for (unsigned e = 0; e < pdo.n_entries; ++e)
                sc->entries.push_back({pdo.entries[e].index, pdo.entries[e].subindex,
                                       pdo.entries[e].bit_length, syncs[i].dir});
        }
    }
    return 0;
}

// The clock settings are recorded for ecrtSimDcConfig and do not change the fixed simulation step.
// The sync 1 values are dropped.
extern "C" void ecrt_slave_config_dc(ec_slave_config_t *sc, uint16_t assign_activate, uint32_t sync0_cycle,
                                     int32_t sync0_shift, uint32_t, int32_t)
{
    Guard g(g_lock);
    if (sc == nullptr) return;
    sc->assignActivate = assign_activate;
    sc->sync0Cycle = sync0_cycle;
    sc->sync0Shift = sync0_shift;
}

extern "C" void ecrt_slave_config_state(const ec_slave_config_t *sc, ec_slave_config_state_t *state)
{
    Guard g(g_lock);
    memset(state, 0, sizeof *state);
    if (sc == nullptr || !g_master.held) return;
    const SimSlave &s = g_slaves[sc->position];
    // For an offline or absent slave all fields stay zero, its error flag included.
    if (!Reachable(sc->position)) return;
    state->online = 1;
    state->al_state = s.al & 0xF;
    state->operational = s.al == EC_AL_STATE_OP;
    state->error_flag = s.errorFlag;
}

// ---------------------------------------------------------------- domains

extern "C" int ecrt_domain_reg_pdo_entry_list(ec_domain_t *domain, const ec_pdo_entry_reg_t *regs)
{
    Guard g(g_lock);
    if (domain == nullptr || regs == nullptr || g_master.activated) return -EINVAL;
    for (const ec_pdo_entry_reg_t *r = regs; r->index != 0; ++r) {
        if (r->alias != 0 || r->position >= kSlaves || r->offset == nullptr) return -EINVAL;
        const ec_slave_config &c = g_master.configs[r->position];
        // The slave must have been configured before with exactly this identity.
        if (!c.used || c.vendor != r->vendor_id || c.product != r->product_code) return -ENOENT;
        const PdoEntry *found = nullptr;
        for (const auto &e : c.entries)
            if (e.index == r->index && e.subindex == r->subindex) found = &e;
        // Entries that are not whole bytes are refused, which is why the bit position reported
        // below can be a constant 0.
        if (found == nullptr || found->bits % 8 != 0) return -ENOENT;
        uint32_t key = Key(r->index, r->subindex);
        unsigned offset = (unsigned)domain->size;
        bool known = false;
        // An entry registered before in this domain gets its old offset again and takes no further
        // space.
        for (const auto &reg : domain->regs)
            if (reg.position == r->position && reg.key == key) {
                offset = reg.offset;
                known = true;
            }
        if (!known) {
            domain->regs.push_back({r->position, key, found->bits, found->dir, offset});
            domain->size += found->bits / 8;
        }
        *r->offset = offset;
        if (r->bit_position) *r->bit_position = 0;
    }
    return 0;
}

extern "C" uint8_t *ecrt_domain_data(ec_domain_t *domain)
{
    Guard g(g_lock);
    // There is no buffer before activation, so the application has to fetch this pointer after
    // ecrt_master_activate. A domain without entries gives null too.
    if (domain == nullptr || !g_master.activated || domain->data.empty()) return nullptr;
    return domain->data.data();
}

extern "C" void ecrt_domain_process(ec_domain_t *domain)
{
    Guard g(g_lock);
    if (domain == nullptr || !g_master.activated) return;
    // Copies the input fields alone: the outputs share the same buffer, and a copy of the whole
    // image would wipe what the application has written there.
    for (const auto &r : domain->regs)
        if (r.dir == EC_DIR_INPUT)
            memcpy(&domain->data[r.offset], &domain->received[r.offset], r.bits / 8);
}

// Queuing needs no work, since ecrt_master_send takes the outputs of all domains in use.
extern "C" void ecrt_domain_queue(ec_domain_t *) {}

// ---------------------------------------------------------------- simulation control

void ecrtSimReset(void)
{
    Guard g(g_lock);
    // A master held at this moment is dropped, so the application's later calls with the old
    // pointer are refused until it requests the master again.
    ResetMaster();
    for (int p = 0; p < kSlaves; ++p) ResetSlave(p);
    g_present = kSlaves;
    g_appearAfterRequests = 0;
    g_failRequests = 0;
    g_failDomain = 0;
    g_failActivate = false;
    g_lostFrames = 0;
    g_zeroFeedback = false;
    memset(g_externalTorque, 0, sizeof g_externalTorque);
    memset(g_secondEncoderOffset, 0, sizeof g_secondEncoderOffset);
    g_emergencyStop = false;
    g_beltStep[0] = g_beltStep[1] = 0;
    g_auxHomingCycles = 50;
    g_cardMode = 0;
    g_card = ControlCard();
    g_cycles = 0;
    g_sdoTrace.clear();
}

uint64_t ecrtSimCycles(void) { Guard g(g_lock); return g_cycles; }
void ecrtSimFailRequests(int n) { Guard g(g_lock); g_failRequests = n; }
void ecrtSimSetSlaveCount(int n, int appearAfterRequests)
{
    Guard g(g_lock);
    // Limited to 0 to 8: -3 gives 0 and 12 gives 8. Slaves go missing from the end of the bus, and
    // their state is kept for when they return.
    g_present = n < 0 ? 0 : n > kSlaves ? kSlaves : n;
    g_appearAfterRequests = appearAfterRequests;
}
void ecrtSimSetChipType(int position, uint8_t type)
{
    Guard g(g_lock);
    if (position >= 0 && position < kSlaves) g_slaves[position].regs[0] = type;
}
void ecrtSimFailRegisterRead(int position, int fail)
{
    Guard g(g_lock);
    if (position >= 0 && position < kSlaves) g_slaves[position].failRegisterRead = fail != 0;
}
void ecrtSimFailPdoConfig(int position, int fail)
{
    Guard g(g_lock);
    if (position >= 0 && position < kSlaves) g_slaves[position].failPdoConfig = fail != 0;
}
void ecrtSimFailDomain(int nth) { Guard g(g_lock); g_failDomain = nth; }
void ecrtSimFailActivate(int fail) { Guard g(g_lock); g_failActivate = fail != 0; }
void ecrtSimSetOnline(int position, int online)
{
    Guard g(g_lock);
    // An offline slave is frozen: it is not stepped, and it continues from the same state when it
    // comes back.
    if (position >= 0 && position < kSlaves) g_slaves[position].online = online != 0;
}
void ecrtSimSetErrorFlag(int position, int flag)
{
    Guard g(g_lock);
    if (position >= 0 && position < kSlaves) g_slaves[position].errorFlag = flag != 0;
}
void ecrtSimSetAlState(int position, uint8_t state)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return;
    // Takes the value without checking it against the known states. It is held like a requested
    // state but does not show in ecrtSimRequestedState.
    g_slaves[position].al = state;
    g_slaves[position].alForced = true;
}
void ecrtSimInjectDriveFault(int position, uint16_t errorCode)
{
    Guard g(g_lock);
    // Takes effect in the next cycle the drive spends in OP. A code of 0 injects nothing and
    // withdraws a fault that is still waiting.
    if (position >= 1 && position <= 6) g_slaves[position].axis.pendingFault = errorCode;
}
void ecrtSimSetEmergencyStop(int pressed) { Guard g(g_lock); g_emergencyStop = pressed != 0; }

void ecrtSimSetAuxFaults(int channel, uint16_t faults)
{
    Guard g(g_lock);
    // Replaces the whole fault set. The mask leaves out bits 0 and 1, which Status() computes as
    // ready and in position.
    if (channel >= 1 && channel <= 4) g_slaves[0].aux[channel - 1].faults = faults & 0x00FC;
}

void ecrtSimSetBeltSpeed(int channel, int32_t countsPerCycle)
{
    Guard g(g_lock);
    if (channel == 0 || channel == 1) g_beltStep[channel] = countsPerCycle;
}
void ecrtSimPresetEncoder(int channel, int32_t counts)
{
    Guard g(g_lock);
    // Counting goes on from this value in the next cycle, which makes a wrap of the counter easy
    // to reach.
    if (channel == 0 || channel == 1) g_slaves[0].in[Key((uint16_t)(0x5040 + channel), 0)] = counts;
}
void ecrtSimSetAuxHomingCycles(int cycles) { Guard g(g_lock); g_auxHomingCycles = cycles; }

void ecrtSimSetAuxCardReply(int mode) { Guard g(g_lock); g_cardMode = mode; }

int32_t ecrtSimAuxPosition(int channel)
{
    Guard g(g_lock);
    return channel >= 1 && channel <= 4 ? g_slaves[0].aux[channel - 1].Position() : 0;
}
void ecrtSimSetCycleHook(int position, EcrtSimCycleHook hook, void *context)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return;
    // A null hook removes the earlier one. The context pointer is handed back unchanged and must
    // stay valid as long as the hook is set.
    g_slaves[position].hook = hook;
    g_slaves[position].hookContext = context;
}
// Counts send and receive pairs; setting it again replaces what is left of the earlier count.
void ecrtSimLoseFrames(int n) { Guard g(g_lock); g_lostFrames = n; }
void ecrtSimSetZeroFeedback(int on) { Guard g(g_lock); g_zeroFeedback = on != 0; }

void ecrtSimSetExternalTorque(int position, int perMille)
{
    Guard g(g_lock);
    if (position >= 1 && position <= 6) g_externalTorque[position] = (int16_t)perMille;
}

void ecrtSimSetSecondEncoderOffset(int position, int32_t counts)
{
    Guard g(g_lock);
    if (position >= 1 && position <= 6) g_secondEncoderOffset[position] = counts;
}

// The word the slave last took from a frame, not what stands in the application's buffer. It is
// not sign-extended: a 16-bit -1 reads as 65535.
int64_t ecrtSimGetOutput(int position, uint16_t index, uint8_t subindex)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return 0;
    return Out(g_slaves[position], index, subindex);
}
void ecrtSimSetInput(int position, uint16_t index, uint8_t subindex, int64_t value)
{
    Guard g(g_lock);
    // Holds for words the model does not write, such as the digital inputs at 0x5F00. Words the
    // model refreshes are overwritten in the next cycle; a cycle hook can replace those.
    if (position >= 0 && position < kSlaves) g_slaves[position].in[Key(index, subindex)] = value;
}
int64_t ecrtSimGetInput(int position, uint16_t index, uint8_t subindex)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return 0;
    return g_slaves[position].in.Get(Key(index, subindex));
}
// Asks about the PDO mapping of the slave, whether or not the entry was registered in a domain.
int ecrtSimHasPdoEntry(int position, uint16_t index, uint8_t subindex)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return 0;
    for (const auto &e : g_master.configs[position].entries)
        if (e.index == index && e.subindex == subindex) return 1;
    return 0;
}
uint32_t ecrtSimConfiguredProduct(int position)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves || !g_master.configs[position].used) return 0;
    return g_master.configs[position].product;
}
int ecrtSimDcConfig(int position, uint16_t *assignActivate, uint32_t *sync0Cycle, int32_t *sync0Shift)
{
    Guard g(g_lock);
    // When it fails, the three results are left untouched.
    if (position < 0 || position >= kSlaves || !g_master.configs[position].used) return -1;
    const ec_slave_config &c = g_master.configs[position];
    *assignActivate = c.assignActivate;
    *sync0Cycle = c.sync0Cycle;
    *sync0Shift = c.sync0Shift;
    return 0;
}
uint8_t ecrtSimRequestedState(int position)
{
    Guard g(g_lock);
    return position >= 0 && position < kSlaves ? g_slaves[position].requestedState : 0;
}
int ecrtSimMasterHeld(void) { Guard g(g_lock); return g_master.held; }

int32_t ecrtSimDrivePosition(int position)
{
    Guard g(g_lock);
    return position >= 1 && position <= 6 ? g_slaves[position].axis.Position() : 0;
}
void ecrtSimSetDrivePosition(int position, int32_t counts)
{
    Guard g(g_lock);
    if (position < 1 || position > 6) return;
    // Moves the axis without a jump in the reported velocity. An enabled drive starts to approach
    // its current target again from here in the next cycle.
    g_slaves[position].axis.position = counts;
    g_slaves[position].axis.lastPosition = counts;
}
// Reads the axis directly, so it shows the true state even while zero feedback hides it from the
// application.
uint16_t ecrtSimDriveStatus(int position)
{
    Guard g(g_lock);
    return position >= 1 && position <= 6 ? g_slaves[position].axis.Status() : 0;
}

int ecrtSimGetObject(int position, uint16_t index, uint8_t subindex, uint8_t *data, size_t *size)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return -1;
    auto it = g_slaves[position].objects.find(Key(index, subindex));
    // Looks at the object itself: pins and injected failures do not apply, and nothing is traced.
    // The size is the capacity on entry and the length on success.
    if (it == g_slaves[position].objects.end() || it->second.size() > *size) return -1;
    memcpy(data, it->second.data(), it->second.size());
    *size = it->second.size();
    return 0;
}
void ecrtSimSetObject(int position, uint16_t index, uint8_t subindex, const void *data, size_t size)
{
    Guard g(g_lock);
    // Plain storage: unlike a download it runs no table command, makes no echo and leaves no
    // trace.
    if (position >= 0 && position < kSlaves) SetObject(g_slaves[position], index, subindex, data, size);
}
uint8_t ecrtSimGetRegister(int position, uint16_t address)
{
    Guard g(g_lock);
    return position >= 0 && position < kSlaves && address < kRegisterSpace ? g_slaves[position].regs[address] : 0;
}
void ecrtSimSetRegister(int position, uint16_t address, uint8_t value)
{
    Guard g(g_lock);
    // The read-only range of the ioctl does not apply here, so a test can change the chip type
    // through address 0.
    if (position >= 0 && position < kSlaves && address < kRegisterSpace) g_slaves[position].regs[address] = value;
}
size_t ecrtSimGetFoeFile(int position, const char *name, uint8_t *data, size_t size)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return 0;
    auto it = g_slaves[position].foe.find(name);
    if (it == g_slaves[position].foe.end()) return 0;
    // Copies at most size bytes but returns the full length, so a caller can ask for the length
    // with a null buffer first.
    if (data) memcpy(data, it->second.data(), it->second.size() < size ? it->second.size() : size);
    return it->second.size();
}
void ecrtSimSetFoeFile(int position, const char *name, const uint8_t *data, size_t size)
{
    Guard g(g_lock);
    if (position >= 0 && position < kSlaves) g_slaves[position].foe[name] = std::vector<uint8_t>(data, data + size);
}
size_t ecrtSimSiiSize(int position)
{
    Guard g(g_lock);
    return position >= 0 && position < kSlaves ? g_slaves[position].siiSize : 0;
}

void ecrtSimPinObject(int position, uint16_t index, uint8_t subindex, int64_t value, size_t size)
{
    Guard g(g_lock);
    // At most 8 bytes, the width of the value. It is laid out lowest byte first: -2 with size 2
    // becomes FE FF.
    if (position < 0 || position >= kSlaves || size > 8) return;
    std::vector<uint8_t> bytes(size);
    for (size_t b = 0; b < size; ++b) bytes[b] = (uint8_t)((uint64_t)value >> (8 * b));
    g_slaves[position].pinned[Key(index, subindex)] = bytes;
}
void ecrtSimUnpinObject(int position, uint16_t index, uint8_t subindex)
{
    Guard g(g_lock);
    if (position >= 0 && position < kSlaves) g_slaves[position].pinned.erase(Key(index, subindex));
}
void ecrtSimFailSdo(int position, uint16_t index, int subindex, int fail)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return;
    // A negative sub-index covers the whole object. A failure must be lifted with the same
    // sub-index that set it: clearing the whole object leaves single entries failing.
    uint32_t key = Key(index, subindex < 0 ? 0xFF : (uint8_t)subindex);
    if (fail) g_slaves[position].failingSdo[key] = true;
    else g_slaves[position].failingSdo.erase(key);
}
void ecrtSimSetStoredObject(int position, uint16_t index, uint8_t subindex, const void *data, size_t size)
{
    Guard g(g_lock);
    if (position < 0 || position >= kSlaves) return;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Fills the parameter memory alone. The value shows in the live table after a load command, 2
    // or 3, is written to sub-index 1.
    g_slaves[position].stored[Key(index, subindex)] = std::vector<uint8_t>(p, p + size);
}
size_t ecrtSimSdoTrace(EcrtSimSdo *out, size_t max)
{
    Guard g(g_lock);
    // Copies the oldest entries first, up to max, and returns the full count. A null buffer just
    // asks for that count.
    for (size_t k = 0; k < g_sdoTrace.size() && k < max && out != nullptr; ++k) out[k] = g_sdoTrace[k];
    return g_sdoTrace.size();
}
void ecrtSimSdoTraceClear(void)
{
    Guard g(g_lock);
    g_sdoTrace.clear();
}
